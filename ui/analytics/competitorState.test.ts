// The page state's store work: discovery's checks of each candidate, manual adds and the barrier
// run, on a scripted shell (store commands) over a real database and the Gemini fake.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import type { PublicListing, SearchResults } from '../api/types';
import { saveDraft, setAiCache } from '../db/index';
import type { InvokeArgs } from '../shell/invoke';
import { useNavigationStore } from '../stores/navigationStore';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import { sentGeminiRequests, sharedGeminiFake } from '../test/geminiFake';
import { publicListing } from '../test/listings';
import { UNVERIFIED_COMPETITOR_ERROR } from './competitorIntel';

vi.mock('./aiLimiter', async (importOriginal) => {
  const original = await importOriginal<typeof import('./aiLimiter')>();
  return { ...original, runWithAiLimit: original.createAiLimiter(undefined, { maxCallsPerWindow: 1000, windowMs: 60_000, maxConcurrent: 3 }) };
});
const { useAnalyticsState } = await import('./useAnalyticsState');

// ---- the scripted store ----
let pages: Record<string, PublicListing | 'reject'> = {};
let searches: Record<string, SearchResults | 'reject'> = {};
/** Store pages held until released, by package. */
const held = new Map<string, Promise<void>>();

const found = (...apps: Array<[string, string]>): SearchResults => ({
  results: apps.map(([packageName, appName]) => ({ packageName, appName })),
  totalFound: apps.length,
  htmlLength: 1000,
  debugInfo: `Found ${apps.length} unique apps from 1000 bytes (status 200)`,
});
const storeError = (status: number): SearchResults => ({ results: [], totalFound: 0, htmlLength: 0, debugInfo: `HTTP ${status} — Play Store returned error` });
const missing = (pkg: string) => publicListing(pkg, { fetchError: 'HTTP 404: App may not exist or page is unavailable' });

async function store(cmd: string, args: InvokeArgs): Promise<unknown> {
  if (cmd === 'check_app_exists') throw 'not found';
  if (cmd === 'fetch_public_listing') {
    const pkg = String(args.packageName);
    await held.get(pkg);
    const page = pages[pkg] ?? missing(pkg);
    if (page === 'reject') throw 'Network error: connection refused';
    return page;
  }
  if (cmd === 'search_play_store') {
    const answer = searches[String(args.query)] ?? found();
    if (answer === 'reject') throw 'Network error: connection refused';
    return answer;
  }
  throw `Command ${cmd} not found`;
}

const shell = sharedTestDatabase({ otherCommands: store, emptyBeforeEach: ['apps', 'drafts', 'settings', 'ai_cache', 'gemini_usage'] });
const fake = sharedGeminiFake();

const select = (packageName: string) => act(() => useNavigationStore.getState().setSelectedApp({ packageName, appName: '', isNew: false }));
const cached = (pkg: string, feature: string) => {
  const row = shell.raw.prepare('SELECT data FROM ai_cache WHERE cache_key = ?').get(`${pkg}::${feature}`) as { data: string } | undefined;
  return row ? JSON.parse(row.data) : undefined;
};
const packagesOf = (list: Array<{ packageName: string }>) => list.map((c) => c.packageName);
const callsOf = (cmd: string) => shell.ipc.callsOf(cmd).map((c) => String(c.args.packageName ?? c.args.query));
const candidates = (...list: Array<[string, string]>) => ({ text: JSON.stringify(list.map(([packageName, appName]) => ({ packageName, appName, reason: `${appName} users` }))) });

resetPageState(shell, { geminiKey: true, quietWarnings: true });
beforeEach(() => {
  pages = {};
  searches = {};
  held.clear();
});

async function openApp(pkg: string, draft: Record<string, string>) {
  await saveDraft(pkg, draft);
  const hook = renderHook(() => useAnalyticsState());
  select(pkg);
  await waitFor(() => expect(hook.result.current.editor.packageName).toBe(pkg));
  return hook;
}

describe('competitor discovery', () => {
  it('verifies each candidate by package, then by name, keeps the misses as placeholders and lists each app once', async () => {
    pages = {
      'com.hit': publicListing('com.hit', { appName: 'Hit Timer', rating: '4.5' }),
      'com.byname': publicListing('com.byname', { appName: 'Focus Timer - Study & Work' }),
    };
    searches = {
      'Daily Focus Timer': found(['com.other', 'Water Reminder'], ['com.byname', 'Focus Timer - Study & Work']),
      // Best score 20 (one of three words): not good enough.
      'Quiet Sleep Sounds': found(['com.sleep', 'Sleep Well']),
      'Hit Timer Again': found(['com.hit', 'Hit Timer']),
    };
    fake.script(candidates(['com.hit', 'Hit Timer'], ['unknown', 'Daily Focus Timer'], ['com.sleepy', 'Quiet Sleep Sounds'], ['com.nope', 'Hit Timer Again']));
    const { result } = await openApp('com.mine', { appName: 'Focus Mine', fullDescription: 'Focus sessions.' });

    await waitFor(() => expect(result.current.competitors).toHaveLength(3));
    await waitFor(() => expect(result.current.compLoading).toBe(false));
    expect(result.current.discovered.map((d) => [d.packageName, d.appName])).toEqual([
      ['com.hit', 'Hit Timer'],
      ['com.byname', 'Focus Timer - Study & Work'],
      ['com.sleepy', 'Quiet Sleep Sounds'],
      ['com.hit', 'Hit Timer'],
    ]);
    expect(packagesOf(result.current.competitors)).toEqual(['com.hit', 'com.byname', 'com.sleepy']);
    expect(result.current.competitors[2]).toMatchObject({ appName: 'Quiet Sleep Sounds', developer: '', fetchError: UNVERIFIED_COMPETITOR_ERROR });
    // Only a result scoring 30 or more has its page read.
    expect(callsOf('fetch_public_listing')).toEqual(['com.hit', 'unknown', 'com.byname', 'com.sleepy', 'com.nope', 'com.hit']);

    await waitFor(() => expect(packagesOf(cached('com.mine', 'competitors') ?? [])).toEqual(['com.hit', 'com.byname', 'com.sleepy']));
  });

  it('empties both lists when forced, before the new candidates arrive', async () => {
    await setAiCache('com.mine', 'competitors', [publicListing('com.old', { appName: 'Old' })]);
    fake.setDefault(candidates(['com.hit', 'Hit Timer'], ['com.two', 'Two Timer']));
    pages = { 'com.hit': publicListing('com.hit', { appName: 'Hit Timer' }) };
    const { result } = await openApp('com.mine', { appName: 'Focus Mine' });
    await waitFor(() => expect(packagesOf(result.current.competitors)).toEqual(['com.old']));
    expect(fake.requests).toHaveLength(0);

    held.set('com.hit', new Promise(() => {}));
    act(() => void result.current.runCompetitorDiscovery(true));
    expect(result.current.competitors).toEqual([]);
    expect(result.current.compLoading).toBe(true);
    await waitFor(() => expect(result.current.discovered).toHaveLength(2));
    expect(result.current.competitors).toEqual([]);
  });

  it('keeps a discovery finishing after an app switch out of the other app', async () => {
    await saveDraft('com.b', { appName: 'Bravo' });
    await setAiCache('com.b', 'competitors', [publicListing('com.b.rival', { appName: 'B Rival' })]);
    let release!: () => void;
    held.set('com.hit', new Promise<void>((r) => (release = r)));
    pages = { 'com.hit': publicListing('com.hit', { appName: 'Hit Timer' }) };
    fake.script(candidates(['com.hit', 'Hit Timer'], ['com.gone', 'Gone Timer']));
    const { result } = await openApp('com.a', { appName: 'Alpha' });
    await waitFor(() => expect(callsOf('fetch_public_listing')).toContain('com.hit'));

    select('com.b');
    await waitFor(() => expect(packagesOf(result.current.competitors)).toEqual(['com.b.rival']));
    release();
    await waitFor(() => expect(packagesOf(cached('com.a', 'competitors') ?? [])).toEqual(['com.hit', 'com.gone']));
    expect(packagesOf(result.current.competitors)).toEqual(['com.b.rival']);
    expect(result.current.discovered).toEqual([]);
    expect(result.current.compLoading).toBe(false);
    expect(packagesOf(cached('com.b', 'competitors'))).toEqual(['com.b.rival']);
  });
});

describe('manual competitors', () => {
  it('appends a page that could not be read as unverified, refuses a listed one and a text that is no package', async () => {
    fake.setDefault({ text: '[]' });
    const { result } = await openApp('com.mine', {});
    await act(() => result.current.addManualCompetitor(' com.gone '));
    expect(result.current.competitors).toEqual([missing('com.gone')]);

    await expect(act(() => result.current.addManualCompetitor('com.gone'))).rejects.toThrow('Already added');
    await expect(act(() => result.current.addManualCompetitor('Focus Timer'))).rejects.toThrow('Enter a package name');
    await expect(act(() => result.current.addManualCompetitor('com.app&hl=de'))).rejects.toThrow('Enter a package name');
    expect(callsOf('fetch_public_listing')).toEqual(['com.gone']);
    expect(packagesOf(result.current.competitors)).toEqual(['com.gone']);
  });

  it('passes a failed page read on and appends nothing', async () => {
    pages = { 'com.down': 'reject' };
    const { result } = await openApp('com.mine', {});
    await expect(act(() => result.current.addManualCompetitor('com.down'))).rejects.toBe('Network error: connection refused');
    expect(result.current.competitors).toEqual([]);
  });
});

describe('category barrier', () => {
  const barrierReply = { text: JSON.stringify({ difficulty: 'Hard', difficultyScore: 7, assessment: 'Crowded.', budgetVerdict: 'budget-required', budgetEstimate: '$500-2000/mo' }) };
  const draft = { appName: 'Hydro Buddy', shortDescription: 'Track your daily water intake', category: 'HEALTH_AND_FITNESS', fullDescription: 'Drink more water every day.' };
  // A known competitor list keeps discovery from asking Gemini first.
  beforeEach(() => setAiCache('com.mine', 'competitors', [publicListing('com.r', { appName: 'R' })]));

  it('analyses the clean listings of both searches and caches the corrected verdict', async () => {
    searches = {
      'track daily water intake': found(['com.w1', 'W1'], ['com.w2', 'W2'], ['com.w3', 'W3']),
      'health and fitness': found(['com.w2', 'W2'], ['com.h1', 'H1'], ['com.h2', 'H2']),
    };
    pages = {
      'com.w1': publicListing('com.w1', { appName: 'Water One', rating: '4.0', ratingCount: '1,000', description: 'x'.repeat(100) }),
      'com.w2': publicListing('com.w2', { appName: 'Water Two', rating: '5.0', ratingCount: '3,000', description: 'x'.repeat(300) }),
      'com.w3': 'reject',
      'com.h1': missing('com.h1'),
      'com.h2': publicListing('com.h2', { appName: '' }),
    };
    fake.script(barrierReply);
    const { result } = await openApp('com.mine', draft);
    await waitFor(() => expect(result.current.editor.appName).toBe('Hydro Buddy'));

    await act(() => result.current.runCategoryBarrier());
    expect(result.current.barrierError).toBe('');
    expect(callsOf('search_play_store')).toEqual(['track daily water intake', 'health and fitness']);
    expect(callsOf('fetch_public_listing')).toEqual(['com.w1', 'com.w2', 'com.w3', 'com.h1', 'com.h2']);
    expect(result.current.barrierData).toMatchObject({
      categoryName: 'Niche: "track, daily, water, intake" within health and fitness',
      appsAnalyzed: 2,
      avgRating: 4.5,
      avgReviewCount: 2000,
      difficulty: 'Hard',
      difficultyScore: 5,
      yourComparison: { descLength: { yours: 27, avg: 200, status: 'below' } },
    });
    expect(cached('com.mine', 'barrier')).toMatchObject({ difficulty: 'Hard', difficultyScore: 5, appsAnalyzed: 2 });
    const prompt = sentGeminiRequests(fake).at(-1)!.prompt;
    expect(prompt).toContain('Number of top apps analyzed: 2');
    expect(prompt).toContain('- "Water One" (rating: 4.0, reviews: 1,000, dev: N/A)');
  });

  it.each([
    ['answers an error status', storeError(503), 'HTTP 503'],
    ['is rejected', 'reject' as const, 'Connection Error'],
  ])('fails the run when the first search %s, without asking Gemini', async (_case, answer, shown) => {
    searches = { 'track daily water intake': answer };
    const { result } = await openApp('com.mine', draft);
    await waitFor(() => expect(result.current.editor.appName).toBe('Hydro Buddy'));
    const before = fake.requests.length;
    await act(() => result.current.runCategoryBarrier());
    expect(result.current.barrierError).toContain(shown);
    expect(result.current.barrierLoading).toBe(false);
    expect(result.current.barrierData).toBeNull();
    expect(fake.requests.length).toBe(before);
    expect(callsOf('search_play_store')).toEqual(['track daily water intake']);
  });

  it('ignores a failing category search and runs with no listings at all', async () => {
    searches = { 'track daily water intake': found(), 'health and fitness': 'reject' };
    fake.script(barrierReply);
    const { result } = await openApp('com.mine', draft);
    await waitFor(() => expect(result.current.editor.appName).toBe('Hydro Buddy'));
    await act(() => result.current.runCategoryBarrier());
    expect(result.current.barrierError).toBe('');
    expect(result.current.barrierData).toMatchObject({ appsAnalyzed: 0, difficultyScore: 5 });
  });
});
