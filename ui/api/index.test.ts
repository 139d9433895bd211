import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from './index';
import { installFakeIpc, type FakeIpc } from '../test/fakeIpc';

let ipc: FakeIpc;

beforeEach(() => {
  ipc = installFakeIpc((cmd) => ({ answeredBy: cmd }));
});

afterEach(() => {
  ipc.uninstall();
  vi.useRealTimers();
});

const listing = { language: 'en-US', title: 'T', shortDescription: 'S', fullDescription: 'F' };
const details = { contactEmail: 'a@b.c', contactWebsite: 'https://x.y' };

type Case = { call: () => Promise<unknown>; cmd: string; args: Record<string, unknown>; attempts: number };

// attempts: how often a call that keeps failing with a transient-looking text is made.
const cases: Record<string, Case> = {
  createEdit: { call: () => api.createEdit('p'), cmd: 'create_edit', args: { packageName: 'p' }, attempts: 3 },
  validateEdit: { call: () => api.validateEdit('p', 'e'), cmd: 'validate_edit', args: { packageName: 'p', editId: 'e' }, attempts: 3 },
  commitEdit: { call: () => api.commitEdit('p', 'e'), cmd: 'commit_edit', args: { packageName: 'p', editId: 'e' }, attempts: 3 },
  deleteEdit: { call: () => api.deleteEdit('p', 'e'), cmd: 'delete_edit', args: { packageName: 'p', editId: 'e' }, attempts: 3 },
  getListing: { call: () => api.getListing('p', 'e'), cmd: 'get_listing', args: { packageName: 'p', editId: 'e', language: 'en-US' }, attempts: 3 },
  'getListing (de-DE)': { call: () => api.getListing('p', 'e', 'de-DE'), cmd: 'get_listing', args: { packageName: 'p', editId: 'e', language: 'de-DE' }, attempts: 3 },
  updateListing: { call: () => api.updateListing('p', 'e', listing), cmd: 'update_listing', args: { packageName: 'p', editId: 'e', listing }, attempts: 3 },
  getDetails: { call: () => api.getDetails('p', 'e'), cmd: 'get_details', args: { packageName: 'p', editId: 'e' }, attempts: 3 },
  updateDetails: { call: () => api.updateDetails('p', 'e', details), cmd: 'update_details', args: { packageName: 'p', editId: 'e', details }, attempts: 3 },
  updateAppDetails: { call: () => api.updateAppDetails('p', 'e', details), cmd: 'update_details', args: { packageName: 'p', editId: 'e', details }, attempts: 3 },
  uploadImage: { call: () => api.uploadImage('p', 'e', 'icon', '/tmp/i.png'), cmd: 'upload_image', args: { packageName: 'p', editId: 'e', imageType: 'icon', filePath: '/tmp/i.png', language: 'en-US' }, attempts: 3 },
  listImages: { call: () => api.listImages('p', 'e', 'icon'), cmd: 'list_images', args: { packageName: 'p', editId: 'e', imageType: 'icon', language: 'en-US' }, attempts: 3 },
  deleteAllImages: { call: () => api.deleteAllImages('p', 'e', 'phoneScreenshots'), cmd: 'delete_all_images', args: { packageName: 'p', editId: 'e', imageType: 'phoneScreenshots', language: 'en-US' }, attempts: 3 },
  deleteImage: { call: () => api.deleteImage('p', 'e', 'phoneScreenshots'), cmd: 'delete_all_images', args: { packageName: 'p', editId: 'e', imageType: 'phoneScreenshots', language: 'en-US' }, attempts: 3 },
  uploadBundle: { call: () => api.uploadBundle('p', 'e', '/tmp/a.aab'), cmd: 'upload_bundle', args: { packageName: 'p', editId: 'e', aabPath: '/tmp/a.aab' }, attempts: 4 },
  getTrack: { call: () => api.getTrack('p', 'e', 'internal'), cmd: 'get_track', args: { packageName: 'p', editId: 'e', track: 'internal' }, attempts: 3 },
  updateTrack: { call: () => api.updateTrack('p', 'e', 'production', '42'), cmd: 'update_track', args: { packageName: 'p', editId: 'e', track: 'production', versionCode: '42' }, attempts: 3 },
  'updateTrack (fraction 0.2)': { call: () => api.updateTrack('p', 'e', 'production', '42', 0.2), cmd: 'update_track', args: { packageName: 'p', editId: 'e', track: 'production', versionCode: '42', userFraction: 0.2 }, attempts: 3 },
  'updateTrack (fraction 0)': { call: () => api.updateTrack('p', 'e', 'beta', '7', 0), cmd: 'update_track', args: { packageName: 'p', editId: 'e', track: 'beta', versionCode: '7', userFraction: 0 }, attempts: 3 },
  checkAppExists: { call: () => api.checkAppExists('p'), cmd: 'check_app_exists', args: { packageName: 'p' }, attempts: 3 },
  analyzeAab: { call: () => api.analyzeAab('/tmp/a.aab'), cmd: 'analyze_aab', args: { aabPath: '/tmp/a.aab' }, attempts: 1 },
  searchPlayStore: { call: () => api.searchPlayStore('sourdough starter'), cmd: 'search_play_store', args: { query: 'sourdough starter' }, attempts: 1 },
  'searchPlayStore (20 results)': { call: () => api.searchPlayStore('q', 20), cmd: 'search_play_store', args: { query: 'q', maxResults: 20 }, attempts: 1 },
  fetchPublicListing: { call: () => api.fetchPublicListing('com.example.a'), cmd: 'fetch_public_listing', args: { packageName: 'com.example.a' }, attempts: 1 },
  testGoogleAuth: { call: () => api.testGoogleAuth(), cmd: 'test_google_auth', args: {}, attempts: 1 },
  setServiceAccountPath: { call: () => api.setServiceAccountPath('/k.json'), cmd: 'set_service_account_path', args: { path: '/k.json' }, attempts: 1 },
};

const table = Object.entries(cases).map(([name, c]) => ({ name, ...c }));

describe('api wrappers', () => {
  it.each(table)('$name sends $cmd with exactly its argument object and answers the result', async ({ call, cmd, args }) => {
    await expect(call()).resolves.toEqual({ answeredBy: cmd });
    expect(ipc.calls).toEqual([{ cmd, args }]);
    // Key presence matters, not just values: an absent fraction is no key at all.
    expect(Object.keys(ipc.calls[0].args).sort()).toEqual(Object.keys(args).sort());
  });

  it.each(table)('$name under a lasting transient failure makes $attempts attempt(s)', async ({ call, cmd, attempts }) => {
    vi.useFakeTimers();
    const failure = `${cmd} failed: {"error":{"code":503}}`;
    ipc.setHandler(() => Promise.reject(failure));
    const outcome = call().catch((error: unknown) => ({ rejected: error }));
    await vi.runAllTimersAsync();
    expect(await outcome).toEqual({ rejected: failure });
    expect(ipc.calls).toHaveLength(attempts);
  });

  it('a permission failure of a retried wrapper is not repeated', async () => {
    ipc.setHandler(() => Promise.reject("Permission denied (403). The service account does not have access to 'p'."));
    await expect(api.checkAppExists('p')).rejects.toMatch(/^Permission denied/);
    expect(ipc.calls).toHaveLength(1);
  });

  it('uploadBundle waits 1000, 2000 and 4000 ms between its attempts', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    const startedAt: number[] = [];
    ipc.setHandler(() => {
      startedAt.push(Date.now());
      return Promise.reject('Upload bundle failed: 503 Service Unavailable');
    });
    const outcome = api.uploadBundle('p', 'e', '/a.aab').catch(() => 'rejected');
    await vi.runAllTimersAsync();
    expect(await outcome).toBe('rejected');
    expect(startedAt).toEqual([0, 1000, 3000, 7000]);
  });
});

describe('the key-file path pushes', () => {
  it('are sent one after another, so the newest path is the one the core keeps', async () => {
    vi.resetModules();
    const fresh = await import('./index');
    const answers: Array<() => void> = [];
    ipc.setHandler(() => new Promise((resolve) => answers.push(() => resolve(null))));
    const changes: string[] = [];
    fresh.onServiceAccountPathChanged((path) => changes.push(path));

    const first = fresh.setServiceAccountPath('/a.json');
    const second = fresh.setServiceAccountPath('/b.json');
    await new Promise((r) => setTimeout(r, 10));
    expect(ipc.calls.map((c) => c.args.path)).toEqual(['/a.json']);
    answers.shift()!();
    await first;
    await new Promise((r) => setTimeout(r, 10));
    expect(ipc.calls.map((c) => c.args.path)).toEqual(['/a.json', '/b.json']);
    answers.shift()!();
    await second;
    expect(changes).toEqual(['/a.json', '/b.json']);

    // The newest push of a path is shared; another path, or the same one pushed anew, is sent.
    await fresh.ensureServiceAccountPath('/b.json');
    expect(ipc.calls).toHaveLength(2);
    const again = fresh.setServiceAccountPath('/b.json');
    await new Promise((r) => setTimeout(r, 10));
    answers.shift()!();
    await again;
    expect(ipc.calls).toHaveLength(3);
    expect(changes).toEqual(['/a.json', '/b.json']);
  });

  it('go on after a refused one', async () => {
    vi.resetModules();
    const fresh = await import('./index');
    ipc.setHandler((_cmd, args) => (args.path === '/gone.json' ? Promise.reject('File does not exist') : null));
    await expect(fresh.setServiceAccountPath('/gone.json')).rejects.toBe('File does not exist');
    await expect(fresh.ensureServiceAccountPath('/gone.json')).rejects.toBe('File does not exist');
    await expect(fresh.setServiceAccountPath('/k.json')).resolves.toBeNull();
    expect(ipc.calls.map((c) => c.args.path)).toEqual(['/gone.json', '/k.json']);
  });
});
