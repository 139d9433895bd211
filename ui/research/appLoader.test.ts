import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sharedTestDatabase } from '../test/fileDatabase';
import type { InvokeArgs } from '../shell/invoke';
import { useSettingsStore } from '../stores/settingsStore';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import { useNavigationStore } from '../stores/navigationStore';
import { loadAppIntoDraft, useAppSwitchFailure } from './appLoader';

interface Held {
  cmd: string;
  packageName: string;
  release(): void;
}

/** Play answers by package; commands listed in `holding` wait until the test releases them. */
let failingSaves = false;
let failingEdit = false;
let holding: ((cmd: string, args: InvokeArgs) => boolean) | null = null;
const held: Held[] = [];
let existence: Record<string, unknown> = {};

function play(cmd: string, args: InvokeArgs): unknown {
  const pkg = String(args.packageName);
  const answer = () => {
    switch (cmd) {
      case 'check_app_exists':
        if (!(pkg in existence)) throw 'Google Play: app not found';
        return existence[pkg];
      case 'create_edit':
        if (failingEdit) throw 'The caller does not have permission';
        return { id: `edit-${pkg}`, expiryTimeSeconds: null };
      case 'list_images':
        return [`https://play/${pkg}/${String(args.imageType)}.png`];
      case 'delete_edit':
        return null;
      default:
        throw `Command ${cmd} not found`;
    }
  };
  if (holding?.(cmd, args)) {
    return new Promise((resolve, reject) => {
      held.push({
        cmd,
        packageName: pkg,
        release: () => {
          try {
            resolve(answer());
          } catch (e) {
            reject(e);
          }
        },
      });
    });
  }
  return answer();
}

const shell = sharedTestDatabase({
  otherCommands: play,
  failWith: (query) => (failingSaves && query.includes('INTO drafts') ? 'disk I/O error' : undefined),
  emptyBeforeEach: ['apps', 'drafts', 'settings', 'audit_log'],
});

const store = () => useListingDraftStore.getState();
const playCalls = (pkg?: string) =>
  shell.ipc.calls
    .filter((c) => !c.cmd.startsWith('plugin:') && (pkg === undefined || c.args.packageName === pkg))
    .map((c) => c.cmd);

function storeDraft(pkg: string, data: string | Record<string, unknown>) {
  shell.raw
    .prepare('INSERT INTO drafts (package_name, data) VALUES (?, ?)')
    .run(pkg, typeof data === 'string' ? data : JSON.stringify({ packageName: pkg, savedAt: '2026-01-02T03:04:05.000Z', ...data }));
}

async function until(condition: () => boolean) {
  for (let i = 0; i < 500 && !condition(); i += 1) await new Promise((r) => setTimeout(r, 2));
  expect(condition()).toBe(true);
}

function release(cmd: string, pkg: string) {
  const found = held.filter((h) => h.cmd === cmd && h.packageName === pkg);
  expect(found.length).toBeGreaterThan(0);
  for (const h of found) {
    held.splice(held.indexOf(h), 1);
    h.release();
  }
}

beforeEach(() => {
  failingSaves = false;
  failingEdit = false;
  holding = null;
  held.length = 0;
  existence = {};
  useListingDraftStore.getState().reset();
  useNavigationStore.getState().setSelectedApp(null);
  useAppSwitchFailure.getState().dismiss();
  useSettingsStore.getState().set({ developerEmail: 'dev@corp.io', developerPhone: '', developerWebsite: '' });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(async () => {
  for (const h of held.splice(0)) h.release();
  await shell.ipc.settled();
  vi.restoreAllMocks();
});

describe('loadAppIntoDraft', () => {
  it('loads a saved draft without the existence check and still lists the store images', async () => {
    storeDraft('com.a', { appName: 'Alpha Trails', contactEmail: '' });
    await loadAppIntoDraft('com.a');
    expect(playCalls()).toEqual(['create_edit', 'list_images', 'list_images', 'list_images', 'delete_edit']);
    expect(shell.ipc.callsOf('list_images').map((c) => c.args.imageType)).toEqual(['icon', 'featureGraphic', 'phoneScreenshots']);
    expect(shell.ipc.callsOf('delete_edit')[0].args).toMatchObject({ packageName: 'com.a', editId: 'edit-com.a' });
    expect(store()).toMatchObject({
      packageName: 'com.a',
      appName: 'Alpha Trails',
      contactEmail: 'dev@corp.io',
      isDirty: false,
      isLoading: false,
      remoteAssets: { loaded: true, screenshotUrls: ['https://play/com.a/phoneScreenshots.png'] },
    });
  });

  it('fills an app without a draft from Google Play', async () => {
    existence['com.b'] = {
      exists: true,
      listing: { language: 'en-US', title: 'Beta', shortDescription: 'Short', fullDescription: 'Full' },
      details: { contactEmail: 'play@b.io', contactPhone: null, contactWebsite: null, privacyPolicyUrl: 'https://b.io/p' },
    };
    await loadAppIntoDraft('com.b');
    expect(playCalls()).toEqual(['check_app_exists', 'create_edit', 'list_images', 'list_images', 'list_images', 'delete_edit']);
    expect(store()).toMatchObject({ packageName: 'com.b', appName: 'Beta', contactEmail: 'play@b.io', isDirty: false, isLoading: false });
  });

  it('shows the loading state from the blank draft on', async () => {
    storeDraft('com.a', { appName: 'Alpha' });
    holding = (cmd) => cmd === 'create_edit';
    useListingDraftStore.setState({ packageName: 'com.old', appName: 'Old', remoteAssets: { iconUrls: ['x'], featureGraphicUrls: [], screenshotUrls: [], loaded: true } });
    const sessionBefore = store().session;
    const load = loadAppIntoDraft('com.a');
    expect(store()).toMatchObject({ packageName: '', appName: '', isLoading: true, remoteAssets: { loaded: false, iconUrls: [] } });
    expect(store().session).toBeGreaterThan(sessionBefore);
    await until(() => held.length === 1);
    expect(store()).toMatchObject({ appName: 'Alpha', isLoading: true });
    release('create_edit', 'com.a');
    await load;
    expect(store().isLoading).toBe(false);
  });

  it('leaves the second app when two loads overlap, and clears loading only when it ends', async () => {
    storeDraft('com.a', { appName: 'Alpha', shortDescription: 'A short' });
    holding = (cmd, args) => (cmd === 'list_images' && args.packageName === 'com.a') || (cmd === 'delete_edit' && args.packageName === 'com.b');
    const first = loadAppIntoDraft('com.a');
    await until(() => held.length === 3);
    const second = loadAppIntoDraft('com.b');
    await until(() => held.some((h) => h.cmd === 'delete_edit'));
    expect(store()).toMatchObject({ packageName: 'com.b', appName: '', shortDescription: '', isLoading: true });
    // The overtaken load's answers arrive late: they change nothing, but its edit is deleted.
    release('list_images', 'com.a');
    await first;
    expect(playCalls('com.a')).toContain('delete_edit');
    expect(store()).toMatchObject({ packageName: 'com.b', appName: '', isLoading: true });
    expect(store().remoteAssets.iconUrls).toEqual(['https://play/com.b/icon.png']);
    release('delete_edit', 'com.b');
    await second;
    expect(store()).toMatchObject({ packageName: 'com.b', appName: '', shortDescription: '', isLoading: false });
    expect(playCalls('com.b')).toEqual(['check_app_exists', 'create_edit', 'list_images', 'list_images', 'list_images', 'delete_edit']);
  });

  it('writes nothing once the editor opens another app', async () => {
    storeDraft('com.e', { appName: 'Editor app' });
    holding = (cmd, args) => cmd === 'create_edit' && args.packageName === 'com.a';
    const load = loadAppIntoDraft('com.a');
    await until(() => held.length === 1);
    const { openAppInEditor } = await import('../publishing/openApp');
    await openAppInEditor('com.e', () => true);
    release('create_edit', 'com.a');
    await load;
    expect(store()).toMatchObject({ packageName: 'com.e', appName: 'Editor app', isLoading: false });
    expect(store().remoteAssets.iconUrls).toEqual(['https://play/com.e/icon.png']);
    expect(playCalls('com.a')).toContain('delete_edit');
  });

  it('ignores a second request for the package already loading', async () => {
    holding = (cmd) => cmd === 'create_edit';
    const first = loadAppIntoDraft('com.a');
    await until(() => held.length === 1);
    await loadAppIntoDraft('com.a');
    release('create_edit', 'com.a');
    await first;
    expect(playCalls().filter((c) => c === 'check_app_exists')).toHaveLength(1);
    expect(store().isLoading).toBe(false);
  });

  it('ends the loading state when the stored draft is not JSON or the edit fails', async () => {
    storeDraft('com.a', '{not json');
    holding = null;
    vi.mocked(console.warn).mockClear();
    await loadAppIntoDraft('com.a');
    // The unreadable draft is not taken for none: no listing from Google Play stands in for it.
    expect(store()).toMatchObject({ packageName: 'com.a', isLoading: false, appName: '' });
    expect(store().loadError).toMatch(/JSON/);
    expect(playCalls()).not.toContain('check_app_exists');

    failingEdit = true;
    await loadAppIntoDraft('com.b');
    expect(store()).toMatchObject({ packageName: 'com.b', isLoading: false, remoteAssets: { loaded: true, iconUrls: [] } });
    expect(console.warn).toHaveBeenCalledWith('[Kestrava] Could not fetch remote images:', 'The caller does not have permission');
    expect(playCalls('com.b')).not.toContain('delete_edit');
  });

  it('saves the unsaved edits of the app it replaces first', async () => {
    useListingDraftStore.setState({ packageName: 'com.a', appName: 'Alpha' });
    store().setField('shortDescription', 'Edited, never saved');
    await loadAppIntoDraft('com.b');
    const row = shell.raw.prepare('SELECT data FROM drafts WHERE package_name = ?').get('com.a') as { data: string };
    expect(JSON.parse(row.data)).toMatchObject({ appName: 'Alpha', shortDescription: 'Edited, never saved' });
    const statements = shell.statements();
    const saved = statements.findIndex((q) => q.includes('INSERT OR REPLACE INTO drafts'));
    const readB = statements.findIndex((q) => q.startsWith('SELECT data FROM drafts'));
    expect(saved).toBeGreaterThanOrEqual(0);
    expect(saved).toBeLessThan(readB);
    expect(store()).toMatchObject({ packageName: 'com.b', isLoading: false });
  });

  const alpha = { packageName: 'com.a', appName: 'Alpha', isNew: true };
  const beta = { packageName: 'com.b', appName: 'Beta', isNew: false };
  const gamma = { packageName: 'com.c', appName: 'Gamma', isNew: false };
  // The selection before the switch as the caller passes it, the selection when the save fails,
  // and the selection the failure leaves.
  it.each([
    ['the switcher back on the app kept', alpha, beta, alpha],
    ['a page that knew no earlier selection back on the app kept', undefined, beta, { packageName: 'com.a', appName: 'Alpha', isNew: false }],
    ['a selection made meanwhile untouched', alpha, gamma, gamma],
  ])('stops and keeps the edits when they cannot be saved, names the reason, and leaves %s', async (_name, previous, during, after) => {
    failingSaves = true;
    useListingDraftStore.setState({ packageName: 'com.a', appName: 'Alpha' });
    store().setField('shortDescription', 'Edited, never saved');
    useNavigationStore.getState().setSelectedApp(beta);
    const load = loadAppIntoDraft('com.b', previous);
    useNavigationStore.getState().setSelectedApp(during);
    await load;
    expect(store()).toMatchObject({ packageName: 'com.a', shortDescription: 'Edited, never saved', isDirty: true, isLoading: false });
    expect(playCalls()).toEqual([]);
    expect(useNavigationStore.getState().selectedApp).toEqual(after);
    expect(useAppSwitchFailure.getState().message).toBe(`Could not save your edits to Alpha, so ${during.packageName === 'com.b' ? 'Beta' : 'com.b'} was not opened: disk I/O error`);

    // Once saving works again, the next switch clears the failure and goes ahead.
    failingSaves = false;
    useNavigationStore.getState().setSelectedApp(beta);
    await loadAppIntoDraft('com.b', after);
    expect(useAppSwitchFailure.getState().message).toBe('');
    expect(store()).toMatchObject({ packageName: 'com.b', isLoading: false });
    const row = shell.raw.prepare('SELECT data FROM drafts WHERE package_name = ?').get('com.a') as { data: string };
    expect(JSON.parse(row.data)).toMatchObject({ shortDescription: 'Edited, never saved' });
  });
});
