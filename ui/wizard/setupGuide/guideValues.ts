// What the Play Console Setup Guide shows, worked out from the wizard's sections. The sections
// may come from an old or hand-edited stored document, so every field is read defensively: a
// missing or wrongly typed one counts as false, empty text or an empty list.

import { formatWhole } from '../../api/figures';
import {
  accountMethodLabel,
  dataSafetyCategories,
  deletionWithoutAccountAnswers,
  entryCollectionPurposes,
  financialFeatureLabel,
  healthFeatureGroups,
  matchConsoleDataType,
  newDataTypeEntry,
  type DataTypeEntry,
} from '../dataSafetyTaxonomy';
import { chosenPrivacyPolicyAddress } from '../wizardFields';
import { readDataTypeEntry, type PrivacyPolicyMethod } from '../wizardState';

export type GuideSection = Record<string, unknown>;

export interface SectionReader {
  flag(key: string): boolean;
  text(key: string): string;
  texts(key: string): string[];
  /** The raw field, for answers that tell a missing value from false. */
  raw(key: string): unknown;
}

export function readGuideSection(section: unknown): SectionReader {
  const record: GuideSection =
    typeof section === 'object' && section !== null && !Array.isArray(section) ? (section as GuideSection) : {};
  const own = (key: string) => (Object.prototype.hasOwnProperty.call(record, key) ? record[key] : undefined);
  return {
    flag: (key) => own(key) === true,
    text: (key) => {
      const value = own(key);
      return typeof value === 'string' ? value : '';
    },
    texts: (key) => {
      const value = own(key);
      return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
    },
    raw: own,
  };
}

/** The declared data types; anything in the list that is not an entry with a type is dropped. */
export function readDataTypeEntries(dataSafety: unknown): DataTypeEntry[] {
  const list = readGuideSection(dataSafety).raw('dataTypes');
  if (!Array.isArray(list)) return [];
  return list.map(readDataTypeEntry).filter((e): e is DataTypeEntry => e !== null);
}

export const isDeclared = (entry: DataTypeEntry): boolean => entry.collected || entry.shared;

// ---------------------------------------------------------------------------------------------
// Derived values

/** The address the console's privacy-policy form gets: the one the wizard writes into the listing draft. */
export function guidePrivacyPolicyUrl(privacyPolicy: unknown): string {
  const p = readGuideSection(privacyPolicy);
  const method = p.text('method') as PrivacyPolicyMethod;
  return chosenPrivacyPolicyAddress({ method, existingUrl: p.text('existingUrl'), notionUrl: p.text('notionUrl') || null });
}

export function guideRatingCategory(appBasics: unknown): 'Game' | 'All Other App Types' {
  return readGuideSection(appBasics).text('appType') === 'game' ? 'Game' : 'All Other App Types';
}

export function guideAppLabel(appBasics: unknown): string {
  const a = readGuideSection(appBasics);
  return a.text('appName') || a.text('packageName');
}

/** The stored age-group values as they are (13-15, not its label); none stands for adults. */
export function guideTargetAgeGroups(targetAudience: unknown): string {
  const groups = readGuideSection(targetAudience).texts('targetAgeGroups');
  return groups.length > 0 ? groups.join(', ') : '18 and over';
}

// ---------------------------------------------------------------------------------------------
// Card 4: the content-rating questionnaire

export interface RatingAnswer {
  label: string;
  yes: boolean;
  /** A subheading shown above this answer. */
  heading?: string;
}

export function contentRatingAnswers(contentRating: unknown, declarations: unknown): RatingAnswer[] {
  const c = readGuideSection(contentRating);
  const d = readGuideSection(declarations);
  const any = (...keys: string[]) => keys.some((k) => c.flag(k));
  return [
    {
      label:
        'Downloaded App — Does the app contain any ratings-relevant content (sex, violence, language) downloaded as part of the app package?',
      yes: any('hasRatingsContent'),
    },
    {
      label:
        'User Content Sharing — Does the app allow users to interact or exchange content with other users (voice, text, images, audio)?',
      yes: any('hasUserContentSharing', 'hasUserInteraction'),
    },
    {
      label:
        'Online Content — Does the app feature or promote content not part of the initial download (streaming, AI content, news, etc.)?',
      yes: any('hasOnlineContent', 'hasDataSharing'),
    },
    {
      label:
        'Promotion or Sale of Age-Restricted Products — Does the app focus on promoting age-restricted items (cigarettes, alcohol, firearms, gambling)?',
      yes: any('hasAgeRestrictedProducts'),
    },
    {
      heading: 'Miscellaneous',
      label: "Does the app share the user's current and precise physical location with other users?",
      yes: any('sharesLocationWithUsers', 'hasLocationSharing'),
    },
    { label: 'Does the app allow users to purchase digital goods?', yes: any('allowsDigitalPurchases', 'hasInAppPurchases') },
    {
      label: 'Does the app include cash rewards, gift cards, play-to-earn, crypto rewards, or NFTs?',
      yes: any('hasCryptoOrNfts'),
    },
    { label: 'Is the app a web browser or search engine?', yes: any('isWebBrowser') },
    {
      label: 'Is the app primarily a news or educational product?',
      yes: any('isNewsOrEducational') || d.flag('isNewsApp') || d.flag('isEducational'),
    },
  ];
}

// ---------------------------------------------------------------------------------------------
// Cards 8 and 9: financial and health features

export type FinancialAnswer = { none: true } | { none: false; items: string[] };

export function financialFeaturesAnswer(dataSafety: unknown): FinancialAnswer {
  const d = readGuideSection(dataSafety);
  const keys = d.texts('financialFeatures');
  if (d.raw('noFinancialFeatures') !== false && keys.length === 0) return { none: true };
  return { none: false, items: keys.map(financialFeatureLabel) };
}

export interface HealthGroupAnswer {
  group: string;
  labels: string[];
}

export type HealthAnswer = { none: true } | { none: false; groups: HealthGroupAnswer[] };

export function healthFeaturesAnswer(dataSafety: unknown): HealthAnswer {
  const d = readGuideSection(dataSafety);
  const keys = d.texts('healthFeatures');
  if (d.raw('noHealthFeatures') !== false && keys.length === 0) return { none: true };
  const stored = new Set(keys);
  const groups = healthFeatureGroups
    .map((g) => ({ group: g.group, labels: g.features.filter((f) => stored.has(f.key)).map((f) => f.label) }))
    .filter((g) => g.labels.length > 0);
  return { none: false, groups };
}

// ---------------------------------------------------------------------------------------------
// Card 6, Step 2: data collection and security

export type AccountCreationAnswer =
  | { kind: 'none-allowed' }
  | { kind: 'methods'; labels: string[] }
  | { kind: 'missing' };

export interface DataCollectionAnswers {
  encryptsInTransit: boolean;
  accountCreation: AccountCreationAnswer;
  deletionUrl: string;
  /** The answer on deleting data without the account; null when deletion is not offered. */
  deletionWithoutAccount: string | null;
}

export function dataCollectionAnswers(dataSafety: unknown): DataCollectionAnswers {
  const d = readGuideSection(dataSafety);
  const methods = d.texts('accountCreationMethods');
  const accountCreation: AccountCreationAnswer = d.flag('noAccountCreation')
    ? { kind: 'none-allowed' }
    : methods.length > 0
      ? { kind: 'methods', labels: methods.map(accountMethodLabel) }
      : { kind: 'missing' };
  const choice = d.text('dataDeleteWithoutAccount');
  const answer = deletionWithoutAccountAnswers.find((a) => a.value === choice && a.value !== 'no');
  return {
    encryptsInTransit: d.flag('encryptsInTransit'),
    accountCreation,
    deletionUrl: d.text('deletionUrl'),
    deletionWithoutAccount: d.flag('allowsDeletion') ? (answer?.label ?? 'No') : null,
  };
}

// ---------------------------------------------------------------------------------------------
// Card 6, Steps 3 and 4: data types

export interface ChecklistCategory {
  category: string;
  types: { type: string; matched: boolean }[];
  matchedCount: number;
}

export function checklistCategories(matched: ReadonlySet<string>): ChecklistCategory[] {
  return dataSafetyCategories.map((c) => {
    const types = c.types.map((type) => ({ type, matched: matched.has(type) }));
    return { category: c.category, types, matchedCount: types.filter((t) => t.matched).length };
  });
}

export interface UsageType {
  /** The console's type name. */
  type: string;
  /** The first declared entry that stands for it; its answers are the ones shown. */
  entry: DataTypeEntry;
  collectionPurposes: string[];
  sharingPurposes: string[];
}

export interface UsageGroup {
  category: string;
  types: UsageType[];
}

export interface DataUsage {
  groups: UsageGroup[];
  /** Names of declared entries that stand for no console type, each once. */
  unmatched: string[];
}

/**
 * The Step 4 list: every console type a declared entry stands for (by its own name or by
 * keyword), taken once from its first such entry, grouped in the console's order.
 */
export function dataUsageGroups(entries: readonly DataTypeEntry[]): DataUsage {
  const firstEntry = new Map<string, DataTypeEntry>();
  const unmatched: string[] = [];
  for (const entry of entries) {
    if (!isDeclared(entry)) continue;
    const types = matchConsoleDataType(entry);
    if (types.size === 0) {
      const name = entry.type.trim() || entry.type;
      if (!unmatched.includes(name)) unmatched.push(name);
      continue;
    }
    for (const type of types) if (!firstEntry.has(type)) firstEntry.set(type, entry);
  }
  const groups: UsageGroup[] = [];
  for (const c of dataSafetyCategories) {
    const types: UsageType[] = [];
    for (const type of c.types) {
      const entry = firstEntry.get(type);
      if (!entry) continue;
      types.push({
        type,
        entry,
        collectionPurposes: entry.collected ? entryCollectionPurposes(entry) : [],
        sharingPurposes: entry.shared ? entry.sharingPurposes : [],
      });
    }
    if (types.length > 0) groups.push({ category: c.category, types });
  }
  return { groups, unmatched };
}

export function typeCountLabel(count: number): string {
  return `${formatWhole(count)} ${count === 1 ? 'type' : 'types'}`;
}

// ---------------------------------------------------------------------------------------------
// The compact editor's type picker

export interface QuickAddGroup {
  label: string;
  types: readonly string[];
}

export const quickAddDataTypeGroups: readonly QuickAddGroup[] = [
  { label: 'Crash reports & analytics', types: ['Crash logs', 'Diagnostics', 'App interactions'] },
  { label: 'User accounts (email login)', types: ['Email address', 'User IDs', 'Name'] },
  { label: 'Device identifiers', types: ['Device or other IDs'] },
  { label: 'Advertising / ads SDK', types: ['Device or other IDs', 'Approximate location', 'App interactions'] },
];

export function hasType(entries: readonly DataTypeEntry[], type: string): boolean {
  return entries.some((e) => e.type === type);
}

/** The entries with a new one appended for each of `types` not yet present; nothing removed. */
export function withTypesAdded(entries: readonly DataTypeEntry[], types: readonly string[]): DataTypeEntry[] {
  const next = [...entries];
  for (const type of types) if (!hasType(next, type)) next.push(newDataTypeEntry(type));
  return next;
}

/** The entries without any of the given type. */
export function withTypeRemoved(entries: readonly DataTypeEntry[], type: string): DataTypeEntry[] {
  return entries.filter((e) => e.type !== type);
}
