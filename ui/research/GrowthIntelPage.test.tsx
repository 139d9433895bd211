import { afterEach, beforeAll, describe, expect, it, onTestFinished, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import { sharedGeminiFake } from '../test/geminiFake';
import { installStatementGates, type StatementGates } from '../test/statementGates';
import { setAiCache } from '../db/index';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import { useNavigationStore } from '../stores/navigationStore';
import GrowthIntelPage from './GrowthIntelPage';

let failingSaves = false;
/** While set, every write to the AI cache fails with this text. */
let failingCacheWrites: string | undefined;
/** Cache keys whose read the database refuses. */
let failingReads = new Set<string>();
const shell = sharedTestDatabase({
  otherCommands: (cmd) => {
    throw `Command ${cmd} not found`;
  },
  failWith: (query, values) => {
    if (failingSaves && query.includes('INTO drafts')) return 'disk I/O error';
    if (failingCacheWrites !== undefined && query.startsWith('INSERT OR REPLACE INTO ai_cache')) return failingCacheWrites;
    if (query.startsWith('SELECT data FROM ai_cache') && failingReads.has(String(values[0]))) return 'database disk image is malformed';
    return undefined;
  },
  emptyBeforeEach: ['apps', 'drafts', 'ai_cache', 'gemini_usage'],
});
const fake = sharedGeminiFake();
let gates: StatementGates;
beforeAll(() => {
  gates = installStatementGates();
});
afterEach(() => {
  gates.clear();
  failingSaves = false;
  failingCacheWrites = undefined;
  failingReads = new Set();
});
const isDraftRead = (pkg: string) => (query: string, values: unknown[]) => query.startsWith('SELECT data FROM drafts') && values[0] === pkg;
const isCacheRead = (pkg: string, feature: string) => (query: string, values: unknown[]) =>
  query.startsWith('SELECT data FROM ai_cache') && values[0] === `${pkg}::${feature}`;

const A = 'com.example.tally';
const B = 'com.example.bravo';

const drafts: Record<string, Record<string, string>> = {
  [A]: { appName: 'Tally Forge', shortDescription: 'Count anything fast', fullDescription: 'Tally Forge counts things.', category: 'TOOLS' },
  [B]: { appName: 'Bravo Trails', shortDescription: 'Trail maps offline', fullDescription: 'Plan hikes offline.', category: 'TRAVEL_AND_LOCAL' },
};

function seedApp(pkg: string, draft: Record<string, string> = drafts[pkg]) {
  shell.raw.prepare('INSERT INTO apps (package_name, app_name, is_new, has_draft) VALUES (?, ?, 0, 1)').run(pkg, draft.appName ?? pkg);
  shell.raw.prepare('INSERT INTO drafts (package_name, data) VALUES (?, ?)').run(pkg, JSON.stringify({ packageName: pkg, ...draft }));
}

const select = (pkg: string) => useNavigationStore.getState().setSelectedApp({ packageName: pkg, appName: drafts[pkg]?.appName ?? pkg, isNew: false });
const cached = (pkg: string, feature: string) => {
  const row = shell.raw.prepare('SELECT data FROM ai_cache WHERE cache_key = ?').get(`${pkg}::${feature}`) as { data: string } | undefined;
  return row ? JSON.parse(row.data) : null;
};
const tab = (name: string) => fireEvent.click(screen.getByRole('tab', { name }));
/** Waits until the draft store holds `pkg`, fully loaded, and the page has taken it. */
const ready = (pkg: string) =>
  waitFor(() => {
    const draft = useListingDraftStore.getState();
    expect([draft.packageName, draft.isLoading]).toEqual([pkg, false]);
    expect(screen.queryByText(/^Loading /)).toBeNull();
  });

const strategyReply = (title: string) => ({
  text: JSON.stringify({
    title,
    totalBudget: 500,
    estimatedInstalls: 1200,
    weeks: [{ week: 1, title: 'Listing first', focus: 'ASO Foundation', actions: ['Rewrite the title'], budget: 0, expectedInstalls: 50, milestone: 'Listing done' }],
    asoFixes: ['Use all 80 characters'],
    marketingChannels: [{ channel: 'Google Ads app campaigns', budget: 500, expectedRoi: '3x' }],
    summary: 'Listing, then ads.',
    keyRisks: ['Few reviews'],
  }),
});

resetPageState(shell, { geminiKey: true, quietWarnings: true });

describe('GrowthIntelPage', () => {
  it('shows the header, the three tabs and loads the selected app into the draft', async () => {
    seedApp(A);
    select(A);
    const onBack = vi.fn();
    render(<GrowthIntelPage onBack={onBack} />);
    expect(screen.getByRole('heading', { level: 1, name: 'Growth Intelligence' })).toBeInTheDocument();
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['Budget Planner', '30-Day Strategy', 'Retention Impact']);
    expect(screen.getByRole('tab', { name: 'Budget Planner' })).toHaveAttribute('aria-selected', 'true');
    await ready(A);
    expect(screen.getByText('Estimate how many users your ad budget could reach for Tally Forge (Tools).')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Back to Dashboard' }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('plans from the category and niche, shows the forecast and keeps it in the cache', async () => {
    seedApp(A);
    await setAiCache(A, 'barrier', { difficulty: 'War Zone', difficultyScore: 1, avgRating: 4.6, avgReviewCount: 90000 });
    select(A);
    render(<GrowthIntelPage onBack={() => {}} />);
    await ready(A);
    await screen.findByText('Estimate how many users your ad budget could reach for Tally Forge (Tools (difficulty 1/10, 10 = easiest)).');
    const override = screen.getByLabelText('CPI Override ($)') as HTMLInputElement;
    expect(override.placeholder).toBe('Auto: $4.50');
    expect(screen.getByText('Range: $0.80 – $4.50 (Tools) • Niche-adjusted: $4.50')).toBeInTheDocument();
    expect((screen.getByLabelText('Monthly Ad Budget ($)') as HTMLInputElement).value).toBe('500');

    fireEvent.click(screen.getByRole('button', { name: 'About the cost per install' }));
    expect(screen.getByText('Cost Per Install (CPI)').tagName).toBe('STRONG');

    fireEvent.change(screen.getByLabelText('Monthly Ad Budget ($)'), { target: { value: '900' } });
    fireEvent.click(screen.getByRole('button', { name: 'Calculate Projections' }));
    // 900 / 4.50 = 200 a month, 47 a week, 7 a day.
    const daily = await screen.findByText('Daily Installs');
    expect(daily.previousSibling).toHaveTextContent('7');
    expect(daily.previousSibling).toHaveClass('text-red-400');
    expect(screen.getByText('Monthly').previousSibling).toHaveClass('text-amber-400');
    expect(screen.getByText('Wk 8')).toBeInTheDocument();
    expect(screen.getByText(/^War Zone niche/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Export PDF/ })).toBeInTheDocument();
    await waitFor(() => expect(cached(A, 'velocity')).toMatchObject({ cpi: 4.5, monthlyInstalls: 200, weeklyInstalls: 47, dailyInstalls: 7 }));
    expect(fake.requests).toHaveLength(0);
  });

  it('reopens with the cached results and no Gemini request, even a strategy without weeks', async () => {
    seedApp(A);
    await setAiCache(A, 'strategy', { title: 'Old plan', summary: 'Kept from before.', totalBudget: '300' });
    await setAiCache(A, 'retention', { sustainabilityScore: 64, rankingImpact: 'Growing', retentionCurve: [{ day: 0, retention: 100 }, { day: 7, retention: 18 }], activeUsers30d: 1234 });
    await setAiCache(A, 'velocity', { cpi: 2, monthlyInstalls: 600, weeklyInstalls: 140, dailyInstalls: 20, estimatedRank: 'Top 300', timeline: 'broken' });
    select(A);
    render(<GrowthIntelPage onBack={() => {}} />);
    await ready(A);
    await screen.findByText('Top 300');
    // The planner starts at the held spend.
    expect((screen.getByLabelText('Monthly Ad Budget ($)') as HTMLInputElement).value).toBe('1200');

    tab('30-Day Strategy');
    expect(await screen.findByText('Old plan')).toBeInTheDocument();
    expect(screen.getByText('💰 Budget: $300')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Regenerate/ })).toBeInTheDocument();

    tab('Retention Impact');
    const panel = screen.getByRole('tabpanel');
    expect(within(panel).getAllByText('64/100')).not.toHaveLength(0);
    expect(within(panel).getByText('Ranking Trajectory: Growing')).toBeInTheDocument();
    expect(within(panel).getByText('Install')).toBeInTheDocument();
    expect(within(panel).getByText('1,234')).toBeInTheDocument();
    // A held result leaves the inputs empty.
    expect((screen.getByLabelText('Day 1 (%)') as HTMLInputElement).value).toBe('');
    expect(fake.requests).toHaveLength(0);
  });

  it('without a description shows only the hint; zero rates send nothing', async () => {
    seedApp(A, { ...drafts[A], fullDescription: '' });
    select(A);
    render(<GrowthIntelPage onBack={() => {}} />);
    await ready(A);
    tab('30-Day Strategy');
    expect(screen.getByText('Add a description in the Listing Editor to generate a breakout strategy.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /Generate Strategy/ })).toBeNull();

    tab('Retention Impact');
    expect((screen.getByLabelText('Day 1 (%)') as HTMLInputElement).value).toBe('35');
    expect(screen.getAllByText('Average')).toHaveLength(3);
    for (const label of ['Day 1 (%)', 'Day 7 (%)', 'Day 30 (%)']) fireEvent.change(screen.getByLabelText(label), { target: { value: '0' } });
    fireEvent.click(screen.getByRole('button', { name: 'Estimate Impact' }));
    await shell.ipc.settled();
    expect(fake.requests).toHaveLength(0);
    expect(screen.getAllByText('Below avg')).toHaveLength(3);
  });

  it('estimates retention with clamped rates and shows a failure under the button', async () => {
    seedApp(A);
    select(A);
    render(<GrowthIntelPage onBack={() => {}} />);
    await ready(A);
    tab('Retention Impact');
    fireEvent.change(screen.getByLabelText('Day 1 (%)'), { target: { value: '150' } });
    fake.script({ status: 500, body: '{"error":{"message":"backend down"}}' });
    fireEvent.click(screen.getByRole('button', { name: 'Estimate Impact' }));
    expect(await screen.findByRole('alert')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Estimate Impact' })).not.toBeDisabled();

    fake.script({ text: JSON.stringify({ sustainabilityScore: 70, rankingImpact: 'Declining', recommendations: ['Add reminders'] }) });
    fireEvent.click(screen.getByRole('button', { name: 'Estimate Impact' }));
    expect(await screen.findByText('Ranking Trajectory: Declining')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    const prompts = fake.requests.map((r) => (r.body as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text);
    expect(prompts[1]).toContain('Day 1 retention: 100% | Day 7: 15% | Day 30: 7% | Monthly new installs: 500');
    await waitFor(() => expect(cached(A, 'retention')).toMatchObject({ sustainabilityScore: 70, recommendations: ['Add reminders'] }));
  });

  it('a strategy for A that finishes after a switch to B lands in A’s cache, never on B’s screen', async () => {
    seedApp(A);
    seedApp(B);
    select(A);
    render(<GrowthIntelPage onBack={() => {}} />);
    await ready(A);
    tab('30-Day Strategy');
    fake.script(strategyReply('Plan for Tally'));
    act(() => {
      fireEvent.click(screen.getByRole('button', { name: /Generate Strategy/ }));
      select(B);
    });
    await waitFor(() => expect(cached(A, 'strategy')).toMatchObject({ title: 'Plan for Tally' }));
    await ready(B);
    await shell.ipc.settled();
    expect(screen.queryByText('Plan for Tally')).toBeNull();
    expect(screen.getByRole('button', { name: /Generate Strategy/ })).not.toBeDisabled();
    expect(cached(B, 'strategy')).toBeNull();

    // Back on A, the cached plan shows.
    act(() => select(A));
    expect(await screen.findByText('Plan for Tally')).toBeInTheDocument();
    expect(fake.requests).toHaveLength(1);
  });

  it('a cache read for A that ends after the switch to B is dropped', async () => {
    seedApp(A);
    seedApp(B);
    await setAiCache(A, 'strategy', { title: 'Only for A' });
    await setAiCache(B, 'strategy', { title: 'Only for B' });
    // A's read is held until B's reads have landed, so it answers last.
    const readOfA = gates.hold(isCacheRead(A, 'strategy'));
    act(() => select(A));
    render(<GrowthIntelPage onBack={() => {}} />);
    await readOfA.arrived;
    act(() => select(B));
    tab('30-Day Strategy');
    await ready(B);
    expect(await screen.findByText('Only for B')).toBeInTheDocument();
    readOfA.release();
    await shell.ipc.settled();
    await act(async () => {});
    expect(screen.queryByText('Only for A')).toBeNull();
    expect(screen.getByText('Only for B')).toBeInTheDocument();
  });

  it('stays on A with its edits when they cannot be saved before a switch to B', async () => {
    seedApp(A);
    seedApp(B);
    select(A);
    render(<GrowthIntelPage onBack={() => {}} />);
    await ready(A);
    act(() => useListingDraftStore.getState().setField('shortDescription', 'Edited, never saved'));
    failingSaves = true;
    fireEvent.click(await screen.findByTitle('Next app'));
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not save your edits to Tally Forge, so Bravo Trails was not opened: disk I/O error');
    await ready(A);
    expect(useNavigationStore.getState().selectedApp?.packageName).toBe(A);
    expect(useListingDraftStore.getState()).toMatchObject({ packageName: A, shortDescription: 'Edited, never saved', isDirty: true });
    expect(screen.getByText('Estimate how many users your ad budget could reach for Tally Forge (Tools).')).toBeInTheDocument();
  });

  it('prices and estimates only once the selected app’s draft has loaded', async () => {
    seedApp(A);
    const draftRead = gates.hold(isDraftRead(A));
    select(A);
    render(<GrowthIntelPage onBack={() => {}} />);
    await draftRead.arrived;
    const calculate = screen.getByRole('button', { name: 'Calculate Projections' });
    expect(calculate).toBeDisabled();
    fireEvent.click(calculate);
    tab('Retention Impact');
    const estimate = screen.getByRole('button', { name: 'Estimate Impact' });
    expect(estimate).toBeDisabled();
    fireEvent.click(estimate);
    expect(screen.queryByText('Daily Installs')).toBeNull();
    expect(fake.requests).toHaveLength(0);

    draftRead.release();
    await ready(A);
    expect(screen.getByRole('button', { name: 'Estimate Impact' })).not.toBeDisabled();
    fake.script({ text: JSON.stringify({ sustainabilityScore: 55, rankingImpact: 'Sustainable' }) });
    fireEvent.click(screen.getByRole('button', { name: 'Estimate Impact' }));
    expect(await screen.findByText('Ranking Trajectory: Sustainable')).toBeInTheDocument();
    const prompt = (fake.requests[0].body as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text;
    expect(prompt).toContain('App: "Tally Forge" | Category: TOOLS');

    tab('Budget Planner');
    fireEvent.click(screen.getByRole('button', { name: 'Calculate Projections' }));
    // Tools costs $2.00 an install: 500 / 2 = 250 a month.
    await waitFor(() => expect(cached(A, 'velocity')).toMatchObject({ cpi: 2, monthlyInstalls: 250 }));
    expect(screen.getByText('Daily Installs')).toBeInTheDocument();
  });
});

describe('GrowthIntelPage: a cache entry that cannot be read', () => {
  const buttons = { planner: /Calculate Projections/, strategy: /Generate Strategy|Regenerate/, retention: /Estimate Impact|Re-estimate/ };
  const tabs = { planner: 'Budget Planner', strategy: '30-Day Strategy', retention: 'Retention Impact' } as const;
  type Run = keyof typeof buttons;
  const rows: Array<[string, string, readonly Run[]]> = [
    ['strategy', 'The saved 30-day strategy', ['strategy']],
    ['retention', 'The saved retention estimate', ['retention']],
    ['velocity', 'The saved install forecast', ['planner']],
    ['barrier', 'The category barrier from Market Intel', ['planner', 'strategy', 'retention']],
    ['competitors', 'The competitor list from Analytics', ['strategy', 'retention']],
  ];
  const stored: Record<string, unknown> = {
    strategy: { title: 'Stored plan', summary: 'Kept.', totalBudget: '300' },
    retention: { sustainabilityScore: 64, rankingImpact: 'Growing', retentionCurve: [], summary: 'Stored retention' },
    velocity: { cpi: 2, monthlyInstalls: 600, weeklyInstalls: 140, dailyInstalls: 20, estimatedRank: 'Top 300', timeline: [] },
    barrier: { difficulty: 'Moderate', difficultyScore: 5, avgRating: 4.2, avgReviewCount: 900 },
    competitors: [{ packageName: 'com.rival', appName: 'Rival', fetchError: null }],
  };
  /** What each entry shows on its tab when it was read. */
  const marks: Record<string, [Run, string | RegExp]> = {
    strategy: ['strategy', 'Stored plan'],
    retention: ['retention', 'Stored retention'],
    velocity: ['planner', 'Top 300'],
    barrier: ['planner', /Niche-adjusted: \$/],
  };
  const showsMark = (feature: string) => {
    const [on, text] = marks[feature];
    tab(tabs[on]);
    return screen.queryAllByText(text).length > 0;
  };

  it.each(rows)('%s: its reason and Retry show, the rest shows, and no run can write over it', async (feature, name, blocked) => {
    seedApp(A);
    for (const [key, value] of Object.entries(stored)) await setAiCache(A, key, value);
    const row = () => shell.raw.prepare('SELECT data FROM ai_cache WHERE cache_key = ?').get(`${A}::${feature}`);
    const storedRow = row();
    failingReads.add(`${A}::${feature}`);
    const unhandled = vi.fn();
    window.addEventListener('unhandledrejection', unhandled);
    onTestFinished(() => window.removeEventListener('unhandledrejection', unhandled));
    select(A);
    render(<GrowthIntelPage onBack={() => {}} />);
    await ready(A);
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(`${name} could not be loaded:`);
    expect(alert).toHaveTextContent('database disk image is malformed');
    await shell.ipc.settled();
    await act(async () => {});
    expect(Object.keys(marks).filter(showsMark)).toEqual(Object.keys(marks).filter((other) => other !== feature));
    for (const run of Object.keys(buttons) as Run[]) {
      tab(tabs[run]);
      const button = screen.getByRole('button', { name: buttons[run] });
      if (blocked.includes(run)) expect(button).toBeDisabled();
      else expect(button).toBeEnabled();
    }

    // A retry that fails again keeps everything as it was.
    fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name: 'Retry' }));
    await shell.ipc.settled();
    await act(async () => {});
    expect(screen.getByRole('alert')).toHaveTextContent(`${name} could not be loaded:`);

    failingReads.clear();
    fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(Object.keys(marks).filter(showsMark)).toEqual(Object.keys(marks));
    for (const run of Object.keys(buttons) as Run[]) {
      tab(tabs[run]);
      expect(screen.getByRole('button', { name: buttons[run] })).toBeEnabled();
    }
    expect(row()).toEqual(storedRow);
    expect(unhandled).not.toHaveBeenCalled();
    expect(fake.requests).toHaveLength(0);
  });
});

describe('GrowthIntelPage: a result that cannot be stored', () => {
  it.each([
    { name: 'Calculate Projections', tabName: 'Budget Planner', button: /Calculate Projections/, reply: undefined, shown: 'Daily Installs', line: /^The install forecast could not be saved: /, feature: 'velocity' },
    { name: 'Generate Strategy', tabName: '30-Day Strategy', button: /Generate Strategy/, reply: strategyReply('Plan for Tally'), shown: 'Plan for Tally', line: /^The 30-day strategy could not be saved: /, feature: 'strategy' },
    {
      name: 'Estimate Impact',
      tabName: 'Retention Impact',
      button: /Estimate Impact/,
      reply: { text: JSON.stringify({ sustainabilityScore: 55, rankingImpact: 'Sustainable' }) },
      shown: 'Ranking Trajectory: Sustainable',
      line: /^The retention estimate could not be saved: /,
      feature: 'retention',
    },
  ])('$name shows its result, says the save failed, stores nothing and leaves no unhandled rejection', async ({ tabName, button, reply, shown, line, feature }) => {
    const unhandled: unknown[] = [];
    const onUnhandled = (reason: unknown) => unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    onTestFinished(() => void process.off('unhandledRejection', onUnhandled));
    seedApp(A);
    select(A);
    render(<GrowthIntelPage onBack={() => {}} />);
    await ready(A);
    tab(tabName);
    if (reply) fake.script(reply);
    failingCacheWrites = 'database is locked';
    fireEvent.click(screen.getByRole('button', { name: button }));
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(await screen.findByText(line)).toHaveAttribute('role', 'alert');
    await shell.ipc.settled();
    expect(cached(A, feature)).toBeNull();
    expect(unhandled).toEqual([]);

    // The next save that goes through clears the line.
    failingCacheWrites = undefined;
    if (reply) fake.script(reply);
    fireEvent.click(screen.getByRole('button', { name: tabName === '30-Day Strategy' ? /Regenerate|Generate Strategy/ : tabName === 'Retention Impact' ? /Re-estimate|Estimate Impact/ : button }));
    await waitFor(() => expect(cached(A, feature)).not.toBeNull());
    await waitFor(() => expect(screen.queryByText(line)).toBeNull());
  });
});
