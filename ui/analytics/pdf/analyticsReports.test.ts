// @vitest-environment node
import { beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import type { PublicListing } from '../../api/types';
import { loadReportFonts } from '../../reports/reportFonts';
import { darkPalette, lightPalette, type Rgb } from '../../reports/reportKit';
import { useFontsFromDisk } from '../../reports/testing/diskFonts';
import { outsideContentArea, pdfPageTexts, pdfWords, renderPages, savePngPages, taggedText, taggedWords } from '../../reports/testing/pdfReadback';
import { readBreakout, readConversion, readReputation } from '../prompts/growthPrompts';
import { readBarrier, type BarrierResult, type TeardownResult } from '../prompts/marketPrompts';
import type { ReviewAnalysis } from '../prompts/reviewPrompts';
import {
  exportBarrierPdf, exportBrandPdf, exportBreakoutPdf, exportCompetitorPdf, exportConversionPdf, exportReviewIntelPdf,
} from './analyticsReports';

beforeAll(async () => {
  useFontsFromDisk();
  await loadReportFonts();
});

const text = (bytes: Uint8Array) => pdfPageTexts(bytes).join('\n').replace(/\s+/g, ' ');

const barrier = (difficulty: string, difficultyScore: number): BarrierResult =>
  readBarrier({
    categoryName: 'Focus timers', appsAnalyzed: 4, avgRating: 4.36, avgReviewCount: 123456, avgDescriptionLength: 2345, avgTitleLength: 21,
    difficulty, difficultyScore, assessment: 'Two giants own the niche.', budgetVerdict: 'budget-required', budgetEstimate: '$500-2000/mo',
    budgetReasoning: 'Paid installs are needed.',
    yourComparison: { rating: { yours: null, avg: 4.4, status: 'unknown' }, descLength: { yours: 900, avg: 2345, status: 'below' }, titleLength: { yours: 25, avg: 21, status: 'above' } },
  })!;

const breakout = readBreakout({
  difficultyScore: 2, estimatedInstalls: '1500', timeframeDays: 30, targetRank: '250',
  organicOnly: { realisticInstalls: '5-30', timeframeDays: 90, verdict: 'Slow going.' },
  withBudget: { recommendedMonthly: '500', realisticInstalls: '200-1000', timeframeDays: 60, verdict: 'Paid works.' },
  factors: [{ label: 'Social Proof Gap', score: 1, weight: 'high', detail: 'No ratings yet.' }],
  summary: 'A hard start.', recommendations: ['Post short videos'],
});

const brand = readReputation({
  overallScore: 58, summary: 'A small but solid portfolio.', recommendations: ['Ship updates monthly'],
  factors: [
    { label: 'App Portfolio', score: 12, maxScore: 25, detail: 'Two apps.' }, { label: 'Average Rating', score: 20, maxScore: 25, detail: 'Rated 4.5.' },
    { label: 'Install Base', score: 12, maxScore: 25, detail: '15K installs.' }, { label: 'Update Consistency', score: 14, maxScore: 25, detail: 'Monthly.' },
  ],
});

const conversion = (rewrite: string) =>
  readConversion({
    overallScore: 55, summary: 'Features, few benefits.',
    categories: [{ name: 'Benefit Language', score: 45, maxScore: 100, assessment: 'Lists features.', rewrite }, { name: 'Call to Action', score: 70, maxScore: 100, assessment: 'Clear.', rewrite: '' }],
    topRewrite: { original: 'Task lists and reminders', improved: 'Finish your day with nothing forgotten', reason: 'Benefit first' },
  });

const competitor = (over: Partial<PublicListing>): PublicListing => ({
  packageName: 'com.rival', appName: 'Rival', developer: 'Rival Labs', description: '', rating: '4.52', ratingCount: '', installs: '1M+',
  category: '', lastUpdated: '', iconUrl: '', fetchError: null, ...over,
});
const teardown: TeardownResult = {
  packageName: 'com.rival', appName: 'Rival', titleAnalysis: 'Keyword in title.', descriptionStrategy: '', ratingAdvantage: 'Many reviews.',
  estimatedStrengths: [], lessonsForYou: ['Put the keyword first'],
};

const reviews = (counts: [number, number, number, number], themes = 0): ReviewAnalysis => ({
  analyses: [{ index: 0, reviewId: '1_x', sentiment: 'negative', topics: [], urgency: 'normal' }],
  summary: { positive: counts[0], neutral: counts[1], negative: counts[2], mixed: counts[3], topIssues: [{ topic: 'Crashes', count: 3, sentiment: 'negative' }] },
  themes: Array.from({ length: themes }, (_, i) => ({
    keyword: `theme ${i + 1}`, count: themes - i, sentiment: 'mixed' as const,
    examples: ['x'.repeat(200), 'Works well mostly'],
  })),
  analyzedAt: '2026-01-01T00:00:00.000Z',
});

describe('analytics PDF reports', () => {
  it('writes the barrier report', async () => {
    const t = text(await exportBarrierPdf(barrier('War Zone', 2), 'Quorvelle'));
    for (const expected of ['Category Barrier Report', 'Quorvelle — Focus timers', 'War Zone', '2/10', 'Two giants own the niche.', 'Market Statistics',
      'Rating 4.4 / 5 N/A unknown', 'Description Length 2,345 chars 900 chars below', 'Title Length 21 chars 25 chars above', 'Avg Reviews 123,456 -- --',
      'Apps Analyzed 4 -- --', 'Budget Assessment', 'BUDGET REQUIRED', '$500-2000/mo', 'Paid installs are needed.']) {
      expect(t).toContain(expected);
    }
  });

  it.each([
    ['Easy', 9, 'green'],
    ['Moderate', 7, 'amber'],
    ['Hard', 4, 'orange'],
    ['War Zone', 2, 'red'],
  ] as const)('colours a %s barrier by its label (%s)', async (label, score, colour) => {
    for (const [theme, C] of [['dark', darkPalette], ['light', lightPalette]] as const) {
      const bytes = await exportBarrierPdf(barrier(label, score), 'Q', theme);
      const word = pdfWords(bytes).find((w) => w.text === `${score}/10`)!;
      const [page] = renderPages(bytes, 200);
      const expected: Rgb = C[colour];
      // The darkest (dark theme: brightest) pixel of the glyph box is the ink.
      let best: [number, number, number] = [0, 0, 0];
      let bestDistance = Infinity;
      for (let x = word.xMin; x < word.xMax; x += 0.15) {
        for (let y = word.yMin; y < word.yMax; y += 0.15) {
          const p = page.pixelAt(x, y);
          const d = Math.hypot(p[0] - expected[0], p[1] - expected[1], p[2] - expected[2]);
          if (d < bestDistance) [best, bestDistance] = [p, d];
        }
      }
      expect(bestDistance, `${theme} ${label}: ${best.join(',')}`).toBeLessThan(30);
    }
  });

  it('writes the breakout report, leaving out a comparison it does not have', async () => {
    const t = text(await exportBreakoutPdf(breakout, 'Quorvelle'));
    for (const expected of ['Breakout Engine Report', 'A hard start.', 'Estimated Installs 1,500', 'Timeframe 30 days', 'Target Rank #250', 'Difficulty 2/10',
      'Organic Only With Budget', 'Monthly Budget $0 $500/mo', 'Slow going.', 'Paid works.', 'Contributing Factors', '1/10', 'Social Proof Gap', 'No ratings yet.', 'Post short videos']) {
      expect(t).toContain(expected);
    }
    // Read as the tabs read it: an answer with one plan only, the other as older entries hold it.
    const partial = readBreakout({ difficultyScore: 2, summary: 'A hard start.', organicOnly: { realisticInstalls: '', verdict: '' }, withBudget: { recommendedMonthly: '$500', verdict: 'Paid works.' } });
    const bare = text(await exportBreakoutPdf(partial, 'Quorvelle'));
    expect(bare).toContain('Key Predictions');
    expect(bare).not.toContain('Organic vs. Paid Comparison');
    expect(bare).not.toContain('Contributing Factors');
    expect(bare).not.toContain('Recommendations');
    const figures = text(await exportBreakoutPdf(readBreakout({ targetRank: 'Top 500', organicOnly: { verdict: 'Slow.' }, withBudget: { recommendedMonthly: '$500' } }), 'Quorvelle'));
    expect(figures).toContain('Target Rank #500');
    expect(figures).toContain('Monthly Budget $0 $500/mo');
  });

  it('writes the brand report', async () => {
    const t = text(await exportBrandPdf(brand, 'Quorvelle'));
    for (const expected of ['Brand Authority Report', '58', '/ 100', 'A small but solid portfolio.', 'Factor Breakdown', 'App Portfolio 12/25 Two apps.', 'Ship updates monthly']) {
      expect(t).toContain(expected);
    }
  });

  it('writes the conversion report, with category rewrites only when there are some', async () => {
    const t = text(await exportConversionPdf(conversion('Finish more, stress less'), 'Quorvelle'));
    for (const expected of ['Conversion Analysis', 'Features, few benefits.', 'Benefit Language 45/100 Lists features.', 'Suggested Rewrite', 'ORIGINAL', 'Finish your day with nothing forgotten', 'Category Rewrites', 'BENEFIT LANGUAGE', 'Finish more, stress less']) {
      expect(t).toContain(expected);
    }
    expect(text(await exportConversionPdf(conversion(''), 'Quorvelle'))).not.toContain('Category Rewrites');
  });

  it.each([
    ['with a verified competitor', [competitor({}), competitor({ packageName: 'com.gone', appName: 'Gone', fetchError: 'HTTP 404' })], true],
    ['without verified competitors', [competitor({ fetchError: 'HTTP 404' })], false],
  ])('writes the competitor report %s', async (_name, list, overview) => {
    const t = text(await exportCompetitorPdf(list, [teardown], 'Quorvelle'));
    expect(t).toContain(`Quorvelle — ${list.length} competitors tracked`);
    expect(t.includes('Competitor Overview')).toBe(overview);
    if (overview) {
      expect(t).toContain('Rival Rival Labs 4.5 / 5 1M+');
      expect(t).not.toContain('Gone');
    }
    for (const expected of ['vs. Rival', 'TITLE ANALYSIS', 'Keyword in title.', 'RATING ADVANTAGE', 'LESSONS FOR YOU', 'Put the keyword first']) {
      expect(t).toContain(expected);
    }
    expect(t).not.toContain('DESCRIPTION STRATEGY');
  });

  it('writes the review report with zero shares when nothing was counted', async () => {
    const t = text(await exportReviewIntelPdf(reviews([0, 0, 0, 0]), 'Quorvelle'));
    for (const expected of ['Review Intelligence', 'Quorvelle — 1 reviews analyzed', 'Positive 0 0%', 'Neutral 0 0%', 'Mixed 0 0%', 'Negative 0 0%', 'Total 0 100%', 'Top Issues', 'Crashes']) {
      expect(t).toContain(expected);
    }
  });

  it('flows a long review report onto a second page', async () => {
    const bytes = await exportReviewIntelPdf(reviews([5, 1, 3, 1], 9), 'Quorvelle');
    const pages = pdfPageTexts(bytes);
    expect(pages).toHaveLength(2);
    expect(pages[0]).toMatch(/1\s*\/\s*2/);
    expect(pages[1]).toMatch(/2\s*\/\s*2/);
    const t = text(bytes);
    expect(t).toContain('Positive 5 50%');
    expect(t).toContain('MIXED "theme 1" (9x)');
    expect(t).toContain(`"${'x'.repeat(150)}..."`.slice(-20));
    expect(t).toContain('"theme 9" (1x)');
    // Nothing runs into the footer zone.
    expect(pdfWords(bytes).filter((w) => w.yMax > 297 - 22 + 2 && !/^(\d+|\/|durmelin\.com)$/.test(w.text))).toEqual([]);
  });

  // The long texts are numbered words, so the read-back shows any word lost or out of place.
  it.each([
    ['barrier assessment', 'assess', 600, 70, 'Statistics', (t: string) => exportBarrierPdf({ ...barrier('Hard', 4), assessment: t }, 'Q')],
    ['brand summary', 'brand', 600, 70, 'Breakdown', (t: string) => exportBrandPdf({ ...brand, summary: t }, 'Q')],
    ['breakout factor detail', 'detail', 1000, 34, 'Recommendations', (t: string) =>
      exportBreakoutPdf({ ...breakout, factors: [{ ...breakout.factors[0], detail: t }] }, 'Q')],
  ] as const)('reads back a long %s whole, in its column, before the next section', async (_name, tag, count, left, next, exporter) => {
    const words = pdfWords(await exporter(taggedText(tag, count)));
    const read = taggedWords(words, tag);
    expect(read.map((w) => w.text)).toEqual(taggedText(tag, count).split(' '));
    expect(outsideContentArea(read)).toEqual([]);
    expect(Math.min(...read.map((w) => w.xMin))).toBeGreaterThanOrEqual(left - 0.3);
    const last = read.at(-1)!;
    const section = words.find((w) => w.text === next && (w.page > last.page || w.yMin > last.yMax));
    expect(section, `${next} after the text`).toBeDefined();
  });

  it.each(['dark', 'light'] as const)('renders all six reports in the %s theme', async (theme) => {
    const all = [
      await exportBarrierPdf(barrier('Hard', 4), 'Quorvelle', theme),
      await exportBreakoutPdf(breakout, 'Quorvelle', theme),
      await exportBrandPdf(brand, 'Quorvelle', theme),
      await exportConversionPdf(conversion('Finish more'), 'Quorvelle', theme),
      await exportCompetitorPdf([competitor({})], [teardown], 'Quorvelle', theme),
      await exportReviewIntelPdf(reviews([5, 1, 3, 1], 3), 'Quorvelle', theme),
    ];
    const dir = process.env.KESTRAVA_REPORT_PICTURES;
    all.forEach((bytes, i) => {
      expect(renderPages(bytes).length).toBeGreaterThan(0);
      if (dir) {
        mkdirSync(dir, { recursive: true });
        savePngPages(bytes, dir, `analytics-${i + 1}-${theme}`);
      }
    });
  });
});
