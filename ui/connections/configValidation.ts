// Checking settings profile and team config files. A file comes from another machine or person, so
// every value is checked before anything is written: a value of the wrong type or outside the known
// set is dropped with a note for the user, and the rest of the file still applies.

import { formatCount, formatWhole } from '../api/figures';
import { draftTextFields } from '../publishing/listingDraft';
import { maxNesting, nestedDeeperThan } from '../api/nesting';
import { parseFieldwiseJson, readJsonText } from '../api/storedValue';
import { brandVoices, type BrandVoice } from './configFiles';
import { maxDailyLimit } from './settingsForm';
import { isDrawableColour } from '../screenshots/colour';

export interface ImportedApp {
  packageName: string;
  appName: string;
  /** A listing draft document that passed the shape check. */
  draft?: Record<string, unknown>;
}

export interface ImportedReport {
  title: string;
  description: string;
  category: string;
  reportType: string;
  /** The report document, parsed from the file's JSON text. */
  data: Record<string, unknown>;
}

export type ImportedTemplate = Record<string, unknown> & { id: string };

/** The settings a profile or team config may carry, each one checked. */
export interface ConfigSettings {
  developerName?: string;
  developerEmail?: string;
  developerWebsite?: string;
  developerPhone?: string;
  approvalRequired?: boolean;
  appendWebsiteToDesc?: boolean;
  brandVoice?: BrandVoice;
  geminiRpdLimit?: number;
  geminiApiKey?: string;
  notionToken?: string;
  notionPageId?: string;
  googlePlayServiceAccountPath?: string;
}

export interface ImportedConfig extends ConfigSettings {
  hasVersion: boolean;
  exportedAt?: string;
  teamName?: string;
  apps: ImportedApp[];
  prebuildReports: ImportedReport[];
  screenshotTemplates: ImportedTemplate[];
}

export interface ReadConfigResult {
  config: ImportedConfig;
  /** One line per value that was dropped, for the user. */
  notes: string[];
}

export interface ReadConfigOptions {
  /** Play category ids a listing draft may name (empty text is always allowed). */
  categoryIds: readonly string[];
  /** Whether listing drafts are read at all; the onboarding's join restores none. */
  readDrafts?: boolean;
  /** Template ids a file may not bring: the built-in templates'. */
  reservedTemplateIds?: readonly string[];
}

export const notConfigFileMessage =
  'Invalid file — not a team config or settings profile. Expected a JSON file exported from Kestrava.';
export const missingVersionMessage = 'Invalid config file — missing version field.';
export const invalidProfileMessage = 'Invalid profile file — missing version or exportedAt.';
export const invalidTeamConfigMessage = 'Invalid team config — missing version or teamName.';

/** Parses the file's text; a damaged file throws the JSON parser's own error. */
export function parseConfigText(text: string): unknown {
  // Editors on some systems save UTF-8 with a byte-order mark, which JSON.parse refuses.
  return parseFieldwiseJson(text.charCodeAt(0) === 0xfeff ? text.slice(1) : text);
}

export type Json = Record<string, unknown>;

export function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function describe(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'a list';
  if (typeof value === 'string') return 'text';
  if (typeof value === 'object') return 'an object';
  return `a ${typeof value}`;
}

/** A value quoted in a note, cut short: a file can hold texts of any length, and nest to any depth. */
function shown(value: unknown): string {
  if (nestedDeeperThan(value)) return `${describe(value)} nested too deeply`;
  const text = JSON.stringify(value) ?? String(value);
  return text.length > 60 ? `${text.slice(0, 57)}...` : text;
}

// Android's own rule: dot-separated parts, each starting with a letter, at least two parts.
const packageNamePattern = /^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*)+$/;

export function isImportablePackageName(name: string): boolean {
  return name.length <= 255 && packageNamePattern.test(name);
}

export const textKeys = [
  'developerName',
  'developerEmail',
  'developerWebsite',
  'developerPhone',
  'geminiApiKey',
  'notionToken',
  'notionPageId',
  'googlePlayServiceAccountPath',
] as const;

const flagKeys = ['approvalRequired', 'appendWebsiteToDesc'] as const;

export function readConfigFile(value: unknown, options: ReadConfigOptions): ReadConfigResult {
  const notes: string[] = [];
  const config: ImportedConfig = {
    hasVersion: false,
    apps: [],
    prebuildReports: [],
    screenshotTemplates: [],
  };
  if (!isObject(value)) return { config, notes };

  const version = value.version;
  config.hasVersion = version !== undefined && version !== null && version !== '';

  for (const key of ['exportedAt', 'teamName', ...textKeys] as const) {
    const v = value[key];
    if (v === undefined || v === null) continue;
    if (typeof v === 'string') config[key] = v;
    else notes.push(`Ignored ${key}: expected text, found ${describe(v)}.`);
  }

  for (const key of flagKeys) {
    const v = value[key];
    if (v === undefined || v === null) continue;
    if (typeof v === 'boolean') config[key] = v;
    else notes.push(`Ignored ${key}: expected true or false, found ${describe(v)}.`);
  }

  const voice = value.brandVoice;
  if (voice !== undefined && voice !== null && voice !== '') {
    if (typeof voice === 'string' && (brandVoices as readonly string[]).includes(voice)) {
      config.brandVoice = voice as BrandVoice;
    } else {
      notes.push(
        `Ignored brandVoice ${shown(voice)}: expected one of ${brandVoices.join(', ')}.`,
      );
    }
  }

  const limit = value.geminiRpdLimit;
  if (limit !== undefined && limit !== null && limit !== 0) {
    if (typeof limit === 'number' && Number.isInteger(limit) && limit >= 1 && limit <= maxDailyLimit) {
      config.geminiRpdLimit = limit;
    } else if (typeof limit === 'number' && Number.isInteger(limit) && limit > maxDailyLimit) {
      notes.push(
        `Ignored geminiRpdLimit ${shown(limit)}: expected a whole number from 1 to ${formatCount(maxDailyLimit)}.`,
      );
    } else {
      notes.push(`Ignored geminiRpdLimit ${shown(limit)}: expected a whole number of 1 or more.`);
    }
  }

  config.apps = readApps(value.apps, options, notes);
  config.prebuildReports = readReports(value.prebuildReports, notes);
  config.screenshotTemplates = readTemplates(value.screenshotTemplates, options, notes);
  return { config, notes };
}

function listOf(value: unknown, key: string, notes: string[]): unknown[] {
  if (value === undefined || value === null) return [];
  if (Array.isArray(value)) return value;
  notes.push(`Ignored ${key}: expected a list, found ${describe(value)}.`);
  return [];
}

function readApps(value: unknown, options: ReadConfigOptions, notes: string[]): ImportedApp[] {
  const apps: ImportedApp[] = [];
  listOf(value, 'apps', notes).forEach((entry, index) => {
    const label = `App ${index + 1}`;
    if (!isObject(entry)) {
      notes.push(`${label} ignored: expected an object, found ${describe(entry)}.`);
      return;
    }
    const pkg = entry.packageName;
    if (pkg === undefined || pkg === null || pkg === '') return;
    if (typeof pkg !== 'string') {
      notes.push(`${label} ignored: packageName must be text, found ${describe(pkg)}.`);
      return;
    }
    if (!isImportablePackageName(pkg)) {
      notes.push(`${label} ignored: ${shown(pkg)} is not a valid package name.`);
      return;
    }
    let appName = pkg;
    if (typeof entry.appName === 'string') {
      if (entry.appName !== '') appName = entry.appName;
    } else if (entry.appName !== undefined && entry.appName !== null) {
      notes.push(`${pkg}: appName must be text; the package name is used instead.`);
    }
    const app: ImportedApp = { packageName: pkg, appName };
    if (options.readDrafts !== false && entry.draft !== undefined && entry.draft !== null) {
      const problem = draftProblem(entry.draft, pkg, options.categoryIds);
      if (problem === null) app.draft = entry.draft as Json;
      else notes.push(`Listing draft of ${pkg} not restored: ${problem}.`);
    }
    apps.push(app);
  });
  return apps;
}

const draftTextKeys = ['packageName', ...draftTextFields, 'savedAt'] as const;

const tracks = ['internal', 'alpha', 'beta', 'production'];

/**
 * Why a listing draft document cannot be stored, or null when it can. Missing text fields are
 * fine (the editor reads them as empty); a present `assets` or `release` must be complete, since
 * the editor takes those records whole.
 */
export function draftProblem(
  draft: unknown,
  packageName: string,
  categoryIds: readonly string[],
): string | null {
  if (!isObject(draft)) return `expected an object, found ${describe(draft)}`;
  // Such a value could be neither stored nor read back.
  const deep = Object.keys(draft).find((key) => nestedDeeperThan(draft[key], maxNesting - 1));
  if (deep !== undefined) return `${deep} is nested too deeply`;
  for (const key of draftTextKeys) {
    const v = draft[key];
    if (v !== undefined && typeof v !== 'string') {
      return `${key} must be text, found ${describe(v)}`;
    }
  }
  if (typeof draft.packageName === 'string' && draft.packageName !== '' && draft.packageName !== packageName) {
    return `it belongs to ${shown(draft.packageName)}`;
  }
  const category = draft.category;
  if (typeof category === 'string' && category !== '' && !categoryIds.includes(category)) {
    return `${shown(category)} is not a Play category`;
  }
  if (draft.assets !== undefined) {
    const a = draft.assets;
    if (!isObject(a)) return `assets must be an object, found ${describe(a)}`;
    if (typeof a.iconPath !== 'string') return 'assets.iconPath must be text';
    if (typeof a.featureGraphicPath !== 'string') return 'assets.featureGraphicPath must be text';
    if (!Array.isArray(a.screenshotPaths) || !a.screenshotPaths.every((p) => typeof p === 'string')) {
      return 'assets.screenshotPaths must be a list of texts';
    }
  }
  if (draft.release !== undefined) {
    const r = draft.release;
    if (!isObject(r)) return `release must be an object, found ${describe(r)}`;
    if (typeof r.aabPath !== 'string') return 'release.aabPath must be text';
    if (typeof r.track !== 'string' || !tracks.includes(r.track)) {
      return `release.track must be one of ${tracks.join(', ')}`;
    }
    const pct = r.rolloutPercentage;
    if (typeof pct !== 'number' || !Number.isInteger(pct) || pct < 1 || pct > 100) {
      return 'release.rolloutPercentage must be a whole number from 1 to 100';
    }
  }
  return null;
}

const reportTypes = ['market', 'ideas'];

function readReports(value: unknown, notes: string[]): ImportedReport[] {
  const reports: ImportedReport[] = [];
  listOf(value, 'prebuildReports', notes).forEach((entry, index) => {
    const label = `Prebuild report ${index + 1}`;
    if (!isObject(entry)) {
      notes.push(`${label} ignored: expected an object, found ${describe(entry)}.`);
      return;
    }
    for (const key of ['title', 'description'] as const) {
      if (typeof entry[key] !== 'string') {
        notes.push(`${label} ignored: ${key} must be text.`);
        return;
      }
    }
    const category = entry.category ?? '';
    if (typeof category !== 'string') {
      notes.push(`${label} ignored: category must be text.`);
      return;
    }
    const reportType = entry.reportType ?? 'market';
    if (typeof reportType !== 'string' || !reportTypes.includes(reportType)) {
      notes.push(`${label} ignored: reportType must be one of ${reportTypes.join(', ')}.`);
      return;
    }
    if (typeof entry.data !== 'string') {
      notes.push(`${label} ignored: data must be the report's JSON text.`);
      return;
    }
    const read = readJsonText(entry.data);
    if (!read.ok) {
      notes.push(`${label} ignored: ${read.problem === 'notJson' ? 'its data is not valid JSON' : 'its data is nested too deeply'}.`);
      return;
    }
    const data = read.value;
    if (!isObject(data)) {
      notes.push(`${label} ignored: its data is not a report document.`);
      return;
    }
    reports.push({
      title: entry.title as string,
      description: entry.description as string,
      category,
      reportType,
      data,
    });
  });
  return reports;
}

const layoutStyles = ['billboard', 'split-a', 'split-b', 'workflow', 'proof'];

// Hex, rgb()/rgba()/hsl()/hsla() with plain numbers, or a colour keyword; the canvas then has the
// last word.
const colourPattern =
  /^(#[0-9a-fA-F]{3,4}|#[0-9a-fA-F]{6}|#[0-9a-fA-F]{8}|(rgb|rgba|hsl|hsla)\(\s*[0-9.,%\s/]+\)|[a-zA-Z]+)$/;

function isColour(value: unknown): value is string {
  return (
    typeof value === 'string' && value.length <= 64 && colourPattern.test(value.trim()) && isDrawableColour(value)
  );
}

// Only a plain linear gradient: no escapes, quotes or functions other than the colour ones, so
// the text can name no image. The page draws its backgrounds from the stops, never from this text.
const gradientFunctions = new Set(['linear-gradient', 'rgb', 'rgba', 'hsl', 'hsla']);

function isPlainGradient(value: unknown): boolean {
  if (typeof value !== 'string' || value.length > 512) return false;
  const text = value.trim();
  if (!/^linear-gradient\(.*\)$/i.test(text) || !/^[\w\s#%.,()/+-]*$/.test(text)) return false;
  return (text.match(/[\w-]+(?=\s*\()/g) ?? []).every((name) => gradientFunctions.has(name.toLowerCase()));
}

export interface TemplateCheckOptions {
  /** Ids a custom template may not take: the built-in templates', which would hide it. */
  reservedIds?: readonly string[];
}

/** Why a custom screenshot template cannot be stored, or null when it can. */
export function templateProblem(value: unknown, options: TemplateCheckOptions = {}): string | null {
  if (!isObject(value)) return `expected an object, found ${describe(value)}`;
  if (typeof value.id !== 'string' || value.id === '') return 'id must be non-empty text';
  if (options.reservedIds?.includes(value.id)) return `id ${shown(value.id)} is taken by a built-in template`;
  if (typeof value.name !== 'string') return 'name must be text';
  const stops = value.stops;
  if (
    !Array.isArray(stops) ||
    stops.length === 0 ||
    !stops.every((s) => isObject(s) && typeof s.offset === 'number' && s.offset >= 0 && s.offset <= 1)
  ) {
    return 'stops must be a list of colour stops with offsets from 0 to 1';
  }
  for (const [i, stop] of (stops as Json[]).entries()) {
    if (!isColour(stop.color)) return `stops[${formatWhole(i)}].color must be a colour, found ${shown(stop.color)}`;
  }
  if (!isPlainGradient(value.css)) return 'css must be a gradient';
  for (const key of ['headlineColor', 'subtitleColor', 'accentColor'] as const) {
    if (!isColour(value[key])) return `${key} must be a colour, found ${shown(value[key])}`;
  }
  if (value.phoneFrame !== 'dark' && value.phoneFrame !== 'light') {
    return 'phoneFrame must be dark or light';
  }
  if (value.layoutStyle !== undefined && !layoutStyles.includes(value.layoutStyle as string)) {
    return `layoutStyle must be one of ${layoutStyles.join(', ')}`;
  }
  if (value.bgImage !== undefined && typeof value.bgImage !== 'string') {
    return 'bgImage must be text';
  }
  if (value.isCustom !== undefined && value.isCustom !== true) return 'isCustom must be true';
  // Such a value, under a key this version does not know, could be neither copied nor stored.
  const deep = Object.keys(value).find((key) => nestedDeeperThan(value[key], maxNesting - 1));
  if (deep !== undefined) return `${deep} is nested too deeply`;
  return null;
}

function readTemplates(value: unknown, options: ReadConfigOptions, notes: string[]): ImportedTemplate[] {
  const templates: ImportedTemplate[] = [];
  listOf(value, 'screenshotTemplates', notes).forEach((entry, index) => {
    const problem = templateProblem(entry, { reservedIds: options.reservedTemplateIds });
    if (problem !== null) {
      notes.push(`Screenshot template ${index + 1} ignored: ${problem}.`);
      return;
    }
    // Keys this version does not know travel along, as on every stored custom template.
    const source = entry as Json;
    templates.push({
      ...source,
      id: source.id as string,
      stops: (source.stops as Json[]).map((s) => ({ ...s })),
      isCustom: true,
    });
  });
  return templates;
}
