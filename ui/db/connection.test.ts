import { afterEach, describe, expect, it, vi } from 'vitest';
import { installSqliteShell, tempDatabaseFile, type SqliteShell, type SqliteShellOptions } from '../test/sqliteShell';

const allTables = [
  'ai_cache',
  'approval_requests',
  'apps',
  'aso_snapshots',
  'audit_log',
  'drafts',
  'gemini_usage',
  'kept_rows',
  'keyword_rank_history',
  'keyword_tracks',
  'prebuild_reports',
  'publish_logs',
  'review_cache',
  'session_snapshots',
  'settings',
  'wizard_state',
];
const namedIndexes = ['idx_aso_snapshots_pkg', 'idx_rank_history_track', 'idx_review_cache_pkg'];

let shell: SqliteShell | undefined;

afterEach(() => {
  shell?.close();
  shell = undefined;
});

/** A new page life: a fresh module registry over the given database file. */
async function startPage(options: SqliteShellOptions = {}) {
  shell = installSqliteShell(options);
  vi.resetModules();
  const connection = await import('./connection');
  const ops = await import('./index');
  return { shell, connection, ops };
}

function columns(s: SqliteShell, table: string): string[] {
  return (s.raw.prepare('SELECT name FROM pragma_table_info(?)').all(table) as { name: string }[]).map((c) => c.name);
}

describe('opening the database', () => {
  it.each([
    {
      name: 'a fresh file gets exactly the schema',
      prepare: undefined,
      check: (s: SqliteShell) => {
        expect(s.tableNames()).toEqual(allTables);
        expect(s.indexNames()).toEqual(namedIndexes);
      },
    },
    {
      name: 'an earlier settings table with an extra column is kept and the rest added',
      prepare: (raw: import('better-sqlite3').Database) => {
        raw.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated TEXT DEFAULT 'x')");
        raw.exec("INSERT INTO settings (key, value) VALUES ('brandVoice', 'casual')");
      },
      check: (s: SqliteShell) => {
        expect(s.tableNames()).toEqual(allTables);
        expect(s.indexNames()).toEqual(namedIndexes);
        expect(columns(s, 'settings')).toEqual(['key', 'value', 'updated']);
        expect(s.raw.prepare('SELECT key, value, updated FROM settings').all()).toEqual([
          { key: 'brandVoice', value: 'casual', updated: 'x' },
        ]);
      },
    },
    {
      name: 'a database lacking later tables gains them, rows untouched',
      prepare: (raw: import('better-sqlite3').Database) => {
        raw.exec('CREATE TABLE apps (package_name TEXT PRIMARY KEY, app_name TEXT NOT NULL)');
        raw.exec("INSERT INTO apps VALUES ('com.old', 'Old')");
      },
      check: (s: SqliteShell) => {
        expect(s.tableNames()).toEqual(allTables);
        expect(columns(s, 'apps')).toEqual(['package_name', 'app_name']);
        expect(s.raw.prepare('SELECT * FROM apps').all()).toEqual([{ package_name: 'com.old', app_name: 'Old' }]);
      },
    },
  ])('$name', async ({ prepare, check }) => {
    const page = await startPage({ prepare });
    await page.ops.getSetting('anything');
    check(page.shell);
  });

  it('creates the schema in its fixed order, one statement each', async () => {
    const page = await startPage();
    await page.connection.getDb();
    const created = page.shell.statements().map((q) => /^CREATE (?:TABLE|INDEX) IF NOT EXISTS (\w+)/.exec(q)?.[1]);
    expect(created).toEqual([
      'settings', 'apps', 'drafts', 'wizard_state', 'publish_logs', 'audit_log', 'approval_requests',
      'ai_cache', 'gemini_usage', 'prebuild_reports', 'keyword_tracks', 'keyword_rank_history',
      'idx_rank_history_track', 'session_snapshots', 'aso_snapshots', 'idx_aso_snapshots_pkg',
      'review_cache', 'idx_review_cache_pkg', 'kept_rows',
    ]);
    expect(page.shell.ipc.callsOf('plugin:sql|load')).toEqual([
      { cmd: 'plugin:sql|load', args: { db: 'sqlite:kestrava.db' } },
    ]);
  });

  it('two operations started at once open the database once and run the schema once', async () => {
    const page = await startPage({ latency: (cmd) => (cmd === 'plugin:sql|load' ? 20 : 0) });
    const [apps, voice, handleA, handleB] = await Promise.all([
      page.ops.getApps(),
      page.ops.getSetting('brandVoice'),
      page.connection.getDb(),
      page.connection.getDb(),
    ]);
    expect(apps).toEqual({ kind: 'value', value: [] });
    expect(voice).toEqual({ kind: 'none' });
    expect(handleA).toBe(handleB);
    expect(page.shell.ipc.callsOf('plugin:sql|load')).toHaveLength(1);
    expect(page.shell.statements().filter((q) => q.startsWith('CREATE'))).toHaveLength(19);
    await page.ops.getApps();
    expect(page.shell.ipc.callsOf('plugin:sql|load')).toHaveLength(1);
  });

  it('a second start over the same file runs the schema again and changes no row', async () => {
    const temp = tempDatabaseFile();
    try {
      const first = await startPage({ file: temp.file });
      await first.ops.addApp('com.a', 'A', false);
      await first.ops.setSetting('brandVoice', 'casual');
      const before = first.shell.raw.prepare('SELECT * FROM apps').all();
      first.shell.close();

      const second = await startPage({ file: temp.file });
      expect(await second.ops.getSetting('brandVoice')).toEqual({ kind: 'value', value: 'casual' });
      expect(second.shell.statements().filter((q) => q.startsWith('CREATE'))).toHaveLength(19);
      expect(second.shell.raw.prepare('SELECT * FROM apps').all()).toEqual(before);
      expect(second.shell.tableNames()).toEqual(allTables);
    } finally {
      shell?.close();
      shell = undefined;
      temp.remove();
    }
  });

  it.each([
    { name: 'the file cannot be opened', failLoad: 'unable to open database file', failSchema: undefined },
    { name: 'a schema statement fails', failLoad: undefined, failSchema: 'disk I/O error' },
  ])('a failed start-up ($name) answers every waiting read unreadable with why; the next operation opens again', async (c) => {
    let broken = true;
    const page = await startPage({
      failLoad: () => (broken ? c.failLoad : undefined),
      failWith: (query) => (broken && query.includes('EXISTS drafts') ? c.failSchema : undefined),
    });
    const expected = c.failLoad ?? c.failSchema;
    const results = await Promise.all([page.ops.getApps(), page.ops.getSetting('x')]);
    expect(results).toEqual([
      { kind: 'unreadable', reason: expected, keptAs: null },
      { kind: 'unreadable', reason: expected, keptAs: null },
    ]);
    // A write still rejects with the reason.
    await expect(page.ops.setSetting('x', 'y')).rejects.toBe(expected);
    broken = false;
    await expect(page.ops.getApps()).resolves.toEqual({ kind: 'value', value: [] });
    expect(page.shell.tableNames()).toEqual(allTables);
    expect(page.shell.indexNames()).toEqual(namedIndexes);
  });
});
