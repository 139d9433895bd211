// @vitest-environment node
// Every text a report draws from an analysis, an idea or a store page, filled with 60 numbered
// words and read back word by word: all of them, in order, inside the margins and above the footer.
import { beforeAll, describe, expect, it } from 'vitest';
import type { PublicListing } from '../api/types';
import { exportBarrierPdf, exportBrandPdf, exportBreakoutPdf, exportCompetitorPdf, exportConversionPdf, exportReviewIntelPdf } from '../analytics/pdf/analyticsReports';
import { readBreakout, readConversion, readReputation } from '../analytics/prompts/growthPrompts';
import { readBarrier, type TeardownResult } from '../analytics/prompts/marketPrompts';
import type { ReviewAnalysis } from '../analytics/prompts/reviewPrompts';
import { projectVelocity } from '../research/budgetPlanner';
import type { RetentionDocument, StrategyDocument } from '../research/growthDocuments';
import { exportRetentionPdf, exportStrategyPdf, exportVelocityPdf } from '../research/growthPdfExport';
import { exportIdeaGeneratorPdf, exportMarketAnalysisPdf } from '../research/prebuildPdfExport';
import { loadReportFonts } from './reportFonts';
import { useFontsFromDisk } from './testing/diskFonts';
import { outsideContentArea, pdfWords, taggedText, type PdfWord } from './testing/pdfReadback';

beforeAll(async () => {
  useFontsFromDisk();
  await loadReportFonts();
});

const WORDS = 60;

// ---- one plain document per report, each field replaceable ------------------------------------

const barrier = (over: Record<string, unknown>) =>
  readBarrier({
    categoryName: 'Focus timers', appsAnalyzed: 4, avgRating: 4.4, avgReviewCount: 1200, avgDescriptionLength: 2000, avgTitleLength: 21,
    difficulty: 'Hard', difficultyScore: 6, assessment: 'Two giants.', budgetVerdict: 'budget-required', budgetEstimate: '$500/mo',
    budgetReasoning: 'Paid installs.',
    yourComparison: { rating: { yours: 4.1, avg: 4.4, status: 'below' }, descLength: { yours: 900, avg: 2000, status: 'below' }, titleLength: { yours: 25, avg: 21, status: 'above' } },
    ...over,
  })!;

const breakout = (over: Record<string, unknown>, factor: Record<string, unknown> = {}) =>
  readBreakout({
    difficultyScore: 4, estimatedInstalls: '1500', timeframeDays: 30, targetRank: '50',
    organicOnly: { realisticInstalls: '5-30', timeframeDays: 90, verdict: 'Slow.' },
    withBudget: { recommendedMonthly: '500', realisticInstalls: '200', timeframeDays: 60, verdict: 'Paid works.' },
    factors: [{ label: 'Social Proof', score: 3, weight: 'high', detail: 'No ratings.', ...factor }],
    summary: 'A hard start.', recommendations: ['Post videos'],
    ...over,
  });

const brand = (over: Record<string, unknown>, factor: Record<string, unknown> = {}) =>
  readReputation({
    overallScore: 58, summary: 'Solid.', recommendations: ['Ship monthly'],
    factors: [{ label: 'Portfolio', score: 12, maxScore: 25, detail: 'Two apps.', ...factor }],
    ...over,
  });

const conversion = (over: Record<string, unknown>, category: Record<string, unknown> = {}, rewrite: Record<string, unknown> = {}) =>
  readConversion({
    overallScore: 55, summary: 'Features.',
    categories: [{ name: 'Benefits', score: 45, maxScore: 100, assessment: 'Lists features.', rewrite: 'Say why.', ...category }],
    topRewrite: { original: 'Task lists', improved: 'Finish your day', reason: 'Benefit first', ...rewrite },
    ...over,
  });

const listing = (over: Partial<PublicListing>): PublicListing => ({
  packageName: 'com.rival', appName: 'Rival', developer: 'Rival Labs', description: '', rating: '4.5', ratingCount: '', installs: '1M+',
  category: '', lastUpdated: '', iconUrl: '', fetchError: null, ...over,
});
const teardown = (over: Partial<TeardownResult>): TeardownResult => ({
  packageName: 'com.rival', appName: 'Rival', titleAnalysis: 'Keyword in title.', descriptionStrategy: 'Benefits.', ratingAdvantage: 'Many reviews.',
  estimatedStrengths: [], lessonsForYou: ['Put the keyword first'], ...over,
});

const reviews = (theme: Record<string, unknown> = {}, issue: Record<string, unknown> = {}): ReviewAnalysis =>
  ({
    analyses: [{ index: 0, reviewId: '1_x', sentiment: 'negative', topics: [], urgency: 'normal' }],
    summary: { positive: 1, neutral: 0, negative: 1, mixed: 0, topIssues: [{ topic: 'Crashes', count: 1, sentiment: 'negative', ...issue }] },
    themes: [{ keyword: 'sync', count: 2, sentiment: 'mixed', examples: ['Works mostly'], ...theme }],
    analyzedAt: '2026-01-01T00:00:00.000Z',
  }) as ReviewAnalysis;

const market = (over: Record<string, unknown>, parts: { barrier?: object; opportunity?: object; competitor?: object; money?: object; budget?: object } = {}) => ({
  verdict: 'proceed-with-caution', verdictScore: 6, verdictSummary: 'Crowded but open.', marketSize: 'large', saturation: 'high',
  topCompetitors: [{ appName: 'Rival', packageName: 'com.rival', rating: '4.5', ratingCount: '10K', strengths: ['Brand'], ...parts.competitor }],
  barriers: [{ factor: 'Giants', severity: 'high', detail: 'Two own it.', ...parts.barrier }],
  opportunities: [{ opportunity: 'Widgets', impact: 'medium', detail: 'Nobody has one.', ...parts.opportunity }],
  monetizationPotential: { model: 'Subscription', estimate: '$1K/mo', reasoning: 'People pay.', ...parts.money },
  budgetToCompete: { minimum: '$300', recommended: '$1,000', reasoning: 'Ads needed.', ...parts.budget },
  timeToTraction: '3 months', differentiatorSuggestions: ['Offline first'], finalAdvice: 'Go small.',
  ...over,
});

const ideas = (over: Record<string, unknown>, idea: Record<string, unknown> = {}) => ({
  reasoning: 'Your skills fit tools.',
  ideas: [{
    name: 'Tally', tagline: 'Count anything.', category: 'Tools', targetAudience: 'Makers', verdictScore: 7,
    problemSolved: 'Counting.', marketOpportunity: 'Niche.', whyNow: 'Widgets.', monetization: 'One-off.', competitiveEdge: 'Speed.',
    ...idea,
  }],
  ...over,
});

const velocity = projectVelocity({ appName: 'Tally Forge', category: 'TOOLS', barrier: null, budget: '12000', cpiOverride: '' })!;

const strategy = (over: Partial<StrategyDocument>, week: Record<string, unknown> = {}, channel: Record<string, unknown> = {}): StrategyDocument => ({
  title: '30-Day Plan', totalBudget: 500, estimatedInstalls: 1500,
  weeks: [{ week: 1, title: 'Start', focus: 'ASO', actions: ['Fix title'], budget: 125, expectedInstalls: 100, milestone: 'Live', ...week }],
  asoFixes: ['Put the keyword in the title'],
  marketingChannels: [{ channel: 'App campaigns', budget: 300, expectedRoi: '3x', ...channel }],
  summary: 'Listing first.', keyRisks: ['Few reviews'],
  ...over,
});

const retention = (over: Partial<RetentionDocument>): RetentionDocument => ({
  sustainabilityScore: 72, retentionCurve: [{ day: 1, retention: 35 }], activeUsers30d: 3500, activeUsers90d: '1,200',
  reviewVelocity: '3/week', rankingImpact: 'Sustainable', summary: 'Average.', recommendations: ['Add a reminder'],
  ...over,
});

// ---- the table --------------------------------------------------------------------------------

/** A field, the report drawn with it, and how many times the report prints it. */
type Row = [field: string, draw: (text: string) => Promise<Uint8Array>, times?: number];

const rows: Row[] = [
  ['barrier: app name in the subtitle', (t) => exportBarrierPdf(barrier({}), t)],
  ['barrier: category name', (t) => exportBarrierPdf(barrier({ categoryName: t }), 'Q')],
  ['barrier: assessment', (t) => exportBarrierPdf(barrier({ assessment: t }), 'Q')],
  ['barrier: budget estimate', (t) => exportBarrierPdf(barrier({ budgetEstimate: t }), 'Q')],
  ['barrier: budget reasoning', (t) => exportBarrierPdf(barrier({ budgetReasoning: t }), 'Q')],
  ['breakout: summary', (t) => exportBreakoutPdf(breakout({ summary: t }), 'Q')],
  ['breakout: estimated installs', (t) => exportBreakoutPdf(breakout({ estimatedInstalls: t }), 'Q')],
  ['breakout: target rank', (t) => exportBreakoutPdf(breakout({ targetRank: t }), 'Q')],
  ['breakout: organic verdict', (t) => exportBreakoutPdf(breakout({ organicOnly: { realisticInstalls: '5', timeframeDays: 9, verdict: t } }), 'Q')],
  ['breakout: organic installs', (t) => exportBreakoutPdf(breakout({ organicOnly: { realisticInstalls: t, timeframeDays: 9, verdict: 'v' } }), 'Q')],
  ['breakout: factor label', (t) => exportBreakoutPdf(breakout({}, { label: t }), 'Q')],
  ['breakout: factor detail', (t) => exportBreakoutPdf(breakout({}, { detail: t }), 'Q')],
  ['breakout: recommendation', (t) => exportBreakoutPdf(breakout({ recommendations: [t] }), 'Q')],
  ['brand: summary', (t) => exportBrandPdf(brand({ summary: t }), 'Q')],
  ['brand: factor label', (t) => exportBrandPdf(brand({}, { label: t }), 'Q')],
  ['brand: factor detail', (t) => exportBrandPdf(brand({}, { detail: t }), 'Q')],
  ['brand: recommendation', (t) => exportBrandPdf(brand({ recommendations: [t] }), 'Q')],
  ['conversion: summary', (t) => exportConversionPdf(conversion({ summary: t }), 'Q')],
  // In the breakdown table and as the label of its rewrite.
  ['conversion: category name', (t) => exportConversionPdf(conversion({}, { name: t }), 'Q'), 2],
  ['conversion: category assessment', (t) => exportConversionPdf(conversion({}, { assessment: t }), 'Q')],
  ['conversion: category rewrite', (t) => exportConversionPdf(conversion({}, { rewrite: t }), 'Q')],
  ['conversion: original', (t) => exportConversionPdf(conversion({}, {}, { original: t }), 'Q')],
  ['conversion: improved', (t) => exportConversionPdf(conversion({}, {}, { improved: t }), 'Q')],
  ['conversion: reason', (t) => exportConversionPdf(conversion({}, {}, { reason: t }), 'Q')],
  ['competitors: listed name', (t) => exportCompetitorPdf([listing({ appName: t })], [], 'Q')],
  ['competitors: developer', (t) => exportCompetitorPdf([listing({ developer: t })], [], 'Q')],
  ['competitors: installs', (t) => exportCompetitorPdf([listing({ installs: t })], [], 'Q')],
  ['competitors: teardown name', (t) => exportCompetitorPdf([], [teardown({ appName: t })], 'Q')],
  ['competitors: title analysis', (t) => exportCompetitorPdf([], [teardown({ titleAnalysis: t })], 'Q')],
  ['competitors: description strategy', (t) => exportCompetitorPdf([], [teardown({ descriptionStrategy: t })], 'Q')],
  ['competitors: rating advantage', (t) => exportCompetitorPdf([], [teardown({ ratingAdvantage: t })], 'Q')],
  ['competitors: lesson', (t) => exportCompetitorPdf([], [teardown({ lessonsForYou: [t] })], 'Q')],
  ['reviews: app name in the subtitle', (t) => exportReviewIntelPdf(reviews(), t)],
  ['reviews: top issue', (t) => exportReviewIntelPdf(reviews({}, { topic: t }), 'Q')],
  ['reviews: theme keyword', (t) => exportReviewIntelPdf(reviews({ keyword: t }), 'Q')],
  ['market: idea', (t) => exportMarketAnalysisPdf(market({}), t, 'Tools')],
  ['market: category line', (t) => exportMarketAnalysisPdf(market({}), 'An idea', t)],
  ['market: verdict', (t) => exportMarketAnalysisPdf(market({ verdict: t }), 'An idea', 'Tools')],
  ['market: verdict summary', (t) => exportMarketAnalysisPdf(market({ verdictSummary: t }), 'An idea', 'Tools')],
  ['market: market size', (t) => exportMarketAnalysisPdf(market({ marketSize: t }), 'An idea', 'Tools')],
  ['market: time to traction', (t) => exportMarketAnalysisPdf(market({ timeToTraction: t }), 'An idea', 'Tools')],
  ['market: monetization reasoning', (t) => exportMarketAnalysisPdf(market({}, { money: { reasoning: t } }), 'An idea', 'Tools')],
  ['market: budget reasoning', (t) => exportMarketAnalysisPdf(market({}, { budget: { reasoning: t } }), 'An idea', 'Tools')],
  ['market: barrier factor', (t) => exportMarketAnalysisPdf(market({}, { barrier: { factor: t } }), 'An idea', 'Tools')],
  ['market: barrier severity', (t) => exportMarketAnalysisPdf(market({}, { barrier: { severity: t } }), 'An idea', 'Tools')],
  ['market: barrier detail', (t) => exportMarketAnalysisPdf(market({}, { barrier: { detail: t } }), 'An idea', 'Tools')],
  ['market: opportunity', (t) => exportMarketAnalysisPdf(market({}, { opportunity: { opportunity: t } }), 'An idea', 'Tools')],
  ['market: opportunity impact', (t) => exportMarketAnalysisPdf(market({}, { opportunity: { impact: t } }), 'An idea', 'Tools')],
  ['market: competitor name', (t) => exportMarketAnalysisPdf(market({}, { competitor: { appName: t } }), 'An idea', 'Tools')],
  ['market: competitor strengths', (t) => exportMarketAnalysisPdf(market({}, { competitor: { strengths: [t] } }), 'An idea', 'Tools')],
  ['market: differentiator', (t) => exportMarketAnalysisPdf(market({ differentiatorSuggestions: [t] }), 'An idea', 'Tools')],
  ['market: final advice', (t) => exportMarketAnalysisPdf(market({ finalAdvice: t }), 'An idea', 'Tools')],
  ['ideas: based on', (t) => exportIdeaGeneratorPdf(ideas({}), t)],
  ['ideas: reasoning', (t) => exportIdeaGeneratorPdf(ideas({ reasoning: t }), 'Kotlin')],
  ['ideas: idea name', (t) => exportIdeaGeneratorPdf(ideas({}, { name: t }), 'Kotlin')],
  ['ideas: audience line', (t) => exportIdeaGeneratorPdf(ideas({}, { targetAudience: t }), 'Kotlin')],
  ['ideas: category in the audience line', (t) => exportIdeaGeneratorPdf(ideas({}, { category: t }), 'Kotlin')],
  ['ideas: tagline', (t) => exportIdeaGeneratorPdf(ideas({}, { tagline: t }), 'Kotlin')],
  ['ideas: problem solved', (t) => exportIdeaGeneratorPdf(ideas({}, { problemSolved: t }), 'Kotlin')],
  ['ideas: competitive edge', (t) => exportIdeaGeneratorPdf(ideas({}, { competitiveEdge: t }), 'Kotlin')],
  ['velocity: app name in the subtitle', (t) => exportVelocityPdf(velocity, t)],
  ['strategy: summary', (t) => exportStrategyPdf(strategy({ summary: t }), 'Q')],
  ['strategy: week title', (t) => exportStrategyPdf(strategy({}, { title: t }), 'Q')],
  ['strategy: week action', (t) => exportStrategyPdf(strategy({}, { actions: [t] }), 'Q')],
  ['strategy: milestone', (t) => exportStrategyPdf(strategy({}, { milestone: t }), 'Q')],
  ['strategy: ASO fix', (t) => exportStrategyPdf(strategy({ asoFixes: [t] }), 'Q')],
  ['strategy: channel', (t) => exportStrategyPdf(strategy({}, {}, { channel: t }), 'Q')],
  ['strategy: expected ROI', (t) => exportStrategyPdf(strategy({}, {}, { expectedRoi: t }), 'Q')],
  ['strategy: key risk', (t) => exportStrategyPdf(strategy({ keyRisks: [t] }), 'Q')],
  ['retention: summary', (t) => exportRetentionPdf(retention({ summary: t }), 'Q')],
  ['retention: ranking impact', (t) => exportRetentionPdf(retention({ rankingImpact: t }), 'Q')],
  ['retention: review velocity', (t) => exportRetentionPdf(retention({ reviewVelocity: t }), 'Q')],
  ['retention: recommendation', (t) => exportRetentionPdf(retention({ recommendations: [t] }), 'Q')],
];

/** The numbered words of `tag` as read back: case and the quotes, brackets and commas around them aside. */
function readBack(words: readonly PdfWord[], tag: string): PdfWord[] {
  const pattern = new RegExp(`^${tag}\\d+$`);
  return words
    .map((w) => ({ ...w, text: w.text.toLowerCase().replace(/^["“(|]+|["”),.:|]+$/g, '') }))
    .filter((w) => pattern.test(w.text));
}

describe('every text of every report', () => {
  it.each(rows.map(([field, draw, times], i) => [field, draw, times ?? 1, `zq${i}w`] as const))('reads back a 60-word %s whole and in the content area', async (_field, draw, times, tag) => {
    const words = pdfWords(await draw(taggedText(tag, WORDS)));
    const read = readBack(words, tag);
    expect(read.map((w) => w.text)).toEqual(Array.from({ length: times }, () => taggedText(tag, WORDS).split(' ')).flat());
    expect(outsideContentArea(read)).toEqual([]);
  });

  it('continues a 2,000-word idea name over the pages, every word above the footer', async () => {
    const words = pdfWords(await exportIdeaGeneratorPdf(ideas({}, { name: taggedText('zqname', 2000) }), 'Kotlin'));
    const read = readBack(words, 'zqname');
    expect(read.map((w) => w.text)).toEqual(taggedText('zqname', 2000).split(' '));
    expect(outsideContentArea(read)).toEqual([]);
    expect(new Set(read.map((w) => w.page)).size).toBeGreaterThan(1);
  });
});
