import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { saveDraft, saveSessionSnapshot, setAiCache } from '../db/index';
import { defaultRemoteAssets } from '../publishing/listingDraft';
import { useListingDraftStore, type ListingDraftData } from '../publishing/useListingDraftStore';
import { computeAsoScore } from '../research/aso';
import { useNavigationStore } from '../stores/navigationStore';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import { LaunchAlerts } from './LaunchAlerts';

/** The statements whose read the database refuses: the snapshot, or a cache key. */
let failingReads = new Set<string>();
const shell = sharedTestDatabase({
  otherCommands: (cmd) => {
    throw `Command ${cmd} not found`;
  },
  failWith: (query, values) =>
    query.startsWith('SELECT') && (failingReads.has(String(values[0])) || (query.includes('session_snapshots') && failingReads.has('snapshot')))
      ? 'database disk image is malformed'
      : undefined,
  emptyBeforeEach: ['apps', 'drafts', 'ai_cache', 'session_snapshots'],
});

const listing = { appName: 'Focus Timer', shortDescription: 'A calm focus timer', fullDescription: 'focus timer '.repeat(60), category: 'PRODUCTIVITY' };
const score = computeAsoScore(listing).score;

/** The draft store holding `packageName` as a finished load leaves it. */
const loaded = (packageName: string, change: Partial<ListingDraftData> = {}) =>
  act(() =>
    useListingDraftStore.setState({ ...listing, packageName, isLoading: false, isDirty: false, remoteAssets: { ...defaultRemoteAssets, loaded: true }, ...change }),
  );
const select = (packageName: string) => act(() => useNavigationStore.getState().setSelectedApp({ packageName, appName: '', isNew: false }));
const storedSnapshot = (pkg: string) => {
  const row = shell.raw.prepare('SELECT data, saved_at FROM session_snapshots WHERE package_name = ?').get(pkg) as { data: string; saved_at: string } | undefined;
  return row ? (JSON.parse(row.data) as Record<string, unknown>) : undefined;
};
const banner = () => screen.queryByRole('region', { name: 'Alerts since last session' });
const rows = () => within(banner()!).getAllByRole('listitem').map((li) => li.textContent);

resetPageState(shell);

describe('LaunchAlerts', () => {
  it('lists what changed since the snapshot, and dismisses rows and the banner', async () => {
    await saveSessionSnapshot('com.a', {
      packageName: 'com.a', asoScore: score - 4, hasDraft: true, brandScore: 50, savedAt: '2026-01-01T00:00:00.000Z',
      reviewSentiment: { positive: 10, negative: 2, neutral: 8, mixed: 0, topIssues: [] },
    });
    await setAiCache('com.a', 'reviewIntel', { analyses: [], summary: { positive: 10, negative: 6, neutral: 9, mixed: 0, topIssues: [] }, themes: [] });
    await setAiCache('com.a', 'brand', { overallScore: 55, factors: [], summary: '', recommendations: [] });
    select('com.a');
    loaded('com.a');
    render(<LaunchAlerts onNavigate={() => {}} />);

    await waitFor(() => expect(banner()).not.toBeNull());
    expect(within(banner()!).getByRole('button', { name: /5 alerts since last session/ })).toHaveAttribute('aria-expanded', 'true');
    expect(rows()).toEqual([
      `ASO Score improved +4${score - 4} → ${score}/100`,
      'Unsaved draft detectedYou have unpublished changes — review and publish when ready',
      '5 new review(s) analyzedTotal analyzed: 25 reviews',
      'Negative sentiment risingNegative reviews: 10% → 24%',
      'Brand Authority improved +550 → 55/100',
    ]);

    fireEvent.click(screen.getByRole('button', { name: 'Dismiss: Unsaved draft detected' }));
    expect(rows()).toHaveLength(4);
    expect(screen.getByRole('button', { name: /4 alerts since last session/ })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /4 alerts/ }));
    expect(within(banner()!).queryAllByRole('listitem')).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss all' }));
    expect(banner()).toBeNull();
  });

  it('waits for the selected app\'s loaded draft before comparing or saving', async () => {
    await saveSessionSnapshot('com.a', { packageName: 'com.a', asoScore: score - 3, hasDraft: false, reviewSentiment: null, brandScore: null, savedAt: '' });
    select('com.a');
    // The store still holds the app left behind, then the blank draft of the load.
    loaded('com.b', { appName: 'Other', fullDescription: 'x' });
    const { unmount } = render(<LaunchAlerts onNavigate={() => {}} />);
    loaded('', { isLoading: true, appName: '', fullDescription: '' });
    loaded('com.a', { isLoading: true });
    await shell.ipc.settled();
    expect(banner()).toBeNull();
    expect(storedSnapshot('com.a')).toMatchObject({ asoScore: score - 3 });

    loaded('com.a');
    await waitFor(() => expect(banner()).not.toBeNull());
    expect(rows()).toEqual([`ASO Score improved +3${score - 3} → ${score}/100`]);
    expect(screen.getByRole('button', { name: /1 alert since last session/ })).toBeInTheDocument();

    unmount();
    await shell.ipc.settled();
    const saved = storedSnapshot('com.a')!;
    expect(Object.keys(saved).sort()).toEqual(['asoScore', 'brandScore', 'hasDraft', 'packageName', 'reviewSentiment', 'savedAt']);
    expect(saved).toMatchObject({ packageName: 'com.a', asoScore: score, hasDraft: false, reviewSentiment: null, brandScore: null });
    expect(storedSnapshot('com.b')).toBeUndefined();
  });

  it.each([
    ['an app name alone', false, async () => {}, {}],
    ['a stored unpublished draft', true, () => saveDraft('com.a', listing), {}],
    ['unsaved edits', true, async () => {}, { isDirty: true }],
  ])('records %s as hasDraft %s', async (_name, hasDraft, arrange, draftChange) => {
    shell.raw.prepare("INSERT INTO apps (package_name, app_name) VALUES ('com.a', 'Focus Timer')").run();
    await arrange();
    select('com.a');
    loaded('com.a', draftChange);
    const { unmount } = render(<LaunchAlerts onNavigate={() => {}} />);
    await shell.ipc.settled();
    unmount();
    await shell.ipc.settled();
    expect(storedSnapshot('com.a')).toMatchObject({ hasDraft });
  });

  it('shows nothing without a snapshot or with a corrupt one, and keeps the first app\'s save on a switch', async () => {
    shell.raw.prepare("INSERT INTO session_snapshots (package_name, data) VALUES ('com.b', '{not json')").run();
    select('com.a');
    loaded('com.a');
    const { unmount } = render(<LaunchAlerts onNavigate={() => {}} />);
    await shell.ipc.settled();
    expect(banner()).toBeNull();

    // Switching apps saves the state left behind, under the app it belonged to.
    select('com.b');
    await shell.ipc.settled();
    expect(storedSnapshot('com.a')).toMatchObject({ packageName: 'com.a', asoScore: score });
    loaded('com.b', { appName: 'Bravo' });
    unmount();
    await shell.ipc.settled();
    expect(banner()).toBeNull();
    // Only the first save of a mount runs.
    expect(shell.raw.prepare("SELECT data FROM session_snapshots WHERE package_name = 'com.b'").get()).toEqual({ data: '{not json' });
  });
});

describe('LaunchAlerts: a read that fails', () => {
  const reads: Array<[what: string, failing: string, name: string, alert: string]> = [
    ['the snapshot', 'snapshot', "The last session's snapshot", 'Brand Authority improved +5'],
    ['the review analysis', 'com.a::reviewIntel', 'The saved review analysis', '5 new review(s) analyzed'],
    ['the brand authority', 'com.a::brand', 'The saved brand authority', 'Brand Authority improved +5'],
  ];
  it.each(reads)('%s: shows its reason, saves no snapshot over it, and Retry shows the alerts', async (_what, failing, name, alert) => {
    await saveSessionSnapshot('com.a', {
      packageName: 'com.a', asoScore: score, hasDraft: false, brandScore: 50, savedAt: '2026-01-01T00:00:00.000Z',
      reviewSentiment: { positive: 10, negative: 2, neutral: 8, mixed: 0, topIssues: [] },
    });
    const stored = storedSnapshot('com.a');
    await setAiCache('com.a', 'reviewIntel', { analyses: [], summary: { positive: 12, negative: 2, neutral: 11, mixed: 0, topIssues: [] }, themes: [] });
    await setAiCache('com.a', 'brand', { overallScore: 55, factors: [], summary: '', recommendations: [] });
    failingReads = new Set([failing]);
    try {
      select('com.a');
      loaded('com.a');
      const { unmount } = render(<LaunchAlerts onNavigate={() => {}} />);
      const failure = await screen.findByRole('alert');
      expect(failure).toHaveTextContent(`${name} could not be loaded:`);
      expect(failure).toHaveTextContent('database disk image is malformed');
      // The alerts of the reads that worked still show; the one that failed adds none.
      if (failing !== 'snapshot') expect(rows().some((r) => r?.includes(alert))).toBe(false);
      if (failing === 'snapshot') {
        unmount();
        await shell.ipc.settled();
        expect(storedSnapshot('com.a')).toEqual(stored);
        render(<LaunchAlerts onNavigate={() => {}} />);
        await screen.findByRole('alert');
      }

      failingReads = new Set();
      fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name: 'Retry' }));
      await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
      expect(rows().some((r) => r?.includes(alert))).toBe(true);
      expect(storedSnapshot('com.a')).toEqual(stored);
    } finally {
      failingReads = new Set();
    }
  }, 20_000);
});
