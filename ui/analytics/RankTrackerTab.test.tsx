import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { sharedTestDatabase } from '../test/fileDatabase';
import { installStatementGates, type StatementGates } from '../test/statementGates';
import type { InvokeArgs } from '../shell/invoke';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import { useNavigationStore } from '../stores/navigationStore';
import { useRankCheckStore } from './rankCheck';
import { RankTrackerTab } from './RankTrackerTab';

// A check walks through several keywords with database statements between them; on a busy machine
// that takes longer than the default allows.
vi.setConfig({ testTimeout: 30_000 });

const A = 'com.rank.alpha';
const B = 'com.rank.bravo';

/** How the scripted store answers one query. */
interface StoreAnswer {
  ids?: string[];
  reject?: string;
  errorStatus?: boolean;
  gate?: Promise<void>;
}

let storeScript: Record<string, StoreAnswer> = {};
let confirmAnswer = true;
let searches: Array<{ query: string; maxResults: unknown; at: number }> = [];
let failTrackedRead: string | undefined;

const reply = (ids: string[], debugInfo: string) => ({
  results: ids.map((packageName) => ({ packageName, appName: '' })),
  totalFound: ids.length,
  htmlLength: 2048,
  debugInfo,
});

async function scriptedCommand(cmd: string, args: InvokeArgs): Promise<unknown> {
  if (cmd === 'search_play_store') {
    const query = String(args.query);
    searches.push({ query, maxResults: args.maxResults, at: Date.now() });
    const answer = storeScript[query] ?? { ids: ['com.other'] };
    if (answer.gate) await answer.gate;
    if (answer.reject) throw answer.reject;
    if (answer.errorStatus) return reply([], 'HTTP 503 — Play Store returned error');
    const ids = answer.ids ?? [];
    return reply(ids, ids.length ? `Found ${ids.length} unique apps` : 'No results extracted from 2048 bytes of HTML (status 200).');
  }
  if (cmd === 'plugin:dialog|confirm') return confirmAnswer;
  throw `Command ${cmd} not found`;
}

const shell = sharedTestDatabase({
  emptyBeforeEach: ['keyword_rank_history', 'keyword_tracks', 'gemini_usage'],
  otherCommands: scriptedCommand,
  failWith: (query) => (failTrackedRead && query.includes('FROM keyword_tracks WHERE package_name') ? failTrackedRead : undefined),
});

let gates: StatementGates;
beforeAll(() => {
  gates = installStatementGates();
});
afterEach(() => gates.clear());

function track(packageName: string, keyword: string, history: Array<[number | null, string]> = []): number {
  const { lastInsertRowid } = shell.raw.prepare('INSERT INTO keyword_tracks (package_name, keyword) VALUES (?, ?)').run(packageName, keyword);
  const id = Number(lastInsertRowid);
  for (const [rank, modifier] of history) {
    shell.raw.prepare("INSERT INTO keyword_rank_history (track_id, rank, checked_at) VALUES (?, ?, datetime('now', ?))").run(id, rank, modifier);
  }
  return id;
}

const historyOf = (trackId: number) =>
  shell.raw.prepare('SELECT rank FROM keyword_rank_history WHERE track_id = ? ORDER BY id').all(trackId).map((r) => (r as { rank: number | null }).rank);

function select(packageName: string) {
  useNavigationStore.getState().setSelectedApp({ packageName, appName: packageName, isNew: false });
}

beforeEach(() => {
  storeScript = {};
  confirmAnswer = true;
  searches = [];
  failTrackedRead = undefined;
  useRankCheckStore.setState({ running: null, finished: null });
  useListingDraftStore.getState().reset();
  select(A);
});
afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await shell.ipc.settled();
  vi.restoreAllMocks();
});

const loaded = () => screen.findByRole('heading', { name: 'Rank Tracker' });
const checkButton = () => screen.getByRole('button', { name: /^(Check Ranks|Checking \d+\/\d+)$/ });

describe('RankTrackerTab: the check run', () => {
  // The waits of the run are the only timers that matter; every database statement of the test
  // shell waits for a 0 ms timer too, so the clock is moved on in small steps until a condition holds.
  async function advanceUntil(condition: () => boolean, limitMs = 30_000) {
    for (let spent = 0; spent <= limitMs; spent += 100) {
      if (condition()) return;
      await act(() => vi.advanceTimersByTimeAsync(100));
    }
    throw new Error('the condition was not reached on the fake clock');
  }
  const idle = () => useRankCheckStore.getState().running === null && screen.queryByRole('button', { name: 'Check Ranks' }) !== null;

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  });
  // Statements still waiting for their timer would never answer once the real clock is back.
  afterEach(async () => {
    for (let i = 0; i < 20; i += 1) await act(() => vi.advanceTimersByTimeAsync(100));
  });

  it('stores found and unranked positions, nothing for failed searches, 600 ms apart', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const ids = {
      alpha: track(A, 'alpha first', [[12, '-2 days']]),
      beta: track(A, 'beta absent', [[9, '-2 days']]),
      charlie: track(A, 'charlie rejected', [[5, '-2 days']]),
      delta: track(A, 'delta unavailable', [[4, '-2 days']]),
      epsilon: track(A, 'epsilon empty', [[7, '-2 days']]),
      
    };
    storeScript = {
      'alpha first': { ids: [A, 'com.b', 'com.c'] },
      'beta absent': { ids: ['com.b', 'com.c'] },
      'delta unavailable': { errorStatus: true },
      'epsilon empty': { ids: [] },
      'charlie rejected': { reject: 'Network error: connection refused' },
    };
    render(<RankTrackerTab />);
    await advanceUntil(() => screen.queryByRole('heading', { name: 'Rank Tracker' }) !== null);

    fireEvent.click(checkButton());
    await advanceUntil(() => screen.queryByText(/^Checking \d\/5$/) !== null);
    // Nothing may change the list while the run reads it.
    for (const remove of screen.getAllByRole('button', { name: 'Remove keyword' })) expect(remove).toBeDisabled();
    expect(screen.getByPlaceholderText('Add keyword...')).toBeDisabled();
    expect(checkButton()).toBeDisabled();
    await advanceUntil(idle);

    expect(searches.map((s) => s.query)).toEqual(['alpha first', 'beta absent', 'charlie rejected', 'delta unavailable', 'epsilon empty']);
    expect(searches.every((s) => s.maxResults === 50)).toBe(true);
    for (let i = 1; i < searches.length; i += 1) expect(searches[i].at - searches[i - 1].at).toBeGreaterThanOrEqual(600);

    expect(historyOf(ids.alpha)).toEqual([12, 1]);
    expect(historyOf(ids.beta)).toEqual([9, null]);
    expect(historyOf(ids.delta)).toEqual([4]);
    expect(historyOf(ids.epsilon)).toEqual([7]);
    expect(historyOf(ids.charlie)).toEqual([5]);
    expect(shell.raw.prepare('SELECT feature, tokens_estimated AS tokens FROM gemini_usage').all()).toEqual([{ feature: 'rank-check', tokens: 10 }]);
    expect(errors).toHaveBeenCalledWith('Rank check failed for "charlie rejected":', 'Network error: connection refused');

    const changes = within(screen.getByRole('region', { name: 'Rank Changes' }));
    expect(changes.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      '▲alpha firstimproved from #12 to #1 (+11)',
      '▼beta absentno longer ranked (was #9)',
    ]);
    // The failed keywords keep their last stored rank.
    const tiles = within(screen.getByRole('region', { name: 'Current Rankings' }));
    await advanceUntil(() => tiles.queryByText('#1') !== null);
    expect(tiles.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      '#1alpha first', '—beta absent', '#5charlie rejected', '#4delta unavailable', '#7epsilon empty',
    ]);

    const summary = screen.getByRole('button', { name: /^Search Results: / });
    expect(summary).toHaveTextContent('Search Results: 2/5 keywords returned results⚠ Some searches returned 0 results');
    fireEvent.click(summary);
    const rows = within(screen.getByRole('region', { name: 'Search summary' })).getAllByRole('listitem');
    expect(rows.map((li) => li.textContent)).toEqual([
      '#1alpha first3 apps found',
      '—beta absent2 apps found',
      '—charlie rejected0 apps foundError: Network error: connection refused',
      '—delta unavailable0 apps foundHTTP 503 — Play Store returned error',
      '—epsilon empty0 apps foundNo results extracted from 2048 bytes of HTML (status 200).',
    ]);
    expect(screen.getByText(/Keywords with 0 results: Play Store may be blocking HTML scraping/)).toBeInTheDocument();
    expect(screen.getByTestId('rank-header-stats')).toHaveTextContent('5 keywords·4 ranked·Best: #1·Avg: #4');
    expect(screen.getByText('Last: just now')).toBeInTheDocument();
  });

  it('says so when every search found apps but never this one', async () => {
    track(A, 'focus timer', [[3, '-1 days']]);
    track(A, 'pomodoro', [[3, '-1 days']]);
    storeScript = { 'focus timer': { ids: ['com.x'] }, pomodoro: { ids: ['com.y', A] } };
    render(<RankTrackerTab />);
    await advanceUntil(() => screen.queryByRole('heading', { name: 'Rank Tracker' }) !== null);
    fireEvent.click(checkButton());
    await advanceUntil(idle);
    expect(screen.queryByText(/but your app wasn't in any of them/)).toBeNull();

    storeScript = { pomodoro: { ids: ['com.y'] } };
    confirmAnswer = true;
    fireEvent.click(checkButton());
    await advanceUntil(() => searches.length === 4 && idle());
    expect(screen.getByText("All searches found results, but your app wasn't in any of them.")).toBeInTheDocument();
  });

  it('shows the stable line when nothing moved', async () => {
    track(A, 'focus timer', [[3, '-1 days']]);
    storeScript = { 'focus timer': { ids: ['com.x', 'com.y', A] } };
    render(<RankTrackerTab />);
    await advanceUntil(() => screen.queryByRole('heading', { name: 'Rank Tracker' }) !== null);
    fireEvent.click(checkButton());
    await advanceUntil(idle);
    expect(within(screen.getByRole('region', { name: 'Rank Changes' })).getByText('All rankings stable — no changes since last check.')).toBeInTheDocument();
  });

  it("keeps a run with its app: nothing of A's run shows under B", async () => {
    const alpha = track(A, 'alpha first', [[12, '-2 days']]);
    track(B, 'bravo keyword', [[6, '-3 days']]);
    let release!: () => void;
    storeScript = { 'alpha first': { ids: [A], gate: new Promise<void>((resolve) => (release = resolve)) } };
    render(<RankTrackerTab />);
    await advanceUntil(() => screen.queryByRole('heading', { name: 'Rank Tracker' }) !== null);
    fireEvent.click(checkButton());
    await advanceUntil(() => searches.length === 1);

    act(() => select(B));
    await advanceUntil(() => screen.queryAllByText('bravo keyword').length > 0);
    // One run at a time, but A's progress is not B's.
    expect(checkButton()).toHaveTextContent('Check Ranks');
    expect(checkButton()).toBeDisabled();
    expect(screen.queryByRole('status', { name: 'Rank check progress' })).toBeNull();

    release();
    await advanceUntil(() => useRankCheckStore.getState().running === null);
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(historyOf(alpha)).toEqual([12, 1]);
    expect(screen.queryByRole('region', { name: 'Rank Changes' })).toBeNull();
    expect(screen.queryByRole('region', { name: 'Search summary' })).toBeNull();
    expect(screen.getByText('Last: 3d ago')).toBeInTheDocument();
    expect(screen.queryByText('alpha first')).toBeNull();
    expect(checkButton()).toBeEnabled();
  });
});

describe('RankTrackerTab: the re-check warning', () => {
  it.each([
    { name: '9.5 minutes after the last check asks with 10 minutes; declined, nothing is searched', ago: '-570 seconds', answer: false, asked: true },
    { name: '31 minutes after the last check asks nothing', ago: '-31 minutes', answer: false, asked: false },
  ])('$name', async ({ ago, answer, asked }) => {
    track(A, 'focus timer', [[4, ago]]);
    confirmAnswer = answer;
    render(<RankTrackerTab />);
    await loaded();
    fireEvent.click(checkButton());
    if (asked) {
      await waitFor(() => expect(shell.ipc.callsOf('plugin:dialog|confirm')).toHaveLength(1));
      expect(shell.ipc.callsOf('plugin:dialog|confirm')[0].args).toEqual({ options: { message: 'Last check was 10 minute(s) ago. Check again anyway?' } });
      await waitFor(() => expect(checkButton()).toBeEnabled());
      expect(searches).toEqual([]);
    } else {
      await waitFor(() => expect(searches).toHaveLength(1));
      expect(shell.ipc.callsOf('plugin:dialog|confirm')).toEqual([]);
    }
  });

  it('asks again right after a run of this session', async () => {
    track(A, 'focus timer');
    render(<RankTrackerTab />);
    await loaded();
    fireEvent.click(checkButton());
    await screen.findByText('Last: just now');
    confirmAnswer = false;
    fireEvent.click(checkButton());
    await waitFor(() => expect(shell.ipc.callsOf('plugin:dialog|confirm')).toHaveLength(1));
    expect(shell.ipc.callsOf('plugin:dialog|confirm')[0].args.options).toEqual({ message: 'Last check was 1 minute(s) ago. Check again anyway?' });
    expect(searches).toHaveLength(1);
  });
});

describe('RankTrackerTab: loading and the keyword list', () => {
  it('shows a failed load with its error, and Retry loads', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    track(A, 'focus timer', [[8, '-1 days']]);
    failTrackedRead = 'database is locked';
    render(<RankTrackerTab />);
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Rank data could not be loaded');
    expect(alert).toHaveTextContent('database is locked');
    expect(screen.queryByText('Loading rank data...')).toBeNull();

    failTrackedRead = undefined;
    fireEvent.click(within(alert).getByRole('button', { name: 'Retry' }));
    await loaded();
    expect(screen.getByTestId('rank-header-stats')).toHaveTextContent('1 keyword·1 ranked·Best: #8·Avg: #8');
  });

  it('reloads the history for the range picked', async () => {
    track(A, 'focus timer', [[8, '-10 days']]);
    render(<RankTrackerTab />);
    await loaded();
    expect(screen.getByRole('button', { name: '30d' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByTestId('rank-trend-chart')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '7d' }));
    expect(await screen.findByText('No rank data yet — click "Check Ranks" to start tracking')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '90d' }));
    expect(await screen.findByTestId('rank-trend-chart')).toBeInTheDocument();
  });

  it('asks for an app when none is selected', () => {
    act(() => useNavigationStore.getState().setSelectedApp(null));
    render(<RankTrackerTab />);
    expect(screen.getByText('Select an app from the Dashboard first.')).toBeInTheDocument();
  });

  it('offers the keywords detected from the listing, and adds them', async () => {
    useListingDraftStore.setState({
      packageName: A,
      appName: 'Zen Focus Timer',
      shortDescription: 'Pomodoro sessions',
      fullDescription: 'Deep work blocks. Study sessions, work sessions, break reminders, habit streaks, ambient sounds, daily goals.',
    });
    render(<RankTrackerTab />);
    const autoDetect = await screen.findByRole('button', { name: /^Auto-Detect Keywords from Listing \(\d+\)$/ });
    const count = Number(/\((\d+)\)/.exec(autoDetect.textContent ?? '')![1]);
    expect(count).toBe(15);
    expect(screen.getByText('focus timer')).toBeInTheDocument();
    expect(screen.getByText(`+${count - 10} more`)).toBeInTheDocument();

    fireEvent.click(autoDetect);
    await loaded();
    expect(screen.getByRole('heading', { name: 'Tracked Keywords (15/20)' })).toBeInTheDocument();
    expect(shell.raw.prepare('SELECT COUNT(*) AS n FROM keyword_tracks WHERE package_name = ?').get(A)).toEqual({ n: 15 });
    // Every detected keyword is tracked now: nothing more to offer.
    expect(screen.queryByRole('button', { name: 'Auto-Detect More' })).toBeNull();
  });

  it('adds a typed keyword trimmed and lower-cased, once, and removes one with its history', async () => {
    render(<RankTrackerTab />);
    const field = await screen.findByPlaceholderText('Enter a keyword to track...');
    fireEvent.change(field, { target: { value: '  Focus TIMER ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await loaded();
    const adder = screen.getByPlaceholderText('Add keyword...');
    fireEvent.change(adder, { target: { value: 'focus timer' } });
    fireEvent.keyDown(adder, { key: 'Enter' });
    await shell.ipc.settled();
    expect(shell.raw.prepare('SELECT keyword FROM keyword_tracks').all()).toEqual([{ keyword: 'focus timer' }]);
    expect(adder).toHaveValue('focus timer');

    const id = (shell.raw.prepare('SELECT id FROM keyword_tracks').get() as { id: number }).id;
    shell.raw.prepare("INSERT INTO keyword_rank_history (track_id, rank) VALUES (?, 3)").run(id);
    fireEvent.change(adder, { target: { value: 'Pomodoro' } });
    fireEvent.keyDown(adder, { key: 'Enter' });
    await screen.findAllByText('pomodoro');
    expect(adder).toHaveValue('');
    fireEvent.click(within(screen.getByRole('region', { name: 'Tracked Keywords' })).getAllByRole('button', { name: 'Remove keyword' })[0]);
    await waitFor(() => expect(screen.getByRole('heading', { name: 'Tracked Keywords (1/20)' })).toBeInTheDocument());
    expect(shell.raw.prepare('SELECT COUNT(*) AS n FROM keyword_rank_history').get()).toEqual({ n: 0 });
  });

  it.each([
    ['two typed adds at 19', 19, false],
    ['a typed add and auto-detect at 18', 18, true],
  ])('holds the cap of 20 for %s in one tick', async (_name, start, withAutoDetect) => {
    for (let i = 0; i < start; i += 1) track(A, `tracked ${String(i).padStart(2, '0')}`);
    useListingDraftStore.setState({ packageName: A, appName: 'Zen Focus Timer', fullDescription: 'Pomodoro breaks and sleep sounds.' });
    render(<RankTrackerTab />);
    await loaded();
    const adder = screen.getByPlaceholderText('Add keyword...');
    const type = (text: string) => {
      fireEvent.change(adder, { target: { value: text } });
      fireEvent.keyDown(adder, { key: 'Enter' });
    };
    type('first typed');
    if (withAutoDetect) fireEvent.click(screen.getByRole('button', { name: 'Auto-Detect More' }));
    else type('second typed');
    await shell.ipc.settled();
    await waitFor(() => expect(screen.getByRole('heading', { name: 'Tracked Keywords (20/20)' })).toBeInTheDocument());
    expect(shell.raw.prepare('SELECT COUNT(*) AS n FROM keyword_tracks WHERE package_name = ?').get(A)).toEqual({ n: 20 });
    expect(shell.raw.prepare('SELECT COUNT(*) AS n FROM keyword_tracks WHERE keyword = ?').get('first typed')).toEqual({ n: 1 });
  });

  // The first add's insert is held, the second edit waits behind it, and meanwhile the user
  // switches A → B → A (A's list is not read again until the edits are through) or leaves the tab
  // and comes back (the new tab reads the list without the held keyword).
  it.each([
    ['two typed adds at 19, A → B → A', 19, 'typed', 'switch'],
    ['a typed add and auto-detect at 18, A → B → A', 18, 'auto-detect', 'switch'],
    ['two typed adds at 19, the tab shown afresh before the second', 19, 'typed', 'remount'],
    ['a typed add and auto-detect at 18, the tab shown afresh before auto-detect', 18, 'auto-detect', 'remount'],
  ] as const)('holds the cap of 20 for %s', async (_name, start, second, away) => {
    for (let i = 0; i < start; i += 1) track(A, `tracked ${String(i).padStart(2, '0')}`);
    useListingDraftStore.setState({ packageName: A, appName: 'Zen Focus Timer', fullDescription: 'Pomodoro breaks and sleep sounds.' });
    const view = render(<RankTrackerTab />);
    await loaded();
    const secondEdit = () => {
      if (second === 'auto-detect') {
        fireEvent.click(screen.getByRole('button', { name: 'Auto-Detect More' }));
        return;
      }
      const adder = screen.getByPlaceholderText('Add keyword...');
      fireEvent.change(adder, { target: { value: 'second typed' } });
      fireEvent.keyDown(adder, { key: 'Enter' });
    };
    const insert = gates.hold((query, values) => query.startsWith('INSERT OR IGNORE INTO keyword_tracks') && values[1] === 'first typed');
    const adder = screen.getByPlaceholderText('Add keyword...');
    fireEvent.change(adder, { target: { value: 'first typed' } });
    fireEvent.keyDown(adder, { key: 'Enter' });
    await insert.arrived;

    if (away === 'switch') {
      secondEdit();
      const reread = gates.hold((query, values) => query.startsWith('SELECT id, package_name AS packageName, keyword FROM keyword_tracks') && values[0] === A);
      act(() => select(B));
      await screen.findByPlaceholderText('Enter a keyword to track...');
      act(() => select(A));
      await reread.arrived;
      insert.release();
      await shell.ipc.settled();
      reread.release();
    } else {
      view.unmount();
      render(<RankTrackerTab />);
      await loaded();
      secondEdit();
      insert.release();
    }
    await shell.ipc.settled();
    expect(shell.raw.prepare('SELECT COUNT(*) AS n FROM keyword_tracks WHERE package_name = ?').get(A)).toEqual({ n: 20 });
    expect(shell.raw.prepare('SELECT COUNT(*) AS n FROM keyword_tracks WHERE keyword = ?').get('first typed')).toEqual({ n: 1 });
    act(() => select(B));
    await screen.findByPlaceholderText('Enter a keyword to track...');
    act(() => select(A));
    await waitFor(() => expect(screen.getByRole('heading', { name: 'Tracked Keywords (20/20)' })).toBeInTheDocument());
  });

  it('suggests detected keywords matching the typed text, and closes the list 200 ms after the field is left', async () => {
    track(A, 'focus timer');
    useListingDraftStore.setState({ packageName: A, appName: 'Zen Focus Timer', fullDescription: 'Pomodoro breaks and sleep sounds.' });
    render(<RankTrackerTab />);
    await loaded();
    const adder = screen.getByPlaceholderText('Add keyword...');
    fireEvent.focus(adder);
    fireEvent.change(adder, { target: { value: 'Sleep' } });
    const list = screen.getByRole('listbox', { name: 'Detected from your listing' });
    expect(within(list).getAllByRole('option').map((o) => o.textContent)).toEqual(['sleep sounds']);

    fireEvent.blur(adder);
    // The list stays long enough for the click that moved the focus away to reach it.
    fireEvent.click(within(list).getByRole('button', { name: 'sleep sounds' }));
    await waitFor(() => expect(screen.queryByRole('listbox')).toBeNull());
    await waitFor(() => expect(screen.getByRole('heading', { name: 'Tracked Keywords (2/20)' })).toBeInTheDocument());
  });
});
