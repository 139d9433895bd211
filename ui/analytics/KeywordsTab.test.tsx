import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { saveDraft } from '../db/index';
import { useNavigationStore } from '../stores/navigationStore';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import { sentGeminiRequests, sharedGeminiFake } from '../test/geminiFake';
import { KeywordGapPanel } from './KeywordGapPanel';
import { SearchSimulatorPanel } from './SearchSimulatorPanel';
import { TopicClustersPanel } from './TopicClustersPanel';
import { readSearchSimulation, readTopicClusters, type KeywordGap } from './prompts/keywordPrompts';

// The page-wide limiter counts the starts of the whole file; its own bounds have their own tests.
vi.mock('./aiLimiter', async (importOriginal) => {
  const original = await importOriginal<typeof import('./aiLimiter')>();
  return { ...original, runWithAiLimit: original.createAiLimiter(undefined, { maxCallsPerWindow: 1000, windowMs: 60_000, maxConcurrent: 3 }) };
});
const { AnalyticsPage } = await import('./AnalyticsPage');

let clipboard: string[] = [];
let clipboardWorks = true;
const shell = sharedTestDatabase({
  emptyBeforeEach: ['apps', 'drafts', 'ai_cache', 'gemini_usage'],
  otherCommands: (cmd, args) => {
    if (cmd === 'plugin:clipboard-manager|write_text') {
      if (!clipboardWorks) throw 'no clipboard';
      clipboard.push(String(args.text));
      return null;
    }
    throw `Command ${cmd} not found`;
  },
});
const fake = sharedGeminiFake();

// Twenty words of falling frequency (the first 16 times, the last once more than twice), so the
// table's order, and with it the first 15 words, is known.
const words = ['meditation', 'breathing', 'sleep', 'calm', 'focus', 'journal', 'mood', 'stress', 'anxiety', 'mindful', 'relax', 'timer', 'sounds', 'nature', 'rain', 'ocean', 'forest', 'yoga', 'gratitude', 'habits'];
const description = words.map((w, i) => Array.from({ length: 22 - i }, () => w).join(' ')).join('\n');

const strategy = {
  overallGrade: 'B',
  summary: 'A solid listing with clear gaps in long-tail phrases.',
  actions: [
    { priority: 'high', action: 'Add sleep sounds for babies', reason: 'High intent' },
    { priority: 'urgent', action: 'Mention guided breathing', reason: 'Common search' },
  ],
  missingKeywords: ['sleep sounds for babies', 'white noise'],
  titleSuggestion: 'Calm: Sleep & Meditation',
  shortDescSuggestion: 'Calm: sleep better with guided meditation and rain sounds',
};

async function openKeywords() {
  await saveDraft('com.kw', { fullDescription: description, category: 'Health & Fitness' });
  render(<AnalyticsPage onBack={() => {}} />);
  useNavigationStore.getState().setSelectedApp({ packageName: 'com.kw', appName: '', isNew: false });
  fireEvent.click(screen.getByRole('tab', { name: 'Keywords' }));
  await screen.findByRole('button', { name: 'Generate Strategy' });
}

resetPageState(shell, { geminiKey: true, quietWarnings: true });
beforeEach(() => {
  clipboard = [];
  clipboardWorks = true;
});

// Each case opens the whole page on a real database; a busy machine needs more than the default.
describe('Keywords tab', () => {
  it('runs the strategy with the first 15 table words and shows the plan', async () => {
    await openKeywords();
    const table = screen.getByRole('table');
    expect(within(table).getAllByRole('row')).toHaveLength(21);
    fake.script({ text: JSON.stringify(strategy) });
    fireEvent.click(screen.getByRole('button', { name: 'Generate Strategy' }));
    expect(await screen.findByText('Analyzing your listing against competitors in Health & Fitness...')).toBeInTheDocument();
    expect(await screen.findByText('Action Plan')).toBeInTheDocument();

    const [sent] = sentGeminiRequests(fake);
    expect(sent.prompt).toContain(`Top keywords by frequency: ${words.slice(0, 15).join(', ')}\n`);
    expect(screen.getByTestId('strategy-grade')).toHaveTextContent('B');
    expect(screen.getByTestId('strategy-grade')).toHaveClass('text-blue-400');
    // An unknown priority is read as medium.
    expect(screen.getByText('HIGH')).toHaveClass('text-red-400');
    expect(screen.getByText('MEDIUM')).toHaveClass('text-amber-400');
    expect(screen.getByText('white noise')).toBeInTheDocument();
    expect(screen.getByText('24/30 chars')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Re-analyze' })).toBeInTheDocument();
    const cached = shell.raw.prepare("SELECT data FROM ai_cache WHERE cache_key = 'com.kw::kwStrategy'").get() as { data: string };
    expect(JSON.parse(cached.data)).toMatchObject({ overallGrade: 'B', titleSuggestion: strategy.titleSuggestion });
  });

  it('copies a suggestion and says so for two seconds; a failed copy says nothing', async () => {
    await openKeywords();
    fake.script({ text: JSON.stringify(strategy) });
    fireEvent.click(screen.getByRole('button', { name: 'Generate Strategy' }));
    const copyTitle = await screen.findByRole('button', { name: 'Copy Optimized Title' });
    fireEvent.click(copyTitle);
    await waitFor(() => expect(copyTitle).toHaveTextContent('Copied'));
    expect(clipboard).toEqual([strategy.titleSuggestion]);
    await waitFor(() => expect(copyTitle).toHaveTextContent('Copy'));

    clipboardWorks = false;
    const copyShort = screen.getByRole('button', { name: 'Copy Optimized Short Description' });
    fireEvent.click(copyShort);
    await new Promise((r) => setTimeout(r, 100));
    expect(copyShort).toHaveTextContent('Copy');
    expect(copyShort).not.toHaveTextContent('Copied');
  });

  it('adds the season column and warns of stuffing', async () => {
    await openKeywords();
    // 22 of 250 counted words: "meditation" is far above 3 %.
    expect(screen.getByText('Keyword Stuffing Detected')).toBeInTheDocument();
    expect(screen.getByText(/^"meditation" \(8\.8%\), "breathing" \(8\.4%\)/)).toHaveTextContent(/— density above 3% may look spammy\.$/);
    expect(screen.queryByRole('columnheader', { name: 'Season' })).toBeNull();

    fake.script({ text: JSON.stringify({ summary: 'Sleep peaks in winter.', hints: [{ keyword: 'Sleep', peakMonths: 'Nov-Jan', trend: 'seasonal', badge: '❄️ Winter' }] }) });
    fireEvent.click(screen.getByRole('button', { name: 'Detect Seasonality' }));
    expect(await screen.findByText('Sleep peaks in winter.')).toBeInTheDocument();
    expect(screen.getByRole('columnheader', { name: 'Season' })).toBeInTheDocument();
    const sleepRow = screen.getByRole('cell', { name: 'sleep' }).closest('tr')!;
    expect(within(sleepRow).getByText('❄️ Winter')).toBeInTheDocument();
    expect(sentGeminiRequests(fake)[0].prompt).toContain(`Keywords to analyze: ${words.slice(0, 15).join(', ')}\n`);
  });

  it('keeps two simulations of one query, newest first, with one card open at a time', async () => {
    await openKeywords();
    fake.script(
      { text: JSON.stringify({ query: 'sleep sounds', estimatedPosition: 12, confidence: 'medium', reasoning: 'First run.\nMore.' }) },
      { text: JSON.stringify({ query: 'sleep sounds', estimatedPosition: 4, confidence: 'high', reasoning: 'Second run.', weaknesses: ['Short title'] }) },
    );
    const field = screen.getByRole('textbox', { name: 'Search query' });
    const simulate = screen.getByRole('button', { name: 'Simulate' });
    expect(simulate).toBeDisabled();
    fireEvent.change(field, { target: { value: '   ' } });
    expect(simulate).toBeDisabled();

    fireEvent.change(field, { target: { value: '  sleep sounds  ' } });
    fireEvent.click(simulate);
    await screen.findByText('#12');
    fireEvent.click(screen.getByRole('button', { name: /#12/ }));
    expect(screen.getByText('Analysis')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Simulate' }));
    await screen.findByText('#4');

    const cards = screen.getAllByRole('button', { name: /est\. rank/ });
    expect(cards.map((c) => within(c).getByText(/^#\d+$/).textContent)).toEqual(['#4', '#12']);
    // The new run closed the open card.
    expect(screen.queryByText('Analysis')).toBeNull();
    fireEvent.click(cards[1]);
    fireEvent.click(cards[0]);
    expect(cards.map((c) => c.getAttribute('aria-expanded'))).toEqual(['true', 'false']);
    expect(screen.getByText('Short title')).toBeInTheDocument();
    expect(sentGeminiRequests(fake).map((r) => r.prompt.match(/Search query: (.*)/)?.[1])).toEqual(['"sleep sounds"', '"sleep sounds"']);
  });
});

describe('TopicClustersPanel', () => {
  const clusters = readTopicClusters({
    summary: 'Good spread.',
    clusters: ['strong', 'moderate', 'weak', 'missing', 'sideways', 'constructor', 7].map((coverage, i) => ({
      topic: `Topic ${i}`, keywords: ['rain'], coverage, wordCount: 3, suggestion: '',
    })),
    missingTopics: [{ topic: 'Kids', suggestedKeywords: ['lullaby'], reason: 'Parents search it' }],
  });

  it.each([
    ['strong', 0, 'Strong', 'text-green-400', '100%'],
    ['moderate', 1, 'Moderate', 'text-amber-400', '65%'],
    ['weak', 2, 'Weak', 'text-orange-400', '30%'],
    ['missing', 3, 'Missing', 'text-red-400', '5%'],
    ['an unknown text', 4, 'Weak', 'text-orange-400', '5%'],
    ['a name the look-up table inherits', 5, 'Weak', 'text-orange-400', '5%'],
    ['a number', 6, 'Weak', 'text-orange-400', '5%'],
  ])('shows a coverage of %s as read from the reply', (_case, index, label, colour, width) => {
    render(<TopicClustersPanel data={clusters} loading={false} error="" onAnalyze={() => {}} hasDescription />);
    const card = screen.getByText(`Topic ${index}`).closest('li')!;
    expect(within(card).getByText(label)).toHaveClass(colour);
    expect(within(card).getByTestId('coverage-bar')).toHaveStyle({ width });
    expect(screen.getByText('+ lullaby')).toBeInTheDocument();
  });
});

describe('SearchSimulatorPanel', () => {
  it.each([
    ['high', 'High confidence', 'text-green-400'],
    ['low', 'Low confidence', 'text-red-400'],
    ['sure', 'Medium confidence', 'text-amber-400'],
    [undefined, 'Medium confidence', 'text-amber-400'],
  ])('labels a confidence of %s as read from the reply', (confidence, label, colour) => {
    const result = readSearchSimulation({ query: 'rain', estimatedPosition: 9, confidence, reasoning: 'Close match.', mockResults: [{ rank: -3, appName: 'Other' }] });
    render(<SearchSimulatorPanel results={[result]} loading={false} error="" onSimulate={() => {}} hasDescription />);
    expect(screen.getByText(label)).toHaveClass(colour);
  });
});

describe('KeywordGapPanel', () => {
  const gap: KeywordGap = {
    summary: 'Three gaps.',
    gaps: [
      { keyword: 'sleep stories', volume: 'low', difficulty: 8, recommendation: 'Title' },
      { keyword: 'white noise', volume: 'medium', difficulty: 6, recommendation: 'Short' },
      { keyword: 'meditation', volume: 'high', difficulty: 1, recommendation: 'Full' },
    ],
    overlap: ['calm', 'sleep'],
    yourKeywords: Array.from({ length: 12 }, (_, i) => `mine${i}`),
    competitorKeywords: ['theirs'],
  };

  it('splits quick wins from other gaps and trims the keyword lists to ten', () => {
    render(<KeywordGapPanel data={gap} loading={false} error="" onAnalyze={() => {}} hasCompetitors />);
    expect(screen.getByText('3 gaps found')).toBeInTheDocument();
    const quick = screen.getByText('Quick wins (2)').parentElement!;
    expect(within(quick).getAllByRole('listitem').map((li) => li.firstChild!.firstChild!.textContent)).toEqual(['sleep stories', 'meditation']);
    expect(within(screen.getByText('Other opportunities (1)').parentElement!).getByText('white noise')).toBeInTheDocument();
    expect(screen.getByText('Shared keywords (2)')).toBeInTheDocument();
    expect(screen.getByText('8/10')).toHaveClass('text-green-400');
    expect(screen.getByText('1/10')).toHaveClass('text-red-400');
    expect(screen.getByText('mine9')).toBeInTheDocument();
    expect(screen.queryByText('mine10')).toBeNull();
    expect(screen.getByText('+2 more')).toBeInTheDocument();
  });

  it('waits for competitors and retries after a failure', () => {
    const onAnalyze = vi.fn();
    const { rerender } = render(<KeywordGapPanel data={null} loading={false} error="" onAnalyze={onAnalyze} hasCompetitors={false} />);
    expect(screen.getByText('Run competitor discovery first, then come back to find keyword gaps.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Analyze Keyword Gaps' })).toBeDisabled();
    rerender(<KeywordGapPanel data={null} loading={false} error="Keyword gap analysis returned insufficient results." onAnalyze={onAnalyze} hasCompetitors />);
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(onAnalyze).toHaveBeenCalledTimes(1);
  });
});
