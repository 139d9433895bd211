import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installSqliteShell, type SqliteShell } from '../test/sqliteShell';
import { parseDbTimestamp } from './timestamps';

type Ops = typeof import('./index');
type LogArgs = Parameters<Ops['getPublishLogs']>;

let shell: SqliteShell;
let db: Ops;

beforeEach(async () => {
  shell = installSqliteShell();
  vi.resetModules();
  db = await import('./index');
  // Open it now, so tests can arrange rows directly in the tables.
  await (await import('./connection')).getDb();
});

afterEach(() => {
  shell.close();
});

function rows(sql: string, ...values: unknown[]): Record<string, unknown>[] {
  return shell.raw.prepare(sql).all(...values) as Record<string, unknown>[];
}

function count(table: string, where = '1', ...values: unknown[]): number {
  return (shell.raw.prepare(`SELECT COUNT(*) AS n FROM ${table} WHERE ${where}`).get(...values) as { n: number }).n;
}

/** A UTC text n days (and h hours) before the database's now. */
function ago(days: number, hours = 0): string {
  return (shell.raw.prepare("SELECT datetime('now', ?, ?) AS t").get(`-${days} days`, `-${hours} hours`) as { t: string }).t;
}

describe('every statement binds its values', () => {
  it('texts that look like SQL are stored as data', async () => {
    const hostile = "x'); DROP TABLE apps; --";
    await db.addApp(hostile, hostile, true);
    await db.setSetting(hostile, hostile);
    await db.addTrackedKeyword(hostile, hostile);
    await db.removeApp("' OR '1'='1");
    expect(db.valueOrThrow(await db.getApps())).toMatchObject([{ packageName: hostile, appName: hostile, isNew: 1 }]);
    expect(db.valueOrThrow(await db.getSetting(hostile))).toBe(hostile);
    const placeholders = shell
      .statements()
      .filter((q) => !q.startsWith('CREATE'))
      .every((q) => !q.includes(hostile) && !q.includes("'1'='1"));
    expect(placeholders).toBe(true);
  });

  it('timestamps are written by the database as UTC text', async () => {
    const before = Date.now();
    await db.addApp('com.a', 'A', false);
    await db.addAuditEntry('app_added');
    const [app] = db.valueOrThrow(await db.getApps());
    const [audit] = db.valueOrThrow(await db.getAuditLog());
    for (const stamp of [app.addedAt, audit.timestamp]) {
      expect(stamp).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
      const ms = parseDbTimestamp(stamp)!.getTime();
      expect(Math.abs(ms - before)).toBeLessThan(5000);
    }
  });
});

describe('settings rows', () => {
  it('an empty table reads every default and writes nothing', async () => {
    expect(db.valueOrThrow(await db.getAllSettings())).toEqual({
      googlePlayServiceAccountPath: '',
      geminiApiKey: '',
      geminiRpdLimit: 500,
      notionToken: '',
      notionPageId: '',
      developerName: '',
      developerEmail: '',
      developerWebsite: '',
      developerPhone: '',
      onboardingComplete: false,
      approvalRequired: false,
      appendWebsiteToDesc: false,
      brandVoice: 'professional',
      prebuildInterests: '',
      prebuildSkills: [],
      prebuildAvoidCategories: [],
    });
    expect(count('settings')).toBe(0);
  });

  it.each([
    { key: 'geminiRpdLimit', stored: '1500', field: 'geminiRpdLimit', reads: 1500 },
    { key: 'geminiRpdLimit', stored: '1', field: 'geminiRpdLimit', reads: 1 },
    { key: 'geminiRpdLimit', stored: ' 250\n', field: 'geminiRpdLimit', reads: 250 },
    // Anything but a positive whole number falls back to the default, not to a parsed prefix.
    ...['0', '', 'abc', '12abc', '-5', '12.5', '1e3', '+12', '0x10', '99999999999999999999'].map((stored) => ({
      key: 'geminiRpdLimit', stored, field: 'geminiRpdLimit', reads: 500,
    })),
    { key: 'brandVoice', stored: '', field: 'brandVoice', reads: 'professional' },
    { key: 'brandVoice', stored: 'casual', field: 'brandVoice', reads: 'casual' },
    { key: 'developerName', stored: 'Ana', field: 'developerName', reads: 'Ana' },
    { key: 'onboardingComplete', stored: 'true', field: 'onboardingComplete', reads: true },
    { key: 'onboardingComplete', stored: 'TRUE', field: 'onboardingComplete', reads: false },
    { key: 'approvalRequired', stored: '1', field: 'approvalRequired', reads: false },
    { key: 'prebuildSkills', stored: '["Kotlin","Compose"]', field: 'prebuildSkills', reads: ['Kotlin', 'Compose'] },
    { key: 'prebuildSkills', stored: '{"a":1}', field: 'prebuildSkills', reads: [] },
    { key: 'prebuildAvoidCategories', stored: '[broken', field: 'prebuildAvoidCategories', reads: [] },
  ])('$key stored as "$stored" reads $reads', async ({ key, stored, field, reads }) => {
    await db.setSetting(key, stored);
    const settings = db.valueOrThrow(await db.getAllSettings());
    expect(settings[field as keyof typeof settings]).toEqual(reads);
  });

  it('wizard states in the table are not part of the record', async () => {
    await db.setSetting('wizard_state_com.a', '{"step":2}');
    expect(Object.keys(db.valueOrThrow(await db.getAllSettings()))).toHaveLength(16);
  });

  it('saveAllSettings writes text forms in key order and skips undefined', async () => {
    await db.saveAllSettings({
      approvalRequired: true,
      prebuildSkills: ['Kotlin'],
      geminiRpdLimit: 250,
      developerName: undefined,
    });
    expect(rows('SELECT key, value FROM settings ORDER BY rowid')).toEqual([
      { key: 'approvalRequired', value: 'true' },
      { key: 'prebuildSkills', value: '["Kotlin"]' },
      { key: 'geminiRpdLimit', value: '250' },
    ]);
    const setStatements = shell.statements().filter((q) => q.startsWith('INSERT OR REPLACE INTO settings'));
    expect(setStatements).toHaveLength(3);
  });

  it('getSetting answers null for a missing row and setSetting replaces', async () => {
    expect(db.valueOrThrow(await db.getSetting('k'))).toBeNull();
    await db.setSetting('k', 'one');
    await db.setSetting('k', 'two');
    expect(db.valueOrThrow(await db.getSetting('k'))).toBe('two');
    expect(count('settings')).toBe(1);
  });
});

describe('saved apps and drafts', () => {
  it('addApp, saveDraft, addApp again: one app with the later name, the draft flag and the first addedAt', async () => {
    await db.addApp('com.a', 'First name', true);
    shell.raw.prepare("UPDATE apps SET added_at = '2024-01-02 03:04:05'").run();
    await db.saveDraft('com.a', { title: 'T' });
    await db.addApp('com.a', 'Later name', false);
    expect(db.valueOrThrow(await db.getApps())).toEqual([
      { packageName: 'com.a', appName: 'Later name', isNew: 0, hasDraft: 1, addedAt: '2024-01-02 03:04:05' },
    ]);
  });

  it('getApps lists newest first', async () => {
    await db.addApp('com.old', 'Old', false);
    await db.addApp('com.new', 'New', false);
    await db.addApp('com.mid', 'Mid', false);
    shell.raw.prepare("UPDATE apps SET added_at = '2024-01-01 00:00:00' WHERE package_name = 'com.old'").run();
    shell.raw.prepare("UPDATE apps SET added_at = '2024-06-01 00:00:00' WHERE package_name = 'com.mid'").run();
    expect((db.valueOrThrow(await db.getApps())).map((a) => a.packageName)).toEqual(['com.new', 'com.mid', 'com.old']);
  });

  it.each([
    { name: 'saving a draft of an unsaved package adds no app', run: async (o: Ops) => o.saveDraft('com.x', { a: 1 }), apps: 0, draftRows: 1 },
    { name: 'deleting a draft clears the flag', run: async (o: Ops) => { await o.addApp('com.x', 'X', false); await o.saveDraft('com.x', {}); await o.deleteDraft('com.x'); }, apps: 1, draftRows: 0 },
  ])('$name', async ({ run, apps, draftRows }) => {
    await run(db);
    expect(db.valueOrThrow(await db.getApps())).toHaveLength(apps);
    expect(count('drafts')).toBe(draftRows);
    if (apps) expect((db.valueOrThrow(await db.getApps()))[0].hasDraft).toBe(0);
  });

  it('a draft round-trips as JSON; a missing one is none; a broken one is unreadable', async () => {
    const draft = { title: 'Ünïcode ✓', tags: ['a', 'b'], nested: { n: 1.5, ok: true, none: null } };
    await db.saveDraft('com.a', draft);
    expect(db.valueOrThrow(await db.loadDraft('com.a'))).toEqual(draft);
    expect(db.valueOrThrow(await db.loadDraft('com.none'))).toBeNull();
    shell.raw.prepare("UPDATE drafts SET data = '{not json'").run();
    expect(await db.loadDraft('com.a')).toEqual({ kind: 'unreadable', reason: 'the stored text is not valid JSON', keptAs: 'kept row 1' });
  });

  it('wizard state keeps step and document; a missing one is null', async () => {
    await db.saveWizardState('com.a', 3, { basics: { name: 'A' } });
    await db.saveWizardState('com.a', 4, { basics: { name: 'B' } });
    expect(db.valueOrThrow(await db.loadWizardState('com.a'))).toEqual({ step: 4, data: { basics: { name: 'B' } } });
    expect(db.valueOrThrow(await db.loadWizardState('com.none'))).toBeNull();
  });

  it('removeApp deletes the app, its draft, wizard progress, keywords with history and snapshot; keeps the rest', async () => {
    const pkg = 'com.gone';
    const other = 'com.stays';
    for (const p of [pkg, other]) {
      await db.addApp(p, p, false);
      await db.saveDraft(p, { p });
      await db.saveWizardState(p, 1, { p });
      await db.setSetting(`wizard_state_${p}`, '{}');
      const track = await db.addTrackedKeyword(p, 'photo editor');
      await db.addRankEntry(track, 4);
      await db.addRankEntry(track, null);
      await db.saveSessionSnapshot(p, { p });
      await db.setAiCache(p, 'icp', { persona: p });
      await db.addPublishLog({ packageName: p, track: 'internal', status: 'success' });
      await db.addAuditEntry('app_added', null, p);
      await db.createApprovalRequest(p, 'production');
      await db.saveAsoSnapshot(p, 70);
      await db.cacheReviews(p, [{ authorName: 'A', starRating: 5, comment: 'Nice', lastModifiedSeconds: '1700000000' }]);
    }
    await db.setSetting('brandVoice', 'casual');

    await db.removeApp(pkg);

    const byTable = (where: string, p: string) => ({
      apps: count('apps', 'package_name = ?', p),
      drafts: count('drafts', 'package_name = ?', p),
      wizard_state: count('wizard_state', 'package_name = ?', p),
      wizardSetting: count('settings', 'key = ?', `wizard_state_${p}`),
      keyword_tracks: count('keyword_tracks', 'package_name = ?', p),
      keyword_rank_history: count(
        'keyword_rank_history',
        'track_id IN (SELECT id FROM keyword_tracks WHERE package_name = ?)',
        p,
      ),
      session_snapshots: count('session_snapshots', 'package_name = ?', p),
      ai_cache: count('ai_cache', 'package_name = ?', p),
      publish_logs: count('publish_logs', 'package_name = ?', p),
      audit_log: count('audit_log', 'package_name = ?', p),
      approval_requests: count('approval_requests', 'package_name = ?', p),
      aso_snapshots: count('aso_snapshots', 'package_name = ?', p),
      review_cache: count('review_cache', 'package_name = ?', p),
      where,
    });
    expect(byTable('removed', pkg)).toEqual({
      apps: 0, drafts: 0, wizard_state: 0, wizardSetting: 0, keyword_tracks: 0, keyword_rank_history: 0,
      session_snapshots: 0, ai_cache: 1, publish_logs: 1, audit_log: 1, approval_requests: 1, aso_snapshots: 1,
      review_cache: 1, where: 'removed',
    });
    expect(byTable('other', other)).toEqual({
      apps: 1, drafts: 1, wizard_state: 1, wizardSetting: 1, keyword_tracks: 1, keyword_rank_history: 2,
      session_snapshots: 1, ai_cache: 1, publish_logs: 1, audit_log: 1, approval_requests: 1, aso_snapshots: 1,
      review_cache: 1, where: 'other',
    });
    // No orphaned history: only the other app's two entries remain.
    expect(count('keyword_rank_history')).toBe(2);
    expect(db.valueOrThrow(await db.getSetting('brandVoice'))).toBe('casual');
    // Added back, the app finds its AI results again but not its draft.
    await db.addApp(pkg, pkg, false);
    expect(db.valueOrThrow(await db.getAiCache(pkg, 'icp'))).toEqual({ persona: pkg });
    expect(db.valueOrThrow(await db.loadDraft(pkg))).toBeNull();
  });
});

describe('AI result cache', () => {
  it.each([
    { name: 'an array round-trips as it is', value: [{ k: 'a', _cacheVersion: 1 }, 2], stored: [{ k: 'a', _cacheVersion: 1 }, 2], reads: [{ k: 'a', _cacheVersion: 1 }, 2] },
    { name: 'an object round-trips with the stamp hidden', value: { score: 80, tags: ['x'] }, stored: { score: 80, tags: ['x'], _cacheVersion: 2 }, reads: { score: 80, tags: ['x'] } },
    { name: 'an own stamp on an object is overwritten', value: { a: 1, _cacheVersion: 7 }, stored: { a: 1, _cacheVersion: 2 }, reads: { a: 1 } },
    { name: 'a text is stored unstamped', value: 'plain', stored: 'plain', reads: 'plain' },
    { name: 'a number is stored unstamped', value: 42, stored: 42, reads: 42 },
    { name: 'null is stored unstamped', value: null, stored: null, reads: null },
  ])('$name', async ({ value, stored, reads }) => {
    await db.setAiCache('com.a', 'icp', value);
    const [row] = rows('SELECT cache_key, package_name, data FROM ai_cache');
    expect(row.cache_key).toBe('com.a::icp');
    expect(row.package_name).toBe('com.a');
    expect(JSON.parse(row.data as string)).toEqual(stored);
    expect(db.valueOrThrow(await db.getAiCache('com.a', 'icp'))).toEqual(reads);
  });

  it.each([
    { name: 'another stamp', data: '{"a":1,"_cacheVersion":1}', reads: null, remains: 0 },
    { name: 'a text stamp "2"', data: '{"a":1,"_cacheVersion":"2"}', reads: null, remains: 0 },
    { name: 'an unstamped object', data: '{"a":1}', reads: { a: 1 }, remains: 1 },
  ])('a stored row with $name reads $reads', async ({ data, reads, remains }) => {
    shell.raw.prepare("INSERT INTO ai_cache (cache_key, package_name, data) VALUES ('com.a::brand', 'com.a', ?)").run(data);
    expect(db.valueOrThrow(await db.getAiCache('com.a', 'brand'))).toEqual(reads);
    expect(count('ai_cache')).toBe(remains);
  });

  it('a missing entry is null; a new result replaces the old; clear by app or all', async () => {
    expect(db.valueOrThrow(await db.getAiCache('com.a', 'icp'))).toBeNull();
    await db.setAiCache('com.a', 'icp', { v: 1 });
    await db.setAiCache('com.a', 'icp', { v: 2 });
    await db.setAiCache('com.a', 'topic', [1]);
    await db.setAiCache('com.b', 'icp', { v: 3 });
    expect(db.valueOrThrow(await db.getAiCache('com.a', 'icp'))).toEqual({ v: 2 });
    await db.clearAiCache('com.a');
    expect(rows('SELECT cache_key FROM ai_cache')).toEqual([{ cache_key: 'com.b::icp' }]);
    await db.clearAiCache('');
    expect(count('ai_cache')).toBe(0);
  });
});

describe('publish log, audit log and approvals', () => {
  it('addPublishLog turns missing or empty optional fields into NULL; logPublish is the same operation', async () => {
    expect(db.logPublish).toBe(db.addPublishLog);
    await db.addPublishLog({ packageName: 'com.a', track: 'internal', status: 'failed', errorMessage: 'boom', errorStep: '', versionCode: '42' });
    await db.logPublish({ packageName: 'com.a', track: 'production', status: 'success' });
    const logs = db.valueOrThrow(await db.getPublishLogs('com.a'));
    expect(logs.map(({ id: _id, timestamp: _t, ...rest }) => rest)).toEqual([
      { packageName: 'com.a', track: 'production', status: 'success', errorMessage: null, errorStep: null, versionCode: null },
      { packageName: 'com.a', track: 'internal', status: 'failed', errorMessage: 'boom', errorStep: null, versionCode: '42' },
    ]);
  });

  it.each([
    { args: [] as LogArgs, ids: [25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6] },
    { args: ['', 3] as LogArgs, ids: [25, 24, 23] },
    { args: ['com.b', 50] as LogArgs, ids: [24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2] },
    { args: ['com.none', 5] as LogArgs, ids: [] },
  ])('getPublishLogs($args) answers newest first within the limit', async ({ args, ids }) => {
    for (let i = 1; i <= 25; i++) {
      await db.addPublishLog({ packageName: i % 2 ? 'com.a' : 'com.b', track: 'internal', status: 'success' });
    }
    const logs = db.valueOrThrow(await db.getPublishLogs(...args));
    expect(logs.map((l) => l.id)).toEqual(ids);
  });

  it('getPublishLogs orders by timestamp before id', async () => {
    await db.addPublishLog({ packageName: 'com.a', track: 't', status: 'a' });
    await db.addPublishLog({ packageName: 'com.a', track: 't', status: 'b' });
    shell.raw.prepare("UPDATE publish_logs SET timestamp = '2020-01-01 00:00:00' WHERE status = 'b'").run();
    expect((db.valueOrThrow(await db.getPublishLogs())).map((l) => l.status)).toEqual(['a', 'b']);
  });

  it('addAuditEntry fills NULLs and the "local" actor; getAuditLog takes the limit first', async () => {
    await db.addAuditEntry('app_added', '', '', '');
    await db.addAuditEntry('draft_saved', 'title changed', 'com.a', 'ana');
    await db.addAuditEntry('publish_started', 'internal', 'com.b');
    const strip = (entries: import('./index').AuditEntry[]) =>
      entries.map(({ id: _id, timestamp: _t, ...rest }) => rest);
    expect(strip(db.valueOrThrow(await db.getAuditLog()))).toEqual([
      { action: 'publish_started', details: 'internal', packageName: 'com.b', actor: 'local' },
      { action: 'draft_saved', details: 'title changed', packageName: 'com.a', actor: 'ana' },
      { action: 'app_added', details: null, packageName: null, actor: 'local' },
    ]);
    expect(strip(db.valueOrThrow(await db.getAuditLog(50, 'com.a'))).map((e) => e.action)).toEqual(['draft_saved']);
    expect((db.valueOrThrow(await db.getAuditLog(1))).map((e) => e.action)).toEqual(['publish_started']);
    await db.clearAuditLog();
    expect(db.valueOrThrow(await db.getAuditLog())).toEqual([]);
  });

  it('approval requests: created pending, filtered by status, reviewed with a time', async () => {
    const first = await db.createApprovalRequest('com.a', 'production');
    const second = await db.createApprovalRequest('com.b', 'beta', 'ana');
    expect([first, second]).toEqual([1, 2]);
    await db.updateApprovalRequest(first, 'approved');
    const [pending] = db.valueOrThrow(await db.getApprovalRequests('pending'));
    expect(pending).toMatchObject({ id: second, packageName: 'com.b', track: 'beta', requestedBy: 'ana', status: 'pending', reviewedBy: null, reviewNote: null, reviewedAt: null });
    const [approved] = db.valueOrThrow(await db.getApprovalRequests('approved'));
    expect(approved).toMatchObject({ id: first, requestedBy: 'local', reviewedBy: 'local', reviewNote: '' });
    expect(parseDbTimestamp(approved.reviewedAt)).not.toBeNull();
    expect((db.valueOrThrow(await db.getApprovalRequests())).map((r) => r.id)).toEqual([second, first]);
    expect((db.valueOrThrow(await db.getApprovalRequests(''))).map((r) => r.id)).toEqual([second, first]);
  });
});

describe('Gemini usage and prebuild reports', () => {
  it('an empty table answers four zeros', async () => {
    expect(db.valueOrThrow(await db.getGeminiUsageStats())).toEqual({ callsToday: 0, callsThisMonth: 0, tokensToday: 0, tokensThisMonth: 0 });
  });

  it('counts today and this month by UTC calendar', async () => {
    await db.logGeminiCall('listing-desc', 100);
    await db.logGeminiCall('rank-check', 0);
    const insert = shell.raw.prepare('INSERT INTO gemini_usage (feature, tokens_estimated, called_at) VALUES (?, ?, ?)');
    insert.run('old', 1000, '2001-01-01 12:00:00');
    const earlierThisMonth = (shell.raw.prepare("SELECT datetime('now', 'start of month') AS t").get() as { t: string }).t;
    const today = (shell.raw.prepare("SELECT date('now') AS d").get() as { d: string }).d;
    if (!earlierThisMonth.startsWith(today)) insert.run('month', 7, earlierThisMonth);
    const stats = db.valueOrThrow(await db.getGeminiUsageStats());
    const monthExtra = earlierThisMonth.startsWith(today) ? 0 : 1;
    expect(stats).toEqual({ callsToday: 2, tokensToday: 100, callsThisMonth: 2 + monthExtra, tokensThisMonth: 100 + 7 * monthExtra });
  });

  it('prebuild reports keep their data as text, newest first, and delete by id', async () => {
    const a = await db.savePrebuildReport('Idea A', 'desc', '', 'market', { score: 1 });
    const b = await db.savePrebuildReport('Idea B', 'desc', 'Tools', 'deep', [1, 2]);
    expect(db.valueOrThrow(await db.getPrebuildReports())).toMatchObject([
      { id: b, title: 'Idea B', category: 'Tools', reportType: 'deep', data: '[1,2]' },
      { id: a, title: 'Idea A', category: '', reportType: 'market', data: '{"score":1}' },
    ]);
    await db.deletePrebuildReport(a);
    expect((db.valueOrThrow(await db.getPrebuildReports())).map((r) => r.id)).toEqual([b]);
  });
});

describe('keyword tracking', () => {
  it.each([
    { name: 'stored trimmed and lower-cased', adds: ['  Photo Editor  '], answers: [1], keywords: ['photo editor'] },
    { name: 'the same keyword in capitals is refused with 0', adds: ['photo editor', ' PHOTO EDITOR'], answers: [1, 0], keywords: ['photo editor'] },
    { name: 'distinct keywords are kept in keyword order', adds: ['zoom', 'crop'], answers: [1, 2], keywords: ['crop', 'zoom'] },
  ])('$name', async ({ adds, answers, keywords }) => {
    const got: number[] = [];
    for (const keyword of adds) got.push(await db.addTrackedKeyword('com.a', keyword));
    expect(got).toEqual(answers);
    expect((db.valueOrThrow(await db.getTrackedKeywords('com.a'))).map((k) => k.keyword)).toEqual(keywords);
    expect(db.valueOrThrow(await db.getTrackedKeywordCount('com.a'))).toBe(keywords.length);
  });

  it('a refused keyword answers 0 even after another table inserted a row', async () => {
    await db.addTrackedKeyword('com.a', 'crop');
    await db.addAuditEntry('x');
    expect(await db.addTrackedKeyword('com.a', 'Crop')).toBe(0);
  });

  it('the same keyword is tracked separately per app', async () => {
    expect(await db.addTrackedKeyword('com.a', 'crop')).toBeGreaterThan(0);
    expect(await db.addTrackedKeyword('com.b', 'crop')).toBeGreaterThan(0);
    expect(db.valueOrThrow(await db.getTrackedKeywordCount('com.none'))).toBe(0);
  });

  it('batchAddTrackedKeywords skips empty and blank texts and duplicates', async () => {
    await db.batchAddTrackedKeywords('com.a', ['crop', '', '   ', 'CROP ', 'Filters']);
    expect((db.valueOrThrow(await db.getTrackedKeywords('com.a'))).map(({ packageName, keyword }) => [packageName, keyword])).toEqual([
      ['com.a', 'crop'],
      ['com.a', 'filters'],
    ]);
  });

  it('rank history windows, latest ranks and the last check time', async () => {
    const crop = await db.addTrackedKeyword('com.a', 'crop');
    const zoom = await db.addTrackedKeyword('com.a', 'zoom');
    const never = await db.addTrackedKeyword('com.a', 'blur');
    const other = await db.addTrackedKeyword('com.b', 'crop');
    const insert = shell.raw.prepare('INSERT INTO keyword_rank_history (track_id, rank, checked_at) VALUES (?, ?, ?)');
    const [d40, d10, d1, d2, h1] = [ago(40), ago(10), ago(1), ago(2), ago(0, 1)];
    insert.run(crop, 9, d40);
    insert.run(crop, 7, d10);
    insert.run(crop, 5, d1);
    insert.run(zoom, 3, d2);
    insert.run(zoom, 4, d2); // the same latest second as the one before
    insert.run(other, 1, h1);

    expect((db.valueOrThrow(await db.getRankHistory(crop))).map((e) => e.rank)).toEqual([7, 5]);
    expect((db.valueOrThrow(await db.getRankHistory(crop, 60))).map((e) => e.rank)).toEqual([9, 7, 5]);
    expect((db.valueOrThrow(await db.getRankHistory(crop, 5))).map((e) => e.rank)).toEqual([5]);
    const [first] = db.valueOrThrow(await db.getRankHistory(crop));
    expect(first).toEqual({ id: 2, trackId: crop, rank: 7, checkedAt: d10 });

    const all = db.valueOrThrow(await db.getAllRankHistory('com.a'));
    expect(all.map((e) => [e.keyword, e.rank])).toEqual([['crop', 7], ['zoom', 3], ['zoom', 4], ['crop', 5]]);

    expect(db.valueOrThrow(await db.getLatestRanks('com.a'))).toEqual([
      { trackId: never, keyword: 'blur', rank: null, checkedAt: null },
      { trackId: crop, keyword: 'crop', rank: 5, checkedAt: d1 },
      { trackId: zoom, keyword: 'zoom', rank: 3, checkedAt: d2 },
      { trackId: zoom, keyword: 'zoom', rank: 4, checkedAt: d2 },
    ]);
    expect(db.valueOrThrow(await db.getLastCheckTime('com.a'))).toBe(d1);
    expect(db.valueOrThrow(await db.getLastCheckTime('com.none'))).toBeNull();
  });

  it('addRankEntry stores a rank or null; removeTrackedKeyword removes its history first', async () => {
    const id = await db.addTrackedKeyword('com.a', 'crop');
    await db.addRankEntry(id, 12);
    await db.addRankEntry(id, null);
    expect((db.valueOrThrow(await db.getRankHistory(id))).map((e) => e.rank)).toEqual([12, null]);
    await db.removeTrackedKeyword(id);
    expect(count('keyword_rank_history')).toBe(0);
    expect(count('keyword_tracks')).toBe(0);
    const order = shell.statements().filter((q) => q.startsWith('DELETE'));
    expect(order).toEqual(['DELETE FROM keyword_rank_history WHERE track_id = ?', 'DELETE FROM keyword_tracks WHERE id = ?']);
  });
});

describe('session and ASO snapshots', () => {
  it('a session snapshot round-trips; missing is none, broken is unreadable', async () => {
    expect(db.valueOrThrow(await db.getSessionSnapshot('com.a'))).toBeNull();
    await db.saveSessionSnapshot('com.a', { score: 1 });
    await db.saveSessionSnapshot('com.a', { score: 2 });
    expect(db.valueOrThrow(await db.getSessionSnapshot('com.a'))).toEqual({ score: 2 });
    shell.raw.prepare("UPDATE session_snapshots SET data = 'nope'").run();
    expect((await db.getSessionSnapshot('com.a')).kind).toBe('unreadable');
  });

  it.each([
    { name: 'three saves on one UTC day leave one row with the third score', earlier: [], saves: [[60], [65, 90], [72]], rows: [[72, 100]] },
    { name: "yesterday's row stays and today starts a new one", earlier: [[50, 'yesterday']], saves: [[61], [62]], rows: [[50, 100], [62, 100]] },
    { name: "a row from just before today's UTC midnight is another day", earlier: [[40, 'midnight-1s']], saves: [[41]], rows: [[40, 100], [41, 100]] },
    { name: 'other apps are not touched', earlier: [], saves: [[70]], rows: [[70, 100]], other: true },
  ] as const)('$name', async ({ earlier, saves, rows: expected, ...rest }) => {
    const insert = shell.raw.prepare('INSERT INTO aso_snapshots (package_name, score, snapshot_at) VALUES (?, ?, ?)');
    for (const [score, at] of earlier) {
      const stamp =
        at === 'midnight-1s'
          ? (shell.raw.prepare("SELECT datetime(date('now'), '-1 second') AS t").get() as { t: string }).t
          : ago(1);
      insert.run('com.a', score, stamp);
    }
    if ('other' in rest) await db.saveAsoSnapshot('com.b', 10);
    for (const [score, max] of saves as readonly (readonly number[])[]) await db.saveAsoSnapshot('com.a', score, max);
    const snapshots = db.valueOrThrow(await db.getAsoSnapshots('com.a'));
    expect(snapshots.map((s) => [s.score, s.maxScore])).toEqual(expected);
    if ('other' in rest) expect((db.valueOrThrow(await db.getAsoSnapshots('com.b'))).map((s) => s.score)).toEqual([10]);
  });

  it('two saves for the same day at the same moment keep one row', async () => {
    await Promise.all([db.saveAsoSnapshot('com.a', 1), db.saveAsoSnapshot('com.a', 2), db.saveAsoSnapshot('com.a', 3)]);
    expect(count('aso_snapshots')).toBe(1);
  });

  it('getAsoSnapshots answers the newest rows up to the limit, oldest first', async () => {
    const insert = shell.raw.prepare('INSERT INTO aso_snapshots (package_name, score, snapshot_at) VALUES (?, ?, ?)');
    for (let day = 100; day >= 1; day--) insert.run('com.a', 100 - day, ago(day));
    const snapshots = db.valueOrThrow(await db.getAsoSnapshots('com.a'));
    expect(snapshots).toHaveLength(90);
    expect(snapshots[0]).toMatchObject({ packageName: 'com.a', score: 10, maxScore: 100 });
    expect(snapshots[0].snapshotAt < snapshots[1].snapshotAt).toBe(true);
    expect(snapshots[89].score).toBe(99);
    expect((db.valueOrThrow(await db.getAsoSnapshots('com.a', 3))).map((s) => s.score)).toEqual([97, 98, 99]);
  });
});

describe('review cache', () => {
  const review = (n: number, over: Partial<import('../api/types').ReviewItem> = {}) => ({
    authorName: `User ${n}`,
    starRating: (n % 5) + 1,
    comment: `Comment ${n}`,
    lastModifiedSeconds: String(1700000000 + n),
    ...over,
  });

  it.each([
    { name: 'full reviews', batch: Array.from({ length: 10 }, (_, i) => review(i)) },
    { name: 'star-only reviews without a comment', batch: Array.from({ length: 4 }, (_, i) => review(i, { comment: null })) },
    { name: 'reviews without a time', batch: Array.from({ length: 3 }, (_, i) => review(i, { lastModifiedSeconds: null })) },
    { name: 'reviews with neither comment nor time', batch: [review(1, { comment: null, lastModifiedSeconds: null })] },
  ])('$name are stored once; the count is the number inserted', async ({ batch }) => {
    expect(await db.cacheReviews('com.a', batch)).toBe(batch.length);
    expect(await db.cacheReviews('com.a', batch)).toBe(0);
    expect(count('review_cache')).toBe(batch.length);
  });

  it('the same review for another app is stored for that app', async () => {
    await db.cacheReviews('com.a', [review(1, { comment: null })]);
    expect(await db.cacheReviews('com.b', [review(1, { comment: null })])).toBe(1);
  });

  it('an empty list does nothing; a failing review is skipped and the rest go on', async () => {
    expect(await db.cacheReviews('com.a', [])).toBe(0);
    expect(shell.statements().filter((q) => q.includes('review_cache') && !q.startsWith('CREATE'))).toEqual([]);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.raw.exec("CREATE TRIGGER no_bad BEFORE INSERT ON review_cache WHEN NEW.author_name = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    expect(await db.cacheReviews('com.a', [review(1), review(2, { authorName: 'bad' }), review(3)])).toBe(2);
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });

  it('cached reviews come back as ReviewItems ordered by the time text, greatest first', async () => {
    await db.cacheReviews('com.a', [
      review(1, { lastModifiedSeconds: '999999999' }),
      review(2, { lastModifiedSeconds: '1000000000' }),
      review(3, { lastModifiedSeconds: null, starRating: null, authorName: null }),
    ]);
    expect(db.valueOrThrow(await db.getCachedReviews('com.a'))).toEqual([
      { authorName: 'User 1', starRating: 2, comment: 'Comment 1', lastModifiedSeconds: '999999999' },
      { authorName: 'User 2', starRating: 3, comment: 'Comment 2', lastModifiedSeconds: '1000000000' },
      { authorName: null, starRating: null, comment: 'Comment 3', lastModifiedSeconds: null },
    ]);
    await db.clearCachedReviews('com.a');
    expect(db.valueOrThrow(await db.getCachedReviews('com.a'))).toEqual([]);
  });
});
