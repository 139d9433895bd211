import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installSqliteShell, tempDatabaseFile, type SqliteShell, type SqliteShellOptions } from '../test/sqliteShell';
import { defaultSettingsRecord, settingsKeys } from '../db/appSettings';

let shell: SqliteShell | undefined;
const temp = tempDatabaseFile();

afterEach(() => {
  shell?.close();
  shell = undefined;
});

afterAll(() => temp.remove());

/** A new page life over the test's database file, with a fresh store. */
async function startPage(options: SqliteShellOptions = {}) {
  shell?.close();
  shell = installSqliteShell({ file: temp.file, ...options });
  vi.resetModules();
  const { useSettingsStore } = await import('./settingsStore');
  return { store: useSettingsStore, shell };
}

function storedRows(s: SqliteShell): Record<string, string> {
  const rows = s.raw.prepare('SELECT key, value FROM settings').all() as { key: string; value: string }[];
  return Object.fromEntries(rows.map((r) => [r.key, r.value]));
}

function settingsOfState(state: object) {
  return Object.fromEntries(settingsKeys.map((k) => [k, (state as Record<string, unknown>)[k]]));
}

describe('useSettingsStore', () => {
  beforeEach(() => {
    // Each case starts on a database of its own.
    shell?.close();
    shell = undefined;
    const fresh = installSqliteShell({ file: temp.file });
    fresh.raw.exec('DROP TABLE IF EXISTS settings');
    fresh.close();
  });

  it('an empty table loads every default and writes nothing', async () => {
    const { store, shell: s } = await startPage();
    expect(store.getState().loaded).toBe(false);
    await store.getState().load();
    expect(settingsOfState(store.getState())).toEqual(defaultSettingsRecord());
    expect(store.getState().loaded).toBe(true);
    expect(storedRows(s)).toEqual({});
    expect(s.statements().filter((q) => /^(INSERT|UPDATE|DELETE)/.test(q))).toEqual([]);
  });

  it.each([
    { rows: { geminiRpdLimit: '750' }, reads: { geminiRpdLimit: 750 } },
    { rows: { geminiRpdLimit: '12abc' }, reads: { geminiRpdLimit: 500 } },
    { rows: { geminiRpdLimit: '-5' }, reads: { geminiRpdLimit: 500 } },
    { rows: { geminiRpdLimit: '0' }, reads: { geminiRpdLimit: 500 } },
    { rows: { brandVoice: 'casual', onboardingComplete: 'true' }, reads: { brandVoice: 'casual', onboardingComplete: true } },
    { rows: { prebuildSkills: '["Kotlin"]', wizard_state_com_a: '{}' }, reads: { prebuildSkills: ['Kotlin'] } },
  ])('stored rows $rows load as $reads over the defaults', async ({ rows, reads }) => {
    const { store, shell: s } = await startPage();
    await store.getState().load();
    const insert = s.raw.prepare('INSERT INTO settings (key, value) VALUES (?, ?)');
    for (const [key, value] of Object.entries(rows)) insert.run(key, value);
    const page = await startPage();
    await page.store.getState().load();
    expect(settingsOfState(page.store.getState())).toEqual({ ...defaultSettingsRecord(), ...reads });
  });

  it('save of one key applies it at once and writes all sixteen rows; a restart reads it back', async () => {
    const { store, shell: s } = await startPage();
    await store.getState().load();
    const seen: string[] = [];
    const unsubscribe = store.subscribe((state) => seen.push(state.brandVoice));
    const saving = store.getState().save({ brandVoice: 'casual', prebuildSkills: ['Kotlin', 'Swift'] });
    expect(store.getState().brandVoice).toBe('casual');
    expect(seen).toEqual(['casual']);
    await saving;
    unsubscribe();
    const rows = storedRows(s);
    expect(Object.keys(rows).sort()).toEqual([...settingsKeys].sort());
    expect(rows).toMatchObject({ brandVoice: 'casual', prebuildSkills: '["Kotlin","Swift"]', geminiRpdLimit: '500', onboardingComplete: 'false', developerName: '' });

    const page = await startPage();
    await page.store.getState().load();
    expect(page.store.getState().brandVoice).toBe('casual');
    expect(page.store.getState().prebuildSkills).toEqual(['Kotlin', 'Swift']);
  });

  it('set changes the state only; after a restart the old value is back', async () => {
    const { store, shell: s } = await startPage();
    await store.getState().load();
    await store.getState().save({ developerName: 'Ana' });
    store.getState().set({ developerName: 'Bo', loaded: false } as never);
    expect(store.getState().developerName).toBe('Bo');
    expect(store.getState().loaded).toBe(true);
    expect(storedRows(s).developerName).toBe('Ana');
    const page = await startPage();
    await page.store.getState().load();
    expect(page.store.getState().developerName).toBe('Ana');
  });

  it('saves made in quick succession end with the newest values, whatever order statements run in', async () => {
    // The first save's brandVoice row is slow to run; unserialised, its older value lands last.
    const { store, shell: s } = await startPage({
      latency: (cmd, args) => {
        const values = args.values as unknown[] | undefined;
        return cmd === 'plugin:sql|execute' && values?.[0] === 'brandVoice' && values[1] === 'casual' ? 40 : 0;
      },
    });
    await store.getState().load();
    const first = store.getState().save({ brandVoice: 'casual', developerName: 'Old' });
    const second = store.getState().save({ brandVoice: 'bold' });
    await Promise.all([first, second]);
    expect(storedRows(s)).toMatchObject({ brandVoice: 'bold', developerName: 'Old' });
  });

  it('a failed save rejects, keeps the applied values, and does not block the next save', async () => {
    let failing = true;
    const { store, shell: s } = await startPage({
      failWith: (_q, values) => (failing && values[0] === 'geminiApiKey' ? 'database is locked' : undefined),
    });
    await store.getState().load();
    await expect(store.getState().save({ developerName: 'Ana' })).rejects.toBe('database is locked');
    expect(store.getState().developerName).toBe('Ana');
    // Rows before the failing one are written.
    expect(storedRows(s)).toEqual({ googlePlayServiceAccountPath: '' });
    failing = false;
    await store.getState().save({ developerEmail: 'a@b.c' });
    expect(storedRows(s)).toMatchObject({ developerName: 'Ana', developerEmail: 'a@b.c' });
  });

  it('a failed load rejects and leaves the defaults, not loaded', async () => {
    const { store } = await startPage({ failLoad: () => 'unable to open database file' });
    await expect(store.getState().load()).rejects.toThrow('unable to open database file');
    expect(store.getState().loaded).toBe(false);
    expect(settingsOfState(store.getState())).toEqual(defaultSettingsRecord());
  });
});
