import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { saveDraft, setAiCache } from '../db/index';
import { useNavigationStore } from '../stores/navigationStore';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import { AnalyticsPage } from './AnalyticsPage';
import { cachedName, type CachedFeature } from './useAnalyticsState';

/** The cache key whose read the database refuses. */
let failingRead = '';
const shell = sharedTestDatabase({
  otherCommands: (cmd, args) => {
    // The store page of the one competitor a row adds by hand.
    if (cmd === 'fetch_public_listing' && args.packageName === 'com.rival') {
      return { packageName: 'com.rival', appName: 'Rival', rating: '4.1', ratingCount: '10', installs: '100+', category: 'Tools', developer: '', description: 'Rival counts laps.', lastUpdated: '', iconUrl: '', fetchError: null };
    }
    throw `Command ${cmd} not found`;
  },
  failWith: (query, values) => (query.startsWith('SELECT data FROM ai_cache') && values[0] === failingRead ? 'database disk image is malformed' : undefined),
  emptyBeforeEach: ['apps', 'drafts', 'ai_cache'],
});

resetPageState(shell, { quietWarnings: true });

describe('AnalyticsPage', () => {
  it('shows the header with the switcher and the seven tabs in order, the first active', async () => {
    shell.raw.prepare("INSERT INTO apps (package_name, app_name) VALUES ('com.a', 'Alpha'), ('com.b', 'Beta')").run();
    const onBack = vi.fn();
    render(<AnalyticsPage onBack={onBack} />);
    expect(screen.getByRole('heading', { level: 1, name: 'Analytics & Intelligence' })).toBeInTheDocument();
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => t.textContent)).toEqual(['Dashboard', 'ASO Score', 'Keywords', 'Competitors', 'Reviews', 'Market Intel', 'Rank Tracker']);
    expect(tabs[0]).toHaveAttribute('aria-selected', 'true');
    expect(await within(screen.getByRole('banner')).findByTitle('Next app')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Back to Dashboard' }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('switches the shown tab and keeps the choice', async () => {
    render(<AnalyticsPage onBack={() => {}} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Market Intel' }));
    expect(screen.getByRole('tab', { name: 'Market Intel' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('tabpanel', { name: 'Market Intel' })).toHaveTextContent('Set a category in the Listing Editor to analyze entry barriers.');
    await waitFor(() => expect(screen.getByRole('tab', { name: 'Dashboard' })).toHaveAttribute('aria-selected', 'false'));
  });
});

describe('AnalyticsPage: a cache entry that cannot be read', () => {
  it.each([
    ['conversion', 'Dashboard', 'The saved conversion analysis', null],
    ['conversion', 'ASO Score', 'The saved conversion analysis', 'Conversion Psychology'],
    ['brand', 'ASO Score', 'The saved brand authority', 'Brand Authority'],
    ['kwStrategy', 'Keywords', 'The saved keyword strategy', 'AI Keyword Strategy'],
    ['icp', 'Keywords', 'The customer profile from Descriptions', 'AI Keyword Strategy'],
    ['seasonality', 'Keywords', 'The saved keyword seasonality', 'Keyword Seasonality'],
    ['topic', 'Keywords', 'The saved topic clusters', 'Semantic Topic Clusters'],
    ['search', 'Keywords', 'The saved search simulations', null],
    ['breakout', 'Market Intel', 'The saved breakout prediction', null],
    ['barrier', 'Market Intel', 'The saved category barrier', 'Market Opportunity'],
    ['competitors', 'Competitors', 'The saved competitor list', null],
  ])('%s: the %s tab shows the reason with Retry, which reads it again', async (feature, tab, name, run) => {
    shell.raw.prepare("INSERT INTO apps (package_name, app_name, is_new, has_draft) VALUES ('com.a', 'Alpha', 0, 1)").run();
    await saveDraft('com.a', { appName: 'Alpha', fullDescription: 'Alpha counts things.', category: 'TOOLS' });
    await setAiCache('com.a', feature, feature === 'search' || feature === 'competitors' ? [] : {});
    failingRead = `com.a::${feature}`;
    try {
      act(() => useNavigationStore.getState().setSelectedApp({ packageName: 'com.a', appName: 'Alpha', isNew: false }));
      render(<AnalyticsPage onBack={() => {}} />);
      fireEvent.click(screen.getByRole('tab', { name: tab }));
      const failure = await screen.findByText(`${name} could not be loaded:`, { exact: false });
      expect(failure).toHaveTextContent('database disk image is malformed');
      // The run that would store over the unread entry stays off until Retry has read it.
      const runButton = async (panel: string) => within(await screen.findByRole('region', { name: panel })).getAllByRole('button')[0];
      if (run) await waitFor(async () => expect(await runButton(run)).toBeDisabled());
      failingRead = '';
      fireEvent.click(within(failure.closest('[role="alert"]') as HTMLElement).getByRole('button', { name: 'Retry' }));
      await waitFor(() => expect(screen.queryByText(`${name} could not be loaded:`, { exact: false })).toBeNull());
      if (run) expect(await runButton(run)).toBeEnabled();
    } finally {
      failingRead = '';
    }
  });
});

describe('AnalyticsPage: a run button over an entry that cannot be read', () => {
  const rival = [{ packageName: 'com.rival', appName: 'Rival', description: 'Rival counts laps.', fetchError: null }];
  const barrier = { difficulty: 'Hard', difficultyScore: 4, assessment: 'cached barrier', yourComparison: {} };
  type Damage = 'refused' | 'cut off' | 'none';
  /** Brings the button to where only the read keeps it off, and returns it. */
  type Reach = () => Promise<HTMLElement>;
  const simulate: Reach = async () => {
    fireEvent.click(screen.getByRole('tab', { name: 'Keywords' }));
    const panel = await screen.findByRole('region', { name: 'Search Visibility Simulator' });
    fireEvent.change(await within(panel).findByLabelText('Search query'), { target: { value: 'lap counter' } });
    return within(panel).getByRole('button', { name: 'Simulate' });
  };
  const breakout: Reach = async () => {
    fireEvent.click(screen.getByRole('tab', { name: 'Market Intel' }));
    const panel = await screen.findByRole('region', { name: 'Breakout Probability Engine' });
    return within(panel).findByRole('button', { name: /Predict Breakout|Re-predict/ });
  };
  const keywordGap = (addByHand: boolean): Reach => async () => {
    if (addByHand) {
      // A cut-off list was kept by the db layer, so a competitor may be added over it.
      fireEvent.click(screen.getByRole('tab', { name: 'Competitors' }));
      fireEvent.click(await screen.findByRole('button', { name: 'Add competitor manually' }));
      fireEvent.change(screen.getByLabelText('Competitor package name'), { target: { value: 'com.rival' } });
      fireEvent.click(screen.getByRole('button', { name: 'Fetch' }));
      await screen.findByRole('button', { name: 'Remove Rival' });
    }
    fireEvent.click(screen.getByRole('tab', { name: 'Keywords' }));
    const panel = await screen.findByRole('region', { name: 'Keyword Gap Analysis' });
    await within(panel).findByText('Compare your keywords against your competitors to find opportunities.');
    return within(panel).getByRole('button', { name: 'Analyze Keyword Gaps' });
  };

  const rows: Array<[button: string, read: string, damage: Damage, reach: Reach]> = [
    ['Simulate', 'search', 'none', simulate],
    ['Simulate', 'search', 'refused', simulate],
    ['Simulate', 'search', 'cut off', simulate],
    ['Predict Breakout', 'breakout', 'none', breakout],
    ['Predict Breakout', 'breakout', 'refused', breakout],
    ['Predict Breakout', 'breakout', 'cut off', breakout],
    ['Analyze Keyword Gaps', 'icp', 'none', keywordGap(false)],
    ['Analyze Keyword Gaps', 'icp', 'refused', keywordGap(false)],
    ['Analyze Keyword Gaps', 'icp', 'cut off', keywordGap(false)],
    ['Analyze Keyword Gaps', 'competitors', 'cut off', keywordGap(true)],
  ];

  it.each(rows)('%s, %s read %s: the button is off only while the read fails, and the tab shows why', async (_button, read, damage, reach) => {
    shell.raw.prepare("INSERT INTO apps (package_name, app_name, is_new, has_draft) VALUES ('com.a', '', 0, 1)").run();
    // No app name: no automatic discovery changes the competitor list.
    await saveDraft('com.a', { fullDescription: 'Alpha counts laps and keeps alarms.', category: 'TOOLS' });
    await setAiCache('com.a', 'barrier', barrier);
    await setAiCache('com.a', 'competitors', rival);
    await setAiCache('com.a', 'icp', { persona: 'Runners' });
    await setAiCache('com.a', 'search', [{ query: 'kept query' }]);
    await setAiCache('com.a', 'breakout', { score: 40, factors: [] });
    const full = (shell.raw.prepare('SELECT data FROM ai_cache WHERE cache_key = ?').get(`com.a::${read}`) as { data: string }).data;
    if (damage === 'cut off') shell.raw.prepare('UPDATE ai_cache SET data = ? WHERE cache_key = ?').run(full.slice(0, full.length - 3), `com.a::${read}`);
    if (damage === 'refused') failingRead = `com.a::${read}`;
    try {
      act(() => useNavigationStore.getState().setSelectedApp({ packageName: 'com.a', appName: '', isNew: false }));
      render(<AnalyticsPage onBack={() => {}} />);
      const button = await reach();
      if (damage === 'none') {
        await waitFor(() => expect(button).toBeEnabled());
        return;
      }
      const failure = await screen.findByText(`${cachedName[read as CachedFeature]} could not be loaded:`, { exact: false });
      expect(failure).toHaveTextContent(damage === 'refused' ? 'database disk image is malformed' : /kept as kept row \d+/);
      expect(button).toBeDisabled();
    } finally {
      failingRead = '';
    }
  });
});
