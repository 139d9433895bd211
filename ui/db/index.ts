// Every read and write of the local database, one named operation each. Features call these
// and never write SQL of their own. Every value reaches SQLite as a bound "?" parameter; the
// statement texts are constants of this file.
//
// Rows come back with camelCase keys, INTEGER flags as 0/1 and timestamps as the database's
// UTC text (read them with parseDbTimestamp from ./timestamps).
//
// Every read answers a StoredRead (./storedRead): nothing stored, the value, or unreadable with
// its reason. A refused statement is unreadable, not a rejection; so is a stored text that does
// not parse, nests deeper than the shared limit or fails the caller's reader. Such a text is
// copied to kept_rows before the read answers, so a later write of the entry cannot lose it.
// Writes still reject when the database refuses them.

import type { Database, SqlValue } from '../shell/sql';
import type { ReviewItem } from '../api/types';
import { errorText } from '../errors/index';
import { nestedDeeperThan } from '../api/nesting';
import { getDb } from './connection';
import { defaultSettingsRecord, type AppSettings } from './appSettings';
import {
  keptRowLabel,
  noneStored,
  storedValue,
  unreadableRead,
  type StoredRead,
  type StoredReader,
  type TableRead,
  type UnreadableRead,
} from './storedRead';

export * from './storedRead';

/** An optional text that is stored as NULL when missing or empty. */
function textOrNull(value: string | null | undefined): string | null {
  return value === undefined || value === null || value === '' ? null : value;
}

function flag(value: boolean): number {
  return value ? 1 : 0;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function failureReason(error: unknown, fallback: string): string {
  const text = errorText(error).trim();
  return text === '' ? fallback : text;
}

/** Runs a read; a database that refuses it (or cannot be opened) answers unreadable with why. */
async function tableRead<T>(run: (db: Database) => Promise<T>): Promise<TableRead<T>> {
  try {
    return storedValue(await run(await getDb()));
  } catch (error) {
    return unreadableRead(failureReason(error, 'the database refused the read'));
  }
}

/** A parsed stored text, or why it is none. */
type Parsed = { ok: true; value: unknown } | { ok: false; reason: string };

const notJsonReason = 'the stored text is not valid JSON';
const tooDeepReason = 'the stored value is nested too deeply';

/** Parses a stored text and applies the nesting check every stored document takes. */
function parseStored(text: string): Parsed {
  let value: unknown;
  try {
    value = JSON.parse(text) as unknown;
  } catch {
    return { ok: false, reason: notJsonReason };
  }
  if (nestedDeeperThan(value)) return { ok: false, reason: tooDeepReason };
  return { ok: true, value };
}

function applyReader<T>(value: unknown, reader: StoredReader<T> | undefined): Parsed {
  if (!reader) return { ok: true, value };
  try {
    return { ok: true, value: reader(value) };
  } catch (error) {
    return { ok: false, reason: failureReason(error, 'the stored value is not in its form') };
  }
}

/** Where unreadable stored texts are copied: the table the text was read from and its row. */
export type KeptSource = 'ai_cache' | 'drafts' | 'wizard_state' | 'session_snapshots' | 'prebuild_reports' | 'settings';

/**
 * Copies an unreadable row's text to kept_rows, once per row and text, and answers the read with
 * where it went. When even that is refused, the reason says so and nothing is named as kept.
 */
async function keepAndAnswer(
  db: Database,
  source: KeptSource,
  rowKey: string,
  text: string,
  reason: string,
): Promise<UnreadableRead> {
  try {
    await db.execute('INSERT OR IGNORE INTO kept_rows (source, row_key, data) VALUES (?, ?, ?)', [source, rowKey, text]);
    const rows = await db.select<{ id: number }>(
      'SELECT id FROM kept_rows WHERE source = ? AND row_key = ? AND data = ? ORDER BY id LIMIT 1',
      [source, rowKey, text],
    );
    if (rows.length > 0) return unreadableRead(reason, keptRowLabel(Number(rows[0].id)));
    return unreadableRead(`${reason} (its text could not be kept)`);
  } catch (error) {
    return unreadableRead(`${reason} (its text could not be kept: ${failureReason(error, 'refused')})`);
  }
}

/** Reads one stored document: parsed, checked for nesting, then given to the reader. */
async function documentRead<T>(
  db: Database,
  source: KeptSource,
  rowKey: string,
  text: string,
  reader: StoredReader<T> | undefined,
): Promise<TableRead<T>> {
  const parsed = parseStored(text);
  const read = parsed.ok ? applyReader(parsed.value, reader) : parsed;
  if (read.ok) return storedValue(read.value as T);
  return keepAndAnswer(db, source, rowKey, text, read.reason);
}

/** Runs a read of at most one row's document; refused, it answers unreadable. */
async function entryRead<T>(run: (db: Database) => Promise<StoredRead<T>>): Promise<StoredRead<T>> {
  try {
    return await run(await getDb());
  } catch (error) {
    return unreadableRead(failureReason(error, 'the database refused the read'));
  }
}

export interface KeptRow {
  id: number;
  source: string;
  rowKey: string;
  data: string;
  keptAt: string;
}

/** The kept texts, oldest first; only those of one row when a source and row key are given. */
export async function getKeptRows(source?: KeptSource, rowKey?: string): Promise<TableRead<KeptRow[]>> {
  return tableRead((db) =>
    source === undefined
      ? db.select<KeptRow>('SELECT id, source, row_key AS rowKey, data, kept_at AS keptAt FROM kept_rows ORDER BY id', [])
      : db.select<KeptRow>(
          'SELECT id, source, row_key AS rowKey, data, kept_at AS keptAt FROM kept_rows WHERE source = ? AND row_key = ? ORDER BY id',
          [source, rowKey ?? ''],
        ),
  );
}

/** SQLite date-time modifier for "that many days ago". */
function daysAgoModifier(days: number): string {
  return `-${Number(days)} days`;
}

// ---------------------------------------------------------------------------------------------
// Settings

const wizardStateSettingPrefix = 'wizard_state_';

/** The setting's stored text as it is; settings of a form of their own are read by getAllSettings. */
export async function getSetting(key: string): Promise<StoredRead<string>> {
  return entryRead(async (db) => {
    const rows = await db.select<{ value: string }>('SELECT value FROM settings WHERE key = ?', [key]);
    return rows.length > 0 ? storedValue(rows[0].value) : noneStored;
  });
}

/**
 * A document stored as a setting's JSON text (the wizard state): parsed, checked and read by the
 * reader; a text that is none of that is kept before the read answers.
 */
export async function getSettingDocument<T = unknown>(key: string, reader?: StoredReader<T>): Promise<StoredRead<T>> {
  return entryRead(async (db) => {
    const rows = await db.select<{ value: string }>('SELECT value FROM settings WHERE key = ?', [key]);
    if (rows.length === 0) return noneStored;
    return documentRead(db, 'settings', key, rows[0].value, reader);
  });
}

export async function setSetting(key: string, value: string): Promise<void> {
  const db = await getDb();
  await db.execute('INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', [key, value]);
}

const textSettings = [
  'googlePlayServiceAccountPath',
  'geminiApiKey',
  'notionToken',
  'notionPageId',
  'developerName',
  'developerEmail',
  'developerWebsite',
  'developerPhone',
  'prebuildInterests',
] as const satisfies readonly (keyof AppSettings)[];

/**
 * A count stored as text: only plain decimal digits of a value of 1 or more count; a damaged row
 * ("12abc", "-5", "1e3", "0") reads as absent rather than as whatever prefix happens to parse.
 */
function positiveWholeNumber(text: string): number | null {
  const digits = text.trim();
  if (!/^\d+$/.test(digits)) return null;
  const value = Number(digits);
  return Number.isSafeInteger(value) && value >= 1 ? value : null;
}

function storedFlag(text: string): boolean | null {
  return text === 'true' ? true : text === 'false' ? false : null;
}

function textList(text: string): string[] | null {
  const parsed = parseStored(text);
  return parsed.ok && Array.isArray(parsed.value) ? (parsed.value as string[]) : null;
}

/**
 * The settings stored in a form of their own, with the reader of that form: null when the row
 * holds none of its forms. Such a row reads as the default, and is kept aside before a save
 * writes over it.
 */
const parsedSettings = {
  geminiRpdLimit: positiveWholeNumber,
  onboardingComplete: storedFlag,
  approvalRequired: storedFlag,
  appendWebsiteToDesc: storedFlag,
  prebuildSkills: textList,
  prebuildAvoidCategories: textList,
} as const satisfies { [K in keyof AppSettings]?: (text: string) => AppSettings[K] | null };

export type ParsedSettingKey = keyof typeof parsedSettings;
const parsedSettingKeys = Object.keys(parsedSettings) as ParsedSettingKey[];

const parsedRowsStatement = 'SELECT key, value FROM settings WHERE key IN (?, ?, ?, ?, ?, ?)';

function isParsedSetting(key: string): key is ParsedSettingKey {
  return Object.prototype.hasOwnProperty.call(parsedSettings, key);
}

/** True when text is stored for the setting but reads as none of its forms. */
function unreadableSetting(key: ParsedSettingKey, text: string | undefined): text is string {
  return text !== undefined && text !== '' && parsedSettings[key](text) === null;
}

/**
 * Where an unreadable row is kept: the key plus a fixed suffix, numbered on when that row already
 * holds another kept text, so an earlier one is never written over.
 */
function unreadableBackupKey(key: string, attempt = 1): string {
  return attempt === 1 ? `${key}.unreadable` : `${key}.unreadable.${attempt}`;
}

/**
 * Builds the settings record from the stored rows; other rows (wizard states) are ignored. A row
 * that holds none of its setting's forms reads as the default and is kept aside by the next save
 * (its `<key>.unreadable` row); a refused read is unreadable.
 */
export async function getAllSettings(): Promise<TableRead<AppSettings>> {
  return tableRead(async (db) => settingsRecord(await db.select<{ key: string; value: string }>('SELECT key, value FROM settings', [])));
}

function settingsRecord(rows: readonly { key: string; value: string }[]): AppSettings {
  const stored = new Map(rows.map((row) => [row.key, row.value]));
  const record = defaultSettingsRecord();

  for (const key of textSettings) {
    record[key] = stored.get(key) || '';
  }
  const read = <K extends ParsedSettingKey>(key: K): AppSettings[K] | null => {
    const text = stored.get(key);
    return text ? (parsedSettings[key](text) as AppSettings[K] | null) : null;
  };
  record.geminiRpdLimit = read('geminiRpdLimit') ?? record.geminiRpdLimit;
  record.onboardingComplete = read('onboardingComplete') ?? false;
  record.approvalRequired = read('approvalRequired') ?? false;
  record.appendWebsiteToDesc = read('appendWebsiteToDesc') ?? false;
  record.prebuildSkills = read('prebuildSkills') ?? record.prebuildSkills;
  record.prebuildAvoidCategories = read('prebuildAvoidCategories') ?? record.prebuildAvoidCategories;
  record.brandVoice = stored.get('brandVoice') || 'professional';
  return record;
}

/** A stored row that could not be read, and the row it was kept under before a save replaced it. */
export interface KeptSetting {
  key: ParsedSettingKey;
  backupKey: string;
}

/** Copies the row's unreadable text to the first backup row that is free or already holds it. */
async function keepUnreadable(key: ParsedSettingKey, text: string): Promise<KeptSetting> {
  for (let attempt = 1; ; attempt += 1) {
    const backupKey = unreadableBackupKey(key, attempt);
    const read = await getSetting(backupKey);
    // Keeping is part of a save: a backup row that cannot be read stops the save.
    if (read.kind === 'unreadable') throw new Error(read.reason);
    const held = read.kind === 'value' ? read.value : null;
    if (held === text) return { key, backupKey };
    if (held === null) {
      await setSetting(backupKey, text);
      return { key, backupKey };
    }
  }
}

/**
 * Writes one row per own key of the record, in key order, skipping undefined values: lists as
 * JSON text, everything else in its text form ("true"/"false", decimal numbers). A stored row of
 * a parsed setting that does not read is first kept under its backup key; those are returned.
 */
export async function saveAllSettings(settings: Partial<AppSettings>): Promise<KeptSetting[]> {
  const entries = (Object.entries(settings) as [string, unknown][]).filter(([, value]) => value !== undefined);
  const written = new Set(entries.map(([key]) => key));
  const kept: KeptSetting[] = [];
  if (parsedSettingKeys.some((key) => written.has(key))) {
    const db = await getDb();
    const rows = await db.select<{ key: string; value: string }>(parsedRowsStatement, parsedSettingKeys);
    for (const { key, value } of rows) {
      if (written.has(key) && isParsedSetting(key) && unreadableSetting(key, value)) {
        kept.push(await keepUnreadable(key, value));
      }
    }
  }
  for (const [key, value] of entries) {
    await setSetting(key, Array.isArray(value) ? JSON.stringify(value) : String(value));
  }
  return kept;
}

// ---------------------------------------------------------------------------------------------
// Saved apps

export interface SavedApp {
  packageName: string;
  appName: string;
  isNew: number;
  hasDraft: number;
  addedAt: string;
}

export async function getApps(): Promise<TableRead<SavedApp[]>> {
  return tableRead((db) => db.select<SavedApp>(
    `SELECT package_name AS packageName, app_name AS appName, is_new AS isNew,
            has_draft AS hasDraft, added_at AS addedAt
       FROM apps
      ORDER BY added_at DESC, rowid DESC`,
    [],
  ));
}

/** Saves an app; for a package already saved only its name and new flag change. */
export async function addApp(packageName: string, appName: string, isNew: boolean): Promise<void> {
  const db = await getDb();
  await db.execute(
    `INSERT INTO apps (package_name, app_name, is_new) VALUES (?, ?, ?)
     ON CONFLICT(package_name) DO UPDATE SET app_name = excluded.app_name, is_new = excluded.is_new`,
    [packageName, appName, flag(isNew)],
  );
}

export async function updateAppDraftStatus(packageName: string, hasDraft: boolean): Promise<void> {
  const db = await getDb();
  await db.execute('UPDATE apps SET has_draft = ? WHERE package_name = ?', [flag(hasDraft), packageName]);
}

/**
 * Forgets an app: its row, draft, wizard progress (both forms), tracked keywords with their
 * history and session snapshot. AI results, logs, approvals, ASO history and cached reviews stay,
 * so they are found again when the app is added back.
 */
export async function removeApp(packageName: string): Promise<void> {
  const db = await getDb();
  await db.execute('DELETE FROM apps WHERE package_name = ?', [packageName]);
  await db.execute('DELETE FROM drafts WHERE package_name = ?', [packageName]);
  await db.execute('DELETE FROM wizard_state WHERE package_name = ?', [packageName]);
  await db.execute('DELETE FROM settings WHERE key = ?', [wizardStateSettingPrefix + packageName]);
  const tracks = await db.select<{ id: number }>('SELECT id FROM keyword_tracks WHERE package_name = ?', [
    packageName,
  ]);
  for (const { id } of tracks) {
    await db.execute('DELETE FROM keyword_rank_history WHERE track_id = ?', [id]);
  }
  await db.execute('DELETE FROM keyword_tracks WHERE package_name = ?', [packageName]);
  await db.execute('DELETE FROM session_snapshots WHERE package_name = ?', [packageName]);
}

// ---------------------------------------------------------------------------------------------
// Listing drafts

export async function saveDraft(packageName: string, draft: unknown): Promise<void> {
  const db = await getDb();
  await db.execute(
    "INSERT OR REPLACE INTO drafts (package_name, data, saved_at) VALUES (?, ?, datetime('now'))",
    [packageName, JSON.stringify(draft)],
  );
  await updateAppDraftStatus(packageName, true);
}

/** The stored draft document, read by the reader when one is given. */
export async function loadDraft<T = unknown>(packageName: string, reader?: StoredReader<T>): Promise<StoredRead<T>> {
  return entryRead(async (db) => {
    const rows = await db.select<{ data: string }>('SELECT data FROM drafts WHERE package_name = ?', [packageName]);
    if (rows.length === 0) return noneStored;
    return documentRead(db, 'drafts', packageName, rows[0].data, reader);
  });
}

export async function deleteDraft(packageName: string): Promise<void> {
  const db = await getDb();
  await db.execute('DELETE FROM drafts WHERE package_name = ?', [packageName]);
  await updateAppDraftStatus(packageName, false);
}

// ---------------------------------------------------------------------------------------------
// Wizard state

export async function saveWizardState(packageName: string, step: number, data: unknown): Promise<void> {
  const db = await getDb();
  await db.execute(
    `INSERT OR REPLACE INTO wizard_state (package_name, current_step, data, saved_at)
     VALUES (?, ?, ?, datetime('now'))`,
    [packageName, step, JSON.stringify(data)],
  );
}

/** The saved step and document, the document read by the reader when one is given. */
export async function loadWizardState<T = unknown>(
  packageName: string,
  reader?: StoredReader<T>,
): Promise<StoredRead<{ step: number; data: T }>> {
  return entryRead(async (db) => {
    const rows = await db.select<{ step: number; data: string }>(
      'SELECT current_step AS step, data FROM wizard_state WHERE package_name = ?',
      [packageName],
    );
    if (rows.length === 0) return noneStored;
    const read = await documentRead(db, 'wizard_state', packageName, rows[0].data, reader);
    return read.kind === 'value' ? storedValue({ step: rows[0].step, data: read.value }) : read;
  });
}

// ---------------------------------------------------------------------------------------------
// Publish log

export interface PublishLogEntry {
  packageName: string;
  track: string;
  status: string;
  errorMessage?: string | null;
  errorStep?: string | null;
  versionCode?: string | null;
}

export interface PublishLogRow {
  id: number;
  packageName: string;
  track: string;
  status: string;
  errorMessage: string | null;
  errorStep: string | null;
  versionCode: string | null;
  timestamp: string;
}

export async function addPublishLog(entry: PublishLogEntry): Promise<void> {
  const db = await getDb();
  await db.execute(
    `INSERT INTO publish_logs (package_name, track, status, error_message, error_step, version_code, timestamp)
     VALUES (?, ?, ?, ?, ?, ?, datetime('now'))`,
    [
      entry.packageName,
      entry.track,
      entry.status,
      textOrNull(entry.errorMessage),
      textOrNull(entry.errorStep),
      textOrNull(entry.versionCode),
    ],
  );
}

export const logPublish = addPublishLog;

const publishLogColumns = `id, package_name AS packageName, track, status, error_message AS errorMessage,
  error_step AS errorStep, version_code AS versionCode, timestamp`;

/** Newest first; every package's rows when no package name (or an empty one) is given. */
export async function getPublishLogs(packageName?: string | null, limit = 20): Promise<TableRead<PublishLogRow[]>> {
  return tableRead((db) =>
    packageName
      ? db.select<PublishLogRow>(
          `SELECT ${publishLogColumns} FROM publish_logs WHERE package_name = ? ORDER BY timestamp DESC, id DESC LIMIT ?`,
          [packageName, limit],
        )
      : db.select<PublishLogRow>(`SELECT ${publishLogColumns} FROM publish_logs ORDER BY timestamp DESC, id DESC LIMIT ?`, [
          limit,
        ]),
  );
}

// ---------------------------------------------------------------------------------------------
// Audit log

export interface AuditEntry {
  id: number;
  action: string;
  details: string | null;
  packageName: string | null;
  actor: string | null;
  timestamp: string;
}

export async function addAuditEntry(
  action: string,
  details?: string | null,
  packageName?: string | null,
  actor?: string | null,
): Promise<void> {
  const db = await getDb();
  await db.execute(
    `INSERT INTO audit_log (action, details, package_name, actor, timestamp) VALUES (?, ?, ?, ?, datetime('now'))`,
    [action, textOrNull(details), textOrNull(packageName), actor || 'local'],
  );
}

const auditColumns = 'id, action, details, package_name AS packageName, actor, timestamp';

/** Note the argument order: limit first, then the optional package name. */
export async function getAuditLog(limit = 50, packageName?: string | null): Promise<TableRead<AuditEntry[]>> {
  return tableRead((db) =>
    packageName
      ? db.select<AuditEntry>(
          `SELECT ${auditColumns} FROM audit_log WHERE package_name = ? ORDER BY timestamp DESC, id DESC LIMIT ?`,
          [packageName, limit],
        )
      : db.select<AuditEntry>(`SELECT ${auditColumns} FROM audit_log ORDER BY timestamp DESC, id DESC LIMIT ?`, [limit]),
  );
}

export async function clearAuditLog(): Promise<void> {
  const db = await getDb();
  await db.execute('DELETE FROM audit_log', []);
}

// ---------------------------------------------------------------------------------------------
// Approval requests

export interface ApprovalRequest {
  id: number;
  packageName: string;
  track: string;
  requestedBy: string | null;
  status: string;
  reviewedBy: string | null;
  reviewNote: string | null;
  requestedAt: string;
  reviewedAt: string | null;
}

/** Creates a pending request and answers its id. */
export async function createApprovalRequest(packageName: string, track: string, requestedBy = 'local'): Promise<number> {
  const db = await getDb();
  const { lastInsertId } = await db.execute(
    `INSERT INTO approval_requests (package_name, track, requested_by, requested_at) VALUES (?, ?, ?, datetime('now'))`,
    [packageName, track, requestedBy],
  );
  return lastInsertId || 0;
}

const approvalColumns = `id, package_name AS packageName, track, requested_by AS requestedBy, status,
  reviewed_by AS reviewedBy, review_note AS reviewNote, requested_at AS requestedAt, reviewed_at AS reviewedAt`;

export async function getApprovalRequests(status?: string | null): Promise<TableRead<ApprovalRequest[]>> {
  return tableRead((db) =>
    status
      ? db.select<ApprovalRequest>(
          `SELECT ${approvalColumns} FROM approval_requests WHERE status = ? ORDER BY requested_at DESC, id DESC`,
          [status],
        )
      : db.select<ApprovalRequest>(`SELECT ${approvalColumns} FROM approval_requests ORDER BY requested_at DESC, id DESC`, []),
  );
}

export async function updateApprovalRequest(id: number, status: string, reviewedBy = 'local', note = ''): Promise<void> {
  const db = await getDb();
  await db.execute(
    `UPDATE approval_requests SET status = ?, reviewed_by = ?, review_note = ?, reviewed_at = datetime('now')
      WHERE id = ?`,
    [status, reviewedBy, note, id],
  );
}

// ---------------------------------------------------------------------------------------------
// AI result cache

/** Plain objects in the cache carry this stamp; an object with another stamp is stale. */
export const aiCacheVersion = 2;

function aiCacheKey(packageName: string, feature: string): string {
  return `${packageName}::${feature}`;
}

/**
 * The cached value. A stale object (another stamp) is deleted and reads as nothing stored; a
 * current one comes back without its stamp; arrays and other values come back as stored. The
 * reader, when given, checks what comes back.
 */
export async function getAiCache<T = unknown>(
  packageName: string,
  feature: string,
  reader?: StoredReader<T>,
): Promise<StoredRead<T>> {
  return entryRead(async (db) => {
    const key = aiCacheKey(packageName, feature);
    const rows = await db.select<{ data: string }>('SELECT data FROM ai_cache WHERE cache_key = ?', [key]);
    if (rows.length === 0) return noneStored;
    const text = rows[0].data;
    const parsed = parseStored(text);
    if (!parsed.ok) return keepAndAnswer(db, 'ai_cache', key, text, parsed.reason);
    let value = parsed.value;
    if (isPlainObject(value) && Object.prototype.hasOwnProperty.call(value, '_cacheVersion')) {
      const { _cacheVersion, ...rest } = value;
      if (_cacheVersion !== aiCacheVersion) {
        await db.execute('DELETE FROM ai_cache WHERE cache_key = ?', [key]);
        return noneStored;
      }
      value = rest;
    }
    const read = applyReader(value, reader);
    if (read.ok) return storedValue(read.value as T);
    return keepAndAnswer(db, 'ai_cache', key, text, read.reason);
  });
}

export async function setAiCache(packageName: string, feature: string, value: unknown): Promise<void> {
  const db = await getDb();
  const stored = isPlainObject(value) ? { ...value, _cacheVersion: aiCacheVersion } : value;
  await db.execute(
    "INSERT OR REPLACE INTO ai_cache (cache_key, package_name, data, created_at) VALUES (?, ?, ?, datetime('now'))",
    [aiCacheKey(packageName, feature), packageName, JSON.stringify(stored)],
  );
}

/** Deletes one app's entries, or every entry when no package name (or an empty one) is given. */
export async function clearAiCache(packageName?: string | null): Promise<void> {
  const db = await getDb();
  if (packageName) {
    await db.execute('DELETE FROM ai_cache WHERE package_name = ?', [packageName]);
  } else {
    await db.execute('DELETE FROM ai_cache', []);
  }
}

// ---------------------------------------------------------------------------------------------
// Gemini usage

export interface GeminiUsageStats {
  callsToday: number;
  callsThisMonth: number;
  tokensToday: number;
  tokensThisMonth: number;
}

export async function logGeminiCall(feature: string, tokensEstimated: number): Promise<void> {
  const db = await getDb();
  await db.execute("INSERT INTO gemini_usage (feature, tokens_estimated, called_at) VALUES (?, ?, datetime('now'))", [
    feature,
    tokensEstimated,
  ]);
}

/** Calls and estimated tokens of today and of this month, both by UTC calendar. */
export async function getGeminiUsageStats(): Promise<TableRead<GeminiUsageStats>> {
  return tableRead(async (db) => {
  const rows = await db.select<Partial<Record<keyof GeminiUsageStats, number | null>>>(
    `SELECT
       COALESCE(SUM(CASE WHEN date(called_at) = date('now') THEN 1 ELSE 0 END), 0) AS callsToday,
       COUNT(*) AS callsThisMonth,
       COALESCE(SUM(CASE WHEN date(called_at) = date('now') THEN tokens_estimated ELSE 0 END), 0) AS tokensToday,
       COALESCE(SUM(tokens_estimated), 0) AS tokensThisMonth
     FROM gemini_usage
     WHERE strftime('%Y-%m', called_at) = strftime('%Y-%m', 'now')`,
    [],
  );
  const row = rows[0] ?? {};
  return {
    callsToday: Number(row.callsToday ?? 0),
    callsThisMonth: Number(row.callsThisMonth ?? 0),
    tokensToday: Number(row.tokensToday ?? 0),
    tokensThisMonth: Number(row.tokensThisMonth ?? 0),
  };
  });
}

// ---------------------------------------------------------------------------------------------
// Prebuild reports

export interface PrebuildReportRow<T = unknown> {
  id: number;
  title: string;
  description: string;
  category: string;
  reportType: string;
  /** The stored JSON text as it is (team files carry it so). */
  data: string;
  /** The stored document, read by the list's reader; unreadable rows are kept. */
  document: TableRead<T>;
  savedAt: string;
}

export async function savePrebuildReport(
  title: string,
  description: string,
  category: string,
  reportType: string,
  data: unknown,
): Promise<number> {
  const db = await getDb();
  const { lastInsertId } = await db.execute(
    `INSERT INTO prebuild_reports (title, description, category, report_type, data, saved_at)
     VALUES (?, ?, ?, ?, ?, datetime('now'))`,
    [title, description, category, reportType, JSON.stringify(data)],
  );
  return lastInsertId || 0;
}

/**
 * The saved reports, newest first, each with its document read by `reader` (given the row's
 * report type). A row whose document does not read is kept and listed with the reason.
 */
export async function getPrebuildReports<T = unknown>(
  reader?: (value: unknown, reportType: string) => T,
): Promise<TableRead<PrebuildReportRow<T>[]>> {
  return tableRead(async (db) => {
    const rows = await db.select<Omit<PrebuildReportRow<T>, 'document'>>(
      `SELECT id, title, description, category, report_type AS reportType, data, saved_at AS savedAt
         FROM prebuild_reports ORDER BY saved_at DESC, id DESC`,
      [],
    );
    const out: PrebuildReportRow<T>[] = [];
    for (const row of rows) {
      const rowReader = reader ? (value: unknown) => reader(value, row.reportType) : undefined;
      const document = await documentRead(db, 'prebuild_reports', String(row.id), String(row.data ?? ''), rowReader);
      out.push({ ...row, document });
    }
    return out;
  });
}

export async function deletePrebuildReport(id: number): Promise<void> {
  const db = await getDb();
  await db.execute('DELETE FROM prebuild_reports WHERE id = ?', [id]);
}

// ---------------------------------------------------------------------------------------------
// Keyword tracking

export interface TrackedKeyword {
  id: number;
  packageName: string;
  keyword: string;
}

export interface RankEntry {
  id: number;
  trackId: number;
  rank: number | null;
  checkedAt: string;
}

export interface RankEntryWithKeyword extends RankEntry {
  keyword: string;
}

export interface LatestRank {
  trackId: number;
  keyword: string;
  rank: number | null;
  checkedAt: string | null;
}

function normaliseKeyword(keyword: string): string {
  return keyword.toLowerCase().trim();
}

export async function getTrackedKeywords(packageName: string): Promise<TableRead<TrackedKeyword[]>> {
  return tableRead((db) =>
    db.select<TrackedKeyword>(
      'SELECT id, package_name AS packageName, keyword FROM keyword_tracks WHERE package_name = ? ORDER BY keyword',
      [packageName],
    ),
  );
}

/** Answers the new row's id, or 0 when the keyword was already tracked for the package. */
export async function addTrackedKeyword(packageName: string, keyword: string): Promise<number> {
  const db = await getDb();
  const { rowsAffected, lastInsertId } = await db.execute(
    'INSERT OR IGNORE INTO keyword_tracks (package_name, keyword) VALUES (?, ?)',
    [packageName, normaliseKeyword(keyword)],
  );
  // The connection's last id is left over from an earlier insert when this one was ignored.
  return rowsAffected > 0 ? lastInsertId || 0 : 0;
}

export async function batchAddTrackedKeywords(packageName: string, keywords: readonly string[]): Promise<void> {
  const db = await getDb();
  for (const raw of keywords) {
    const keyword = normaliseKeyword(raw);
    if (keyword === '') continue;
    await db.execute('INSERT OR IGNORE INTO keyword_tracks (package_name, keyword) VALUES (?, ?)', [
      packageName,
      keyword,
    ]);
  }
}

export async function removeTrackedKeyword(trackId: number): Promise<void> {
  const db = await getDb();
  await db.execute('DELETE FROM keyword_rank_history WHERE track_id = ?', [trackId]);
  await db.execute('DELETE FROM keyword_tracks WHERE id = ?', [trackId]);
}

export async function addRankEntry(trackId: number, rank: number | null): Promise<void> {
  const db = await getDb();
  await db.execute("INSERT INTO keyword_rank_history (track_id, rank, checked_at) VALUES (?, ?, datetime('now'))", [
    trackId,
    rank ?? null,
  ]);
}

/** The keyword's checks of the last `days` days (bound inclusive), oldest first. */
export async function getRankHistory(trackId: number, days = 30): Promise<TableRead<RankEntry[]>> {
  return tableRead((db) =>
    db.select<RankEntry>(
      `SELECT id, track_id AS trackId, rank, checked_at AS checkedAt
         FROM keyword_rank_history
        WHERE track_id = ? AND checked_at >= datetime('now', ?)
        ORDER BY checked_at ASC, id ASC`,
      [trackId, daysAgoModifier(days)],
    ),
  );
}

export async function getAllRankHistory(packageName: string, days = 30): Promise<TableRead<RankEntryWithKeyword[]>> {
  return tableRead((db) =>
    db.select<RankEntryWithKeyword>(
      `SELECT h.id AS id, h.track_id AS trackId, h.rank AS rank, h.checked_at AS checkedAt, t.keyword AS keyword
         FROM keyword_rank_history h
         JOIN keyword_tracks t ON t.id = h.track_id
        WHERE t.package_name = ? AND h.checked_at >= datetime('now', ?)
        ORDER BY h.checked_at ASC, h.id ASC`,
      [packageName, daysAgoModifier(days)],
    ),
  );
}

/**
 * Every tracked keyword with its most recent check (rank and time null when never checked), in
 * keyword order. Two checks in the same latest second both come back.
 */
export async function getLatestRanks(packageName: string): Promise<TableRead<LatestRank[]>> {
  return tableRead((db) =>
    db.select<LatestRank>(
      `SELECT t.id AS trackId, t.keyword AS keyword, h.rank AS rank, h.checked_at AS checkedAt
         FROM keyword_tracks t
         LEFT JOIN keyword_rank_history h
           ON h.track_id = t.id
          AND h.checked_at = (SELECT MAX(checked_at) FROM keyword_rank_history WHERE track_id = t.id)
        WHERE t.package_name = ?
        ORDER BY t.keyword, h.id`,
      [packageName],
    ),
  );
}

/** The time of the app's latest check; nothing stored when none of its keywords was checked. */
export async function getLastCheckTime(packageName: string): Promise<StoredRead<string>> {
  return entryRead(async (db) => {
    const rows = await db.select<{ lastCheck: string | null }>(
      `SELECT MAX(h.checked_at) AS lastCheck
         FROM keyword_rank_history h
         JOIN keyword_tracks t ON t.id = h.track_id
        WHERE t.package_name = ?`,
      [packageName],
    );
    const last = rows[0]?.lastCheck ?? null;
    return last === null ? noneStored : storedValue(last);
  });
}

export async function getTrackedKeywordCount(packageName: string): Promise<TableRead<number>> {
  return tableRead(async (db) => {
    const rows = await db.select<{ count: number }>('SELECT COUNT(*) AS count FROM keyword_tracks WHERE package_name = ?', [
      packageName,
    ]);
    return Number(rows[0]?.count ?? 0);
  });
}

// ---------------------------------------------------------------------------------------------
// Session and ASO snapshots

export interface AsoSnapshot {
  id: number;
  packageName: string;
  score: number;
  maxScore: number;
  snapshotAt: string;
}

/** The stored snapshot document, read by the reader when one is given. */
export async function getSessionSnapshot<T = unknown>(packageName: string, reader?: StoredReader<T>): Promise<StoredRead<T>> {
  return entryRead(async (db) => {
    const rows = await db.select<{ data: string }>('SELECT data FROM session_snapshots WHERE package_name = ?', [
      packageName,
    ]);
    if (rows.length === 0) return noneStored;
    return documentRead(db, 'session_snapshots', packageName, rows[0].data, reader);
  });
}

export async function saveSessionSnapshot(packageName: string, snapshot: unknown): Promise<void> {
  const db = await getDb();
  await db.execute(
    "INSERT OR REPLACE INTO session_snapshots (package_name, data, saved_at) VALUES (?, ?, datetime('now'))",
    [packageName, JSON.stringify(snapshot)],
  );
}

// The UTC day of a snapshot as a range on the indexed text column: the stored form
// "YYYY-MM-DD HH:MM:SS" sorts between the day's date and the next day's.
const todaysAsoSnapshot = `package_name = ? AND snapshot_at >= date('now') AND snapshot_at < date('now', '+1 day')`;

/**
 * Keeps one row per app and UTC day holding the day's last score. The day is the database's,
 * the same clock that writes `snapshot_at`. The insert checks for the day's row itself, so two
 * calls that overlap still leave a single row.
 */
export async function saveAsoSnapshot(packageName: string, score: number, maxScore = 100): Promise<void> {
  const db = await getDb();
  const updateToday = () =>
    db.execute(
      `UPDATE aso_snapshots SET score = ?, max_score = ?, snapshot_at = datetime('now')
        WHERE id = (SELECT id FROM aso_snapshots WHERE ${todaysAsoSnapshot} ORDER BY id LIMIT 1)`,
      [score, maxScore, packageName],
    );
  if ((await updateToday()).rowsAffected > 0) return;
  const inserted = await db.execute(
    `INSERT INTO aso_snapshots (package_name, score, max_score, snapshot_at)
     SELECT ?, ?, ?, datetime('now')
      WHERE NOT EXISTS (SELECT 1 FROM aso_snapshots WHERE ${todaysAsoSnapshot})`,
    [packageName, score, maxScore, packageName],
  );
  if (inserted.rowsAffected === 0) await updateToday();
}

/** The newest `limit` snapshots of the app, oldest first. */
export async function getAsoSnapshots(packageName: string, limit = 90): Promise<TableRead<AsoSnapshot[]>> {
  return tableRead((db) =>
    db.select<AsoSnapshot>(
      `SELECT * FROM (
         SELECT id, package_name AS packageName, score, max_score AS maxScore, snapshot_at AS snapshotAt
           FROM aso_snapshots WHERE package_name = ?
          ORDER BY snapshot_at DESC, id DESC LIMIT ?
       ) ORDER BY snapshotAt ASC, id ASC`,
      [packageName, limit],
    ),
  );
}

// ---------------------------------------------------------------------------------------------
// Review cache

/**
 * Stores the reviews not cached yet and answers how many were actually inserted. A review is
 * the same as a cached one when package, time and comment match; the match treats two missing
 * values as equal, which the table's uniqueness rule does not, so star-only reviews (no comment)
 * are not stored again on every fetch. A review whose statement fails is skipped.
 */
export async function cacheReviews(packageName: string, reviews: readonly ReviewItem[]): Promise<number> {
  if (reviews.length === 0) return 0;
  const db = await getDb();
  let inserted = 0;
  for (const review of reviews) {
    const comment = review.comment ?? null;
    const seconds = review.lastModifiedSeconds ?? null;
    const values: SqlValue[] = [
      packageName,
      review.authorName ?? null,
      review.starRating ?? null,
      comment,
      seconds,
      packageName,
      seconds,
      comment,
    ];
    try {
      const { rowsAffected } = await db.execute(
        `INSERT OR IGNORE INTO review_cache (package_name, author_name, star_rating, comment, last_modified_seconds)
         SELECT ?, ?, ?, ?, ?
          WHERE NOT EXISTS (SELECT 1 FROM review_cache
                             WHERE package_name = ? AND last_modified_seconds IS ? AND comment IS ?)`,
        values,
      );
      inserted += rowsAffected;
    } catch (error) {
      console.warn('[Kestrava] Could not cache a review:', error);
    }
  }
  return inserted;
}

/** The app's cached reviews, greatest time text first. */
export async function getCachedReviews(packageName: string): Promise<TableRead<ReviewItem[]>> {
  return tableRead((db) =>
    db.select<ReviewItem>(
      `SELECT author_name AS authorName, star_rating AS starRating, comment,
              last_modified_seconds AS lastModifiedSeconds
         FROM review_cache WHERE package_name = ?
        ORDER BY last_modified_seconds DESC, id ASC`,
      [packageName],
    ),
  );
}

export async function clearCachedReviews(packageName: string): Promise<void> {
  const db = await getDb();
  await db.execute('DELETE FROM review_cache WHERE package_name = ?', [packageName]);
}
