import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { BreakoutPanel } from './BreakoutPanel';
import { CategoryBarrierPanel } from './CategoryBarrierPanel';
import { MarketIntelTab, type MarketIntelTabProps } from './MarketIntelTab';
import { readBreakout, type BreakoutResult } from './prompts/growthPrompts';
import { readBarrier, type BarrierResult } from './prompts/marketPrompts';

const barrier = (over: Record<string, unknown> = {}): BarrierResult =>
  readBarrier({
    categoryName: 'Niche: "water" within health',
    appsAnalyzed: 7,
    avgRating: 4.36,
    avgReviewCount: 123456,
    avgDescriptionLength: 2400,
    avgTitleLength: 24,
    difficulty: 'Hard',
    difficultyScore: 5,
    assessment: 'Two big players hold the niche.',
    budgetVerdict: 'budget-required',
    budgetEstimate: '$500-2000/mo',
    budgetReasoning: 'Paid installs are needed.',
    yourComparison: {
      rating: { yours: null, avg: 4.4, status: 'unknown' },
      descLength: { yours: 3000, avg: 2400, status: 'above' },
      titleLength: { yours: 12, avg: 24, status: 'below' },
    },
    ...over,
  })!;

const breakout = (over: Record<string, unknown> = {}): BreakoutResult =>
  readBreakout({
    difficultyScore: 2.5,
    estimatedInstalls: '1200',
    timeframeDays: 90,
    targetRank: '300',
    organicOnly: { realisticInstalls: '30', timeframeDays: 90, verdict: 'Slow.' },
    withBudget: { recommendedMonthly: '1500', realisticInstalls: '900', timeframeDays: 60, verdict: 'Workable.' },
    factors: [
      { label: 'Social Proof Gap', score: 2, weight: 'high', detail: 'No reviews yet.' },
      { label: 'ASO Optimization', score: 8, weight: 'low', detail: 'Strong listing.' },
    ],
    summary: 'A hard climb.',
    recommendations: ['Post short videos', 'Ask early users for reviews'],
    ...over,
  });

afterEach(() => cleanup());

describe('CategoryBarrierPanel', () => {
  it('shows the verdict, the averages, the comparison and the budget', () => {
    render(<CategoryBarrierPanel data={barrier()} loading={false} error="" onAnalyze={vi.fn()} hasCategory />);
    const verdict = screen.getByTestId('barrier-verdict');
    expect(verdict).toHaveTextContent('5/10Hard7 apps analyzedTwo big players hold the niche.');
    expect(verdict.className).toContain('amber');
    const tile = (label: string) => screen.getByText(label).parentElement!.textContent;
    expect([tile('Avg Rating'), tile('Avg Reviews'), tile('Avg Desc Length'), tile('Avg Title Length')]).toEqual([
      'Avg Rating4.4★', 'Avg Reviews123,456', 'Avg Desc Length2,400 chars', 'Avg Title Length24 chars',
    ]);
    expect(screen.getByLabelText('Description Length')).toHaveTextContent('Above avg');
    expect(screen.getByLabelText('Description Length')).toHaveTextContent('3,000 chars');
    expect(screen.getByLabelText('Title Length')).toHaveTextContent('Below avg');
    // No rating of the app's own: no rating bars.
    expect(screen.queryByLabelText('Rating')).toBeNull();
    expect(screen.getByLabelText('Budget verdict')).toHaveTextContent('Budget Required$500-2000/moPaid installs are needed.');
    expect(screen.getByRole('button', { name: 'Re-analyze' })).toBeEnabled();
  });

  it.each([
    [10, 'Easy', 'green'],
    [8, 'Easy', 'green'],
    [2, 'War Zone', 'red'],
  ])('tints a score of %d (%s) %s: 10 is the easiest market', (score, difficulty, colour) => {
    render(<CategoryBarrierPanel data={barrier({ difficulty, difficultyScore: score })} loading={false} error="" onAnalyze={vi.fn()} hasCategory />);
    expect(screen.getByTestId('barrier-verdict').className).toContain(colour);
  });

  it.each([
    ['no category or name', { hasCategory: false }, 'Set a category in the Listing Editor to analyze entry barriers.'],
    ['scanning', { loading: true }, 'Scanning top apps in this category and calculating barriers...'],
    ['failing', { error: 'Connection Error.' }, 'Make sure your Gemini API key is configured and you have internet access.'],
  ])('shows %s', (_case, over, text) => {
    render(<CategoryBarrierPanel data={null} loading={false} error="" onAnalyze={vi.fn()} hasCategory {...over} />);
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('starts the analysis from its button', () => {
    const onAnalyze = vi.fn();
    render(<CategoryBarrierPanel data={null} loading={false} error="" onAnalyze={onAnalyze} hasCategory />);
    fireEvent.click(screen.getByRole('button', { name: 'Analyze Category' }));
    expect(onAnalyze).toHaveBeenCalledOnce();
  });
});

describe('BreakoutPanel', () => {
  it('asks for the barrier result first', () => {
    render(<BreakoutPanel data={null} loading={false} error="" onPredict={vi.fn()} barrierData={null} />);
    expect(screen.getByText('Run the Category Barrier analysis first to unlock breakout predictions.')).toBeInTheDocument();
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('shows the prediction, both plans, the factors and the recommendations', () => {
    render(<BreakoutPanel data={breakout()} loading={false} error="" onPredict={vi.fn()} barrierData={barrier()} />);
    const verdict = screen.getByTestId('breakout-verdict');
    expect(verdict).toHaveTextContent('2.5/10Breakout PotentialA hard climb.~1,200 installs in 90 daysEstimated to reach Top 300 in this category');
    expect(verdict.className).toContain('red');
    expect(screen.getByText('Organic Only').closest('div')).toHaveTextContent('Est. Installs30Timeframe90 daysCost$0Slow.');
    expect(screen.getByText('With Budget').closest('div')).toHaveTextContent('Est. Installs900Timeframe60 daysBudget$1,500/moWorkable.');
    const factors = within(screen.getByText('Factor Breakdown').parentElement!).getAllByRole('listitem');
    expect(factors.map((f) => f.textContent)).toEqual(['Social Proof Gaphigh2/10No reviews yet.', 'ASO Optimizationlow8/10Strong listing.']);
    expect(screen.getByText('2/10').className).toContain('red');
    expect(screen.getByText('8/10').className).toContain('green');
    expect(screen.getByText('high').className).toContain('red');
    expect(screen.getByText('Ask early users for reviews')).toBeInTheDocument();
    expect(screen.getByText(/Many solo developers have turned "impossible" niches into success stories/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Re-predict' })).toBeInTheDocument();
  });

  it.each([
    ['"Top 500" and "$500"', { targetRank: 'Top 500', withBudget: { recommendedMonthly: '$500', realisticInstalls: '200-1000', timeframeDays: 60, verdict: 'Paid.' } }],
    ['"#500" and "$500/mo"', { targetRank: '#500', withBudget: { recommendedMonthly: '$500/mo', realisticInstalls: '200-1000', timeframeDays: 60, verdict: 'Paid.' } }],
    ['numbers', { targetRank: 500, withBudget: { recommendedMonthly: 500, realisticInstalls: '200-1000', timeframeDays: 60, verdict: 'Paid.' } }],
  ])('writes the rank and the budget once when the answer gives %s', (_case, over) => {
    render(<BreakoutPanel data={breakout(over)} loading={false} error="" onPredict={vi.fn()} barrierData={barrier()} />);
    expect(screen.getByTestId('breakout-verdict')).toHaveTextContent(/Estimated to reach Top 500 in this category$/);
    expect(screen.getByText('With Budget').closest('div')).toHaveTextContent('Est. Installs200-1,000Timeframe60 daysBudget$500/moPaid.');
  });

  it.each([
    ['no plans at all', { organicOnly: undefined, withBudget: undefined }],
    ['only the organic plan', { withBudget: undefined }],
    ['empty plans, as older entries hold them', { organicOnly: { realisticInstalls: '', verdict: '' }, withBudget: { recommendedMonthly: '', realisticInstalls: '', verdict: '' } }],
  ])('draws no plan cards with %s', (_case, over) => {
    const { container } = render(<BreakoutPanel data={breakout(over)} loading={false} error="" onPredict={vi.fn()} barrierData={barrier()} />);
    expect(screen.queryByText('Organic Only')).toBeNull();
    expect(screen.queryByText('With Budget')).toBeNull();
    expect(container.textContent).not.toMatch(/— days|\$\/mo/);
    expect(screen.getByText('Factor Breakdown')).toBeInTheDocument();
  });

  it('leaves out a rank that is no rank, and draws an unknown weight neutral', () => {
    render(
      <BreakoutPanel
        data={breakout({ targetRank: -5, factors: [{ label: 'Timing', score: 5, weight: 'critical', detail: '' }] })}
        loading={false}
        error=""
        onPredict={vi.fn()}
        barrierData={barrier()}
      />,
    );
    expect(screen.getByTestId('breakout-verdict')).not.toHaveTextContent('Estimated to reach');
    expect(screen.getByText('critical').className).toContain('text-kst-text-muted');
  });
});

describe('MarketIntelTab', () => {
  const props = (over: Partial<MarketIntelTabProps> = {}): MarketIntelTabProps => ({
    appName: 'Hydro',
    hasCategory: true,
    barrierData: null,
    barrierLoading: false,
    barrierError: '',
    onAnalyze: vi.fn(),
    breakoutData: null,
    breakoutLoading: false,
    breakoutError: '',
    onPredict: vi.fn(),
    ...over,
  });

  it('offers each report once its result exists', () => {
    const { rerender } = render(<MarketIntelTab {...props()} />);
    expect(screen.queryAllByRole('button', { name: /Export PDF/ })).toHaveLength(0);
    rerender(<MarketIntelTab {...props({ barrierData: barrier() })} />);
    expect(screen.queryAllByRole('button', { name: /Export PDF/ })).toHaveLength(1);
    rerender(<MarketIntelTab {...props({ barrierData: barrier(), breakoutData: breakout() })} />);
    expect(screen.queryAllByRole('button', { name: /Export PDF/ })).toHaveLength(2);
  });
});
