import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import { saveDraft, setAiCache } from '../db/index';
import type { InvokeArgs } from '../shell/invoke';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import { useNavigationStore } from '../stores/navigationStore';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import { geminiRequestGates, promptOfBody, sharedGeminiFake } from '../test/geminiFake';
import type { GeminiReply } from '../../tests/fakes/gemini';

// The page-wide limiter counts every start of the whole file; a roomier window keeps the tests of
// this file independent of each other's calls. Its own bounds are covered in aiLimiter.test.ts.
vi.mock('./aiLimiter', async (importOriginal) => {
  const original = await importOriginal<typeof import('./aiLimiter')>();
  return { ...original, runWithAiLimit: original.createAiLimiter(undefined, { maxCallsPerWindow: 1000, windowMs: 60_000, maxConcurrent: 3 }) };
});

const { useAnalyticsState } = await import('./useAnalyticsState');
type CachedFeature = import('./useAnalyticsState').CachedFeature;

/** While set, store pages answer only once it resolves. */
let listingGate: Promise<void> | null = null;
/** Cache keys whose read (SELECT) or write (INSERT) the database refuses. */
let failingReads = new Set<string>();
let failingWrites = new Set<string>();
/** While set, the cache reads of this app wait before they run. */
let slowCacheApp = '';

async function play(cmd: string, args: InvokeArgs): Promise<unknown> {
  switch (cmd) {
    case 'check_app_exists':
      throw 'not found';
    case 'search_play_store':
      return { results: [], totalFound: 0, debugInfo: '' };
    case 'fetch_public_listing':
      if (listingGate) await listingGate;
      if (args.packageName === 'com.broken') throw 'HTTP 500';
      return { packageName: args.packageName, appName: `Store ${String(args.packageName)}`, rating: '4.1', ratingCount: '10', installs: '100+', category: 'Tools', developer: '', description: '', lastUpdated: '', iconUrl: '', fetchError: null };
    default:
      throw `Command ${cmd} not found`;
  }
}

const shell = sharedTestDatabase({
  otherCommands: play,
  emptyBeforeEach: ['apps', 'drafts', 'settings', 'ai_cache', 'aso_snapshots', 'gemini_usage'],
  failWith: (query, values) => {
    const key = String(values[0]);
    if (query.startsWith('SELECT data FROM ai_cache') && failingReads.has(key)) return 'disk I/O error';
    if (query.startsWith('INSERT OR REPLACE INTO ai_cache') && failingWrites.has(key)) return 'database or disk is full';
    return undefined;
  },
  latency: (cmd, args) =>
    slowCacheApp && cmd === 'plugin:sql|select' && String(args.query).includes('FROM ai_cache') && String((args.values as unknown[])[0]).startsWith(`${slowCacheApp}::`)
      ? 300
      : 0,
});
const fake = sharedGeminiFake();

/** Holds back the answer (already read) of the first statement that matches, until released. */
function holdAnswer(match: (query: string, values: unknown[]) => boolean) {
  const bridge = window.__KESTRAVA_IPC__!;
  const original = bridge.invoke.bind(bridge);
  let arrive!: () => void;
  let release!: () => void;
  const arrived = new Promise<void>((r) => (arrive = r));
  const gate = new Promise<void>((r) => (release = r));
  let held = false;
  bridge.invoke = async (cmd: string, args: Record<string, unknown>) => {
    const answer = await original(cmd, args);
    if (!held && match(String(args.query ?? ''), Array.isArray(args.values) ? (args.values as unknown[]) : [])) {
      held = true;
      arrive();
      await gate;
    }
    return answer;
  };
  return { arrived, release, restore: () => (bridge.invoke = original) };
}

const conversionReply = { overallScore: 50, categories: [], summary: 'done' };
const gates = geminiRequestGates();
const holdRequests = gates.hold;

const select = (packageName: string) => act(() => useNavigationStore.getState().setSelectedApp({ packageName, appName: '', isNew: false }));
const cacheRow = (pkg: string, feature: string) =>
  (shell.raw.prepare('SELECT data FROM ai_cache WHERE cache_key = ?').get(`${pkg}::${feature}`) as { data: string } | undefined)?.data;
// One snapshot row per app and day is updated in place; every save starts with that update.
const snapshotSaves = () =>
  shell.ipc.calls
    .filter((c) => JSON.stringify(c.args).includes('UPDATE aso_snapshots'))
    .map((c) => {
      const values = Object.values(c.args).find(Array.isArray) as unknown[];
      return { pkg: values[2], score: values[0] };
    });
const geminiPrompts = () => fake.requests.map((r) => promptOfBody(JSON.stringify(r.body)));

resetPageState(shell, { geminiKey: true, quietWarnings: true });
beforeEach(() => {
  fake.setDefault({ text: JSON.stringify(conversionReply) });
  listingGate = null;
  failingReads = new Set();
  failingWrites = new Set();
  slowCacheApp = '';
});
afterEach(() => {
  gates.clear();
});

describe('useAnalyticsState', () => {
  it('keeps a run finishing after an app switch under its own app', async () => {
    // No app names: no automatic discovery, only the runs of the test reach Gemini.
    await saveDraft('com.a', { fullDescription: 'Alpha text about timers.' });
    await saveDraft('com.b', { fullDescription: 'Beta text about notes.' });
    const releaseA = holdRequests('Alpha text');
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await waitFor(() => expect(result.current.editor.fullDescription).toBe('Alpha text about timers.'));

    let runA!: Promise<void>;
    act(() => void (runA = result.current.runConversionAnalysis()));
    expect(result.current.conversionLoading).toBe(true);
    select('com.b');
    await waitFor(() => expect(result.current.editor.fullDescription).toBe('Beta text about notes.'));
    expect(result.current.conversionLoading).toBe(false);

    const releaseB = holdRequests('Beta text');
    let runB!: Promise<void>;
    act(() => void (runB = result.current.runConversionAnalysis()));
    releaseA();
    await act(() => runA);
    expect(result.current.pkg).toBe('com.b');
    expect(result.current.conversionData).toBeNull();
    expect(result.current.conversionLoading).toBe(true);
    expect(JSON.parse(cacheRow('com.a', 'conversion')!)).toMatchObject({ overallScore: 50, summary: 'done' });
    expect(cacheRow('com.b', 'conversion')).toBeUndefined();

    releaseB();
    await act(() => runB);
    expect(result.current.conversionLoading).toBe(false);
    expect(result.current.conversionData).toMatchObject({ summary: 'done' });
  });

  it('puts a late search simulation first in its own app\'s list', async () => {
    await saveDraft('com.a', { fullDescription: 'Alpha text.' });
    await saveDraft('com.b', { fullDescription: 'Beta text.' });
    await setAiCache('com.a', 'search', [{ query: 'older', estimatedPosition: 9 }]);
    fake.setDefault({ text: JSON.stringify({ query: 'focus timer', estimatedPosition: 4, confidence: 'high' }) });
    const release = holdRequests('Search query: "focus timer"');
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await waitFor(() => expect(result.current.searchResults).toHaveLength(1));
    let run!: Promise<void>;
    act(() => void (run = result.current.runSearchSimulation('focus timer')));
    select('com.b');
    await waitFor(() => expect(result.current.editor.fullDescription).toBe('Beta text.'));
    release();
    await act(() => run);
    expect(result.current.searchResults).toEqual([]);
    expect(JSON.parse(cacheRow('com.a', 'search')!).map((s: { query: string }) => s.query)).toEqual(['focus timer', 'older']);
    expect(cacheRow('com.b', 'search')).toBeUndefined();
  });

  it('loads the cached entries, re-clamping breakout and skipping only the unusable ones', async () => {
    await saveDraft('com.a', { fullDescription: 'x' });
    await setAiCache('com.a', 'barrier', { difficulty: 'War Zone', difficultyScore: 2, categoryName: 'Timers' });
    await setAiCache('com.a', 'breakout', { difficultyScore: 3.2, factors: [] });
    await setAiCache('com.a', 'search', { query: 'not a list' });
    await setAiCache('com.a', 'conversion', { overallScore: 'high', categories: 'many' });
    shell.raw.prepare("INSERT INTO ai_cache (cache_key, package_name, data) VALUES ('com.a::topic', 'com.a', '{broken')").run();
    await setAiCache('com.a', 'kwGap', { summary: 'kept from an earlier run', gaps: [] });
    failingReads.add('com.a::kwGap');
    await setAiCache('com.a', 'seasonality', { hints: [{ keyword: 'focus', trend: 'sideways' }] });

    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await waitFor(() => expect(result.current.breakoutData).not.toBeNull());
    expect(result.current.barrierData).toMatchObject({ difficulty: 'War Zone', difficultyScore: 2, categoryName: 'Timers' });
    expect(result.current.breakoutData!.difficultyScore).toBe(2.5);
    expect(result.current.searchResults).toEqual([]);
    expect(result.current.conversionData).toMatchObject({ overallScore: 0, categories: [] });
    expect(result.current.topicData).toBeNull();
    // The entry whose read fails is the only one missing.
    expect(result.current.kwGapData).toBeNull();
    expect(console.warn).toHaveBeenCalledWith('[Kestrava] Cached kwGap analysis could not be read:', expect.objectContaining({ message: 'disk I/O error' }));
    expect(result.current.seasonalityData!.hints[0].trend).toBe('evergreen');
  });

  it.each([
    ['an empty cached list leaves discovery to run', [], 1],
    ['a cached list marks discovery done', [{ packageName: 'com.rival', appName: 'Rival' }], 0],
  ])('%s', async (_name, cached, discoveryCalls) => {
    await saveDraft('com.a', { appName: 'Focus Timer', fullDescription: 'x' });
    await setAiCache('com.a', 'competitors', cached);
    // The cache is read before the draft is loaded, so discovery sees the cached flag.
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await waitFor(() => expect(result.current.editor.appName).toBe('Focus Timer'));
    await waitFor(() => expect(result.current.compLoading).toBe(false));
    await shell.ipc.settled();
    const discoveries = geminiPrompts().filter((p) => p.includes('Identify 4 real competitor apps'));
    // A failed first discovery retries once; the retry is part of that one run.
    expect(discoveries.length > 0 ? 1 : 0).toBe(discoveryCalls);
    if (cached.length) expect(result.current.competitors.map((c) => c.packageName)).toEqual(['com.rival']);
  });

  it('saves a snapshot per new total, and only while the draft holds the selected app', async () => {
    await saveDraft('com.a', { appName: '', fullDescription: '' });
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await waitFor(() => expect(result.current.editor.packageName).toBe('com.a'));
    await waitFor(() => expect(result.current.editor.isLoading).toBe(false));
    const store = useListingDraftStore.getState();
    const totals: number[] = [result.current.asoTotals.score];
    act(() => store.setField('fullDescription', 'word '.repeat(300)));
    totals.push(result.current.asoTotals.score);
    act(() => store.setField('fullDescription', 'word '.repeat(301)));
    totals.push(result.current.asoTotals.score);
    act(() => store.setField('privacyPolicyUrl', 'https://a.io/p'));
    totals.push(result.current.asoTotals.score);
    await shell.ipc.settled();
    const distinct = [...new Set(totals.filter((t) => t > 0))];
    expect(distinct.length).toBeGreaterThan(1);
    expect(snapshotSaves()).toEqual(distinct.map((score) => ({ pkg: 'com.a', score })));
    expect(shell.raw.prepare('SELECT package_name AS pkg, score FROM aso_snapshots').all()).toEqual([{ pkg: 'com.a', score: distinct[distinct.length - 1] }]);

    // A draft still loading records nothing, whatever it scores meanwhile.
    act(() => useListingDraftStore.setState({ isLoading: true, privacyPolicyUrl: '', appName: 'Other App', category: 'TOOLS' }));
    await shell.ipc.settled();
    expect(snapshotSaves()).toHaveLength(distinct.length);
  });

  it('settles refreshAll with one run failing', async () => {
    shell.raw.prepare("INSERT INTO apps (package_name, app_name) VALUES ('com.broken', 'Broken')").run();
    await saveDraft('com.a', { fullDescription: 'Alpha text.' });
    fake.script({ text: JSON.stringify(conversionReply) }, { status: 500, body: 'down' });
    const { result } = renderHook(() => useAnalyticsState());
    await waitFor(() => expect(result.current.allApps).toHaveLength(1));
    select('com.a');
    await waitFor(() => expect(result.current.editor.fullDescription).toBe('Alpha text.'));
    await act(() => result.current.refreshAll());
    expect(result.current.refreshingAll).toBe(false);
    expect(result.current.conversionData).not.toBeNull();
    expect(result.current.brandError).not.toBe('');
    expect(result.current.brandLoading).toBe(false);
    // The saved app whose store page fails still enters the prompt under its saved name.
    expect(geminiPrompts().some((p) => p.includes('- "Broken" | Rating: N/A (0 reviews)'))).toBe(true);
  });

  it('saves the competitor list a second after its last change, under its own app across a switch', async () => {
    await saveDraft('com.a', { fullDescription: 'x' });
    await saveDraft('com.b', { fullDescription: 'y' });
    await setAiCache('com.a', 'competitors', [{ packageName: 'com.r1', appName: 'R1' }, { packageName: 'com.r2', appName: 'R2' }]);
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await waitFor(() => expect(result.current.competitors).toHaveLength(2));
    shell.raw.prepare('DELETE FROM ai_cache').run();

    act(() => result.current.removeCompetitor('com.r1'));
    await new Promise((r) => setTimeout(r, 600));
    expect(cacheRow('com.a', 'competitors')).toBeUndefined();
    select('com.b');
    await shell.ipc.settled();
    expect(JSON.parse(cacheRow('com.a', 'competitors')!).map((c: { packageName: string }) => c.packageName)).toEqual(['com.r2']);
    expect(cacheRow('com.b', 'competitors')).toBeUndefined();
  });

  it('writes the debounced save once, a second after the last change', async () => {
    await saveDraft('com.a', { fullDescription: 'x' });
    await setAiCache('com.a', 'competitors', ['com.r1', 'com.r2', 'com.r3'].map((packageName) => ({ packageName, appName: packageName })));
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await waitFor(() => expect(result.current.competitors).toHaveLength(3));
    await new Promise((r) => setTimeout(r, 1200));
    const writes = () => shell.ipc.calls.filter((c) => JSON.stringify(c.args).includes('com.a::competitors') && JSON.stringify(c.args).includes('INSERT')).length;
    const before = writes();
    act(() => result.current.removeCompetitor('com.r1'));
    await new Promise((r) => setTimeout(r, 500));
    act(() => result.current.removeCompetitor('com.r2'));
    await new Promise((r) => setTimeout(r, 800));
    expect(writes()).toBe(before);
    await new Promise((r) => setTimeout(r, 400));
    await shell.ipc.settled();
    expect(writes()).toBe(before + 1);
    expect(JSON.parse(cacheRow('com.a', 'competitors')!)).toHaveLength(1);
  });
});

describe('useAnalyticsState: runs of an earlier visit of the app', () => {
  type State = ReturnType<typeof useAnalyticsState>;
  interface VisitCase {
    name: string;
    feature: string;
    /** The app's saved draft for its first and its second visit. */
    drafts: [Record<string, string>, Record<string, string>];
    /** Text found only in the prompt of the first and of the second visit's run. */
    needles: [string, string];
    replies: [unknown, unknown];
    start: (state: State, visit: 0 | 1) => Promise<void>;
    loading: (state: State) => boolean;
    shown: (state: State) => unknown;
    cached: (value: never) => unknown;
    /** What the second visit shows (and has cached) before its run, and after it. */
    before: unknown;
    after: unknown;
  }
  const conversion = (summary: string) => ({ ...conversionReply, summary });
  const barrierReply = (assessment: string) => ({ difficulty: 'Hard', difficultyScore: 4, assessment, yourComparison: {} });
  const cases: VisitCase[] = [
    {
      name: 'conversion',
      feature: 'conversion',
      drafts: [{ fullDescription: 'Alpha first text.' }, { fullDescription: 'Alpha second text.' }],
      needles: ['Alpha first text', 'Alpha second text'],
      replies: [conversion('first'), conversion('second')],
      start: (s) => s.runConversionAnalysis(),
      loading: (s) => s.conversionLoading,
      shown: (s) => s.conversionData?.summary ?? null,
      cached: (v: { summary: string }) => v.summary,
      before: null,
      after: 'second',
    },
    {
      name: 'category barrier',
      feature: 'barrier',
      drafts: [{ category: 'TOOLS', shortDescription: 'Alpha first' }, { category: 'TOOLS', shortDescription: 'Alpha second' }],
      needles: ['alpha, first', 'alpha, second'],
      replies: [barrierReply('first'), barrierReply('second')],
      start: (s) => s.runCategoryBarrier(),
      loading: (s) => s.barrierLoading,
      shown: (s) => s.barrierData?.assessment ?? null,
      cached: (v: { assessment: string }) => v.assessment,
      before: null,
      after: 'second',
    },
    {
      name: 'search simulation',
      feature: 'search',
      drafts: [{ fullDescription: 'Alpha text.' }, { fullDescription: 'Alpha text.' }],
      needles: ['first query', 'second query'],
      replies: [{ query: 'first query', estimatedPosition: 4 }, { query: 'second query', estimatedPosition: 7 }],
      start: (s, visit) => s.runSearchSimulation(visit === 0 ? 'first query' : 'second query'),
      loading: (s) => s.searchLoading,
      shown: (s) => s.searchResults.map((r) => r.query),
      cached: (v: Array<{ query: string }>) => v.map((r) => r.query),
      before: ['older'],
      after: ['second query', 'older'],
    },
  ];
  const orders = [
    ['ends after the newer run', [1, 0]],
    ['ends while the newer run is in flight', [0, 1]],
  ] as const;
  const rows = cases.flatMap((c) => orders.map(([order, release]) => [c.name, order, c, release] as const));

  async function visitTwice(c: VisitCase) {
    await saveDraft('com.a', c.drafts[0]);
    await saveDraft('com.b', { fullDescription: 'Bravo text.' });
    if (c.feature === 'search') await setAiCache('com.a', 'search', [{ query: 'older', estimatedPosition: 9 }]);
    const { result } = renderHook(() => useAnalyticsState());
    const showDraft = async (pkg: string, draft: Record<string, string>) => {
      select(pkg);
      await waitFor(() => expect(result.current.editor).toMatchObject({ packageName: pkg, isLoading: false, ...draft }));
      await shell.ipc.settled();
    };
    await showDraft('com.a', c.drafts[0]);
    const releases = c.needles.map((needle) => holdRequests(needle));
    const runs: Promise<void>[] = [];
    act(() => void runs.push(c.start(result.current, 0)));
    await showDraft('com.b', { fullDescription: 'Bravo text.' });
    await saveDraft('com.a', c.drafts[1]);
    await showDraft('com.a', c.drafts[1]);
    expect(c.shown(result.current)).toEqual(c.before);
    act(() => void runs.push(c.start(result.current, 1)));
    expect(c.loading(result.current)).toBe(true);
    return { result, runs, releases };
  }
  const cachedValue = (c: VisitCase) => {
    const row = cacheRow('com.a', c.feature);
    return row === undefined ? undefined : c.cached(JSON.parse(row) as never);
  };

  it.each(rows)('%s: the first visit\'s run %s shows and stores nothing', async (_name, _order, c, release) => {
    const { result, runs, releases } = await visitTwice(c);
    const stored = cachedValue(c);
    // Replies go out in the order the runs are let through.
    fake.script(...release.map((i) => ({ text: JSON.stringify(c.replies[i]) }) as GeminiReply));
    for (const i of release) {
      releases[i]();
      await act(() => runs[i]);
      if (i === 0) {
        // The older run is over: whatever stands is the newer run's (or still its loading).
        const newerDone = release[0] === 1;
        expect(c.loading(result.current)).toBe(!newerDone);
        expect(c.shown(result.current)).toEqual(newerDone ? c.after : c.before);
        expect(cachedValue(c)).toEqual(newerDone ? c.after : stored);
      }
    }
    expect(c.loading(result.current)).toBe(false);
    expect(c.shown(result.current)).toEqual(c.after);
    expect(cachedValue(c)).toEqual(c.after);
  });

  it('drops a late search simulation that lands before the cache of the next visit is read', async () => {
    await saveDraft('com.a', { fullDescription: 'Alpha text.' });
    await saveDraft('com.b', { fullDescription: 'Bravo text.' });
    await setAiCache('com.a', 'search', [{ query: 'older', estimatedPosition: 9 }]);
    fake.setDefault({ text: JSON.stringify({ query: 'late query', estimatedPosition: 4 }) });
    const release = holdRequests('late query');
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await waitFor(() => expect(result.current.searchResults).toHaveLength(1));
    let run!: Promise<void>;
    act(() => void (run = result.current.runSearchSimulation('late query')));
    select('com.b');
    await waitFor(() => expect(result.current.editor.fullDescription).toBe('Bravo text.'));

    slowCacheApp = 'com.a';
    select('com.a');
    release();
    await act(() => run);
    await waitFor(() => expect(result.current.searchResults.map((r) => r.query)).toEqual(['older']));
    await shell.ipc.settled();
    expect(result.current.searchResults.map((r) => r.query)).toEqual(['older']);
    expect(JSON.parse(cacheRow('com.a', 'search')!).map((r: { query: string }) => r.query)).toEqual(['older']);
    expect(result.current.searchLoading).toBe(false);
  });
});

describe('useAnalyticsState: a cache load of an earlier visit', () => {
  it('that ends after the next visit has loaded and run leaves that visit alone', async () => {
    await saveDraft('com.a', { fullDescription: 'Alpha text.' });
    await saveDraft('com.b', { fullDescription: 'Bravo text.' });
    await setAiCache('com.a', 'conversion', { ...conversionReply, summary: 'cached' });
    const firstRead = holdAnswer((query, values) => query.startsWith('SELECT data FROM ai_cache') && values[0] === 'com.a::conversion');
    onTestFinished(() => void firstRead.restore());
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await firstRead.arrived;
    select('com.b');
    await waitFor(() => expect(result.current.editor).toMatchObject({ packageName: 'com.b', isLoading: false }));
    select('com.a');
    await waitFor(() => expect(result.current.editor).toMatchObject({ packageName: 'com.a', isLoading: false }));
    await waitFor(() => expect(result.current.conversionData?.summary).toBe('cached'));

    fake.setDefault({ text: JSON.stringify({ ...conversionReply, summary: 'fresh' }) });
    await act(() => result.current.runConversionAnalysis());
    expect(result.current.conversionData?.summary).toBe('fresh');
    firstRead.release();
    await shell.ipc.settled();
    await act(async () => {});
    expect(result.current.conversionData?.summary).toBe('fresh');
    expect(JSON.parse(cacheRow('com.a', 'conversion')!).summary).toBe('fresh');
  });
});

describe('useAnalyticsState: a stored competitor list that cannot be read', () => {
  it('is not saved over by any discovery until it has been read', async () => {
    await saveDraft('com.a', { appName: 'Focus Timer', fullDescription: 'Timers for focus.' });
    await setAiCache('com.a', 'competitors', [{ packageName: 'com.kept', appName: 'Kept' }]);
    const stored = cacheRow('com.a', 'competitors');
    failingReads.add('com.a::competitors');
    fake.setDefault({ text: JSON.stringify([{ packageName: 'com.found', appName: 'Found One' }, { packageName: 'com.other', appName: 'Found Two' }]) });
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await waitFor(() => expect(result.current.competitors.map((c) => c.packageName)).toEqual(['com.found', 'com.other']));
    await waitFor(() => expect(result.current.compLoading).toBe(false));
    await new Promise((r) => setTimeout(r, 1300));
    await shell.ipc.settled();
    expect(cacheRow('com.a', 'competitors')).toBe(stored);
    expect(result.current.readErrors.competitors).toContain('disk I/O error');

    // One the user starts is refused while the stored list is unread; after Retry it may replace it.
    await act(() => result.current.runCompetitorDiscovery(true));
    await new Promise((r) => setTimeout(r, 1300));
    await shell.ipc.settled();
    expect(cacheRow('com.a', 'competitors')).toBe(stored);
    failingReads.delete('com.a::competitors');
    act(() => result.current.retryCacheRead('competitors'));
    await waitFor(() => expect(result.current.competitors.map((c) => c.packageName)).toEqual(['com.kept', 'com.found', 'com.other']));
    expect(result.current.readErrors).toEqual({});
    await act(() => result.current.runCompetitorDiscovery(true));
    await new Promise((r) => setTimeout(r, 1300));
    await shell.ipc.settled();
    expect(JSON.parse(cacheRow('com.a', 'competitors')!).map((c: { packageName: string }) => c.packageName)).toEqual(['com.found', 'com.other']);
  });
});

describe('useAnalyticsState: a result whose cache write fails', () => {
  it.each([
    ['conversion', 'conversion', { fullDescription: 'Alpha text.' }, conversionReply, (s: ReturnType<typeof useAnalyticsState>) =>
      [s.conversionData?.summary, s.conversionError, s.conversionLoading, () => s.runConversionAnalysis()] as const],
    ['category barrier', 'barrier', { category: 'TOOLS', shortDescription: 'Alpha timers' }, { difficulty: 'Hard', difficultyScore: 4, assessment: 'done' },
      (s: ReturnType<typeof useAnalyticsState>) => [s.barrierData?.assessment, s.barrierError, s.barrierLoading, () => s.runCategoryBarrier()] as const],
  ])('%s: shown, not failed, and the write failure logged', async (_name, feature, draft, reply, view) => {
    await saveDraft('com.a', draft);
    failingWrites.add(`com.a::${feature}`);
    fake.setDefault({ text: JSON.stringify(reply) });
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await waitFor(() => expect(result.current.editor).toMatchObject({ packageName: 'com.a', isLoading: false, ...draft }));
    await act(() => view(result.current)[3]());
    const [shown, error, loading] = view(result.current);
    expect([shown, error, loading]).toEqual(['done', '', false]);
    expect(cacheRow('com.a', feature)).toBeUndefined();
    expect(console.warn).toHaveBeenCalledWith(`[Kestrava] The ${feature} analysis could not be cached:`, expect.anything());
  });
});

describe('useAnalyticsState: brand authority', () => {
  it('reads the saved apps\' store pages without holding a limiter slot', async () => {
    shell.raw.prepare("INSERT INTO apps (package_name, app_name) VALUES ('com.saved', 'Saved')").run();
    await saveDraft('com.a', { fullDescription: 'Alpha text.' });
    let openPages!: () => void;
    listingGate = new Promise<void>((r) => (openPages = r));
    const { result } = renderHook(() => useAnalyticsState());
    await waitFor(() => expect(result.current.allApps).toHaveLength(1));
    select('com.a');
    await waitFor(() => expect(result.current.editor).toMatchObject({ packageName: 'com.a', isLoading: false, fullDescription: 'Alpha text.' }));

    let brand!: Promise<void>;
    act(() => void (brand = result.current.runBrandAuthority()));
    await waitFor(() => expect(shell.ipc.callsOf('fetch_public_listing')).toHaveLength(1));
    // Three analyses while the store page is still being read, their requests all held: all three
    // are sent at once, so none waits for a slot the brand run would hold.
    const releaseOthers = holdRequests('Alpha text.');
    let others!: Promise<unknown>;
    act(() => void (others = Promise.all([result.current.runConversionAnalysis(), result.current.runTopicClusters(), result.current.runTags()])));
    const sent = () => vi.mocked(window.fetch).mock.calls.filter(([, init]) => promptOfBody(init?.body).includes('Alpha text.'));
    await waitFor(() => expect(sent()).toHaveLength(3));
    releaseOthers();
    await act(() => others);
    expect([result.current.conversionLoading, result.current.topicLoading, result.current.tagLoading]).toEqual([false, false, false]);
    expect(result.current.brandLoading).toBe(true);
    expect(geminiPrompts().some((p) => p.includes('"Store com.saved"'))).toBe(false);

    openPages();
    await act(() => brand);
    expect(result.current.brandLoading).toBe(false);
    expect(result.current.brandError).toBe('');
    expect(geminiPrompts().filter((p) => p.includes('Store com.saved'))).toHaveLength(1);
  });
});

describe('useAnalyticsState: a cache entry that cannot be read', () => {
  type State = ReturnType<typeof useAnalyticsState>;
  const rows: Array<[feature: CachedFeature, stored: unknown, run: (s: State) => Promise<unknown>, shown: (s: State) => unknown]> = [
    ['conversion', { overallScore: 61, categories: [], summary: 'kept' }, (s) => s.runConversionAnalysis(), (s) => s.conversionData?.summary],
    ['brand', { overallScore: 44, factors: [], summary: 'kept', recommendations: [] }, (s) => s.runBrandAuthority(), (s) => s.brandData?.summary],
    ['topic', { clusters: [], summary: 'kept' }, (s) => s.runTopicClusters(), (s) => s.topicData],
    ['search', [{ query: 'kept query' }], (s) => s.runSearchSimulation('focus'), (s) => s.searchResults[0]?.query],
    ['seasonality', { hints: [{ keyword: 'kept', trend: 'evergreen' }] }, (s) => s.runSeasonality(['focus']), (s) => s.seasonalityData?.hints[0]?.keyword],
    ['kwStrategy', { summary: 'kept' }, (s) => s.runKeywordStrategy(['focus']), (s) => s.kwStrategy],
    ['icp', { persona: 'kept' }, (s) => s.runKeywordStrategy(['focus']), () => 'read'],
    ['tagRecommendations', { tags: [] }, (s) => s.runTags(), (s) => s.tagData],
    ['barrier', { difficulty: 'War Zone', difficultyScore: 2, categoryName: 'Kept' }, (s) => s.runCategoryBarrier(), (s) => s.barrierData?.categoryName],
  ];

  it.each(rows)('%s: shows the reason, runs nothing over it, and Retry shows it unchanged', async (feature, stored, run, shown) => {
    await saveDraft('com.a', { appName: 'Focus Timer', shortDescription: 'Calm timers', fullDescription: 'Timers for focus.', category: 'PRODUCTIVITY' });
    shell.raw.prepare('INSERT INTO apps (package_name, app_name, is_new, has_draft) VALUES (?, ?, 0, 1)').run('com.a', 'Focus Timer');
    await setAiCache('com.a', 'competitors', [{ packageName: 'com.rival', appName: 'Rival', description: 'timer' }]);
    await setAiCache('com.a', feature, stored);
    const before = cacheRow('com.a', feature);
    failingReads.add(`com.a::${feature}`);
    fake.setDefault({ text: JSON.stringify({ summary: 'fresh', overallScore: 70, categories: [], factors: [], recommendations: [], clusters: [], hints: [], tags: [], query: 'fresh' }) });
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await waitFor(() => expect(result.current.readErrors[feature]).toContain('disk I/O error'));
    await waitFor(() => expect(result.current.editor.fullDescription).toBe('Timers for focus.'));
    expect(result.current.canRun(feature === 'icp' ? 'kwStrategy' : feature)).toBe(false);

    await act(() => run(result.current));
    await shell.ipc.settled();
    expect(cacheRow('com.a', feature)).toBe(before);
    expect(cacheRow('com.a', feature === 'icp' ? 'kwStrategy' : feature)).toBe(feature === 'icp' ? undefined : before);

    failingReads.delete(`com.a::${feature}`);
    act(() => result.current.retryCacheRead(feature));
    await waitFor(() => expect(result.current.readErrors).toEqual({}));
    expect(shown(result.current)).toBeTruthy();
    if (typeof shown(result.current) === 'string' && feature !== 'icp') expect(shown(result.current)).toMatch(/kept|Kept/);
    expect(cacheRow('com.a', feature)).toBe(before);
  });
});

describe('useAnalyticsState: a stored competitor list that is cut off, refused or nested too deep', () => {
  const listing = (packageName: string) => ({ packageName, appName: packageName, description: '', fetchError: null });
  const full = JSON.stringify([listing('com.kept.one'), listing('com.kept.two')]);
  const keptTexts = () => (shell.raw.prepare("SELECT data FROM kept_rows WHERE source = 'ai_cache'").all() as Array<{ data: string }>).map((r) => r.data);
  const rows: Array<[damage: string, text: string, refused: boolean, addAllowed: boolean]> = [
    ['cut off', full.slice(0, full.length - 9), false, true],
    ['nested too deep', `[${'['.repeat(150)}${']'.repeat(150)}]`, false, true],
    ['refused', full, true, false],
  ];

  it.each(rows)('%s: Discover stays off; a manual add runs only when the text was kept, which stays kept', async (_damage, text, refused, addAllowed) => {
    // No app name: no automatic discovery, the list shown is only what the test adds.
    await saveDraft('com.a', { fullDescription: 'Timers for focus.' });
    shell.raw.prepare('INSERT INTO ai_cache (cache_key, package_name, data) VALUES (?, ?, ?)').run('com.a::competitors', 'com.a', text);
    if (refused) failingReads.add('com.a::competitors');
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await waitFor(() => expect(result.current.readErrors.competitors).toBeDefined());
    expect(result.current.canRun('competitors')).toBe(false);
    expect(result.current.readErrors.competitors).toMatch(refused ? /disk I\/O error/ : /kept as kept row \d+/);
    expect(result.current.manualAddBlocked === null).toBe(addAllowed);

    await act(() => result.current.runCompetitorDiscovery(true));
    expect(fake.requests).toHaveLength(0);
    const add = act(() => result.current.addManualCompetitor('com.manual.add'));
    if (addAllowed) await add;
    else await expect(add).rejects.toThrow('use Retry above before adding competitors');
    await new Promise((r) => setTimeout(r, 1300));
    await shell.ipc.settled();

    const row = cacheRow('com.a', 'competitors');
    if (addAllowed) {
      expect(JSON.parse(row!).map((c: { packageName: string }) => c.packageName)).toEqual(['com.manual.add']);
      // The text that could not be read is where the page said it was kept.
      expect(keptTexts()).toContain(text);
    } else {
      expect(row).toBe(text);
      expect(result.current.competitors).toEqual([]);
    }
  });
});

describe('useAnalyticsState: a run that appends to a stored list', () => {
  it('waits for the list\'s read when the model answers first, and stores the new result before both older ones', async () => {
    await saveDraft('com.a', { fullDescription: 'Alpha text.' });
    await setAiCache('com.a', 'search', [{ query: 'older one' }, { query: 'older two' }]);
    fake.setDefault({ text: JSON.stringify({ query: 'new', estimatedPosition: 3, confidence: 'high' }) });
    slowCacheApp = 'com.a';
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    let run!: Promise<void>;
    act(() => void (run = result.current.runSearchSimulation('new')));
    await waitFor(() => expect(fake.requests).toHaveLength(1));
    expect(result.current.searchResults).toEqual([]);
    await act(() => run);
    expect(result.current.searchResults.map((s) => s.query)).toEqual(['new', 'older one', 'older two']);
    expect(JSON.parse(cacheRow('com.a', 'search')!).map((s: { query: string }) => s.query)).toEqual(['new', 'older one', 'older two']);
  });

  it('stores nothing when the list\'s read fails after the run started', async () => {
    await saveDraft('com.a', { fullDescription: 'Alpha text.' });
    await setAiCache('com.a', 'search', [{ query: 'older one' }, { query: 'older two' }]);
    const before = cacheRow('com.a', 'search');
    fake.setDefault({ text: JSON.stringify({ query: 'new', estimatedPosition: 3, confidence: 'high' }) });
    slowCacheApp = 'com.a';
    failingReads.add('com.a::search');
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await act(() => result.current.runSearchSimulation('new'));
    expect(result.current.searchError).toContain('The saved search simulations could not be loaded');
    expect(result.current.searchResults).toEqual([]);
    expect(cacheRow('com.a', 'search')).toBe(before);
  });
});

describe('useAnalyticsState: keyword gap over an entry it reads that cannot be read', () => {
  const rival = [{ packageName: 'com.rival', appName: 'Rival', description: 'Rival timers with alarms.', fetchError: null }];
  const storedGap = { summary: 'kept gap', gaps: [] };
  // A cut-off list is kept by the db layer, so a manual add may run: the gap run then has a
  // competitor to compare with, and only the unread stored list keeps it off.
  const rows: Array<[read: 'icp' | 'competitors', damage: 'refused' | 'cut off']> = [
    ['icp', 'refused'],
    ['icp', 'cut off'],
    ['competitors', 'refused'],
    ['competitors', 'cut off'],
  ];

  it.each(rows)('%s %s: the reason is shown, the run stays off and stores nothing over the stored gap', async (read, damage) => {
    await saveDraft('com.a', { fullDescription: 'Timers for focus.', category: 'PRODUCTIVITY' });
    await setAiCache('com.a', 'kwGap', storedGap);
    await setAiCache('com.a', 'icp', { persona: 'kept persona' });
    await setAiCache('com.a', 'competitors', rival);
    const full = cacheRow('com.a', read)!;
    if (damage === 'refused') failingReads.add(`com.a::${read}`);
    else shell.raw.prepare('UPDATE ai_cache SET data = ? WHERE cache_key = ?').run(full.slice(0, full.length - 5), `com.a::${read}`);
    const gapBefore = cacheRow('com.a', 'kwGap');
    fake.setDefault({ text: JSON.stringify({ summary: 'fresh gap', gaps: [1, 2, 3].map((n) => ({ keyword: `fresh ${n}`, volume: 'high', difficulty: 3, recommendation: 'x' })) }) });
    const { result } = renderHook(() => useAnalyticsState());
    select('com.a');
    await waitFor(() => expect(result.current.readErrors[read]).toMatch(damage === 'refused' ? /disk I\/O error/ : /kept as kept row \d+/));
    await waitFor(() => expect(result.current.kwGapData?.summary).toBe('kept gap'));
    if (read === 'competitors') {
      expect(result.current.manualAddBlocked === null).toBe(damage === 'cut off');
      if (damage === 'cut off') await act(() => result.current.addManualCompetitor('com.rival'));
    }
    // But for a refused list, there is a competitor to compare with: only the unread entry keeps the run off.
    if (!(read === 'competitors' && damage === 'refused')) await waitFor(() => expect(result.current.competitors.map((c) => c.packageName)).toEqual(['com.rival']));
    expect(result.current.canRun('kwGap')).toBe(false);

    await act(() => result.current.runKeywordGap());
    await shell.ipc.settled();
    expect(fake.requests).toHaveLength(0);
    expect(result.current.kwGapData?.summary).toBe('kept gap');
    expect(cacheRow('com.a', 'kwGap')).toBe(gapBefore);
  });
});
