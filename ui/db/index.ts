// Every read and write of the local database, one named operation each. Features call these
// and never write SQL of their own. Every value reaches SQLite as a bound "?" parameter; the
// statement texts are constants of this file.
//
// Rows come back with camelCase keys, INTEGER flags as 0/1 and timestamps as the database's
// UTC text (read them with parseDbTimestamp from ./timestamps).

import type { SqlValue } from '../shell/sql';
import type { ReviewItem } from '../api/types';
import { getDb } from './connection';
import { defaultSettingsRecord, type AppSettings } from './appSettings';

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

function parseOrNull(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

/** SQLite date-time modifier for "that many days ago". */
function daysAgoModifier(days: number): string {
  return `-${Number(days)} days`;
}

// ---------------------------------------------------------------------------------------------
// Settings

const wizardStateSettingPrefix = 'wizard_state_';

export async function getSetting(key: string): Promise<string | null> {
  const db = await getDb();
  const rows = await db.select<{ value: string }>('SELECT value FROM settings WHERE key = ?', [key]);
  return rows.length > 0 ? rows[0].value : null;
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
  const parsed = parseOrNull(text);
  return Array.isArray(parsed) ? (parsed as string[]) : null;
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

/** Builds the settings record from the stored rows; other rows (wizard states) are ignored. */
export async function getAllSettings(): Promise<AppSettings> {
  const db = await getDb();
  const rows = await db.select<{ key: string; value: string }>('SELECT key, value FROM settings', []);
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
    const held = await getSetting(backupKey);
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

export async function getApps(): Promise<SavedApp[]> {
  const db = await getDb();
  return db.select<SavedApp>(
    `SELECT package_name AS packageName, app_name AS appName, is_new AS isNew,
            has_draft AS hasDraft, added_at AS addedAt
       FROM apps
      ORDER BY added_at DESC, rowid DESC`,
    [],
  );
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

/** The stored draft document, or null; rejects when the stored text is not JSON. */
export async function loadDraft<T = unknown>(packageName: string): Promise<T | null> {
  const db = await getDb();
  const rows = await db.select<{ data: string }>('SELECT data FROM drafts WHERE package_name = ?', [packageName]);
  return rows.length > 0 ? (JSON.parse(rows[0].data) as T) : null;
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

/** The saved step and document, or null; rejects when the stored text is not JSON. */
export async function loadWizardState<T = unknown>(packageName: string): Promise<{ step: number; data: T } | null> {
  const db = await getDb();
  const rows = await db.select<{ step: number; data: string }>(
    'SELECT current_step AS step, data FROM wizard_state WHERE package_name = ?',
    [packageName],
  );
  if (rows.length === 0) return null;
  return { step: rows[0].step, data: JSON.parse(rows[0].data) as T };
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
export async function getPublishLogs(packageName?: string | null, limit = 20): Promise<PublishLogRow[]> {
  const db = await getDb();
  if (packageName) {
    return db.select<PublishLogRow>(
      `SELECT ${publishLogColumns} FROM publish_logs WHERE package_name = ? ORDER BY timestamp DESC, id DESC LIMIT ?`,
      [packageName, limit],
    );
  }
  return db.select<PublishLogRow>(
    `SELECT ${publishLogColumns} FROM publish_logs ORDER BY timestamp DESC, id DESC LIMIT ?`,
    [limit],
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
export async function getAuditLog(limit = 50, packageName?: string | null): Promise<AuditEntry[]> {
  const db = await getDb();
  if (packageName) {
    return db.select<AuditEntry>(
      `SELECT ${auditColumns} FROM audit_log WHERE package_name = ? ORDER BY timestamp DESC, id DESC LIMIT ?`,
      [packageName, limit],
    );
  }
  return db.select<AuditEntry>(`SELECT ${auditColumns} FROM audit_log ORDER BY timestamp DESC, id DESC LIMIT ?`, [
    limit,
  ]);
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

export async function getApprovalRequests(status?: string | null): Promise<ApprovalRequest[]> {
  const db = await getDb();
  if (status) {
    return db.select<ApprovalRequest>(
      `SELECT ${approvalColumns} FROM approval_requests WHERE status = ? ORDER BY requested_at DESC, id DESC`,
      [status],
    );
  }
  return db.select<ApprovalRequest>(
    `SELECT ${approvalColumns} FROM approval_requests ORDER BY requested_at DESC, id DESC`,
    [],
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
 * The cached value, or null. A stale object (another stamp) is deleted and reads as null; a
 * current one comes back without its stamp; arrays and other values come back as stored.
 */
export async function getAiCache<T = unknown>(packageName: string, feature: string): Promise<T | null> {
  const db = await getDb();
  const key = aiCacheKey(packageName, feature);
  const rows = await db.select<{ data: string }>('SELECT data FROM ai_cache WHERE cache_key = ?', [key]);
  if (rows.length === 0) return null;
  const parsed = parseOrNull(rows[0].data);
  if (isPlainObject(parsed) && Object.prototype.hasOwnProperty.call(parsed, '_cacheVersion')) {
    const { _cacheVersion, ...value } = parsed;
    if (_cacheVersion !== aiCacheVersion) {
      await db.execute('DELETE FROM ai_cache WHERE cache_key = ?', [key]);
      return null;
    }
    return value as T;
  }
  return parsed as T | null;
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
export async function getGeminiUsageStats(): Promise<GeminiUsageStats> {
  const db = await getDb();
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
}

// ---------------------------------------------------------------------------------------------
// Prebuild reports

export interface PrebuildReportRow {
  id: number;
  title: string;
  description: string;
  category: string;
  reportType: string;
  /** The stored JSON text, not parsed. */
  data: string;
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

export async function getPrebuildReports(): Promise<PrebuildReportRow[]> {
  const db = await getDb();
  return db.select<PrebuildReportRow>(
    `SELECT id, title, description, category, report_type AS reportType, data, saved_at AS savedAt
       FROM prebuild_reports ORDER BY saved_at DESC, id DESC`,
    [],
  );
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

export async function getTrackedKeywords(packageName: string): Promise<TrackedKeyword[]> {
  const db = await getDb();
  return db.select<TrackedKeyword>(
    'SELECT id, package_name AS packageName, keyword FROM keyword_tracks WHERE package_name = ? ORDER BY keyword',
    [packageName],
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
export async function getRankHistory(trackId: number, days = 30): Promise<RankEntry[]> {
  const db = await getDb();
  return db.select<RankEntry>(
    `SELECT id, track_id AS trackId, rank, checked_at AS checkedAt
       FROM keyword_rank_history
      WHERE track_id = ? AND checked_at >= datetime('now', ?)
      ORDER BY checked_at ASC, id ASC`,
    [trackId, daysAgoModifier(days)],
  );
}

export async function getAllRankHistory(packageName: string, days = 30): Promise<RankEntryWithKeyword[]> {
  const db = await getDb();
  return db.select<RankEntryWithKeyword>(
    `SELECT h.id AS id, h.track_id AS trackId, h.rank AS rank, h.checked_at AS checkedAt, t.keyword AS keyword
       FROM keyword_rank_history h
       JOIN keyword_tracks t ON t.id = h.track_id
      WHERE t.package_name = ? AND h.checked_at >= datetime('now', ?)
      ORDER BY h.checked_at ASC, h.id ASC`,
    [packageName, daysAgoModifier(days)],
  );
}

/**
 * Every tracked keyword with its most recent check (rank and time null when never checked), in
 * keyword order. Two checks in the same latest second both come back.
 */
export async function getLatestRanks(packageName: string): Promise<LatestRank[]> {
  const db = await getDb();
  return db.select<LatestRank>(
    `SELECT t.id AS trackId, t.keyword AS keyword, h.rank AS rank, h.checked_at AS checkedAt
       FROM keyword_tracks t
       LEFT JOIN keyword_rank_history h
         ON h.track_id = t.id
        AND h.checked_at = (SELECT MAX(checked_at) FROM keyword_rank_history WHERE track_id = t.id)
      WHERE t.package_name = ?
      ORDER BY t.keyword, h.id`,
    [packageName],
  );
}

export async function getLastCheckTime(packageName: string): Promise<string | null> {
  const db = await getDb();
  const rows = await db.select<{ lastCheck: string | null }>(
    `SELECT MAX(h.checked_at) AS lastCheck
       FROM keyword_rank_history h
       JOIN keyword_tracks t ON t.id = h.track_id
      WHERE t.package_name = ?`,
    [packageName],
  );
  return rows[0]?.lastCheck ?? null;
}

export async function getTrackedKeywordCount(packageName: string): Promise<number> {
  const db = await getDb();
  const rows = await db.select<{ count: number }>('SELECT COUNT(*) AS count FROM keyword_tracks WHERE package_name = ?', [
    packageName,
  ]);
  return Number(rows[0]?.count ?? 0);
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

/** The stored document, or null when there is none or it does not parse. */
export async function getSessionSnapshot<T = unknown>(packageName: string): Promise<T | null> {
  const db = await getDb();
  const rows = await db.select<{ data: string }>('SELECT data FROM session_snapshots WHERE package_name = ?', [
    packageName,
  ]);
  return rows.length > 0 ? (parseOrNull(rows[0].data) as T | null) : null;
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
export async function getAsoSnapshots(packageName: string, limit = 90): Promise<AsoSnapshot[]> {
  const db = await getDb();
  return db.select<AsoSnapshot>(
    `SELECT * FROM (
       SELECT id, package_name AS packageName, score, max_score AS maxScore, snapshot_at AS snapshotAt
         FROM aso_snapshots WHERE package_name = ?
        ORDER BY snapshot_at DESC, id DESC LIMIT ?
     ) ORDER BY snapshotAt ASC, id ASC`,
    [packageName, limit],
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
export async function getCachedReviews(packageName: string): Promise<ReviewItem[]> {
  const db = await getDb();
  return db.select<ReviewItem>(
    `SELECT author_name AS authorName, star_rating AS starRating, comment,
            last_modified_seconds AS lastModifiedSeconds
       FROM review_cache WHERE package_name = ?
      ORDER BY last_modified_seconds DESC, id ASC`,
    [packageName],
  );
}

export async function clearCachedReviews(packageName: string): Promise<void> {
  const db = await getDb();
  await db.execute('DELETE FROM review_cache WHERE package_name = ?', [packageName]);
}
