import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { saveDraft, setAiCache } from '../db/index';
import { useNavigationStore } from '../stores/navigationStore';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import { AnalyticsPage } from './AnalyticsPage';

/** The cache key whose read the database refuses. */
let failingRead = '';
const shell = sharedTestDatabase({
  otherCommands: (cmd) => {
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
