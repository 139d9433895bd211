// Settings profile and team config files: what an export writes, key by key and in a fixed order,
// so that files from different installations compare line by line.

import { formatWhole } from '../api/figures';

export const configFileVersion = '1.3.0';

export const brandVoices = ['professional', 'casual', 'technical', 'playful', 'luxury'] as const;
export type BrandVoice = (typeof brandVoices)[number];

/** The settings an export reads, at the moment of export. */
export interface ExportedSettings {
  developerName: string;
  developerEmail: string;
  developerWebsite: string;
  developerPhone: string;
  approvalRequired: boolean;
  appendWebsiteToDesc: boolean;
  brandVoice: string;
  geminiRpdLimit: number;
  geminiApiKey: string;
  notionToken: string;
  notionPageId: string;
  googlePlayServiceAccountPath: string;
}

export interface ConfigFileApp {
  packageName: string;
  appName: string;
  /** The app's listing draft document, present only when the app has one. */
  draft?: unknown;
}

export interface ConfigFileReport {
  title: string;
  description: string;
  category: string;
  reportType: string;
  /** The report document as its stored JSON text. */
  data: string;
}

/** What an export puts into a file besides the settings. */
export interface ExportSource {
  settings: ExportedSettings;
  /** Saved apps, newest first, each with its draft when it has one. */
  apps: ConfigFileApp[];
  reports: ConfigFileReport[];
  /** The custom screenshot templates exactly as kept in local storage. */
  templates: unknown[];
}

export interface ExportOptions {
  /** API keys and the service-account path, in plain text. */
  includeKeys: boolean;
  includeReports: boolean;
  includeTemplates: boolean;
}

export const defaultExportOptions: ExportOptions = {
  includeKeys: false,
  includeReports: true,
  includeTemplates: true,
};

export const profileKeysWarning =
  'API keys stored in plain text. Service account path is machine-specific — verify after import.';
export const teamKeysWarning =
  'API keys will be stored in plain text. Only share with trusted team members.';

export type ConfigFile = Record<string, unknown>;

interface FileHead {
  exportedAt?: string;
  teamName?: string;
  approvalRequired: boolean;
}

function buildFile(source: ExportSource, options: ExportOptions, head: FileHead): ConfigFile {
  const s = source.settings;
  // Insertion order is the file's key order.
  const file: ConfigFile = { version: configFileVersion };
  if (head.exportedAt !== undefined) file.exportedAt = head.exportedAt;
  if (head.teamName !== undefined) file.teamName = head.teamName;
  file.developerName = s.developerName;
  file.developerEmail = s.developerEmail;
  file.developerWebsite = s.developerWebsite;
  file.developerPhone = s.developerPhone;
  file.approvalRequired = head.approvalRequired;
  file.appendWebsiteToDesc = s.appendWebsiteToDesc;
  file.brandVoice = s.brandVoice;
  file.geminiRpdLimit = s.geminiRpdLimit;
  file.apps = source.apps.map((app) => {
    const entry: ConfigFileApp = { packageName: app.packageName, appName: app.appName };
    if (app.draft !== undefined && app.draft !== null) entry.draft = app.draft;
    return entry;
  });
  if (options.includeKeys) {
    file.geminiApiKey = s.geminiApiKey;
    file.notionToken = s.notionToken;
    file.notionPageId = s.notionPageId;
    file.googlePlayServiceAccountPath = s.googlePlayServiceAccountPath;
  }
  if (options.includeReports && source.reports.length > 0) {
    file.prebuildReports = source.reports.map((r) => ({
      title: r.title,
      description: r.description,
      category: r.category,
      reportType: r.reportType,
      data: r.data,
    }));
  }
  if (options.includeTemplates && source.templates.length > 0) {
    file.screenshotTemplates = source.templates;
  }
  return file;
}

/** A settings profile; `exportedAt` is the browser's ISO form of the export time. */
export function buildProfileFile(
  source: ExportSource,
  options: ExportOptions,
  exportedAt: string,
): ConfigFile {
  return buildFile(source, options, {
    exportedAt,
    approvalRequired: source.settings.approvalRequired,
  });
}

/** A team config: the team's own approval choice replaces the setting. */
export function buildTeamConfigFile(
  source: ExportSource,
  options: ExportOptions,
  teamName: string,
  approvalRequired: boolean,
): ConfigFile {
  return buildFile(source, options, {
    teamName: teamName.trim() === '' ? 'My Team' : teamName,
    approvalRequired,
  });
}

export function configFileText(file: ConfigFile): string {
  return JSON.stringify(file, null, 2);
}

export function teamConfigFileName(teamName: string): string {
  const name = teamName.trim() === '' ? 'team' : teamName.trim();
  // The name is only a suggestion in the save dialog; keep it a plain file name.
  return `${name.replace(/[\\/:*?"<>|\u0000-\u001f]/g, '-')}-config.json`;
}

function countOf(file: ConfigFile, key: string): number {
  const value = file[key];
  return Array.isArray(value) ? value.length : 0;
}

function includesPart(parts: string[]): string {
  return parts.length > 0 ? ` Includes ${parts.join(', ')}.` : '';
}

export function profileExportMessage(file: ConfigFile): string {
  const parts: string[] = [];
  if ('geminiApiKey' in file) parts.push('API keys & service account');
  const apps = Array.isArray(file.apps) ? (file.apps as ConfigFileApp[]) : [];
  const drafts = apps.filter((a) => a.draft !== undefined).length;
  if (drafts > 0) parts.push(`${formatWhole(drafts)} app draft(s)`);
  const reports = countOf(file, 'prebuildReports');
  if (reports > 0) parts.push(`${formatWhole(reports)} prebuild report(s)`);
  const templates = countOf(file, 'screenshotTemplates');
  if (templates > 0) parts.push(`${formatWhole(templates)} screenshot template(s)`);
  return `Profile exported successfully.${includesPart(parts)}`;
}

export function teamExportMessage(file: ConfigFile): string {
  const parts: string[] = [];
  if ('geminiApiKey' in file) parts.push('API keys');
  const reports = countOf(file, 'prebuildReports');
  if (reports > 0) parts.push(`${formatWhole(reports)} prebuild report(s)`);
  const templates = countOf(file, 'screenshotTemplates');
  if (templates > 0) parts.push(`${formatWhole(templates)} screenshot template(s)`);
  return `Team config exported.${includesPart(parts)} Share this file with team members.`;
}
