// Every result view fed the figures a reply, a saved report or a stored snapshot can hold: float
// leftovers, thirds, -0, 1e308, a negative, NaN and a doubled decoration, in every figure slot at
// once. The page's text is read back; no view shows a long decimal, an exponent, "-0", NaN,
// Infinity, undefined, a doubled "$" or a score outside its scale. The places found broken are
// rows of their own with the text they must show.

import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { BrandAuthorityPanel } from '../analytics/BrandAuthorityPanel';
import { BreakoutPanel } from '../analytics/BreakoutPanel';
import { CategoryBarrierPanel } from '../analytics/CategoryBarrierPanel';
import { formatRating, formatReviewCount } from '../analytics/competitorIntel';
import { ConversionPanel } from '../analytics/ConversionPanel';
import { readBreakout, readConversion, readReputation } from '../analytics/prompts/growthPrompts';
import { readBarrier } from '../analytics/prompts/marketPrompts';
import { computeSessionAlerts, readSessionSnapshot } from '../analytics/sessionAlerts';
import { estimateInstalls, formatCompactCount } from '../publishing/storeFigures';
import { normalizeRetention, normalizeStrategy } from '../research/growthDocuments';
import { RetentionView, StrategyView } from '../research/GrowthIntelPage';
import { IdeaList, MarketResultView } from '../research/PrebuildDiscoveryPage';
import { normalizeIdeas, normalizeMarketAnalysis } from '../research/prebuildDocuments';
import { formatCount, formatMoney, readCount, readFigure } from './figures';

afterEach(cleanup);

/** The hostile values, each put into every figure slot of a result. */
export const HOSTILE: ReadonlyArray<readonly [string, unknown]> = [
  ['float decimals', 0.1 * 3 + 12.1 + 20.2 + 12.3 + 14.1],
  ['a third', 10 / 3],
  ['-0', -0],
  ['1e308', 1e308],
  ['-7', -7],
  ['NaN', NaN],
  ['$$500', '$$500'],
];

/** What no shown figure may look like. */
export const SHOWN_FAULTS: ReadonlyArray<readonly [string, RegExp]> = [
  ['a long decimal', /\d\.\d{3,}/],
  ['an exponent', /\de[-+]?\d/i],
  ['a minus zero', /-0(?![.,]?\d)/],
  ['a broken number', /NaN|Infinity|undefined|null/],
  ['a doubled decoration', /\$\$|Top Top|##/],
  ['a negative score', /(?<![\w\d])-\d+(?:\.\d)?\/(?:10|100)\b/],
  ['a score past its scale', /\b(?:[2-9]\d|1[1-9]|\d{3,})(?:\.\d)?\/10\b|\b(?:10[1-9]|1[1-9]\d|[2-9]\d{2}|\d{4,})\/100\b/],
  ['a row of digits', /\d{13,}/],
];

const shown = (element: JSX.Element): string => render(element).container.textContent ?? '';
const noop = () => {};

const brand = (v: unknown, factors: unknown[] = [{ label: 'App Portfolio', score: v, maxScore: 25, detail: 'd' }]) =>
  readReputation({ overallScore: v, factors, summary: 'S', recommendations: [] });
const conversion = (v: unknown) =>
  readConversion({ overallScore: v, categories: [{ name: 'Benefit Language', score: v, maxScore: 100, assessment: 'a', rewrite: '' }], summary: 'S' });
const breakout = (v: unknown) =>
  readBreakout({
    difficultyScore: v, estimatedInstalls: v, timeframeDays: v, targetRank: v, summary: 'S', recommendations: [],
    organicOnly: { realisticInstalls: v, timeframeDays: v, verdict: 'Slow.' },
    withBudget: { recommendedMonthly: v, realisticInstalls: v, timeframeDays: v, verdict: 'Paid.' },
    factors: [{ label: 'Social Proof', score: v, weight: 'high', detail: 'd' }],
  });
const barrier = (v: unknown) =>
  readBarrier({
    categoryName: 'Tools', appsAnalyzed: v, avgRating: v, avgReviewCount: v, avgDescriptionLength: v, avgTitleLength: v, difficulty: 'Hard',
    difficultyScore: v, assessment: 'A', budgetVerdict: 'budget-required', budgetEstimate: typeof v === 'string' ? `${v}/mo` : v, budgetReasoning: 'R',
    yourComparison: { rating: { yours: v, avg: v, status: 'above' }, descLength: { yours: v, avg: v, status: 'below' }, titleLength: { yours: v, avg: v, status: 'above' } },
  })!;
const retention = (v: unknown) =>
  normalizeRetention({
    sustainabilityScore: v, summary: 'S', rankingImpact: 'stable', reviewVelocity: 'slow', recommendations: [], activeUsers30d: v, activeUsers90d: v,
    retentionCurve: [{ day: 0, retention: 100 }, { day: v, retention: v }, { day: 7, retention: v }],
  })!;
const strategy = (v: unknown) =>
  normalizeStrategy({
    title: 'Plan', summary: 'S', totalBudget: v, estimatedInstalls: v, weeks: [{ week: 1, title: 'W', budget: v, expectedInstalls: v }],
    marketingChannels: [{ channel: 'Ads', budget: v, expectedRoi: v }],
  })!;
const market = (v: unknown) =>
  normalizeMarketAnalysis({
    verdict: 'high-risk', verdictScore: v, summary: 'S', budgetToCompete: { minimum: v, recommended: v }, monetizationPotential: { estimate: v },
    topCompetitors: [{ name: 'Rival', rating: v, ratingCount: v }],
  });
const ideas = (v: unknown) => normalizeIdeas({ ideas: [{ name: 'Idea', verdictScore: v }], reasoning: 'R' });
const alerts = (v: unknown) =>
  computeSessionAlerts(
    readSessionSnapshot({ packageName: 'com.a', asoScore: v, hasDraft: false, reviewSentiment: null, brandScore: v, savedAt: '2026-01-01T00:00:00.000Z' })!,
    { asoScore: 60, reviewIntel: null, brand: { overallScore: 30 } },
  )
    .map((a) => `${a.title} | ${a.detail}`)
    .join('\n');
const expandedAll = new Set(['competitors', 'barriers', 'opportunities', 'risks', 'features', 'gaps', 'strategy']);

/** Each result view, given a value for every figure slot, as the page's text. */
export const VIEWS: ReadonlyArray<readonly [string, (v: unknown) => string]> = [
  ['brand authority', (v) => shown(<BrandAuthorityPanel data={brand(v)} loading={false} error="" onAnalyze={noop} hasApps appCount={2} />)],
  ['conversion', (v) => shown(<ConversionPanel data={conversion(v)} loading={false} error="" onAnalyze={noop} hasDescription />)],
  ['breakout', (v) => shown(<BreakoutPanel data={breakout(v)} loading={false} error="" onPredict={noop} barrierData={barrier(5)} />)],
  ['category barrier', (v) => shown(<CategoryBarrierPanel data={barrier(v)} loading={false} error="" onAnalyze={noop} hasCategory />)],
  ['retention', (v) => shown(<RetentionView retention={retention(v)} />)],
  ['30-day strategy', (v) => shown(<StrategyView strategy={strategy(v)} />)],
  ['prebuild market analysis', (v) => shown(<MarketResultView result={market(v)} expanded={expandedAll} onToggle={noop} />)],
  ['prebuild ideas', (v) => shown(<IdeaList result={ideas(v)} onDeepDive={noop} />)],
  ['session alerts', alerts],
  ['competitor figures', (v) => [formatRating(String(v)), formatReviewCount(String(v))].join(' ')],
  ['store figures', (v) => [formatCompactCount(String(v)), estimateInstalls(String(v))].join(' ')],
];

describe('every result view with hostile figures', () => {
  const rows = VIEWS.flatMap(([view, print]) => HOSTILE.map(([name, value]) => [view, name, print, value] as const));
  it.each(rows)('%s with %s', (_view, _name, print, value) => {
    const text = print(value);
    for (const [fault, pattern] of SHOWN_FAULTS) expect(text, `${fault} in: ${text}`).not.toMatch(pattern);
  });
});

describe('the places found showing broken figures', () => {
  const brandFactors = [12.1, 20.2, 12.3, 14.1].map((score, i) => ({ label: `F${i}`, score, maxScore: 25, detail: '' }));
  it.each<readonly [string, () => string, readonly string[]]>([
    ['brand authority overall from factors 12.1 / 20.2 / 12.3 / 14.1', () => shown(<BrandAuthorityPanel data={brand(undefined, brandFactors)} loading={false} error="" onAnalyze={noop} hasApps appCount={2} />), ['59/100', '12/25', '20/25', '14/25']],
    ['conversion overall 500/9', () => shown(<ConversionPanel data={conversion(500 / 9)} loading={false} error="" onAnalyze={noop} hasDescription />), ['56/100', '56%']],
    ['breakout factor 10/3 and a timeframe of 7.123456 days', () => shown(<BreakoutPanel data={readBreakout({ ...breakout(10 / 3), estimatedInstalls: '1500', timeframeDays: 7.123456 })} loading={false} error="" onPredict={noop} barrierData={barrier(5)} />), ['3/10', 'in 7 days', '3.3']],
    ['prebuild idea score 1e308', () => shown(<IdeaList result={ideas(1e308)} onDeepDive={noop} />), ['10/10']],
    ['prebuild idea score -7', () => shown(<IdeaList result={ideas(-7)} onDeepDive={noop} />), ['1/10']],
    ['prebuild idea score 7.123456789', () => shown(<IdeaList result={ideas(7.123456789)} onDeepDive={noop} />), ['7/10']],
    ['prebuild market score 7.123456789', () => shown(<MarketResultView result={market(7.123456789)} expanded={expandedAll} onToggle={noop} />), ['7/10']],
    ['barrier budget "$$500/mo" and difficulty 10/3', () => shown(<CategoryBarrierPanel data={barrier(10 / 3)} loading={false} error="" onAnalyze={noop} hasCategory />), ['3.3/10']],
    ['barrier budget "$$500/mo"', () => shown(<CategoryBarrierPanel data={{ ...barrier(5), budgetEstimate: '$$500/mo' }} loading={false} error="" onAnalyze={noop} hasCategory />), ['$500/mo']],
    ['barrier budget tripled "$$$500"', () => shown(<CategoryBarrierPanel data={{ ...barrier(5), budgetEstimate: '$$$500' }} loading={false} error="" onAnalyze={noop} hasCategory />), ['$500']],
    ['strategy budget and target of -0', () => shown(<StrategyView strategy={strategy(-0)} />), ['💰 Budget: $0', '~0 installs']],
    ['retention 100/3 on day 1.5', () => shown(<RetentionView retention={retention(1.5)} />), ['Day 2']],
    ['retention of 100/3', () => shown(<RetentionView retention={retention(100 / 3)} />), ['33%']],
    ['a stored ASO score of 1e308', () => alerts(1e308), ['ASO Score dropped -40', '100 → 60/100']],
    ['a stored ASO score of -1e308', () => alerts(-1e308), ['ASO Score improved +60', '0 → 60/100']],
    ['compact review counts', () => [formatReviewCount('1.2K'), formatCompactCount('1.2K'), estimateInstalls('1.2K')].join(' '), ['1.2K 1.2K 50K+']],
  ])('%s', (_place, print, expected) => {
    const text = print();
    for (const e of expected) expect(text).toContain(e);
    for (const [fault, pattern] of SHOWN_FAULTS) expect(text, fault).not.toMatch(pattern);
  });
});

describe('the figure reader at its edges', () => {
  it.each([
    ['money', '$$$500', 500],
    ['rank', '#Top #Top 10', 10],
    ['count', '9'.repeat(301), null],
    ['money', '0.0000001-0.0000002', '0.0000001-0.0000002'],
    ['count', '-0', 0],
  ] as const)('reads a %s figure %j as %j', (kind, value, figure) => {
    expect(readFigure(value, kind)).toEqual(figure);
  });

  it.each([
    ['money', (v: unknown) => formatMoney(v), '0.0000001-0.0000002', '$0-$0'],
    ['money', (v: unknown) => formatMoney(v), -0, '$0'],
    ['count', formatCount, -0, '0'],
    ['count', formatCount, '-0.2', ''],
    ['count', (v: unknown) => String(readCount(v)), '1.2K', '1200'],
    ['count', (v: unknown) => String(readCount(v)), '3M+', '3000000'],
  ] as const)('writes a %s figure from %j as %j', (_kind, write, value, text) => {
    expect(write(value)).toBe(text);
  });

  it('reads a long text in time that grows with its length, as a short one does', () => {
    const long = `${'1-'.repeat(20_000)} x`;
    const short = '1-1 x';
    const time = (work: () => void, times: number) => {
      const start = performance.now();
      for (let i = 0; i < times; i += 1) work();
      return performance.now() - start;
    };
    // Warm both paths, then compare one long read with as many short reads as make its length.
    for (let i = 0; i < 5; i += 1) {
      readFigure(long, 'count');
      readCount(long);
      readFigure(short, 'count');
    }
    const longTime = time(() => {
      readFigure(long, 'count');
      readCount(long);
      formatCount(long);
    }, 3);
    const shortTime = time(() => {
      readFigure(short, 'count');
      readCount(short);
      formatCount(short);
    }, 3 * Math.ceil(long.length / short.length));
    // A path that goes back over the text (a backtracking pattern) takes thousands of times longer.
    expect(longTime).toBeLessThan(10 * shortTime + 50);
  });
});
