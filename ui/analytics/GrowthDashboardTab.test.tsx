import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { setAiCache } from '../db/index';
import { defaultRemoteAssets } from '../publishing/listingDraft';
import { initialDraftState, useListingDraftStore } from '../publishing/useListingDraftStore';
import { computeAsoScore } from '../research/aso';
import type { InvokeArgs } from '../shell/invoke';
import { useNavigationStore } from '../stores/navigationStore';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import { GrowthDashboardTab, type GrowthDashboardTabProps } from './GrowthDashboardTab';
import type { BarrierResult } from './prompts/marketPrompts';

let slowApp = '';
/** While set, the statements whose text holds it fail. */
let failingRead = '';
const shell = sharedTestDatabase({
  failWith: (query) => (failingRead && query.includes(failingRead) ? 'database disk image is malformed' : undefined),
  otherCommands: (cmd) => {
    throw `Command ${cmd} not found`;
  },
  // Holds the keyword reads of one app back, so a later app's reads can overtake them.
  latency: (_cmd: string, args: InvokeArgs) =>
    slowApp && String(args.query ?? '').includes('keyword_tracks') && JSON.stringify(args.values ?? []).includes(slowApp) ? 400 : 0,
  emptyBeforeEach: ['apps', 'ai_cache', 'keyword_rank_history', 'keyword_tracks'],
});

const select = (packageName: string, appName = '') => act(() => useNavigationStore.getState().setSelectedApp({ packageName, appName, isNew: false }));

function track(pkg: string, keyword: string, ranks: Array<number | null>) {
  const { lastInsertRowid } = shell.raw.prepare('INSERT INTO keyword_tracks (package_name, keyword) VALUES (?, ?)').run(pkg, keyword);
  ranks.forEach((rank, i) => {
    shell.raw
      .prepare("INSERT INTO keyword_rank_history (track_id, rank, checked_at) VALUES (?, ?, datetime('now', ?))")
      .run(lastInsertRowid, rank, `-${ranks.length - i} hours`);
  });
}

const barrier = { difficulty: 'War Zone', difficultyScore: 2, categoryName: 'Timers' } as BarrierResult;

function renderTab(props: Partial<GrowthDashboardTabProps> = {}) {
  const handlers = { onNavigateTab: vi.fn(), onRefreshAll: vi.fn() };
  const view = render(
    <GrowthDashboardTab refreshing={false} barrierData={null} breakoutData={null} brandData={null} conversionData={null} {...handlers} {...props} />,
  );
  return { ...handlers, ...view };
}
const rankRows = () => screen.queryAllByRole('listitem').filter((li) => li.hasAttribute('data-keyword')).map((li) => li.textContent);
const actions = () => within(screen.getByRole('region', { name: 'Top Actions' })).queryAllByRole('listitem').map((li) => li.textContent);

resetPageState(shell);
beforeEach(() => {
  slowApp = '';
  failingRead = '';
});

describe('GrowthDashboardTab', () => {
  it('asks for an app without one', () => {
    renderTab();
    expect(screen.getByText('Select an app to see your growth dashboard')).toBeInTheDocument();
  });

  it('sums up the seeded analyses, ranks and reviews, and switches tabs from them', async () => {
    const draft = { appName: 'Focus Timer', shortDescription: 'Timer', fullDescription: 'short', category: '' };
    const aso = computeAsoScore(draft).score;
    expect(aso).toBeLessThan(50);
    act(() => useListingDraftStore.setState({ ...draft, packageName: 'com.a', remoteAssets: { ...defaultRemoteAssets, loaded: true } }));
    track('com.a', 'focus timer', [14]);
    track('com.a', 'deep work', [12, 9]);
    track('com.a', 'study timer', [9, null]);
    track('com.a', 'pomodoro', [null]);
    track('com.a', 'zen', [30, 31]);
    track('com.a', 'zzz last', [3]);
    await setAiCache('com.a', 'reviewIntel', {
      analyses: [],
      summary: { positive: 3, negative: 1, neutral: 0, mixed: 0, topIssues: [{ topic: 'crashes', count: 2, sentiment: 'negative' }, { topic: 'ads', count: 1, sentiment: 'mixed' }] },
      themes: [],
    });
    select('com.a');
    const { onNavigateTab, onRefreshAll } = renderTab({ barrierData: barrier, conversionData: { overallScore: 45, categories: [], summary: '', topRewrite: { original: '', improved: '', reason: '' } } });

    expect(screen.getByText('Focus Timer — health overview from cached analyses')).toBeInTheDocument();
    await waitFor(() => expect(rankRows()).toHaveLength(5));
    expect(rankRows()).toEqual(['deep work#9 +3', 'focus timer#14NEW', 'pomodoro50+NEW', 'study timer50+LOST', 'zen#31 -1']);
    // Sparklines for the keywords with two ranked checks only.
    expect(document.querySelectorAll('[data-keyword="deep work"] svg').length).toBeGreaterThan(0);
    expect(document.querySelectorAll('[data-keyword="study timer"] svg')).toHaveLength(0);

    const tile = (name: string) => screen.getByRole('button', { name });
    expect(tile('ASO Score')).toHaveTextContent(`${aso}/100Critical`);
    expect(tile('Market')).toHaveTextContent('War Zone2/10 difficulty');
    expect(tile('Market').className).toContain('red');
    expect(tile('Breakout')).toHaveTextContent('Run Market Intel first');
    expect(tile('Brand')).toHaveTextContent('Not analyzed yet');

    const pulse = within(screen.getByRole('region', { name: 'Review Pulse' }));
    expect(pulse.getByText('Positive').nextSibling).toHaveTextContent('3');
    expect(pulse.getByText('Negative').nextSibling).toHaveTextContent('1');
    expect(pulse.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['crashes ×2', 'ads ×1']);

    // ASO below 50 (100 − score), conversion 45 (55), the negative share 25, the War Zone at 2 (16).
    expect(actions()[0]).toContain('Improve ASO Score');
    expect(actions().map((a) => a.replace(/^\d/, '').split(/Score is|Conversion score|\d+%/)[0])).toEqual(['Improve ASO Score', 'Boost conversion copy', 'Address negative reviews']);
    expect(screen.queryByText(/Your dashboard populates/)).toBeNull();

    fireEvent.click(tile('Market'));
    fireEvent.click(screen.getByRole('button', { name: /Address negative reviews/ }));
    fireEvent.click(screen.getByRole('button', { name: /View details/ }));
    expect(onNavigateTab.mock.calls.map(([tab]) => tab)).toEqual(['market', 'trends', 'ranks']);
    fireEvent.click(screen.getByRole('button', { name: 'Refresh All' }));
    expect(onRefreshAll).toHaveBeenCalledTimes(1);
  });

  it('shows the empty states and the hint once loaded, and a busy Refresh All', async () => {
    const draft = { packageName: 'com.a', appName: '', shortDescription: 'A timer to focus', fullDescription: 'focus timer '.repeat(30), category: 'TOOLS' };
    const aso = computeAsoScore(draft).score;
    expect(aso).toBeGreaterThan(10);
    expect(aso).toBeLessThan(50);
    act(() => useListingDraftStore.setState(draft));
    select('com.a', 'Saved Name');
    renderTab({ refreshing: true });
    await waitFor(() => expect(screen.getByText(/Your dashboard populates as you use the Analytics tabs/)).toBeInTheDocument());
    expect(screen.getByText('Saved Name — health overview from cached analyses')).toBeInTheDocument();
    expect(screen.getByText('No keywords tracked yet')).toBeInTheDocument();
    expect(screen.getByText('No sentiment data yet')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Refresh All' })).toBeDisabled();
    expect(actions()).toEqual([
      '1Run your first analysisOpen ASO Score or Market Intel to generate insights',
      `2Improve ASO ScoreScore is ${aso}/100 — strengthen title, description, and keywords`,
      '3Start tracking keywordsAdd keywords to monitor your search ranking over time',
    ]);
  });

  it('drops the reads of an app left before they answered', async () => {
    track('com.a', 'alpha word', [4]);
    track('com.b', 'bravo word', [7]);
    await setAiCache('com.a', 'reviewIntel', { summary: { positive: 1, negative: 9, neutral: 0, mixed: 0, topIssues: [] } });
    slowApp = 'com.a';
    select('com.a');
    renderTab();
    await new Promise((r) => setTimeout(r, 50));
    select('com.b');
    await waitFor(() => expect(rankRows()).toEqual(['bravo word#7NEW']));
    await new Promise((r) => setTimeout(r, 600));
    await shell.ipc.settled();
    expect(rankRows()).toEqual(['bravo word#7NEW']);
    expect(screen.getByText('No sentiment data yet')).toBeInTheDocument();
  });
});

describe('GrowthDashboardTab during a switch and after a failed read', () => {
  const aso = () => screen.getByRole('button', { name: 'ASO Score' });
  const alpha = { packageName: 'com.a', appName: 'Alpha Focus Timer', shortDescription: 'A focus timer', fullDescription: 'focus timer '.repeat(40), category: 'TOOLS' };
  const blank = { ...initialDraftState, isLoading: true };

  it.each([
    ['the store still holds the app left', { ...alpha, isLoading: false }],
    ['the blank draft of the switch', blank],
    ["the new app's draft half loaded", { ...blank, packageName: 'com.b', appName: 'Bravo' }],
  ])('scores no draft but the selected app\'s loaded one: %s', async (_name, during) => {
    act(() => useListingDraftStore.setState({ ...alpha, isLoading: false }));
    select('com.a');
    renderTab();
    await waitFor(() => expect(screen.queryByText('Loading rank data...')).toBeNull());
    expect(aso()).toHaveTextContent(`${computeAsoScore(alpha).score}/100`);

    select('com.b');
    act(() => useListingDraftStore.setState(during));
    await waitFor(() => expect(screen.queryByText('Loading rank data...')).toBeNull());
    expect(aso()).not.toHaveTextContent('/100');
    expect(actions().join(' ')).not.toContain('Improve ASO Score');

    const bravo = { packageName: 'com.b', appName: 'Bravo', shortDescription: '', fullDescription: 'short', category: '' };
    act(() => useListingDraftStore.setState({ ...bravo, isLoading: false }));
    const score = computeAsoScore(bravo).score;
    expect(aso()).toHaveTextContent(`${score}/100`);
    expect(actions().join(' ')).toContain(`Score is ${score}/100`);
  });

  it.each([
    ['rank', 'FROM keyword_tracks', 'Rank data could not be loaded', 'Keyword Rankings', 'Review Pulse'],
    ['review', 'FROM ai_cache', 'Review analysis could not be loaded', 'Review Pulse', 'Keyword Rankings'],
  ])('shows a failed %s read with Retry, and keeps what the other read shows', async (_name, statement, message, failedCard, otherCard) => {
    track('com.a', 'focus timer', [12, 9]);
    await setAiCache('com.a', 'reviewIntel', { summary: { positive: 3, negative: 1, neutral: 0, mixed: 0, topIssues: [] } });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    failingRead = statement;
    select('com.a');
    renderTab();
    const failed = within(screen.getByRole('region', { name: failedCard }));
    const alert = await failed.findByRole('alert');
    expect(alert).toHaveTextContent(`${message}: database disk image is malformed`);
    expect(errors).toHaveBeenCalled();
    const cardText = (name: string) => screen.getByRole('region', { name }).textContent;
    const shown = /focus timer#9 \+3|Positive3/;
    await waitFor(() => expect(cardText(otherCard)).toMatch(shown));
    const otherText = cardText(otherCard);
    expect(screen.queryByText('Loading rank data...')).toBeNull();
    expect(screen.queryByText(/Your dashboard populates/)).toBeNull();

    failingRead = '';
    fireEvent.click(within(alert).getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(failed.queryByRole('alert')).toBeNull());
    await waitFor(() => expect(cardText(failedCard)).toMatch(shown));
    expect(cardText(otherCard)).toBe(otherText);
  });
});
