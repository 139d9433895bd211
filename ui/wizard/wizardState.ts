// The wizard's answers: the eight sections with their defaults, and the wizard state document
// stored per app in the settings rows, with its builder and its validating reader.

import type { DataTypeEntry } from './dataSafetyTaxonomy';
import { firstWizardStep, isWizardStepId, wizardSteps, type WizardStepId } from './wizardSteps';

export interface AppBasics {
  appType: 'app' | 'game';
  pricingModel: 'free' | 'paid';
  appName: string;
  defaultLanguage: string;
  packageName: string;
}

export interface StoreListing {
  shortDescription: string;
  fullDescription: string;
  iconPath: string | null;
  featureGraphicPath: string | null;
  screenshotPaths: string[];
  featureList: string;
  featureDocPath: string | null;
  useAi: boolean;
}

export interface ContentRating {
  hasRatingsContent: boolean;
  hasUserContentSharing: boolean;
  hasOnlineContent: boolean;
  hasAgeRestrictedProducts: boolean;
  sharesLocationWithUsers: boolean;
  allowsDigitalPurchases: boolean;
  hasCryptoOrNfts: boolean;
  isWebBrowser: boolean;
  isNewsOrEducational: boolean;
  hasViolence: boolean;
  hasSexualContent: boolean;
  hasLanguage: boolean;
  hasDrugs: boolean;
  hasGambling: boolean;
  hasUserInteraction: boolean;
  hasDataSharing: boolean;
  hasLocationSharing: boolean;
  hasInAppPurchases: boolean;
  violenceIntensity: string;
  sexualContentIntensity: string;
  languageIntensity: string;
  drugsIntensity: string;
  gamblingType: string;
}

export interface TargetAudience {
  targetAgeGroups: string[];
  isChildDirected: boolean;
  containsAds: boolean;
  adsSuitableForChildren: boolean;
  familiesPolicy: boolean;
  teacherApproved: boolean;
}

export type DeletionWithoutAccount = 'yes' | 'no' | 'auto_90_days';

export interface DataSafety {
  collectsData: boolean;
  sharesData: boolean;
  dataTypes: DataTypeEntry[];
  encryptsInTransit: boolean;
  allowsDeletion: boolean;
  deletionMechanism: string;
  deletionUrl: string;
  aabPermissions: string[];
  accountCreationMethods: string[];
  noAccountCreation: boolean;
  dataDeleteWithoutAccount: DeletionWithoutAccount;
  financialFeatures: string[];
  noFinancialFeatures: boolean;
  healthFeatures: string[];
  noHealthFeatures: boolean;
}

export interface AppAccess {
  requiresLogin: boolean;
  testUsername: string;
  testPassword: string;
  accessInstructions: string;
  hasRestrictions: boolean;
  restrictionDetails: string;
}

export interface Declarations {
  isNewsApp: boolean;
  isGovernmentApp: boolean;
  isFinancialApp: boolean;
  isHealthApp: boolean;
  usesAiGeneratedContent: boolean;
  aiContentDescription: string;
  containsBlockchain: boolean;
  containsLootBoxes: boolean;
  isEducational: boolean;
  hasCovidContent: boolean;
}

export type PrivacyPolicyMethod = 'existing_url' | 'notion_auto' | 'text_only';

export interface PrivacyPolicy {
  method: PrivacyPolicyMethod;
  existingUrl: string;
  notionPageId: string | null;
  notionUrl: string | null;
  generatedText: string;
}

export interface WizardSections {
  appBasics: AppBasics;
  storeListing: StoreListing;
  contentRating: ContentRating;
  targetAudience: TargetAudience;
  dataSafety: DataSafety;
  appAccess: AppAccess;
  declarations: Declarations;
  privacyPolicy: PrivacyPolicy;
}

export type WizardSectionKey = keyof WizardSections;

/** Document order of the sections. */
export const wizardSectionKeys: readonly WizardSectionKey[] = [
  'appBasics',
  'storeListing',
  'contentRating',
  'targetAudience',
  'dataSafety',
  'appAccess',
  'declarations',
  'privacyPolicy',
];

export const defaultAppBasics: AppBasics = {
  appType: 'app',
  pricingModel: 'free',
  appName: '',
  defaultLanguage: 'en-US',
  packageName: '',
};

export const defaultStoreListing: StoreListing = {
  shortDescription: '',
  fullDescription: '',
  iconPath: null,
  featureGraphicPath: null,
  screenshotPaths: [],
  featureList: '',
  featureDocPath: null,
  useAi: false,
};

export const defaultContentRating: ContentRating = {
  hasRatingsContent: false,
  hasUserContentSharing: false,
  hasOnlineContent: false,
  hasAgeRestrictedProducts: false,
  sharesLocationWithUsers: false,
  allowsDigitalPurchases: false,
  hasCryptoOrNfts: false,
  isWebBrowser: false,
  isNewsOrEducational: false,
  hasViolence: false,
  hasSexualContent: false,
  hasLanguage: false,
  hasDrugs: false,
  hasGambling: false,
  hasUserInteraction: false,
  hasDataSharing: false,
  hasLocationSharing: false,
  hasInAppPurchases: false,
  violenceIntensity: 'none',
  sexualContentIntensity: 'none',
  languageIntensity: 'none',
  drugsIntensity: 'none',
  gamblingType: 'none',
};

export const defaultTargetAudience: TargetAudience = {
  targetAgeGroups: ['18+'],
  isChildDirected: false,
  containsAds: false,
  adsSuitableForChildren: false,
  familiesPolicy: false,
  teacherApproved: false,
};

export const defaultDataSafety: DataSafety = {
  collectsData: false,
  sharesData: false,
  dataTypes: [],
  encryptsInTransit: true,
  allowsDeletion: false,
  deletionMechanism: '',
  deletionUrl: '',
  aabPermissions: [],
  accountCreationMethods: [],
  noAccountCreation: false,
  dataDeleteWithoutAccount: 'no',
  financialFeatures: [],
  noFinancialFeatures: false,
  healthFeatures: [],
  noHealthFeatures: false,
};

export const defaultAppAccess: AppAccess = {
  requiresLogin: false,
  testUsername: '',
  testPassword: '',
  accessInstructions: '',
  hasRestrictions: false,
  restrictionDetails: '',
};

export const defaultDeclarations: Declarations = {
  isNewsApp: false,
  isGovernmentApp: false,
  isFinancialApp: false,
  isHealthApp: false,
  usesAiGeneratedContent: false,
  aiContentDescription: '',
  containsBlockchain: false,
  containsLootBoxes: false,
  isEducational: false,
  hasCovidContent: false,
};

export const defaultPrivacyPolicy: PrivacyPolicy = {
  method: 'existing_url',
  existingUrl: '',
  notionPageId: null,
  notionUrl: null,
  generatedText: '',
};

const sectionDefaults: { [K in WizardSectionKey]: WizardSections[K] } = {
  appBasics: defaultAppBasics,
  storeListing: defaultStoreListing,
  contentRating: defaultContentRating,
  targetAudience: defaultTargetAudience,
  dataSafety: defaultDataSafety,
  appAccess: defaultAppAccess,
  declarations: defaultDeclarations,
  privacyPolicy: defaultPrivacyPolicy,
};

function copyValue<T>(value: T): T {
  if (Array.isArray(value)) return value.map(copyValue) as T;
  if (isRecord(value)) {
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(value)) setOwn(out, key, copyValue(value[key]));
    return out as T;
  }
  return value;
}

/** Fresh copies of every section's defaults, the app's package name in `appBasics`. */
export function defaultWizardSections(packageName = ''): WizardSections {
  const sections = {} as Record<WizardSectionKey, unknown>;
  for (const key of wizardSectionKeys) sections[key] = copyValue(sectionDefaults[key]);
  const result = sections as WizardSections;
  result.appBasics.packageName = packageName;
  return result;
}

// ---------------------------------------------------------------------------------------------
// The stored document

const wizardStatePrefix = 'wizard_state_';

export function wizardStateKey(packageName: string): string {
  return wizardStatePrefix + packageName;
}

export type WizardState = Record<string, unknown>;
type Section = Record<string, unknown>;

function isRecord(value: unknown): value is Section {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// A key such as "__proto__" read from a stored document must stay a plain field of the copy.
function setOwn(target: Record<string, unknown>, key: string, value: unknown): void {
  Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
}

/** The reader of a stored state's value (the db layer parses the text): an object, or it throws. */
export function readWizardStateValue(value: unknown): WizardState {
  if (!isRecord(value)) throw new Error('the stored state is not an object');
  return value;
}

export interface WizardDocumentState extends WizardSections {
  currentStep: WizardStepId;
  /** In the order the steps were first completed. */
  completedSteps: WizardStepId[];
  /**
   * The document's top-level keys this version does not know (a newer one may have written them),
   * kept so a save writes them back after the known ones. Sections and data-type entries keep
   * theirs in themselves.
   */
  keptKeys: Record<string, unknown>;
}

const knownDocumentKeys: readonly string[] = ['currentStep', ...wizardSectionKeys, 'completedSteps'];

/** The document for the given state: keys in their fixed order, every section field included, kept keys last. */
export function buildWizardDocument(state: WizardDocumentState): Record<string, unknown> {
  const doc: Record<string, unknown> = { currentStep: state.currentStep };
  for (const key of wizardSectionKeys) doc[key] = copyValue(state[key]);
  doc.completedSteps = [...state.completedSteps];
  for (const key of Object.keys(state.keptKeys)) {
    if (!knownDocumentKeys.includes(key)) setOwn(doc, key, copyValue(state.keptKeys[key]));
  }
  return doc;
}

type FieldKind = 'text' | 'boolean' | 'nullableText' | 'textList' | 'dataTypes' | readonly string[];

function kindOf(value: unknown): FieldKind {
  if (typeof value === 'boolean') return 'boolean';
  if (typeof value === 'string') return 'text';
  if (value === null) return 'nullableText';
  return 'textList';
}

// Fields whose kind the default value alone does not tell.
const fieldKinds: Partial<Record<WizardSectionKey, Record<string, FieldKind>>> = {
  appBasics: { appType: ['app', 'game'], pricingModel: ['free', 'paid'] },
  dataSafety: { dataTypes: 'dataTypes', dataDeleteWithoutAccount: ['yes', 'no', 'auto_90_days'] },
  privacyPolicy: { method: ['existing_url', 'notion_auto', 'text_only'] },
};

function isTextList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((v) => typeof v === 'string');
}

function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

/**
 * A stored data-type entry with every field of its kind, or null when it names no type. Keys the
 * entry holds beyond those stay on it, after them, so the next save writes them back.
 */
export function readDataTypeEntry(value: unknown): DataTypeEntry | null {
  if (!isRecord(value) || typeof value.type !== 'string') return null;
  const entry: DataTypeEntry = {
    type: value.type,
    collected: value.collected !== false,
    shared: value.shared === true,
    purpose: typeof value.purpose === 'string' ? value.purpose : '',
    collectionPurposes: textList(value.collectionPurposes),
    sharingPurposes: textList(value.sharingPurposes),
    isOptional: value.isOptional === true,
    isEphemeral: value.isEphemeral === true,
  };
  for (const key of Object.keys(value)) {
    if (!Object.prototype.hasOwnProperty.call(entry, key)) setOwn(entry as unknown as Section, key, copyValue(value[key]));
  }
  return entry;
}

function readField(kind: FieldKind, value: unknown): { ok: true; value: unknown } | { ok: false } {
  if (Array.isArray(kind)) return typeof value === 'string' && kind.includes(value) ? { ok: true, value } : { ok: false };
  switch (kind) {
    case 'text':
      return typeof value === 'string' ? { ok: true, value } : { ok: false };
    case 'boolean':
      return typeof value === 'boolean' ? { ok: true, value } : { ok: false };
    case 'nullableText':
      return value === null || typeof value === 'string' ? { ok: true, value } : { ok: false };
    case 'textList':
      return isTextList(value) ? { ok: true, value: [...value] } : { ok: false };
    case 'dataTypes':
      if (!Array.isArray(value)) return { ok: false };
      return {
        ok: true,
        value: value.map(readDataTypeEntry).filter((e): e is DataTypeEntry => e !== null),
      };
  }
  return { ok: false };
}

function readSection<K extends WizardSectionKey>(key: K, stored: unknown): WizardSections[K] {
  const defaults = sectionDefaults[key] as unknown as Section;
  const section = copyValue(defaults);
  if (stored === undefined) return section as unknown as WizardSections[K];
  if (!isRecord(stored)) {
    console.warn(`[Kestrava] Wizard state: ${key} is not an object; its defaults are used`);
    return section as unknown as WizardSections[K];
  }
  const kinds: Record<string, FieldKind> = fieldKinds[key] ?? {};
  for (const field of Object.keys(stored)) {
    const value = stored[field];
    if (!Object.prototype.hasOwnProperty.call(defaults, field)) {
      // A field this version does not know (a newer one may): kept, so it is written back.
      setOwn(section, field, copyValue(value));
      continue;
    }
    const read = readField(kinds[field] ?? kindOf(defaults[field]), value);
    if (read.ok) section[field] = read.value;
    else console.warn(`[Kestrava] Wizard state: ${key}.${field} has an unexpected value; its default is used`);
  }
  return section as unknown as WizardSections[K];
}

/**
 * The state a stored document (as `readWizardStateValue` takes it) stands for. Anything the wizard
 * could not show is replaced: a section that is no object by its defaults, a field of the wrong
 * kind by its default, an unknown step by the first one; completion marks of unknown steps are
 * dropped, repeated ones kept once. Keys it does not know are kept at every level.
 */
export function wizardStateFromDocument(value: WizardState, packageName: string): WizardDocumentState {
  const sections = defaultWizardSections(packageName);
  for (const key of wizardSectionKeys) {
    (sections as unknown as Record<string, unknown>)[key] = readSection(key, value[key]);
  }
  sections.appBasics.packageName = packageName;
  const currentStep = isWizardStepId(value.currentStep) ? value.currentStep : firstWizardStep;
  const completed = new Set<WizardStepId>();
  if (Array.isArray(value.completedSteps)) {
    for (const id of value.completedSteps) if (isWizardStepId(id)) completed.add(id);
  }
  const keptKeys: Record<string, unknown> = {};
  for (const key of Object.keys(value)) {
    if (!knownDocumentKeys.includes(key)) setOwn(keptKeys, key, copyValue(value[key]));
  }
  return { ...sections, currentStep, completedSteps: [...completed], keptKeys };
}

export const wizardStepCount = wizardSteps.length;
