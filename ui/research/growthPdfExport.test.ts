// @vitest-environment node
// The three Growth Intel reports read back as a reader sees them.
import { beforeAll, describe, expect, it } from 'vitest';
import { useFontsFromDisk } from '../reports/testing/diskFonts';
import { outsideContentArea, pdfPageTexts, pdfWords, renderPages, taggedText, taggedWords } from '../reports/testing/pdfReadback';
import { loadReportFonts } from '../reports/reportFonts';
import { darkPalette, lightPalette } from '../reports/reportKit';
import { projectVelocity } from './budgetPlanner';
import type { RetentionDocument, StrategyDocument } from './growthDocuments';
import {
  exportRetentionPdf,
  exportStrategyPdf,
  exportVelocityPdf,
  retentionPdfName,
  strategyPdfName,
  velocityPdfName,
} from './growthPdfExport';

const velocity = projectVelocity({ appName: 'Tally Forge', category: 'TOOLS', barrier: null, budget: '12000', cpiOverride: '' })!;

beforeAll(async () => {
  useFontsFromDisk();
  await loadReportFonts();
  // The first report of a run parses the faces; the tests measure nothing, so that happens here.
  await exportVelocityPdf(velocity, 'warm-up');
});

// Table cells come out one per line, so every run of white space reads as one blank.
const flat = (bytes: Uint8Array) => pdfPageTexts(bytes).join('\n').replace(/\s+/g, ' ');

const strategyDoc: StrategyDocument = {
  title: '30-Day Plan for Tally Forge',
  totalBudget: 500,
  estimatedInstalls: 1500,
  weeks: [1, 2, 3, 4].map((week) => ({
    week,
    title: `Week title ${week}`,
    focus: ['ASO Foundation', 'Initial Traction', 'Paid + Organic Mix', 'Optimization'][week - 1],
    actions: [`Action ${week}a`, `Action ${week}b`],
    budget: 125,
    expectedInstalls: week * 100,
    milestone: `Milestone ${week} ${'and a long tail of words '.repeat(week === 4 ? 8 : 0)}`.trim(),
  })),
  asoFixes: ['Put "counter" in the title'],
  marketingChannels: [{ channel: 'Google Ads app campaigns', budget: 300, expectedRoi: '3x' }],
  summary: 'Start with the listing, then buy installs.',
  keyRisks: ['Low review count'],
};

const retentionDoc: RetentionDocument = {
  sustainabilityScore: 72,
  retentionCurve: [0, 1, 3, 7].map((day) => ({ day, retention: [100, 35, 22, 15][[0, 1, 3, 7].indexOf(day)] })),
  activeUsers30d: 3500,
  activeUsers90d: '1,200-1,500',
  reviewVelocity: '3-5 reviews/week',
  rankingImpact: 'Sustainable',
  summary: 'Retention is average for the category.',
  recommendations: ['Add a streak reminder'],
};

describe('Growth Intel reports', () => {
  it('the velocity report: projections with grouping, the timeline and the tips', async () => {
    const text = flat(await exportVelocityPdf(velocity, 'Tally Forge'));
    for (const part of [
      'Install Velocity Report',
      'Tally Forge',
      'Projections',
      'Cost Per Install $2.00',
      'Daily Installs 200',
      'Weekly Installs 1,395',
      'Monthly Installs 6,000',
      'Estimated Rank Top 50',
      '8-Week Timeline',
      'Week 1 1,395 1,395 Top 50',
      'Recommendations',
      'Good velocity',
    ]) {
      expect(text).toContain(part);
    }
  });

  it('the strategy report: subtitle, weeks with their detail lines, fixes, channels and risks', async () => {
    const text = flat(await exportStrategyPdf(strategyDoc, 'Tally Forge'));
    for (const part of [
      '30-Day Strategy Report',
      '30-Day Plan for Tally Forge',
      'Tally Forge — Budget: $500/month — Est. 1,500 installs',
      'Week-by-Week Plan',
      'Week 1: Week title 1',
      'Focus: ASO Foundation | Budget: $125 | Est. 100 installs | Milestone: Milestone 1',
      'Action 4b',
      'ASO Quick Fixes',
      'Marketing Channels',
      'Google Ads app campaigns $300 3x',
      'Key Risks',
      'Low review count',
    ]) {
      expect(text).toContain(part);
    }
  });

  it('the retention report: score card, metrics and the curve from day 0', async () => {
    const text = flat(await exportRetentionPdf(retentionDoc, 'Tally Forge'));
    for (const part of [
      'Retention Impact Report',
      '72',
      '/ 100 sustainability',
      'Retention is average',
      'Ranking Impact Sustainable',
      'Active Users (30d) 3,500',
      'Active Users (90d) 1,200-1,500',
      'Review Velocity 3-5 reviews/week',
      'Day 0 100%',
      'Day 7 15%',
      'Recommendations',
    ]) {
      expect(text).toContain(part);
    }
  });

  it('an empty app name becomes "App", and documents from an old cache still export', async () => {
    const broken = { title: '', summary: 7, weeks: 'none' } as unknown as StrategyDocument;
    const bytes = await exportStrategyPdf(broken, '');
    const text = flat(bytes);
    expect(text).toContain('30-Day Breakout Strategy');
    // Without a budget or an install figure the subtitle is the app's name alone.
    expect(text).toContain('30-Day Breakout Strategy App ');
    expect(text).not.toMatch(/Budget: \$\/month|Est\. installs/);
    // The plan's section title is the last thing drawn above the footer: no week line, no detail line.
    const words = pdfWords(bytes);
    const plan = words.find((w) => w.text === 'Week-by-Week')!;
    expect(plan).toBeDefined();
    expect(words.filter((w) => w.yMin > plan.yMax && w.yMax < 297 - 16).map((w) => w.text)).toEqual([]);
    expect(flat(await exportRetentionPdf({} as RetentionDocument, ''))).toContain('Retention Impact Report App');
    expect(flat(await exportVelocityPdf({ timeline: [{ week: 'x' }] } as unknown as typeof velocity, ''))).toContain('Cost Per Install $0.00');
  });

  it('wraps a 60-word strategy title, with the subtitle and the summary below it', async () => {
    const words = pdfWords(await exportStrategyPdf({ ...strategyDoc, title: taggedText('title', 60) }, 'Tally Forge'));
    const title = taggedWords(words, 'title');
    expect(title.map((w) => w.text)).toEqual(taggedText('title', 60).split(' '));
    expect(outsideContentArea(title)).toEqual([]);
    const subtitle = words.find((w) => w.text === 'Budget:')!;
    expect(subtitle.yMin).toBeGreaterThan(Math.max(...title.map((w) => w.yMax)));
    expect(words.find((w) => w.text === 'Start')!.yMin).toBeGreaterThan(subtitle.yMax);
  });

  it('draws the light theme on a white page and the dark one on the dark background', async () => {
    for (const [theme, bg] of [
      ['light', lightPalette.bg],
      ['dark', darkPalette.bg],
    ] as const) {
      const [page] = renderPages(await exportRetentionPdf(retentionDoc, 'Tally Forge', theme));
      const corner = page.pixelAt(5, 200);
      expect(corner.map((v, i) => Math.abs(v - bg[i]) <= 8).every(Boolean)).toBe(true);
    }
  });

  it('names the files after the app, "App" without one', () => {
    expect([velocityPdfName('Tally'), strategyPdfName(''), retentionPdfName('Tally')]).toEqual([
      'Tally - Install Velocity',
      'App - 30-Day Strategy',
      'Tally - Retention Impact',
    ]);
  });
});
