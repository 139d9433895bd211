// Every place that prints money, installs, ranks or returns, fed the figures a reply, a cache entry
// or a typed field can hold: decorations written twice or after the figure, no figure at all,
// NaN, a negative one and one of 308 digits. The line of a missing figure is left out, and no
// place prints a doubled decoration, an exponent, NaN, Infinity or a row of hundreds of digits.

import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { BreakoutPanel } from '../analytics/BreakoutPanel';
import { formatReviewCount } from '../analytics/competitorIntel';
import { readBreakout } from '../analytics/prompts/growthPrompts';
import { readBarrier } from '../analytics/prompts/marketPrompts';
import { estimateInstalls, formatCompactCount } from '../publishing/storeFigures';
import { projectVelocity } from '../research/budgetPlanner';
import { normalizeRetention, normalizeStrategy } from '../research/growthDocuments';
import { RetentionView, StrategyView, VelocityView } from '../research/GrowthIntelPage';
import { normalizeMarketAnalysis } from '../research/prebuildDocuments';
import { FIGURE_RANGES, clampInput, formatCount, formatMoney, formatMultiple, formatRank, readFigure } from './figures';

afterEach(cleanup);

const VALUES: ReadonlyArray<readonly [string, unknown]> = [
  ['#Top 10', '#Top 10'],
  ['$$500', '$$500'],
  ['500$', '500$'],
  ['missing', undefined],
  ['NaN', 'NaN'],
  ['−1', -1],
  ['1e308', 1e308],
];
/** A typed field holds text: the same values as typed. */
const typed = (value: unknown): string => (value === undefined ? '' : String(value));

const barrier = readBarrier({ categoryName: 'Tools', difficulty: 'Hard', difficultyScore: 4, budgetVerdict: 'budget-required', budgetEstimate: '$500/mo' })!;

function breakoutText(reply: Record<string, unknown>, part: 'verdict' | 'plan'): string {
  const data = readBreakout({ summary: 'S', factors: [], recommendations: [], ...reply });
  const { container, getByTestId } = render(<BreakoutPanel data={data} loading={false} error="" onPredict={() => {}} barrierData={barrier} />);
  if (part === 'verdict') return getByTestId('breakout-verdict').textContent ?? '';
  // The "With Budget" card's rows.
  return container.querySelectorAll('dl')[1]?.textContent ?? '';
}
const plans = (withBudget: Record<string, unknown>) => ({
  organicOnly: { realisticInstalls: '5-30', timeframeDays: 90, verdict: 'Slow.' },
  withBudget: { realisticInstalls: '200', timeframeDays: 60, recommendedMonthly: 500, verdict: 'Paid.', ...withBudget },
});

const shown = (element: JSX.Element): string => render(element).container.textContent ?? '';
const strategyText = (doc: Record<string, unknown>) => shown(<StrategyView strategy={normalizeStrategy({ title: 'Plan', summary: 'S', ...doc })!} />);
const plannerText = (budget: string, cpiOverride: string): string => {
  const forecast = projectVelocity({ appName: 'Tally', category: 'TOOLS', barrier: null, budget, cpiOverride });
  return forecast ? shown(<VelocityView forecast={forecast} />) : '';
};

interface Place {
  place: string;
  print: (value: unknown) => string;
  /** Printed only with a figure: a missing one leaves it out. */
  line?: RegExp;
  /** What a value must show. */
  shows?: Partial<Record<string, string>>;
}

const PLACES: Place[] = [
  // Formatters
  { place: 'money per month', print: (v) => formatMoney(v, { perMonth: '/mo' }), shows: { '$$500': '$500/mo', '500$': '$500/mo' } },
  { place: 'money in cents', print: (v) => formatMoney(v, { cents: true }), shows: { '$$500': '$500.00' } },
  { place: 'counts', print: formatCount },
  { place: 'ranks', print: formatRank, shows: { '#Top 10': 'Top 10' } },
  { place: 'ranks with a hash', print: (v) => formatRank(v, { hash: true }), shows: { '#Top 10': '#10' } },
  { place: 'returns', print: formatMultiple },
  // Breakout panel
  { place: 'breakout installs line', print: (v) => breakoutText({ estimatedInstalls: v, timeframeDays: 30 }, 'verdict'), line: /installs/ },
  { place: 'breakout rank line', print: (v) => breakoutText({ targetRank: v }, 'verdict'), line: /Estimated to reach/, shows: { '#Top 10': 'Estimated to reach Top 10 in this category' } },
  { place: 'breakout plan budget', print: (v) => breakoutText(plans({ recommendedMonthly: v }), 'plan'), line: /Budget/, shows: { '$$500': 'Budget$500/mo', '500$': 'Budget$500/mo' } },
  { place: 'breakout plan installs', print: (v) => breakoutText(plans({ realisticInstalls: v }), 'plan'), line: /Est\. Installs/ },
  { place: 'breakout plan days', print: (v) => breakoutText(plans({ timeframeDays: v }), 'plan'), line: /Timeframe/ },
  // 30-day strategy view
  { place: 'strategy budget', print: (v) => strategyText({ totalBudget: v }), line: /Budget/, shows: { '$$500': '💰 Budget: $500', '500$': '💰 Budget: $500' } },
  { place: 'strategy target', print: (v) => strategyText({ estimatedInstalls: v }), line: /Target/ },
  { place: 'strategy week budget', print: (v) => strategyText({ weeks: [{ week: 1, title: 'W', budget: v }] }), line: /\$/ },
  { place: 'strategy week installs', print: (v) => strategyText({ weeks: [{ week: 1, title: 'W', expectedInstalls: v }] }), line: /installs/ },
  { place: 'strategy channel budget', print: (v) => strategyText({ marketingChannels: [{ channel: 'Ads', budget: v, expectedRoi: '3x' }] }), line: /\$/ },
  { place: 'strategy channel return', print: (v) => strategyText({ marketingChannels: [{ channel: 'Ads', budget: 100, expectedRoi: v }] }), line: /ROI/ },
  // Retention tiles
  { place: 'retention active users', print: (v) => shown(<RetentionView retention={normalizeRetention({ activeUsers30d: v, activeUsers90d: v, summary: 'S' })!} />) },
  // Budget planner, typed
  { place: 'planner budget', print: (v) => plannerText(typed(v), '') },
  { place: 'planner cost override', print: (v) => plannerText('500', typed(v)) },
  // Prebuild market analysis, as the view and the report take it
  {
    place: 'market analysis budgets',
    print: (v) => {
      const doc = normalizeMarketAnalysis({ budgetToCompete: { minimum: v, recommended: v }, monetizationPotential: { estimate: v }, topCompetitors: [{ rating: v, ratingCount: v }] });
      return [doc.budgetToCompete.minimum, doc.budgetToCompete.recommended, doc.monetizationPotential.estimate, doc.topCompetitors[0].ratingCount].join(' ');
    },
  },
  // Store page figures
  { place: 'store compact count', print: (v) => formatCompactCount(typed(v)) },
  { place: 'store installs band', print: (v) => estimateInstalls(typed(v)) },
  { place: 'competitor review count', print: (v) => formatReviewCount(typed(v)) },
];

const BROKEN: ReadonlyArray<readonly [string, RegExp]> = [
  ['a doubled decoration', /Top Top|##|\$\$|\d\$(?!\d)|\$\/|~\s*installs|~\s*$/],
  ['a broken number', /NaN|Infinity|∞|undefined|null/],
  ['an exponent', /\de[-+]?\d/i],
  ['a negative figure', /\$-|(?<![\w\d])-1(?!\d)/],
  ['a row of digits', /[\d,.]{18,}/],
];

describe('figures at every place that prints them', () => {
  const rows = PLACES.flatMap((p) => VALUES.map(([name, value]) => [p.place, name, p, value] as const));

  it.each(rows)('%s with %s', (_place, name, place, value) => {
    const text = place.print(value);
    for (const [fault, pattern] of BROKEN) expect(text, fault).not.toMatch(pattern);
    if (name === 'missing' && place.line) expect(text).not.toMatch(place.line);
    const expected = place.shows?.[name];
    if (expected !== undefined) expect(text).toContain(expected);
  });

  it.each(['1e-320', '1e308', 'Infinity'])('the planner holds a cost override of %s to a real cost', (cpiOverride) => {
    const forecast = projectVelocity({ appName: 'Tally', category: 'TOOLS', barrier: null, budget: '1e308', cpiOverride })!;
    expect(forecast.cpi).toBeGreaterThanOrEqual(FIGURE_RANGES.cpi.low);
    expect(forecast.cpi).toBeLessThanOrEqual(FIGURE_RANGES.cpi.high);
    const text = shown(<VelocityView forecast={forecast} />);
    for (const [fault, pattern] of BROKEN) expect(text, fault).not.toMatch(pattern);
  });
});

describe('the figure reader', () => {
  it.each([
    ['money', '$1,500/mo', 1500],
    ['money', 'USD 500 per month', 500],
    ['money', '$200-$800/month', '200-800'],
    ['count', '~1,200 installs', 1200],
    ['count', '10,000+', '10000+'],
    ['count', '5K-10K', '5K-10K'],
    ['count', '1,200-1,500', '1200-1500'],
    ['rank', 'Top 200-500', '200-500'],
    ['rank', 0, null],
    ['multiple', '3-5x', '3-5'],
    ['money', '9'.repeat(400), null],
    ['count', '-', null],
    ['count', 'Varies', 'Varies'],
  ] as const)('reads a %s figure %j as %j', (kind, value, figure) => {
    expect(readFigure(value, kind)).toEqual(figure);
  });

  it.each([
    ['', 0],
    ['abc', 0],
    ['-5', 0],
    ['12.5', 12.5],
    ['1e308', FIGURE_RANGES.money.high],
    ['Infinity', FIGURE_RANGES.money.high],
  ])('a typed amount %j is held to %s', (input, amount) => {
    expect(clampInput(input, FIGURE_RANGES.money)).toBe(amount);
  });
});
