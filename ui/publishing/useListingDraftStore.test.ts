import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installSqliteShell, type SqliteShell } from '../test/sqliteShell';
import { patiently } from '../test/patience';

type StoreModule = typeof import('./useListingDraftStore');

let shell: SqliteShell;
let mod: StoreModule;
let failDraftWrites = 0;
let draftWriteDelay = 0;
let draftReadDelay: (pkg: string) => number = () => 0;
let failAudit = false;

const isDraftWrite = (q: string) => q.startsWith('INSERT OR REPLACE INTO drafts');

beforeEach(async () => {
  failDraftWrites = 0;
  draftWriteDelay = 0;
  draftReadDelay = () => 0;
  failAudit = false;
  shell = installSqliteShell({
    failWith: (query) => {
      if (isDraftWrite(query) && failDraftWrites > 0) {
        failDraftWrites--;
        return 'database is locked';
      }
      if (failAudit && query.startsWith('INSERT INTO audit_log')) return 'disk I/O error';
      return undefined;
    },
    latency: (_cmd, args) => {
      const q = String(args.query ?? '');
      if (isDraftWrite(q)) return draftWriteDelay;
      if (q.startsWith('SELECT data FROM drafts')) return draftReadDelay(String((args.values as unknown[])[0]));
      return 0;
    },
  });
  vi.resetModules();
  mod = await import('./useListingDraftStore');
  const { getDb } = await import('../db/connection');
  await getDb();
  shell.raw.prepare("INSERT INTO apps (package_name, app_name) VALUES ('com.example.app', 'Example')").run();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(async () => {
  // Bookkeeping writes started without waiting finish before the database goes away.
  await new Promise((resolve) => setTimeout(resolve, 30));
  mod.stopDraftAutosave();
  vi.useRealTimers();
  vi.restoreAllMocks();
  shell.close();
});

const store = () => mod.useListingDraftStore.getState();
const draftWrites = () => shell.statements().filter(isDraftWrite).length;
const storedDraft = (pkg: string) => {
  const row = shell.raw.prepare('SELECT data FROM drafts WHERE package_name = ?').get(pkg) as { data: string } | undefined;
  return row ? JSON.parse(row.data) : null;
};
const auditRows = () =>
  shell.raw.prepare('SELECT action, details, package_name AS packageName FROM audit_log ORDER BY id').all();

function storeDraftRow(pkg: string, doc: unknown) {
  shell.raw.prepare('INSERT OR REPLACE INTO drafts (package_name, data) VALUES (?, ?)').run(pkg, JSON.stringify(doc));
}

/**
 * Lets the database calls that a tick started run to their end: waits until no new call has
 * arrived for 20 ms. (Not vi.waitFor: under fake timers it advances them itself.)
 */
async function settle() {
  const pause = () => new Promise((resolve) => setTimeout(resolve, 20));
  let seen = -1;
  while (seen !== shell.ipc.calls.length) {
    seen = shell.ipc.calls.length;
    await pause();
  }
}

/** Waits in real time for a condition that an autosave makes true. */
async function until(condition: () => boolean) {
  for (let i = 0; i < 100 && !condition(); i++) await new Promise((resolve) => setTimeout(resolve, 10));
  expect(condition()).toBe(true);
}

function openApp(pkg = 'com.example.app') {
  store().reset();
  store().loadFromApi({ packageName: pkg, listing: { title: 'Example' }, details: null });
}

describe('autosave', () => {
  beforeEach(() => {
    // Only the autosave interval is faked; the database's own timers run for real.
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  });

  it('writes nothing while the draft is clean', async () => {
    openApp();
    mod.startDraftAutosave();
    vi.advanceTimersByTime(90_000);
    await settle();
    expect(draftWrites()).toBe(0);
  });

  it('writes a dirty draft once, at the 30-second tick', async () => {
    openApp();
    store().setField('shortDescription', 'Plan faster');
    mod.startDraftAutosave();
    vi.advanceTimersByTime(29_999);
    await settle();
    expect(draftWrites()).toBe(0);
    vi.advanceTimersByTime(1);
    await until(() => !store().isDirty);
    expect(draftWrites()).toBe(1);
    expect(storedDraft('com.example.app')).toMatchObject({ shortDescription: 'Plan faster', appName: 'Example' });
    vi.advanceTimersByTime(30_000);
    await settle();
    expect(draftWrites()).toBe(1);
  });

  it('retries a failed write at the next tick', async () => {
    failDraftWrites = 1;
    openApp();
    store().setField('appName', 'Renamed');
    mod.startDraftAutosave();
    vi.advanceTimersByTime(30_000);
    await settle();
    expect(store().isDirty).toBe(true);
    expect(storedDraft('com.example.app')).toBeNull();
    expect(console.error).toHaveBeenCalledWith('[Kestrava] Draft autosave failed:', 'database is locked');
    vi.advanceTimersByTime(30_000);
    await until(() => !store().isDirty);
    expect(storedDraft('com.example.app')).toMatchObject({ appName: 'Renamed' });
  });

  it('keeps one timer however often it is started; stopping twice is harmless', async () => {
    openApp();
    store().setField('appName', 'Twice');
    mod.startDraftAutosave();
    mod.startDraftAutosave();
    vi.advanceTimersByTime(30_000);
    await settle();
    expect(draftWrites()).toBe(1);
    mod.stopDraftAutosave();
    mod.stopDraftAutosave();
    store().setField('appName', 'After stop');
    vi.advanceTimersByTime(60_000);
    await settle();
    expect(draftWrites()).toBe(1);
  });
});

describe('saving', () => {
  it('stores the thirteen keys and audits the save', async () => {
    openApp();
    store().setRelease({ aabPath: '/b.aab', rolloutPercentage: 35 });
    store().setAssets({ screenshotPaths: ['/2.png', '/1.png'] });
    await store().saveToDraft();
    const doc = storedDraft('com.example.app');
    expect(Object.keys(doc)).toHaveLength(13);
    expect(doc.release).toEqual({ aabPath: '/b.aab', track: 'internal', rolloutPercentage: 35 });
    expect(doc.assets.screenshotPaths).toEqual(['/2.png', '/1.png']);
    expect(store()).toMatchObject({ isDirty: false, lastSaved: doc.savedAt });
    expect(shell.raw.prepare("SELECT has_draft FROM apps WHERE package_name = 'com.example.app'").get()).toEqual({ has_draft: 1 });
    await vi.waitFor(() => expect(auditRows()).toEqual([{ action: 'draft_saved', details: 'App: Example', packageName: 'com.example.app' }]), patiently);
  });

  it('names the package in the audit entry when the app has no name', async () => {
    store().reset();
    store().setField('packageName', 'com.example.app');
    await store().saveToDraft();
    await vi.waitFor(() => expect(auditRows()).toMatchObject([{ details: 'App: com.example.app' }]), patiently);
  });

  it('writes nothing without a package and leaves the dirty flag alone', async () => {
    store().reset();
    store().setField('appName', 'Orphan');
    await store().saveToDraft();
    expect(draftWrites()).toBe(0);
    expect(store().isDirty).toBe(true);
  });

  it('fails with the database error and stays dirty, unaudited', async () => {
    failDraftWrites = 1;
    openApp();
    store().setField('appName', 'X');
    await expect(store().saveToDraft()).rejects.toBe('database is locked');
    expect(store()).toMatchObject({ isDirty: true, lastSaved: null });
    expect(auditRows()).toEqual([]);
  });

  it('ignores a failing audit write', async () => {
    failAudit = true;
    openApp();
    store().setField('appName', 'X');
    await store().saveToDraft();
    expect(store().isDirty).toBe(false);
  });

  it('keeps edits made while the write is in flight dirty', async () => {
    draftWriteDelay = 50;
    openApp();
    store().setField('fullDescription', 'first');
    const saving = store().saveToDraft();
    store().setField('fullDescription', 'second');
    await saving;
    expect(store().isDirty).toBe(true);
    expect(store().lastSaved).not.toBeNull();
    expect(storedDraft('com.example.app').fullDescription).toBe('first');
  });

  it('never clears the dirty flag of an app opened while the previous one was saving', async () => {
    draftWriteDelay = 50;
    openApp('com.example.app');
    store().setField('appName', 'A');
    const saving = store().saveToDraft();
    openApp('com.other.app');
    store().setField('appName', 'B');
    await saving;
    expect(store()).toMatchObject({ packageName: 'com.other.app', appName: 'B', isDirty: true, lastSaved: null });
  });
});

describe('loading', () => {
  const doc = {
    packageName: 'com.example.app',
    appName: 'Stored',
    shortDescription: 'Short',
    fullDescription: 'Full',
    releaseNotes: 'Notes',
    category: 'TOOLS',
    contactEmail: 'a@b.io',
    contactPhone: '',
    contactWebsite: '',
    privacyPolicyUrl: 'https://b.io/p',
    assets: { iconPath: '/i.png', featureGraphicPath: '', screenshotPaths: ['/b', '/a'] },
    release: { aabPath: '/x.aab', track: 'beta', rolloutPercentage: 50 },
    savedAt: '2025-01-05T15:07:09.004Z',
  };

  it('loads the stored draft, clean, with its save time', async () => {
    storeDraftRow('com.example.app', doc);
    store().reset();
    store().setRemoteAssets({ iconUrls: ['u'], loaded: true });
    store().setTab(3);
    expect(await store().loadFromDraft('com.example.app')).toBe(true);
    expect(store()).toMatchObject({
      appName: 'Stored',
      release: doc.release,
      assets: doc.assets,
      isDirty: false,
      lastSaved: doc.savedAt,
      activeTab: 3,
      remoteAssets: { iconUrls: ['u'], loaded: true },
    });
  });

  it('answers false and changes nothing when there is no draft', async () => {
    store().reset();
    store().setField('appName', 'Kept');
    expect(await store().loadFromDraft('com.example.app')).toBe(false);
    expect(store()).toMatchObject({ appName: 'Kept', isDirty: true });
  });

  it('keeps the requested package when the document names another app', async () => {
    storeDraftRow('com.example.app', { ...doc, packageName: 'com.someone.else' });
    store().reset();
    await store().loadFromDraft('com.example.app');
    expect(store().packageName).toBe('com.example.app');
    store().setField('appName', 'Edited');
    await store().saveToDraft();
    expect(storedDraft('com.example.app').packageName).toBe('com.example.app');
    expect(storedDraft('com.someone.else')).toBeNull();
  });

  it('drops a draft that arrives after another app was opened', async () => {
    storeDraftRow('com.example.app', doc);
    storeDraftRow('com.other.app', { ...doc, packageName: 'com.other.app', appName: 'Other' });
    draftReadDelay = (pkg) => (pkg === 'com.example.app' ? 60 : 0);
    store().reset();
    const slow = store().loadFromDraft('com.example.app');
    store().reset();
    expect(await store().loadFromDraft('com.other.app')).toBe(true);
    expect(await slow).toBe(false);
    expect(store()).toMatchObject({ packageName: 'com.other.app', appName: 'Other' });
  });

  it('fills from Google Play data without touching local-only fields', () => {
    store().reset();
    store().setField('releaseNotes', 'Keep me');
    store().setField('category', 'TOOLS');
    store().setRelease({ aabPath: '/k.aab' });
    store().loadFromApi({ packageName: 'com.example.app', listing: null, details: null });
    expect(store()).toMatchObject({ packageName: 'com.example.app', releaseNotes: 'Keep me', category: 'TOOLS', isDirty: false });
    expect(store().release.aabPath).toBe('/k.aab');
    store().loadFromApi({
      packageName: 'com.example.app',
      listing: { title: 'T', shortDescription: null },
      details: { contactEmail: 'e@x.io', privacyPolicyUrl: 'https://x.io/p' },
    });
    expect(store()).toMatchObject({ appName: 'T', shortDescription: '', contactEmail: 'e@x.io', contactPhone: '', privacyPolicyUrl: 'https://x.io/p' });
  });

  it('never marks the draft dirty for remote images or tab changes', () => {
    store().reset();
    store().setRemoteAssets({ screenshotUrls: ['a'], loaded: true });
    store().setTab(2);
    expect(store().isDirty).toBe(false);
  });

  it('deletes the stored draft and clears the app flag', async () => {
    storeDraftRow('com.example.app', doc);
    shell.raw.prepare("UPDATE apps SET has_draft = 1 WHERE package_name = 'com.example.app'").run();
    store().reset();
    await store().loadFromDraft('com.example.app');
    await store().deleteDraftData();
    expect(storedDraft('com.example.app')).toBeNull();
    expect(store()).toMatchObject({ isDirty: false, lastSaved: null });
    expect(shell.raw.prepare("SELECT has_draft FROM apps WHERE package_name = 'com.example.app'").get()).toEqual({ has_draft: 0 });
  });
});

describe('keys this version does not know', () => {
  const known = {
    packageName: 'com.example.app',
    appName: 'Stored',
    assets: { iconPath: '/i.png', featureGraphicPath: '', screenshotPaths: [] },
    release: { aabPath: '', track: 'beta', rolloutPercentage: 50 },
    savedAt: '2025-01-05T15:07:09.004Z',
  };

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ['at the top', { ...known, localizedListings: { 'de-DE': { title: 'Gespeichert' } } }, { localizedListings: { 'de-DE': { title: 'Gespeichert' } } }],
    ['in assets', { ...known, assets: { ...known.assets, tvBannerPath: '/tv.png' } }, { assets: { ...known.assets, tvBannerPath: '/tv.png' } }],
    ['in release', { ...known, release: { ...known.release, stagedCountries: ['DE'] } }, { release: { ...known.release, stagedCountries: ['DE'] } }],
    ['named like a prototype key', JSON.parse('{"__proto__": {"x": 1}, "appName": "Stored"}'), JSON.parse('{"__proto__": {"x": 1}}')],
  ])('are written back by the next save when %s', async (_name, doc, kept) => {
    storeDraftRow('com.example.app', doc);
    store().reset();
    expect(await store().loadFromDraft('com.example.app')).toBe(true);
    store().setField('shortDescription', 'Edited');
    await store().saveToDraft();
    const saved = storedDraft('com.example.app');
    expect(saved).toMatchObject({ shortDescription: 'Edited', appName: 'Stored' });
    for (const key of Object.keys(kept)) expect(Object.getOwnPropertyDescriptor(saved, key)?.value).toEqual(kept[key]);
    expect(Object.keys(saved).slice(0, 13)).toEqual([
      'packageName', 'appName', 'shortDescription', 'fullDescription', 'releaseNotes', 'category',
      'contactEmail', 'contactPhone', 'contactWebsite', 'privacyPolicyUrl', 'assets', 'release', 'savedAt',
    ]);
  });

  it.each<[string, (value: unknown) => Record<string, unknown>]>([
    ['at the top', (value) => ({ ...known, future: value })],
    ['in assets', (value) => ({ ...known, assets: { ...known.assets, future: value } })],
    ['in release', (value) => ({ ...known, release: { ...known.release, future: value } })],
  ])('nested 20,000 deep %s, make the draft unreadable: it is kept, the reason says where, and no save replaces it', async (_name, build) => {
    const text = JSON.stringify(build('DEEP')).replace('"DEEP"', '['.repeat(20_000) + ']'.repeat(20_000));
    shell.raw.prepare('INSERT INTO drafts (package_name, data) VALUES (?, ?)').run('com.example.app', text);
    store().reset();
    const reason = 'the stored value is nested too deeply; it was kept as kept row 1';
    await expect(store().loadFromDraft('com.example.app')).rejects.toThrow(reason);
    expect(store().loadError).toBe(reason);
    store().setField('shortDescription', 'Edited');
    await store().saveToDraft();
    expect(shell.raw.prepare('SELECT data FROM drafts').all()).toEqual([{ data: text }]);
    expect(shell.raw.prepare('SELECT source, row_key, data FROM kept_rows').all()).toEqual([{ source: 'drafts', row_key: 'com.example.app', data: text }]);
  });
});
