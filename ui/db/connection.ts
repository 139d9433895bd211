import { Database } from '../shell/sql';

export const databaseUrl = 'sqlite:kestrava.db';

/**
 * The whole schema, one statement each, in the order they run. Every statement is idempotent,
 * so a database of an earlier version gains what it lacks and keeps what it has, untouched.
 */
export const schemaStatements: readonly string[] = [
  `CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS apps (
    package_name TEXT PRIMARY KEY,
    app_name TEXT NOT NULL DEFAULT '',
    is_new INTEGER NOT NULL DEFAULT 0,
    has_draft INTEGER NOT NULL DEFAULT 0,
    added_at TEXT NOT NULL DEFAULT (datetime('now'))
  )`,
  `CREATE TABLE IF NOT EXISTS drafts (
    package_name TEXT PRIMARY KEY,
    data TEXT NOT NULL,
    saved_at TEXT NOT NULL DEFAULT (datetime('now'))
  )`,
  `CREATE TABLE IF NOT EXISTS wizard_state (
    package_name TEXT PRIMARY KEY,
    current_step INTEGER NOT NULL DEFAULT 0,
    data TEXT NOT NULL DEFAULT '{}',
    saved_at TEXT NOT NULL DEFAULT (datetime('now'))
  )`,
  `CREATE TABLE IF NOT EXISTS publish_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    package_name TEXT NOT NULL,
    track TEXT NOT NULL,
    status TEXT NOT NULL,
    error_message TEXT,
    error_step TEXT,
    version_code TEXT,
    timestamp TEXT NOT NULL DEFAULT (datetime('now'))
  )`,
  `CREATE TABLE IF NOT EXISTS audit_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    action TEXT NOT NULL,
    details TEXT,
    package_name TEXT,
    actor TEXT DEFAULT 'local',
    timestamp TEXT NOT NULL DEFAULT (datetime('now'))
  )`,
  `CREATE TABLE IF NOT EXISTS approval_requests (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    package_name TEXT NOT NULL,
    track TEXT NOT NULL,
    requested_by TEXT DEFAULT 'local',
    status TEXT NOT NULL DEFAULT 'pending',
    reviewed_by TEXT,
    review_note TEXT,
    requested_at TEXT NOT NULL DEFAULT (datetime('now')),
    reviewed_at TEXT
  )`,
  `CREATE TABLE IF NOT EXISTS ai_cache (
    cache_key TEXT PRIMARY KEY,
    package_name TEXT NOT NULL,
    data TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
  )`,
  `CREATE TABLE IF NOT EXISTS gemini_usage (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    feature TEXT NOT NULL,
    tokens_estimated INTEGER NOT NULL DEFAULT 0,
    called_at TEXT NOT NULL DEFAULT (datetime('now'))
  )`,
  `CREATE TABLE IF NOT EXISTS prebuild_reports (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT NOT NULL,
    description TEXT NOT NULL,
    category TEXT NOT NULL DEFAULT '',
    report_type TEXT NOT NULL DEFAULT 'market',
    data TEXT NOT NULL,
    saved_at TEXT NOT NULL DEFAULT (datetime('now'))
  )`,
  `CREATE TABLE IF NOT EXISTS keyword_tracks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    package_name TEXT NOT NULL,
    keyword TEXT NOT NULL,
    UNIQUE(package_name, keyword)
  )`,
  `CREATE TABLE IF NOT EXISTS keyword_rank_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    track_id INTEGER NOT NULL REFERENCES keyword_tracks(id),
    rank INTEGER,
    checked_at TEXT NOT NULL DEFAULT (datetime('now'))
  )`,
  `CREATE INDEX IF NOT EXISTS idx_rank_history_track ON keyword_rank_history(track_id, checked_at)`,
  `CREATE TABLE IF NOT EXISTS session_snapshots (
    package_name TEXT PRIMARY KEY,
    data TEXT NOT NULL,
    saved_at TEXT NOT NULL DEFAULT (datetime('now'))
  )`,
  `CREATE TABLE IF NOT EXISTS aso_snapshots (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    package_name TEXT NOT NULL,
    score INTEGER NOT NULL,
    max_score INTEGER NOT NULL DEFAULT 100,
    snapshot_at TEXT NOT NULL DEFAULT (datetime('now'))
  )`,
  `CREATE INDEX IF NOT EXISTS idx_aso_snapshots_pkg ON aso_snapshots(package_name, snapshot_at)`,
  `CREATE TABLE IF NOT EXISTS review_cache (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    package_name TEXT NOT NULL,
    author_name TEXT,
    star_rating INTEGER,
    comment TEXT,
    last_modified_seconds TEXT,
    cached_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(package_name, last_modified_seconds, comment)
  )`,
  `CREATE INDEX IF NOT EXISTS idx_review_cache_pkg ON review_cache(package_name)`,
  // Stored texts a read could not read, copied here before it answered, so no later write of
  // their entry loses them. One row per source row and text.
  `CREATE TABLE IF NOT EXISTS kept_rows (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    source TEXT NOT NULL,
    row_key TEXT NOT NULL,
    data TEXT NOT NULL,
    kept_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(source, row_key, data)
  )`,
];

/** Runs the schema statements strictly one after another; the first failure stops it. */
export async function createSchema(db: Database): Promise<void> {
  for (const statement of schemaStatements) {
    await db.execute(statement, []);
  }
}

let handle: Database | null = null;
let opening: Promise<Database> | null = null;

/**
 * The page's one database handle. The first call opens the database and creates the schema;
 * calls arriving meanwhile share that opening. The handle is kept only once the schema is in
 * place, so a failed start-up (file locked, disk full) is tried again by the next operation
 * instead of leaving the page on a half-made database until a restart.
 */
export function getDb(): Promise<Database> {
  if (handle) return Promise.resolve(handle);
  if (!opening) {
    opening = (async () => {
      try {
        const db = await Database.load(databaseUrl);
        await createSchema(db);
        handle = db;
        return db;
      } finally {
        opening = null;
      }
    })();
  }
  return opening;
}
