// Applying a checked settings profile or team config: which settings each import writes, the
// writes in their order, and the result message the user sees.

import { formatWhole } from '../api/figures';
import {
  invalidProfileMessage,
  invalidTeamConfigMessage,
  missingVersionMessage,
  notConfigFileMessage,
  isObject,
  readConfigFile,
  textKeys,
  type ConfigSettings,
  type ImportedConfig,
  type ImportedTemplate,
  type ReadConfigOptions,
} from './configValidation';
import { errorText } from '../errors/index';
import { keptUnreadableText, type TemplatesWrite } from './customTemplates';

// ---- What each import writes into the settings ------------------------------------------------

/** The settings an import writes; every key is one of the settings store's. */
export interface SettingsUpdate extends ConfigSettings {
  onboardingComplete: true;
}

type TextKey = (typeof textKeys)[number];

function copyNonEmpty(update: SettingsUpdate, config: ImportedConfig, keys: readonly TextKey[]) {
  for (const key of keys) {
    const v = config[key];
    if (v !== undefined && v !== '') update[key] = v;
  }
}

const developerKeys = ['developerName', 'developerEmail', 'developerWebsite', 'developerPhone'] as const;
const secretKeys = ['geminiApiKey', 'notionToken', 'notionPageId'] as const;

export interface ConfigKind {
  isTeam: boolean;
  isProfile: boolean;
}

export function configKind(config: ImportedConfig): ConfigKind {
  return {
    isTeam: config.teamName !== undefined && config.teamName !== '',
    isProfile: config.exportedAt !== undefined && config.exportedAt !== '',
  };
}

/** The onboarding's "Join a Team": fewer keys than the Collaboration imports. */
export function joinSettingsUpdate(config: ImportedConfig): SettingsUpdate {
  const kind = configKind(config);
  const update: SettingsUpdate = { onboardingComplete: true };
  copyNonEmpty(update, config, developerKeys);
  if (kind.isTeam && config.approvalRequired !== undefined) {
    update.approvalRequired = config.approvalRequired;
  }
  if (kind.isProfile) copyNonEmpty(update, config, secretKeys);
  return update;
}

export function profileSettingsUpdate(config: ImportedConfig): SettingsUpdate {
  const update: SettingsUpdate = { onboardingComplete: true };
  copyNonEmpty(update, config, [...developerKeys, ...secretKeys, 'googlePlayServiceAccountPath']);
  if (config.geminiRpdLimit !== undefined) update.geminiRpdLimit = config.geminiRpdLimit;
  if (config.brandVoice !== undefined) update.brandVoice = config.brandVoice;
  if (config.approvalRequired !== undefined) update.approvalRequired = config.approvalRequired;
  if (config.appendWebsiteToDesc !== undefined) {
    update.appendWebsiteToDesc = config.appendWebsiteToDesc;
  }
  return update;
}

/**
 * A team config sets the developer fields and the approval choice as they stand, empty texts
 * included; a key the file lacks (or carries with a wrong type) keeps the stored value.
 */
export function teamSettingsUpdate(config: ImportedConfig): SettingsUpdate {
  const update: SettingsUpdate = { onboardingComplete: true };
  for (const key of developerKeys) {
    if (config[key] !== undefined) update[key] = config[key];
  }
  if (config.approvalRequired !== undefined) update.approvalRequired = config.approvalRequired;
  if (config.appendWebsiteToDesc !== undefined) {
    update.appendWebsiteToDesc = config.appendWebsiteToDesc;
  }
  if (config.brandVoice !== undefined) update.brandVoice = config.brandVoice;
  if (config.geminiRpdLimit !== undefined) update.geminiRpdLimit = config.geminiRpdLimit;
  copyNonEmpty(update, config, [...secretKeys, 'googlePlayServiceAccountPath']);
  return update;
}

// ---- Applying an import -------------------------------------------------------------------------

export type ImportMode = 'join' | 'profile' | 'team';

/** The writes an import makes, in the order it makes them. */
export interface ImportTargets {
  save(update: SettingsUpdate): Promise<void>;
  setServiceAccountPath(path: string): Promise<unknown>;
  addApp(packageName: string, appName: string, isNew: boolean): Promise<unknown>;
  saveDraft(packageName: string, draft: Record<string, unknown>): Promise<unknown>;
  savePrebuildReport(
    title: string,
    description: string,
    category: string,
    reportType: string,
    data: unknown,
  ): Promise<unknown>;
  /**
   * Stores the list `make` gives from the stored one (null: nothing to write). Throws when the
   * templates could not be stored.
   */
  updateTemplates(make: (stored: unknown[]) => unknown[] | null): TemplatesWrite;
}

export interface ImportCounts {
  apps: number;
  drafts: number;
  reports: number;
  templates: number;
  /** Templates of the file that were new but could not be stored, with the reason. */
  templatesNotStored?: { count: number; reason: string };
  /** The backup key an unreadable stored list was kept under before the templates were stored. */
  templatesKeptUnder?: string;
}

function warn(what: string, error: unknown) {
  console.warn(`[Kestrava] Import: ${what} skipped:`, error);
}

/**
 * Writes an already checked file: the settings first (a failure there ends the import), then the
 * key path, apps, drafts, reports and templates one by one; an item that fails is skipped.
 */
export async function applyConfigImport(
  config: ImportedConfig,
  mode: ImportMode,
  update: SettingsUpdate,
  targets: ImportTargets,
): Promise<ImportCounts> {
  const counts: ImportCounts = { apps: 0, drafts: 0, reports: 0, templates: 0 };
  await targets.save(update);

  if (mode !== 'join' && update.googlePlayServiceAccountPath) {
    try {
      await targets.setServiceAccountPath(update.googlePlayServiceAccountPath);
    } catch (error) {
      warn('service account path', error);
    }
  }

  for (const app of config.apps) {
    try {
      await targets.addApp(app.packageName, app.appName, false);
      counts.apps += 1;
    } catch (error) {
      warn(`app ${app.packageName}`, error);
      continue;
    }
    if (mode !== 'join' && app.draft !== undefined) {
      try {
        await targets.saveDraft(app.packageName, app.draft);
        counts.drafts += 1;
      } catch (error) {
        warn(`draft of ${app.packageName}`, error);
      }
    }
  }

  for (const report of config.prebuildReports) {
    try {
      await targets.savePrebuildReport(
        report.title,
        report.description,
        report.category,
        report.reportType,
        report.data,
      );
      counts.reports += 1;
    } catch (error) {
      warn(`prebuild report "${report.title}"`, error);
    }
  }

  if (config.screenshotTemplates.length > 0) {
    const fromFile = config.screenshotTemplates.filter(
      (t, i, all) => all.findIndex((other) => other.id === t.id) === i,
    );
    let added: ImportedTemplate[] = fromFile;
    try {
      const { keptUnder } = targets.updateTemplates((stored) => {
        const known = new Set(stored.filter(isObject).map((t) => t.id));
        added = fromFile.filter((t) => !known.has(t.id));
        return added.length > 0 ? [...stored, ...added] : null;
      });
      counts.templates = added.length;
      if (keptUnder) counts.templatesKeptUnder = keptUnder;
    } catch (error) {
      warn('screenshot templates', error);
      counts.templatesNotStored = { count: added.length, reason: errorText(error) };
    }
  }
  return counts;
}

// ---- Result messages ----------------------------------------------------------------------------

function countParts(counts: ImportCounts, withDrafts: boolean): string[] {
  const parts: string[] = [];
  if (counts.apps > 0) parts.push(`${formatWhole(counts.apps)} app(s) imported.`);
  if (withDrafts && counts.drafts > 0) parts.push(`${formatWhole(counts.drafts)} listing draft(s) restored.`);
  return parts;
}

function resourceParts(counts: ImportCounts): string[] {
  const parts: string[] = [];
  if (counts.reports > 0) parts.push(`${formatWhole(counts.reports)} prebuild report(s) imported.`);
  if (counts.templates > 0) parts.push(`${formatWhole(counts.templates)} screenshot template(s) imported.`);
  if (counts.templatesNotStored) {
    const { count, reason } = counts.templatesNotStored;
    parts.push(`${formatWhole(count)} screenshot template(s) could not be saved: ${reason.replace(/\.$/, '')}.`);
  }
  if (counts.templatesKeptUnder) parts.push(keptUnreadableText(counts.templatesKeptUnder));
  return parts;
}

const pathRestored = 'Service account path restored — verify it exists on this machine.';

export function joinMessage(config: ImportedConfig, update: SettingsUpdate, counts: ImportCounts): string {
  const kind = configKind(config);
  const who = kind.isTeam ? `team "${config.teamName}"` : 'settings profile';
  const parts = [`Joined ${who}. Developer info synced.`];
  parts.push(...countParts(counts, false));
  if (kind.isProfile && update.geminiApiKey !== undefined) parts.push('API keys applied.');
  parts.push(...resourceParts(counts));
  if (kind.isTeam && config.approvalRequired === true) parts.push('Publish approval required.');
  return parts.join(' ');
}

/** The local date of an export time; a text that is no date is shown as it stands. */
export function exportDateText(exportedAt: string): string {
  const date = new Date(exportedAt);
  return Number.isNaN(date.getTime()) ? exportedAt : date.toLocaleDateString();
}

export function profileImportMessage(
  config: ImportedConfig,
  update: SettingsUpdate,
  counts: ImportCounts,
): string {
  const parts = [`Imported profile from ${exportDateText(config.exportedAt ?? '')}.`, 'Developer info updated.'];
  if (update.geminiApiKey !== undefined) parts.push('API keys applied.');
  if (update.googlePlayServiceAccountPath !== undefined) parts.push(pathRestored);
  parts.push(...countParts(counts, true), ...resourceParts(counts));
  return parts.join(' ');
}

export function teamImportMessage(
  config: ImportedConfig,
  update: SettingsUpdate,
  counts: ImportCounts,
): string {
  const parts = [`Joined team "${config.teamName}". Developer info synced.`];
  if (update.googlePlayServiceAccountPath !== undefined) parts.push(pathRestored);
  parts.push(...countParts(counts, true));
  if (update.geminiApiKey !== undefined) parts.push('API keys applied.');
  parts.push(...resourceParts(counts));
  if (config.approvalRequired === true) parts.push('Publish approval required.');
  return parts.join(' ');
}

// ---- One import, start to end -------------------------------------------------------------------

/** Why a checked file cannot be imported this way, or null when it can. */
export function importProblem(config: ImportedConfig, mode: ImportMode): string | null {
  const kind = configKind(config);
  switch (mode) {
    case 'join':
      if (!kind.isTeam && !kind.isProfile) return notConfigFileMessage;
      return config.hasVersion ? null : missingVersionMessage;
    case 'profile':
      return config.hasVersion && kind.isProfile ? null : invalidProfileMessage;
    case 'team':
      return config.hasVersion && kind.isTeam ? null : invalidTeamConfigMessage;
  }
}

export interface ImportOutcome {
  message: string;
  /** Values of the file that were dropped, one line each. */
  notes: string[];
}

const settingsUpdates = {
  join: joinSettingsUpdate,
  profile: profileSettingsUpdate,
  team: teamSettingsUpdate,
};

const messages = {
  join: joinMessage,
  profile: profileImportMessage,
  team: teamImportMessage,
};

/**
 * Checks a parsed file and, when it fits the mode, writes it; a file that does not fit throws the
 * mode's refusal text before anything is written.
 */
export async function importConfigFile(
  value: unknown,
  mode: ImportMode,
  targets: ImportTargets,
  options: ReadConfigOptions,
): Promise<ImportOutcome> {
  const { config, notes } = readConfigFile(value, { ...options, readDrafts: mode !== 'join' });
  const problem = importProblem(config, mode);
  if (problem !== null) throw new Error(problem);
  const update = settingsUpdates[mode](config);
  const counts = await applyConfigImport(config, mode, update, targets);
  return { message: messages[mode](config, update, counts), notes };
}
