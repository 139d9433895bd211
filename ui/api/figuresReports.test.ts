// @vitest-environment node
// Every exported report fed the same hostile figures as the result views, read back from the
// PDF's text and word boxes: no report shows a long decimal, an exponent, "-0", NaN or a doubled
// "$", and no word runs past the 14 mm margins. A score badge holds its text: the overall score
// stays left of "/ 100", a verdict score inside its 22 mm badge.

import { beforeAll, describe, expect, it } from 'vitest';
import { exportBarrierPdf, exportBrandPdf, exportBreakoutPdf, exportConversionPdf } from '../analytics/pdf/analyticsReports';
import { readBreakout, readConversion, readReputation } from '../analytics/prompts/growthPrompts';
import { readBarrier } from '../analytics/prompts/marketPrompts';
import { loadReportFonts } from '../reports/reportFonts';
import { useFontsFromDisk } from '../reports/testing/diskFonts';
import { pdfPageTexts, pdfWords, type PdfWord } from '../reports/testing/pdfReadback';
import { exportRetentionPdf, exportStrategyPdf } from '../research/growthPdfExport';
import { normalizeRetention, normalizeStrategy } from '../research/growthDocuments';
import { exportIdeaGeneratorPdf, exportMarketAnalysisPdf } from '../research/prebuildPdfExport';

beforeAll(async () => {
  useFontsFromDisk();
  await loadReportFonts();
});

// The same values and faults as the views' table (figuresShown.test.tsx), here for the PDFs.
const HOSTILE: ReadonlyArray<readonly [string, unknown]> = [
  ['float decimals', 0.1 * 3 + 12.1 + 20.2 + 12.3 + 14.1],
  ['a third', 10 / 3],
  ['-0', -0],
  ['1e308', 1e308],
  ['-7', -7],
  ['NaN', NaN],
  ['$$500', '$$500'],
];
const FAULTS: ReadonlyArray<readonly [string, RegExp]> = [
  ['a long decimal', /\d\.\d{3,}/],
  ['an exponent', /\de[-+]?\d/i],
  ['a minus zero', /-0(?![.,]?\d)/],
  ['a broken number', /NaN|Infinity|undefined|null/],
  ['a doubled decoration', /\$\$|Top Top|##/],
  ['a negative score', /(?<![\w\d])-\d+(?:\.\d)?\/(?:10|100)\b/],
  ['a row of digits', /\d{13,}/],
];

const brand = (v: unknown, factors: unknown[] = [{ label: 'App Portfolio', score: v, maxScore: 25, detail: 'd' }]) =>
  readReputation({ overallScore: v, factors, summary: 'A small but solid portfolio.', recommendations: [] });
const conversion = (v: unknown) =>
  readConversion({ overallScore: v, categories: [{ name: 'Benefit Language', score: v, maxScore: 100, assessment: 'a', rewrite: '' }], summary: 'Features, few benefits.' });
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
    title: 'Plan', summary: 'S', totalBudget: v, estimatedInstalls: v, weeks: [{ week: 1, title: 'W', budget: v, expectedInstalls: v, actions: ['a'] }],
    marketingChannels: [{ channel: 'Ads', budget: v, expectedRoi: v }],
  })!;
const market = (v: unknown) => ({
  verdict: 'high-risk', verdictScore: v, summary: 'S', budgetToCompete: { minimum: v, recommended: v }, monetizationPotential: { estimate: v },
  topCompetitors: [{ name: 'Rival', rating: v, ratingCount: v }],
});
const ideas = (v: unknown) => ({ ideas: [{ name: 'Idea', verdictScore: v, tagline: 'T' }], reasoning: 'R' });

const REPORTS: ReadonlyArray<readonly [string, (v: unknown) => Promise<Uint8Array>]> = [
  ['brand authority', (v) => exportBrandPdf(brand(v), 'Tally')],
  ['conversion', (v) => exportConversionPdf(conversion(v), 'Tally')],
  ['breakout', (v) => exportBreakoutPdf(breakout(v), 'Tally')],
  ['category barrier', (v) => exportBarrierPdf(barrier(v), 'Tally')],
  ['retention', (v) => exportRetentionPdf(retention(v), 'Tally')],
  ['30-day strategy', (v) => exportStrategyPdf(strategy(v), 'Tally')],
  ['prebuild market analysis', (v) => exportMarketAnalysisPdf(market(v), 'A timer', 'TOOLS')],
  ['prebuild ideas', (v) => exportIdeaGeneratorPdf(ideas(v), 'Timers')],
];

const textOf = (bytes: Uint8Array) => pdfPageTexts(bytes).join('\n').replace(/\s+/g, ' ');
const pastMargins = (words: readonly PdfWord[]) => words.filter((w) => w.xMin < 14 - 0.3 || w.xMax > 196 + 0.3);

describe('every report with hostile figures', () => {
  const rows = REPORTS.flatMap(([report, draw]) => HOSTILE.map(([name, value]) => [report, name, draw, value] as const));
  it.each(rows)('%s with %s', async (_report, _name, draw, value) => {
    const bytes = await draw(value);
    const text = textOf(bytes);
    for (const [fault, pattern] of FAULTS) expect(text, `${fault} in: ${text}`).not.toMatch(pattern);
    expect(pastMargins(pdfWords(bytes)).map((w) => w.text)).toEqual([]);
  });
});

/** The first word of the page that reads `text`. */
const word = (words: readonly PdfWord[], text: string) => words.find((w) => w.text === text);

describe('score badges hold their text', () => {
  const factors = [12.1, 20.2, 12.3, 14.1].map((score, i) => ({ label: `F${i}`, score, maxScore: 25, detail: '' }));
  it.each([
    ['brand authority from factors 12.1 / 20.2 / 12.3 / 14.1', () => exportBrandPdf(brand(undefined, factors), 'Tally'), '59'],
    ['conversion of 500/9', () => exportConversionPdf(conversion(500 / 9), 'Tally'), '56'],
  ])('%s: the overall score stays left of "/ 100"', async (_place, draw, score) => {
    const words = pdfWords(await draw());
    const shown = word(words, score)!;
    const over = word(words, '/')!;
    expect(shown).toBeDefined();
    expect(shown.xMin).toBeGreaterThanOrEqual(14);
    expect(shown.xMax).toBeLessThanOrEqual(over.xMin);
  });

  it.each([
    ['an idea score of 1e308', () => exportIdeaGeneratorPdf(ideas(1e308), 'Timers'), '10/10'],
    ['an idea score of 7.123456789', () => exportIdeaGeneratorPdf(ideas(7.123456789), 'Timers'), '7/10'],
    ['an idea score of -7', () => exportIdeaGeneratorPdf(ideas(-7), 'Timers'), '1/10'],
    ['a market score of 1e308', () => exportMarketAnalysisPdf(market(1e308), 'A timer', 'TOOLS'), '10/10'],
  ])('%s: the verdict score sits inside its badge', async (_place, draw, score) => {
    const words = pdfWords(await draw());
    const shown = word(words, score)!;
    expect(shown).toBeDefined();
    // The badge is 22 wide with its right edge on the right margin (196).
    expect(shown.xMin).toBeGreaterThanOrEqual(196 - 22);
    expect(shown.xMax).toBeLessThanOrEqual(196);
  });
});
