import { cleanup, render, screen } from '@testing-library/react';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installSqliteShell, tempDatabaseFile, type SqliteShell, type SqliteShellOptions } from '../test/sqliteShell';
import { defaultSettings, settingsKeys } from '../db/appSettings';

let shell: SqliteShell | undefined;
const temp = tempDatabaseFile();

afterEach(() => {
  cleanup();
  shell?.close();
  shell = undefined;
});

afterAll(() => temp.remove());

beforeEach(() => {
  shell?.close();
  const fresh = installSqliteShell({ file: temp.file });
  fresh.raw.exec('DROP TABLE IF EXISTS settings');
  fresh.close();
});

/** A page life over the test's file whose settings table holds the given rows. */
async function startPage(rows: Record<string, string>, options: SqliteShellOptions = {}) {
  shell = installSqliteShell({ file: temp.file, ...options });
  vi.resetModules();
  const { useSettingsStore } = await import('./settingsStore');
  const { KeptSettingsNotice } = await import('../components/KeptSettingsNotice');
  // The first load creates the table; the rows are then arranged as an earlier run left them.
  await useSettingsStore.getState().load();
  const insert = shell.raw.prepare('INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)');
  for (const [key, value] of Object.entries(rows)) insert.run(key, value);
  await useSettingsStore.getState().load();
  return { store: useSettingsStore, KeptSettingsNotice, s: shell };
}

function storedRows(s: SqliteShell): Record<string, string> {
  const rows = s.raw.prepare('SELECT key, value FROM settings').all() as { key: string; value: string }[];
  return Object.fromEntries(rows.map((r) => [r.key, r.value]));
}

// Every setting stored in a form of its own (list, count, flag), with text that is none of its
// forms, what a save then writes, and the line the saving page shows.
const damaged = [
  { key: 'prebuildSkills', text: '{"skills":["Kotlin"]}', writes: '[]', line: 'Your stored skills could not be read; they were kept under prebuildSkills.unreadable.' },
  { key: 'prebuildSkills', text: '["Kotlin", "Sw', writes: '[]', line: 'Your stored skills could not be read; they were kept under prebuildSkills.unreadable.' },
  { key: 'prebuildAvoidCategories', text: '{"ids":["GAME"]}', writes: '[]', line: 'Your stored categories to avoid could not be read; they were kept under prebuildAvoidCategories.unreadable.' },
  { key: 'prebuildAvoidCategories', text: 'null', writes: '[]', line: 'Your stored categories to avoid could not be read; they were kept under prebuildAvoidCategories.unreadable.' },
  { key: 'geminiRpdLimit', text: '12abc', writes: '500', line: 'Your stored daily request limit could not be read; it was kept under geminiRpdLimit.unreadable.' },
  { key: 'geminiRpdLimit', text: '1e+21', writes: '500', line: 'Your stored daily request limit could not be read; it was kept under geminiRpdLimit.unreadable.' },
  { key: 'onboardingComplete', text: 'yes', writes: 'false', line: 'Your stored setup progress could not be read; it was kept under onboardingComplete.unreadable.' },
  { key: 'approvalRequired', text: 'TRUE', writes: 'false', line: 'Your stored publish approval choice could not be read; it was kept under approvalRequired.unreadable.' },
  { key: 'appendWebsiteToDesc', text: '1', writes: 'false', line: 'Your stored website-in-descriptions choice could not be read; it was kept under appendWebsiteToDesc.unreadable.' },
] as const;

const valid = [
  { key: 'prebuildSkills', text: '["Kotlin", "Swift"]' },
  { key: 'prebuildAvoidCategories', text: '[]' },
  { key: 'geminiRpdLimit', text: '750' },
  { key: 'onboardingComplete', text: 'true' },
  { key: 'approvalRequired', text: 'false' },
  { key: 'appendWebsiteToDesc', text: '' },
] as const;

describe('an unreadable stored setting is kept before a save writes over it', () => {
  it('the tables cover every setting that is not plain text', () => {
    const parsedKeys = settingsKeys.filter((key) => typeof defaultSettings[key] !== 'string').sort();
    expect([...new Set(damaged.map((row) => row.key))].sort()).toEqual(parsedKeys);
    expect(valid.map((row) => row.key).sort()).toEqual(parsedKeys);
  });

  it.each(damaged)('$key stored as $text', async ({ key, text, writes, line }) => {
    const { store, KeptSettingsNotice, s } = await startPage({ [key]: text });
    render(<KeptSettingsNotice />);
    expect(screen.queryByRole('status')).toBeNull();
    expect(store.getState()[key]).toEqual(defaultSettings[key]);

    await store.getState().save({ developerName: 'Ana' });
    const rows = storedRows(s);
    expect(rows[`${key}.unreadable`]).toBe(text);
    expect(rows[key]).toBe(writes);
    expect(rows.developerName).toBe('Ana');
    expect((await screen.findByRole('status')).textContent).toBe(line);

    // The next save finds a readable row: nothing more is kept, the kept text stays.
    await store.getState().save({ developerName: 'Bo' });
    expect(store.getState().kept).toHaveLength(1);
    expect(storedRows(s)[`${key}.unreadable`]).toBe(text);
  });

  it.each(valid)('$key stored as "$text" is written back without a backup row', async ({ key, text }) => {
    const { store, KeptSettingsNotice, s } = await startPage({ [key]: text });
    const before = store.getState()[key];
    render(<KeptSettingsNotice />);
    await store.getState().save({ developerName: 'Ana' });
    expect(store.getState()[key]).toEqual(before);
    expect(Object.keys(storedRows(s)).filter((k) => k.includes('.unreadable'))).toEqual([]);
    expect(store.getState().kept).toEqual([]);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('a backup row holding an earlier kept text is not written over; the next free one is used', async () => {
    const { store, KeptSettingsNotice, s } = await startPage({
      prebuildSkills: '{"skills":["Swift"]}',
      'prebuildSkills.unreadable': '{"skills":["Kotlin"]}',
    });
    render(<KeptSettingsNotice />);
    await store.getState().save({ prebuildSkills: ['Rust'] });
    expect(storedRows(s)).toMatchObject({
      prebuildSkills: '["Rust"]',
      'prebuildSkills.unreadable': '{"skills":["Kotlin"]}',
      'prebuildSkills.unreadable.2': '{"skills":["Swift"]}',
    });
    expect((await screen.findByRole('status')).textContent).toBe(
      'Your stored skills could not be read; they were kept under prebuildSkills.unreadable.2.',
    );
  });

  it('a failing backup write rejects the save before the unreadable row is replaced', async () => {
    const { store, s } = await startPage(
      { prebuildSkills: '{"skills":["Kotlin"]}' },
      { failWith: (_q, values) => (values[0] === 'prebuildSkills.unreadable' && values.length === 2 ? 'disk I/O error' : undefined) },
    );
    await expect(store.getState().save({ developerName: 'Ana' })).rejects.toBe('disk I/O error');
    expect(storedRows(s)).toEqual({ prebuildSkills: '{"skills":["Kotlin"]}' });
  });
});
