import { beforeEach, describe, expect, it, vi } from 'vitest';
import { storedValue, unreadableRead } from '../db/storedRead';
import {
  PUBLISH_STEPS,
  passApprovalGate,
  publishProgress,
  runPublish,
  truncateText,
  type PublishApi,
  type PublishDraft,
  type PublishStepRecord,
} from './publishPipeline';

type Call = [string, ...unknown[]];

beforeEach(() => {
  // Failed bookkeeping writes are reported on the console; keep the test output readable.
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

/** A Play API double that records every call and fails the commands it is told to fail. */
function fakeApi(opts: { fail?: Record<string, string>; versionCode?: number | null; failDelete?: boolean } = {}) {
  const calls: Call[] = [];
  const step = (name: string, result?: unknown) =>
    async (...args: unknown[]) => {
      calls.push([name, ...args]);
      const failure = opts.fail?.[name];
      if (failure) throw failure;
      return result;
    };
  const api: PublishApi = {
    createEdit: step('createEdit', { id: 'edit-1' }) as PublishApi['createEdit'],
    updateListing: step('updateListing'),
    updateAppDetails: step('updateAppDetails'),
    uploadImage: step('uploadImage'),
    deleteImage: async (...args) => {
      calls.push(['deleteImage', ...args]);
      if (opts.failDelete) throw new Error('Delete images failed: 500');
      return null;
    },
    uploadBundle: step('uploadBundle', {
      versionCode: opts.versionCode === undefined ? 42 : opts.versionCode,
    }) as PublishApi['uploadBundle'],
    updateTrack: step('updateTrack'),
    validateEdit: step('validateEdit'),
    commitEdit: step('commitEdit'),
  };
  return { api, calls };
}

function fakeRecords(opts: { failLog?: boolean; failAudit?: boolean } = {}) {
  const audit: [string, string | undefined, string | undefined][] = [];
  const logs: unknown[] = [];
  const deletedDrafts: string[] = [];
  return {
    audit,
    logs,
    deletedDrafts,
    records: {
      addAuditEntry: async (action: string, details?: string, pkg?: string) => {
        if (opts.failAudit) throw new Error('database is locked');
        audit.push([action, details, pkg]);
      },
      addPublishLog: async (entry: unknown) => {
        if (opts.failLog) throw new Error('database is locked');
        logs.push(entry);
      },
      deleteDraft: async (pkg: string) => {
        deletedDrafts.push(pkg);
      },
    },
  };
}

const bare: PublishDraft = {
  packageName: 'com.example.app',
  appName: 'Example',
  shortDescription: 'Short',
  fullDescription: 'Full text',
  contactEmail: 'me@example.com',
  contactPhone: '',
  contactWebsite: '',
  assets: { iconPath: '', featureGraphicPath: '', screenshotPaths: [] },
  release: { aabPath: '', track: 'internal', rolloutPercentage: 100 },
};

const full: PublishDraft = {
  ...bare,
  assets: { iconPath: '/i.png', featureGraphicPath: '/f.png', screenshotPaths: ['/s1.png', '/s2.png'] },
  release: { aabPath: '/app.aab', track: 'production', rolloutPercentage: 35 },
};

const developer = { developerEmail: 'dev@corp.io', developerPhone: '+1 555', developerWebsite: 'https://corp.io' };

async function run(
  draft: PublishDraft,
  api: PublishApi,
  recs: ReturnType<typeof fakeRecords>,
) {
  const updates: PublishStepRecord[][] = [];
  const outcome = await runPublish({ api, records: recs.records }, draft, developer, (s) => updates.push(s));
  return { outcome, updates, last: updates[updates.length - 1] };
}

const statuses = (steps: PublishStepRecord[]) => steps.map((s) => s.status).join(' ');

describe('runPublish', () => {
  it('lists the ten steps in order', () => {
    expect(PUBLISH_STEPS.map((s) => s.id)).toEqual([
      'create-edit', 'update-listing', 'update-details', 'upload-icon', 'upload-feature',
      'upload-screenshots', 'upload-aab', 'set-track', 'validate', 'commit',
    ]);
  });

  it('runs every step of a full draft through one edit, in order', async () => {
    const { api, calls } = fakeApi();
    const recs = fakeRecords();
    const { outcome, last } = await run(full, api, recs);
    expect(outcome).toEqual({ success: true, failedStep: null });
    expect(calls).toEqual([
      ['createEdit', 'com.example.app'],
      ['updateListing', 'com.example.app', 'edit-1', { language: 'en-US', title: 'Example', shortDescription: 'Short', fullDescription: 'Full text' }],
      ['updateAppDetails', 'com.example.app', 'edit-1', { contactEmail: 'me@example.com', contactPhone: '+1 555', contactWebsite: 'https://corp.io', defaultLanguage: 'en-US' }],
      ['uploadImage', 'com.example.app', 'edit-1', 'icon', '/i.png'],
      ['uploadImage', 'com.example.app', 'edit-1', 'featureGraphic', '/f.png'],
      ['deleteImage', 'com.example.app', 'edit-1', 'phoneScreenshots'],
      ['uploadImage', 'com.example.app', 'edit-1', 'phoneScreenshots', '/s1.png'],
      ['uploadImage', 'com.example.app', 'edit-1', 'phoneScreenshots', '/s2.png'],
      ['uploadBundle', 'com.example.app', 'edit-1', '/app.aab'],
      ['updateTrack', 'com.example.app', 'edit-1', 'production', '42', 0.35],
      ['validateEdit', 'com.example.app', 'edit-1'],
      ['commitEdit', 'com.example.app', 'edit-1'],
    ]);
    expect(statuses(last)).toBe('done done done done done done done done done done');
    expect(recs.audit).toEqual([
      ['publish_started', 'Track: production', 'com.example.app'],
      ['publish_success', 'Track: production', 'com.example.app'],
    ]);
    expect(recs.logs).toEqual([{ packageName: 'com.example.app', track: 'production', status: 'success' }]);
    expect(recs.deletedDrafts).toEqual(['com.example.app']);
    expect(publishProgress(last)).toMatchObject({ finished: 10, percent: 100, succeeded: true, ended: true });
  });

  it('skips the image, bundle and track steps of a bare draft and still succeeds', async () => {
    const { api, calls } = fakeApi();
    const { outcome, last } = await run(bare, api, fakeRecords());
    expect(outcome.success).toBe(true);
    expect(calls.map((c) => c[0])).toEqual(['createEdit', 'updateListing', 'updateAppDetails', 'validateEdit', 'commitEdit']);
    expect(statuses(last)).toBe('done done done skipped skipped skipped skipped skipped done done');
    expect(publishProgress(last)).toMatchObject({ finished: 10, succeeded: true });
  });

  it.each([
    ['no version code', { aabPath: '/a.aab', track: 'beta', rolloutPercentage: 100 }, null, 'done skipped'],
    ['version code 0', { aabPath: '/a.aab', track: 'beta', rolloutPercentage: 100 }, 0, 'done skipped'],
    ['empty track', { aabPath: '/a.aab', track: '', rolloutPercentage: 100 }, 42, 'done skipped'],
  ])('skips the track step with %s', async (_, release, versionCode, expected) => {
    const { api, calls } = fakeApi({ versionCode });
    const { last } = await run({ ...bare, release }, api, fakeRecords());
    expect(`${last[6].status} ${last[7].status}`).toBe(expected);
    expect(calls.map((c) => c[0])).not.toContain('updateTrack');
  });

  it.each([
    [100, undefined],
    [35, 0.35],
    [1, 0.01],
  ])('a rollout of %i%% sends the user fraction %s, whatever the track', async (pct, fraction) => {
    const { api, calls } = fakeApi();
    await run({ ...bare, release: { aabPath: '/a.aab', track: 'alpha', rolloutPercentage: pct } }, api, fakeRecords());
    const call = calls.find((c) => c[0] === 'updateTrack')!;
    expect(call.slice(1)).toEqual(['com.example.app', 'edit-1', 'alpha', '42', fraction]);
  });

  it('fills empty contact fields from the developer settings for the details step only', async () => {
    const { api, calls } = fakeApi();
    const draft = { ...bare, contactEmail: '', contactPhone: '+49 1', contactWebsite: '' };
    await run(draft, api, fakeRecords());
    expect(calls.find((c) => c[0] === 'updateAppDetails')![3]).toEqual({
      contactEmail: 'dev@corp.io',
      contactPhone: '+49 1',
      contactWebsite: 'https://corp.io',
      defaultLanguage: 'en-US',
    });
    expect(draft.contactEmail).toBe('');
  });

  it('ignores a failed screenshot clean-up but fails on a failed upload', async () => {
    const ok = fakeApi({ failDelete: true });
    expect((await run(full, ok.api, fakeRecords())).outcome.success).toBe(true);

    const bad = fakeApi({ fail: { uploadImage: 'Upload image failed: {"error":{"code":400}}' } });
    const { outcome } = await run({ ...bare, assets: { iconPath: '', featureGraphicPath: '', screenshotPaths: ['/s'] } }, bad.api, fakeRecords());
    expect(outcome).toEqual({ success: false, failedStep: 5 });
  });

  it('stops at a refused listing: later steps pending, one audit entry, no log, no commit', async () => {
    const { api, calls } = fakeApi({ fail: { updateListing: 'Update listing failed: {"error":{"code":400,"message":"Bad title"}}' } });
    const recs = fakeRecords();
    const { outcome, last } = await run(full, api, recs);
    expect(outcome).toEqual({ success: false, failedStep: 1 });
    expect(statuses(last)).toBe('done error pending pending pending pending pending pending pending pending');
    expect(calls.map((c) => c[0])).toEqual(['createEdit', 'updateListing']);
    expect(recs.audit).toEqual([
      ['publish_started', 'Track: production', 'com.example.app'],
      ['publish_failed', 'Step 1: Update listing failed: {"error":{"code":400,"message":"Bad title"}}', 'com.example.app'],
    ]);
    expect(recs.logs).toEqual([]);
    expect(recs.deletedDrafts).toEqual([]);
    expect(last[1].errorMessage).toBe(
      'Something Went Wrong: Update listing failed: {"error":{"code":400,"message":"Bad title"}} If this keeps happening, try restarting the app or checking your internet connection.',
    );
    expect(last[1].actionUrl).toBeUndefined();
    expect(publishProgress(last)).toMatchObject({ finished: 1, ended: true, succeeded: false });
  });

  it('offers the Play Console where the error needs it', async () => {
    const text = 'Create edit failed: {"error":{"status":"NOT_FOUND","message":"edit"}}';
    const { api } = fakeApi({ fail: { createEdit: text } });
    const { last } = await run(bare, api, fakeRecords());
    expect(last[0]).toMatchObject({ status: 'error', actionUrl: 'https://play.google.com/console' });
    expect(last[0].errorMessage).toMatch(/^First AAB Must Be Uploaded via Console: /);
  });

  it('cuts the audit text of a long error to 200 characters', async () => {
    const long = `Update details failed: ${'z'.repeat(400)}`;
    const { api } = fakeApi({ fail: { updateAppDetails: long } });
    const recs = fakeRecords();
    await run(bare, api, recs);
    expect(recs.audit[1][1]).toBe(`Step 2: ${long.slice(0, 200)}`);
  });

  it('logs a commit failure as an error, audits it twice and keeps the draft', async () => {
    const { api } = fakeApi({ fail: { commitEdit: 'Commit edit failed: conflict' } });
    const recs = fakeRecords();
    const { outcome, last } = await run(bare, api, recs);
    expect(outcome).toEqual({ success: false, failedStep: 9 });
    expect(last[9].status).toBe('error');
    expect(recs.logs).toEqual([
      { packageName: 'com.example.app', track: 'internal', status: 'error', errorMessage: 'Publish failed at commit step' },
    ]);
    expect(recs.audit.map((a) => `${a[0]}|${a[1]}`)).toEqual([
      'publish_started|Track: internal',
      'publish_failed|Step 9: Commit edit failed: conflict',
      'publish_failed|Failed at commit step',
    ]);
    expect(recs.deletedDrafts).toEqual([]);
  });

  it('writes "internal" for an empty track and survives failing bookkeeping', async () => {
    const { api } = fakeApi();
    const recs = fakeRecords({ failLog: true, failAudit: true });
    const { outcome } = await run({ ...bare, release: { aabPath: '', track: '', rolloutPercentage: 100 } }, api, recs);
    expect(outcome.success).toBe(true);
    expect(recs.audit).toEqual([]);

    const recs2 = fakeRecords({ failLog: true });
    await run({ ...bare, release: { aabPath: '', track: ' ', rolloutPercentage: 100 } }, fakeApi().api, recs2);
    // A failed log write skips the closing audit entry.
    expect(recs2.audit.map((a) => a.slice(0, 2))).toEqual([['publish_started', 'Track: internal']]);
  });

  it('shows the bundle hint under the running upload and keeps it after', async () => {
    const { api } = fakeApi();
    const { updates } = await run(full, api, fakeRecords());
    const runningUpload = updates.find((u) => u[6].status === 'running')!;
    expect(runningUpload[6].subLabel).toBe('Large bundles may take 1–2 minutes');
    expect(updates[updates.length - 1][6]).toMatchObject({ status: 'done', subLabel: 'Large bundles may take 1–2 minutes' });
  });
});

describe('passApprovalGate', () => {
  function approvals(rows: { packageName: string }[]) {
    const created: [string, string][] = [];
    const audit: [string, string | undefined, string | undefined][] = [];
    return {
      created,
      audit,
      records: {
        getApprovalRequests: async (status?: string) => storedValue(status === 'approved' ? rows : []),
        createApprovalRequest: async (pkg: string, track: string) => {
          created.push([pkg, track]);
          return created.length;
        },
        addAuditEntry: async (a: string, d?: string, p?: string) => {
          audit.push([a, d, p]);
        },
      },
    };
  }

  it('lets every run through when approval is not required', async () => {
    const a = approvals([]);
    expect(await passApprovalGate(a.records, false, 'com.a.b', 'beta')).toBe('proceed');
    expect(a.created).toEqual([]);
  });

  it('files one pending request per press while none is approved', async () => {
    const a = approvals([{ packageName: 'com.other.app' }]);
    expect(await passApprovalGate(a.records, true, 'com.a.b', '')).toBe('requested');
    expect(await passApprovalGate(a.records, true, 'com.a.b', 'beta')).toBe('requested');
    expect(a.created).toEqual([['com.a.b', 'internal'], ['com.a.b', 'beta']]);
    expect(a.audit).toEqual([
      ['approval_requested', 'Track: internal', 'com.a.b'],
      ['approval_requested', 'Track: beta', 'com.a.b'],
    ]);
  });

  it('lets an approved app through on any track', async () => {
    const a = approvals([{ packageName: 'com.a.b' }]);
    expect(await passApprovalGate(a.records, true, 'com.a.b', 'production')).toBe('proceed');
  });

  it('refuses to decide when the requests cannot be read', async () => {
    const records = {
      getApprovalRequests: async () => unreadableRead('no such table: approval_requests'),
      createApprovalRequest: async () => 0,
      addAuditEntry: async () => undefined,
    };
    await expect(passApprovalGate(records, true, 'com.a.b', 'beta')).rejects.toThrow('no such table');
  });
});

describe('truncateText', () => {
  it('never leaves half of a surrogate pair', () => {
    expect(truncateText('ab😀', 3)).toBe('ab');
    expect(truncateText('ab😀', 4)).toBe('ab😀');
    expect(truncateText('abc', 200)).toBe('abc');
  });
});
