// The AI data-safety import: the prompt the user hands to their own AI coding assistant, and the
// tolerant reader of whatever that assistant answers. The answer is untrusted text: it is looked
// for, parsed, and rebuilt key by key into the wizard's vocabulary; nothing of it is spread or
// assigned wholesale, and every correction is reported.

import { quoted } from '../ai/promptBlocks';
import { readJsonText } from '../api/storedValue';
import { isValidUrl } from './wizardFields';
import {
  accountCreationMethodKeys,
  dataSafetyCategories,
  dataSafetyPurposes,
  financialFeatureKeys,
  financialFeatures,
  healthFeatureKeys,
  healthFeatureGroups,
  playDataTypes,
  type DataTypeEntry,
} from './dataSafetyTaxonomy';
import type { DataSafety } from './wizardState';

export type DataSafetyImportData = Pick<
  DataSafety,
  | 'collectsData'
  | 'encryptsInTransit'
  | 'allowsDeletion'
  | 'sharesData'
  | 'deletionUrl'
  | 'noAccountCreation'
  | 'dataDeleteWithoutAccount'
  | 'dataTypes'
  | 'accountCreationMethods'
  | 'financialFeatures'
  | 'noFinancialFeatures'
  | 'healthFeatures'
  | 'noHealthFeatures'
>;

export type DataSafetyImportResult =
  | { success: true; data: DataSafetyImportData; warnings: string[]; aiNotes?: string }
  | { success: false; error: string; warnings: string[] };

/** Larger than any honest answer; refused before any search so the page stays responsive. */
export const maxImportLength = 1024 * 1024;

export const importTooLargeText = 'This file is too large to be an AI answer (over 1 MiB). Upload the .json file your AI saved.';
export const noJsonText =
  'Could not find JSON in the response. Make sure you pasted the full AI response or uploaded the .json file.';
export const unparsableJsonText =
  "Found JSON-like content but it couldn't be parsed. Try uploading the .json file directly instead.";
export const notDataSafetyText =
  'The JSON found holds no data-safety answers (such as "collectsData" or "dataTypes"). Make sure you uploaded the file your AI saved for this prompt.';

const importKeys = [
  'collectsData',
  'encryptsInTransit',
  'allowsDeletion',
  'sharesData',
  'deletionUrl',
  'dataDeleteWithoutAccount',
  'dataTypes',
  'accountCreationMethods',
  'noAccountCreation',
  'financialFeatures',
  'noFinancialFeatures',
  'healthFeatures',
  'noHealthFeatures',
] as const;

// ---------------------------------------------------------------------------------------------
// The prompt

export function dataSafetyPrompt(appName: string): string {
  const name = appName.trim() || 'My App';
  const typeLines = dataSafetyCategories.map((c) => `   ${c.category.toUpperCase()}: ${c.types.join(', ')}`).join('\n');
  const financialKeys = financialFeatures.map((f) => f.key).join(', ');
  const healthKeys = healthFeatureGroups.flatMap((g) => g.features.map((f) => f.key)).join(', ');
  const example = {
    collectsData: true,
    encryptsInTransit: true,
    allowsDeletion: false,
    sharesData: false,
    deletionUrl: '',
    dataDeleteWithoutAccount: 'no',
    dataTypes: [
      {
        type: 'Crash logs',
        collected: true,
        shared: true,
        collectionPurposes: ['Analytics'],
        sharingPurposes: ['Analytics'],
        isOptional: false,
        isEphemeral: false,
      },
    ],
    accountCreationMethods: ['oauth'],
    noAccountCreation: false,
    financialFeatures: [],
    noFinancialFeatures: true,
    healthFeatures: ['stress_management'],
    noHealthFeatures: false,
  };
  return [
    'Please analyse my codebase and fill out the Google Play Store "Data Safety" form for this app.',
    'Look through the codebase: dependencies (build.gradle, package.json, pubspec.yaml and the like), source code, SDKs, API calls and permissions.',
    '',
    'Answer these questions:',
    '1. Does the app collect or share any user data?',
    '2. Is all user data encrypted in transit (HTTPS for all requests)?',
    '3. Can users request that their data be deleted? If there is a deletion page, give its URL in "deletionUrl". Can users have their data deleted without deleting their account? Answer "yes", "no", or "auto_90_days" when data is deleted automatically within 90 days.',
    '4. Is any data shared with third parties (analytics, crash reporting, ad networks)?',
    '5. Which data types does the app collect or share? Choose only from this exact list:',
    typeLines,
    '   For each data type found, answer: is it collected, shared, or both? Is it processed ephemerally? Is it required or optional? Why is it collected (there may be several reasons)? Why is it shared?',
    '6. How can users create an account? Username and password; username and other authentication (such as biometric or OTP); username, password and other authentication; OAuth (such as Google, Facebook or Apple sign-in); other; or no account creation.',
    '7. Does the app offer any financial features?',
    '   PAYMENTS AND TRANSFERS: mobile payments and digital wallets, money transfer and wire services, rewards and points, buy now pay later',
    '   PURCHASE AGREEMENTS: cryptocurrency wallet, cryptocurrency exchange, NFT sales and trading',
    '   TRADING AND FUNDS: stock trading and portfolio management, crowdfunding and chit funds',
    '   SUPPORT SERVICES: credit monitoring and reporting, financial advice, insurance',
    '   OTHER: other financial features',
    '   Set "noFinancialFeatures": true when none applies.',
    '8. Does the app offer any health features?',
    '   HEALTH AND FITNESS: activity and fitness, nutrition and weight, period tracking, sleep, stress management',
    '   MEDICAL: diseases and conditions, clinical decision support, disease prevention, emergency and first aid, healthcare services, medical devices, mental and behavioral health, medical reference, medication and treatment, physical therapy, reproductive and sexual health',
    '   HUMAN SUBJECTS RESEARCH: research studies, clinical trials, patient communities',
    '   OTHER: other health features',
    '   Set "noHealthFeatures": true when none applies.',
    '',
    'Respond with ONLY this JSON (no markdown, no backticks, no explanation):',
    JSON.stringify(example, null, 2),
    '',
    'IMPORTANT:',
    '- Use exactly the data type names from the list above.',
    `- Purposes must be only these: ${dataSafetyPurposes.map((p) => `"${p}"`).join(', ')}.`,
    '- "collectionPurposes" is an array of why each data type is collected; "sharingPurposes" is an array of why it is shared (only when shared is true).',
    '- "isEphemeral" is true only for data processed in memory and never written to disk or sent to a server.',
    '- "dataDeleteWithoutAccount" is one of "yes", "no" or "auto_90_days".',
    `- Financial feature keys: ${financialKeys}.`,
    `- Health feature keys: ${healthKeys}.`,
    '- Be thorough — check for Firebase, AdMob, Sentry, Crashlytics, analytics SDKs, auth providers, etc.',
    '- Crash reporting or analytics SDKs mean "Crash logs" and "Diagnostics".',
    '- Ad SDKs mean "Device or other IDs" (advertising ID) with shared=true.',
    `- App name: ${quoted(name)}`,
  ].join('\n');
}

// ---------------------------------------------------------------------------------------------
// Finding the JSON

interface Candidate {
  json: string;
  notes: string;
  /** Only counts when it parses: the whole reply is tried as JSON even when it is prose. */
  quiet?: boolean;
}

function joinNotes(before: string, after: string): string {
  return [before.trim(), after.trim()].filter((part) => part !== '').join('\n\n');
}

function fencedBlock(text: string): Candidate | null {
  const opening = /```(?:json)?\s*\{/g.exec(text);
  if (!opening) return null;
  const start = opening.index + opening[0].length - 1;
  const closing = /\}\s*```/g;
  closing.lastIndex = start;
  const close = closing.exec(text);
  if (!close) return null;
  const end = close.index + close[0].length;
  return {
    json: text.slice(start, close.index + 1),
    notes: (text.slice(0, opening.index) + text.slice(end)).trim(),
  };
}

/** The balanced object from `start`, braces inside strings not counted; null when it never closes. */
function balancedObjectEnd(text: string, start: number): number | null {
  let depth = 0;
  let inString = false;
  for (let i = start; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c /* \ */) i += 1;
      else if (c === 0x22 /* " */) inString = false;
    } else if (c === 0x22) inString = true;
    else if (c === 0x7b /* { */) depth += 1;
    else if (c === 0x7d /* } */) {
      depth -= 1;
      if (depth === 0) return i + 1;
    }
  }
  return null;
}

function keyedObject(text: string): Candidate | null {
  const found = /\{\s*"collectsData"/.exec(text);
  if (!found) return null;
  const end = balancedObjectEnd(text, found.index);
  if (end === null) return null;
  return { json: text.slice(found.index, end), notes: joinNotes(text.slice(0, found.index), text.slice(end)) };
}

function widestObject(text: string): Candidate | null {
  const first = text.indexOf('{');
  const last = text.lastIndexOf('}');
  if (first < 0 || last <= first) return null;
  return { json: text.slice(first, last + 1), notes: joinNotes(text.slice(0, first), text.slice(last + 1)) };
}

type Parsed = { kind: 'found'; value: Record<string, unknown>; notes: string } | { kind: 'unparsable' } | { kind: 'foreign' };

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function own(o: Record<string, unknown>, key: string): unknown {
  return Object.prototype.hasOwnProperty.call(o, key) ? o[key] : undefined;
}

// Deeper than any data-safety answer; a reply nesting further is not one.
const maxNesting = 32;

/**
 * Whether the text could be JSON at all: brackets outside strings balance, never nest deeper
 * than `maxNesting`, and close in the order they opened. One pass; it spares JSON.parse texts
 * that would only fail after building a deep, large half-result.
 */
function mayBeJson(text: string): boolean {
  const open: number[] = [];
  let inString = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i += 1;
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) inString = true;
    else if (c === 0x7b || c === 0x5b) {
      if (open.length === maxNesting) return false;
      open.push(c);
    } else if (c === 0x7d || c === 0x5d) {
      if (open.pop() !== (c === 0x7d ? 0x7b : 0x5b)) return false;
    }
  }
  return !inString && open.length === 0;
}

function tryCandidate(candidate: Candidate | null): Parsed | null {
  if (!candidate) return null;
  if (!mayBeJson(candidate.json)) return candidate.quiet ? null : { kind: 'unparsable' };
  const read = readJsonText(candidate.json);
  if (!read.ok) return candidate.quiet ? null : { kind: 'unparsable' };
  const value = read.value;
  if (!isRecord(value) || !importKeys.some((key) => Object.prototype.hasOwnProperty.call(value, key))) {
    return { kind: 'foreign' };
  }
  return { kind: 'found', value, notes: candidate.notes };
}

export function cleanNotes(notes: string): string {
  return notes
    .replace(/^[ \t]*#+[ \t]*/gm, '')
    .replace(/\*\*/g, '')
    .replace(/^[ \t]*[-•][ \t]+/gm, '• ')
    .trim();
}

// ---------------------------------------------------------------------------------------------
// Correcting the record

const quoteLength = 80;

/** A piece of the answer as a warning quotes it: never more than 80 characters. */
function quote(text: string): string {
  return text.length > quoteLength ? `${text.slice(0, quoteLength - 3)}...` : text;
}

function describe(value: unknown): string {
  if (typeof value === 'string') return quote(value);
  try {
    return quote(JSON.stringify(value) ?? String(value));
  } catch {
    return typeof value;
  }
}

const purposeAliases: Record<string, string> = {
  'Fraud prevention / security': 'Fraud prevention, security, and compliance',
  'Fraud prevention/security': 'Fraud prevention, security, and compliance',
  'Fraud prevention': 'Fraud prevention, security, and compliance',
  Security: 'Fraud prevention, security, and compliance',
};
const knownPurposes: ReadonlySet<string> = new Set(dataSafetyPurposes);

function normalisePurpose(text: string): string {
  return Object.prototype.hasOwnProperty.call(purposeAliases, text) ? purposeAliases[text] : text;
}

function purposeList(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const out: string[] = [];
  for (const item of value) {
    if (typeof item !== 'string') continue;
    const purpose = normalisePurpose(item);
    if (knownPurposes.has(purpose) && !out.includes(purpose)) out.push(purpose);
  }
  return out;
}

function buildEntry(p: Record<string, unknown>, type: string): DataTypeEntry {
  const collectionPurposes = purposeList(own(p, 'collectionPurposes'));
  const sharingPurposes = purposeList(own(p, 'sharingPurposes'));
  const single = own(p, 'purpose');
  let purpose = '';
  if (typeof single === 'string' && knownPurposes.has(normalisePurpose(single))) {
    purpose = normalisePurpose(single);
    if (collectionPurposes.length === 0) collectionPurposes.push(purpose);
  }
  return {
    type,
    collected: own(p, 'collected') !== false,
    shared: own(p, 'shared') === true,
    purpose: purpose || collectionPurposes[0] || '',
    collectionPurposes,
    sharingPurposes,
    isOptional: own(p, 'isOptional') === true,
    isEphemeral: own(p, 'isEphemeral') === true,
  };
}

class RecordReader {
  readonly warnings: string[] = [];
  constructor(private readonly o: Record<string, unknown>) {}

  has(key: string): boolean {
    return Object.prototype.hasOwnProperty.call(this.o, key);
  }

  value(key: string): unknown {
    return own(this.o, key);
  }

  /** A boolean answer; a value of another kind reads as `fallback`, with a warning. */
  boolean(key: string, fallback: boolean): boolean {
    const value = this.value(key);
    if (typeof value === 'boolean') return value;
    if (value !== undefined) this.warnings.push(`"${key}" should be true or false, not ${describe(value)} — read as ${fallback}`);
    return fallback;
  }

  /** Warns about a flag given as something other than true or false, naming the value stored. */
  flagReadAs(key: string, stored: boolean): void {
    const value = this.value(key);
    if (value !== undefined && typeof value !== 'boolean') {
      this.warnings.push(`"${key}" should be true or false, not ${describe(value)} — read as ${stored}`);
    }
  }

  /** A list; anything else reads as empty, with a warning when it was given. */
  list(key: string): unknown[] {
    const value = this.value(key);
    if (Array.isArray(value)) return value;
    if (value !== undefined && value !== null) this.warnings.push(`"${key}" should be a list, not ${describe(value)} — read as empty`);
    return [];
  }

  warn(text: string): void {
    this.warnings.push(text);
  }
}

function knownKeys(r: RecordReader, key: string, known: ReadonlySet<string>, label: string): string[] {
  const kept: string[] = [];
  const unknown: string[] = [];
  for (const item of r.list(key)) {
    if (typeof item === 'string' && known.has(item)) {
      if (!kept.includes(item)) kept.push(item);
    } else unknown.push(describe(item));
  }
  if (unknown.length > 0) r.warn(`${label}${quote(unknown.join(', '))}`);
  return kept;
}

function correctRecord(o: Record<string, unknown>): { data: DataSafetyImportData; warnings: string[] } {
  const r = new RecordReader(o);
  let collectsData = r.boolean('collectsData', false);
  const encryptsInTransit = r.boolean('encryptsInTransit', true);
  const allowsDeletion = r.boolean('allowsDeletion', false);
  const sharesData = r.boolean('sharesData', false);
  const noAccountCreation = r.boolean('noAccountCreation', false);

  let deletionUrl = '';
  const url = r.value('deletionUrl');
  if (typeof url === 'string') {
    const trimmed = url.trim();
    if (trimmed === '' || isValidUrl(trimmed)) deletionUrl = trimmed;
    else r.warn(`"deletionUrl" ${describe(trimmed)} is not a web address (http or https) — dropped`);
  } else if (url !== undefined && url !== null) {
    r.warn(`"deletionUrl" should be a text, not ${describe(url)} — read as empty`);
  }

  const deletionAnswer = r.value('dataDeleteWithoutAccount');
  let dataDeleteWithoutAccount: DataSafety['dataDeleteWithoutAccount'] = 'no';
  if (deletionAnswer === 'yes' || deletionAnswer === 'no' || deletionAnswer === 'auto_90_days') {
    dataDeleteWithoutAccount = deletionAnswer;
  } else if (deletionAnswer !== undefined) {
    r.warn(`"dataDeleteWithoutAccount" ${describe(deletionAnswer)} is not "yes", "no" or "auto_90_days" — read as "no"`);
  }

  const dataTypes: DataTypeEntry[] = [];
  for (const element of r.list('dataTypes')) {
    if (!isRecord(element)) {
      r.warn(`A data type entry that is not an object (${describe(element)}) — skipped`);
      continue;
    }
    const rawType = own(element, 'type');
    if (typeof rawType !== 'string') continue;
    const type = rawType.trim();
    if (!playDataTypes.has(type)) {
      r.warn(`"${quote(type)}" is not a recognized Play Console data type — skipped`);
      continue;
    }
    if (dataTypes.some((e) => e.type === type)) {
      r.warn(`"${type}" is listed more than once — kept the first entry`);
      continue;
    }
    dataTypes.push(buildEntry(element, type));
  }
  if (dataTypes.length > 0 && !collectsData) {
    collectsData = true;
    r.warn('AI said "collectsData: false" but provided data types — corrected to true');
  }

  const accountCreationMethods = knownKeys(r, 'accountCreationMethods', accountCreationMethodKeys, 'Unknown account methods: ');

  const financial = knownKeys(r, 'financialFeatures', financialFeatureKeys, 'Unknown financial features: ');
  const saysNoFinancial = r.value('noFinancialFeatures') === true;
  const noFinancialFeatures = financial.length === 0;
  r.flagReadAs('noFinancialFeatures', noFinancialFeatures);
  const health = knownKeys(r, 'healthFeatures', healthFeatureKeys, 'Unknown health features: ');
  const saysNoHealth = r.value('noHealthFeatures');
  const noHealthFeatures = health.length === 0 && saysNoHealth !== false;
  r.flagReadAs('noHealthFeatures', noHealthFeatures);
  if (financial.length > 0 && saysNoFinancial) {
    r.warn('AI said "noFinancialFeatures: true" but listed financial features — corrected to false');
  }
  if (health.length > 0 && saysNoHealth === true) {
    r.warn('AI said "noHealthFeatures: true" but listed health features — corrected to false');
  }

  return {
    data: {
      collectsData,
      encryptsInTransit,
      allowsDeletion,
      sharesData,
      deletionUrl,
      noAccountCreation,
      dataDeleteWithoutAccount,
      dataTypes,
      accountCreationMethods,
      financialFeatures: financial,
      noFinancialFeatures,
      healthFeatures: health,
      noHealthFeatures,
    },
    warnings: r.warnings,
  };
}

/** Finds the data-safety answer in an AI's reply, parses it and corrects it to the vocabulary. */
export function parseDataSafetyImport(input: string): DataSafetyImportResult {
  if (input.length > maxImportLength) return { success: false, error: importTooLargeText, warnings: [] };
  const text = input.trim();
  let sawUnparsable = false;
  let sawForeign = false;
  const strategies: (() => Candidate | null)[] = [
    () => fencedBlock(text),
    () => keyedObject(text),
    () => (text ? { json: text, notes: '', quiet: true } : null),
    () => widestObject(text),
  ];
  for (const strategy of strategies) {
    const parsed = tryCandidate(strategy());
    if (!parsed) continue;
    if (parsed.kind === 'unparsable') {
      sawUnparsable = true;
      continue;
    }
    if (parsed.kind === 'foreign') {
      sawForeign = true;
      continue;
    }
    const { data, warnings } = correctRecord(parsed.value);
    const notes = cleanNotes(parsed.notes);
    return notes ? { success: true, data, warnings, aiNotes: notes } : { success: true, data, warnings };
  }
  const error = sawForeign ? notDataSafetyText : sawUnparsable ? unparsableJsonText : noJsonText;
  return { success: false, error, warnings: [] };
}
