import { afterEach, describe, expect, it, vi } from 'vitest';
import { computeAsoScore } from '../research/aso';
import {
  SNAPSHOT_INTERVAL_MS, alertStyle, alertsHeading, buildSessionSnapshot, computeSessionAlerts, createSnapshotKeeper, readSessionSnapshot,
  type AlertDraft, type KeptState, type SessionSnapshot,
} from './sessionAlerts';

const summary = (positive: number, negative: number, neutral = 0, mixed = 0) => ({ positive, negative, neutral, mixed, topIssues: [] });
const snapshot = (change: Partial<SessionSnapshot>): SessionSnapshot => ({
  packageName: 'com.a', asoScore: null, hasDraft: false, reviewSentiment: null, brandScore: null, savedAt: '2026-01-01T00:00:00.000Z', ...change,
});
const present = (change: { asoScore?: number; reviewIntel?: unknown; brand?: unknown }) => ({ asoScore: 0, reviewIntel: null, brand: null, ...change });

describe('computeSessionAlerts', () => {
  it.each([
    ['ASO up', snapshot({ asoScore: 60 }), present({ asoScore: 64 }), [{ id: 'aso-up', type: 'aso-improved', title: 'ASO Score improved +4', detail: '60 → 64/100' }]],
    ['ASO down', snapshot({ asoScore: 64 }), present({ asoScore: 60 }),
      [{ id: 'aso-down', type: 'aso-declined', title: 'ASO Score dropped -4', detail: '64 → 60/100 — review your listing' }]],
    ['ASO unchanged', snapshot({ asoScore: 60 }), present({ asoScore: 60 }), []],
    ['no earlier ASO score', snapshot({}), present({ asoScore: 60 }), []],
    ['a draft in the snapshot', snapshot({ hasDraft: true }), present({}),
      [{ id: 'draft', type: 'draft-reminder', title: 'Unsaved draft detected', detail: 'You have unpublished changes — review and publish when ready' }]],
    ['more reviews, negatives rising', snapshot({ reviewSentiment: summary(10, 2, 8) }), present({ reviewIntel: { summary: summary(10, 6, 9) } }), [
      { id: 'new-reviews', type: 'new-reviews', title: '5 new review(s) analyzed', detail: 'Total analyzed: 25 reviews' },
      { id: 'sentiment', type: 'sentiment-shift', title: 'Negative sentiment rising', detail: 'Negative reviews: 10% → 24%' },
    ]],
    ['negatives up by exactly 10 points', snapshot({ reviewSentiment: summary(9, 1) }), present({ reviewIntel: { summary: summary(8, 2) } }), []],
    ['a review analysis without an earlier one', snapshot({}), present({ reviewIntel: { summary: summary(3, 3) } }), []],
    ['an earlier analysis of nothing', snapshot({ reviewSentiment: summary(0, 0) }), present({ reviewIntel: { summary: summary(0, 4) } }), [
      { id: 'new-reviews', type: 'new-reviews', title: '4 new review(s) analyzed', detail: 'Total analyzed: 4 reviews' },
      { id: 'sentiment', type: 'sentiment-shift', title: 'Negative sentiment rising', detail: 'Negative reviews: 0% → 100%' },
    ]],
    ['brand +4', snapshot({ brandScore: 50 }), present({ brand: { overallScore: 54 } }), []],
    ['brand +5', snapshot({ brandScore: 50 }), present({ brand: { overallScore: 55 } }),
      [{ id: 'brand', type: 'brand-change', title: 'Brand Authority improved +5', detail: '50 → 55/100' }]],
    ['brand -7', snapshot({ brandScore: 50 }), present({ brand: { overallScore: 43 } }),
      [{ id: 'brand', type: 'brand-change', title: 'Brand Authority dropped -7', detail: '50 → 43/100' }]],
    ['a brand result that is no object', snapshot({ brandScore: 50 }), present({ brand: 'broken' }), []],
  ])('%s', (_name, previous, now, expected) => {
    expect(computeSessionAlerts(previous, now)).toEqual(expected);
  });

  it('lists every kind in order', () => {
    const alerts = computeSessionAlerts(
      snapshot({ asoScore: 40, hasDraft: true, reviewSentiment: summary(9, 1), brandScore: 70 }),
      present({ asoScore: 45, reviewIntel: { summary: summary(9, 5) }, brand: { overallScore: 60 } }),
    );
    expect(alerts.map((a) => a.id)).toEqual(['aso-up', 'draft', 'new-reviews', 'sentiment', 'brand']);
  });
});

describe('banner texts and styles', () => {
  it.each([
    [1, '1 alert since last session'],
    [3, '3 alerts since last session'],
  ])('%i alert(s)', (count, text) => expect(alertsHeading(count)).toBe(text));

  it('tints each type and falls back to the surface colour', () => {
    expect(alertStyle('aso-improved').tint).toContain('emerald');
    expect(alertStyle('brand-change').tint).toContain('violet');
    expect(alertStyle('draft-reminder').tint).toContain('kst-primary');
    expect(alertStyle('something-else').tint).toContain('kst-surface');
    expect(alertStyle('toString').tint).toContain('kst-surface');
  });
});

describe('the snapshot document', () => {
  it('has exactly its six keys and reads back the same', () => {
    const draft = { appName: 'Focus Timer', shortDescription: 'Stay on task', fullDescription: 'word '.repeat(120), category: 'TOOLS' };
    const doc = buildSessionSnapshot({
      packageName: 'com.a',
      draft,
      hasDraft: true,
      reviewIntel: { analyses: [], summary: { positive: '4', negative: 1, neutral: 0, mixed: 0, topIssues: [{ topic: 'ads', count: 2, sentiment: 'negative' }] } },
      brand: { overallScore: 51, factors: [] },
      savedAt: new Date('2026-03-04T05:06:07Z'),
    });
    expect(Object.keys(doc).sort()).toEqual(['asoScore', 'brandScore', 'hasDraft', 'packageName', 'reviewSentiment', 'savedAt']);
    expect(doc).toMatchObject({ packageName: 'com.a', asoScore: computeAsoScore(draft).score, hasDraft: true, brandScore: 51, savedAt: '2026-03-04T05:06:07.000Z' });
    expect(doc.reviewSentiment).toEqual({ positive: 4, negative: 1, neutral: 0, mixed: 0, topIssues: [{ topic: 'ads', count: 2, sentiment: 'negative' }] });
    expect(readSessionSnapshot(JSON.parse(JSON.stringify(doc)))).toEqual(doc);
  });

  it('reads missing analyses as null and odd stored values safely', () => {
    expect(buildSessionSnapshot({ packageName: 'com.a', draft: {}, hasDraft: false, reviewIntel: null, brand: null, savedAt: new Date(0) }))
      .toMatchObject({ reviewSentiment: null, brandScore: null });
    expect(readSessionSnapshot([1, 2])).toBeNull();
    expect(readSessionSnapshot({ asoScore: 'x', hasDraft: 'yes', reviewSentiment: 5, brandScore: null })).toMatchObject({
      asoScore: null, hasDraft: false, reviewSentiment: null, brandScore: null,
    });
  });
});

describe('createSnapshotKeeper', () => {
  afterEach(() => vi.useRealTimers());

  const draft = (packageName: string, change: Partial<AlertDraft> = {}): AlertDraft => ({
    packageName, isLoading: false, loadError: null, isDirty: false, remoteAssets: { loaded: true }, appName: packageName, ...change,
  });
  const state = (packageName: string, change: Partial<AlertDraft> = {}, selected = packageName): KeptState => ({ packageName: selected, draft: draft(packageName, change) });
  const flush = () => new Promise((r) => setTimeout(r, 0));

  function keeperWithLog() {
    const written: KeptState[] = [];
    const keeper = createSnapshotKeeper(async (s) => void written.push(s));
    /** Shows each state in turn, as the banner's effect does on every change. */
    const show = (...states: KeptState[]) => {
      let leave: (() => void) | null = null;
      for (const s of states) {
        leave?.();
        leave = keeper.track(s);
      }
      return () => leave?.();
    };
    return { written, keeper, show };
  }

  it('saves only the first usable state left, and only a loaded draft of the selected app', async () => {
    const { written, show } = keeperWithLog();
    const unmount = show(
      state('', {}, ''), // nothing selected yet
      state('', {}, 'com.a'), // the blank draft of a load that has just begun
      state('com.b', {}, 'com.a'), // the draft still holds the app left behind
      state('com.a', { isLoading: true }),
      state('com.a', { remoteAssets: { loaded: false } }),
      state('com.a', { appName: 'First loaded' }),
      state('com.a', { appName: 'Edited later' }),
    );
    unmount();
    await flush();
    expect(written.map((s) => s.draft.appName)).toEqual(['First loaded']);
  });

  it('saves the final state at unmount when nothing was saved before', async () => {
    const { written, show } = keeperWithLog();
    const unmount = show(state('com.a', { isLoading: true }), state('com.a', { appName: 'Loaded' }));
    await flush();
    expect(written).toEqual([]);
    unmount();
    await flush();
    expect(written.map((s) => s.draft.appName)).toEqual(['Loaded']);
  });

  it('waits with a save until the snapshot of its app has been read', async () => {
    const { written, keeper, show } = keeperWithLog();
    let finishRead!: () => void;
    keeper.awaitRead('com.a', new Promise<void>((r) => (finishRead = r)));
    const unmount = show(state('com.a'));
    unmount();
    await flush();
    expect(written).toEqual([]);
    finishRead();
    await flush();
    expect(written).toHaveLength(1);
  });

  it('saves nothing over a snapshot that could not be read until it is read again, and logs a failed write', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const written: string[] = [];
    const keeper = createSnapshotKeeper((s) => {
      written.push(s.packageName);
      return Promise.reject(new Error('disk full'));
    });
    keeper.awaitRead('com.a', Promise.reject(new Error('no table')));
    keeper.track(state('com.a'))();
    await flush();
    await flush();
    expect(written).toEqual([]);
    keeper.awaitRead('com.a', Promise.resolve(null));
    keeper.track(state('com.a'))();
    await flush();
    await flush();
    expect(written).toEqual(['com.a']);
    expect(warn).toHaveBeenCalledWith('[LaunchAlerts] Failed to save snapshot:', expect.objectContaining({ message: 'disk full' }));
    warn.mockRestore();
  });

  it('saves the present state again five minutes after the last change', async () => {
    vi.useFakeTimers();
    const { written, keeper } = keeperWithLog();
    const leaveFirst = keeper.track(state('com.a', { appName: 'one' }));
    vi.advanceTimersByTime(SNAPSHOT_INTERVAL_MS - 1000);
    leaveFirst(); // a change before the timer fired: the state left is saved, the timer restarts
    const leaveSecond = keeper.track(state('com.a', { appName: 'two' }));
    vi.advanceTimersByTime(SNAPSHOT_INTERVAL_MS - 1);
    await vi.advanceTimersByTimeAsync(0);
    expect(written.map((s) => s.draft.appName)).toEqual(['one']);
    await vi.advanceTimersByTimeAsync(1);
    expect(written.map((s) => s.draft.appName)).toEqual(['one', 'two']);
    leaveSecond(); // the timer's save set the flag again
    await vi.advanceTimersByTimeAsync(SNAPSHOT_INTERVAL_MS * 2);
    expect(written).toHaveLength(2);
  });

  it('does not let a timer that found no loaded draft block the next save', async () => {
    vi.useFakeTimers();
    const { written, keeper } = keeperWithLog();
    const leave = keeper.track(state('com.a', { isLoading: true }));
    await vi.advanceTimersByTimeAsync(SNAPSHOT_INTERVAL_MS);
    leave();
    const leaveLoaded = keeper.track(state('com.a', { appName: 'Loaded' }));
    leaveLoaded();
    await vi.advanceTimersByTimeAsync(0);
    expect(written.map((s) => s.draft.appName)).toEqual(['Loaded']);
  });
});
