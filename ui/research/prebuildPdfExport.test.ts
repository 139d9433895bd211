// @vitest-environment node
// The two Prebuild Discovery reports read back as a reader sees them.
import { beforeAll, describe, expect, it } from 'vitest';
import { useFontsFromDisk } from '../reports/testing/diskFonts';
import { outsideContentArea, pdfPageTexts, pdfWords, renderPages, taggedText, taggedWords, type PdfWord } from '../reports/testing/pdfReadback';
import { loadReportFonts } from '../reports/reportFonts';
import { darkPalette, lightPalette } from '../reports/reportKit';
import { exportIdeaGeneratorPdf, exportMarketAnalysisPdf } from './prebuildPdfExport';

beforeAll(async () => {
  useFontsFromDisk();
  await loadReportFonts();
});

const PAGE_H = 297;
const LIMIT = PAGE_H - 22;

const full = {
  verdict: 'green-light',
  verdictScore: 8,
  verdictSummary: 'Few direct rivals; Leaven Pro leads with 3,100 reviews.',
  marketSize: 'niche',
  saturation: 'underserved',
  topCompetitors: [
    { appName: 'Leaven Pro', packageName: 'a', rating: '4.5', ratingCount: '3,100', strengths: ['timers', 'recipes'] },
    { appName: 'Crumbly', packageName: 'b', rating: '', ratingCount: '', strengths: [] },
  ],
  barriers: Array.from({ length: 5 }, (_, i) => ({ factor: `Barrier ${i + 1}`, severity: ['high', 'medium', 'low'][i % 3], detail: 'Detail text.' })),
  opportunities: Array.from({ length: 5 }, (_, i) => ({ opportunity: `Opening ${i + 1}`, impact: 'high', detail: 'Detail.' })),
  monetizationPotential: { model: 'subscription', estimate: '$200-$800/month', reasoning: 'Bakers pay for reminders.' },
  budgetToCompete: { minimum: '$50/month', recommended: '$300/month', reasoning: 'Mostly ASO.' },
  timeToTraction: '3-6 months',
  differentiatorSuggestions: ['Hydration calculator', 'Pivot angle: bakeries'],
  finalAdvice: 'Build it, narrowly.',
};

const near = (a: readonly number[], b: readonly number[], tolerance = 18) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

describe('exportMarketAnalysisPdf', () => {
  it('prints the verdict, score and every section', async () => {
    const bytes = await exportMarketAnalysisPdf(full, 'A simple app to track my sourdough starter feeding schedule', 'HEALTH_AND_FITNESS');
    const text = pdfPageTexts(bytes).join('\n');
    for (const part of [
      'Market Analysis Report',
      'Category: HEALTH_AND_FITNESS',
      'GREEN LIGHT',
      'Confidence Score',
      '8/10',
      'Market Overview',
      'Niche',
      'Underserved',
      'Revenue & Budget Analysis',
      'MONETIZATION REASONING',
      'Entry Barriers',
      'MEDIUM',
      'HIGH IMPACT',
      'Top Competitors',
      '4.5 / 5',
      '--',
      'Differentiation Strategy',
      'Final Advice',
      'Build it, narrowly.',
    ]) {
      expect(text).toContain(part);
    }
  });

  it('starts the banner at 48 without category and idea text', async () => {
    const bytes = await exportMarketAnalysisPdf(full, '   ', '');
    const word = pdfWords(bytes).find((w) => w.text === 'Confidence');
    expect(word).toBeDefined();
    // The baseline lies just above the box's bottom (the descent of an 8 pt face).
    expect(Math.abs(word!.yMax - 0.6 - 65)).toBeLessThanOrEqual(1);
  });

  it('draws an unknown verdict in its own words on amber, in both themes', async () => {
    for (const [theme, C] of [['dark', darkPalette], ['light', lightPalette]] as const) {
      const bytes = await exportMarketAnalysisPdf({ ...full, verdict: 'weird', verdictScore: 5 }, '', '', theme);
      expect(pdfPageTexts(bytes)[0]).toContain('WEIRD');
      const [page] = renderPages(bytes, 110);
      // The banner's left strip, below the heading.
      expect(near(page.pixelAt(15, 58), C.amber)).toBe(true);
      expect(near(page.pixelAt(100, 3), C.surface)).toBe(true);
    }
  });

  it('renders a malformed document with its empty parts', async () => {
    const bytes = await exportMarketAnalysisPdf({ verdict: 'red-flag', barriers: 'many', topCompetitors: null, budgetToCompete: 3 }, 'x', '');
    const text = pdfPageTexts(bytes).join('\n');
    expect(text).toContain('RED FLAG');
    expect(text).toContain('--/10');
    expect(text).not.toContain('Entry Barriers');
    expect(text).not.toContain('Top Competitors');
  });
});

describe('long texts', () => {
  // Every long part is made of numbered words, so the read-back shows any word lost or out of place.
  const longIdea = taggedText('idea', 1700);
  const counts = { idea: 1700, factor: 30, detail: 400, advice: 600, summary: 300 };

  it.each(['dark', 'light'] as const)('a market report reads back every word of its long parts (%s)', async (theme) => {
    expect(longIdea.length).toBeGreaterThanOrEqual(14_000);
    const report = {
      ...full,
      verdictSummary: taggedText('summary', counts.summary),
      barriers: [{ factor: taggedText('factor', counts.factor), severity: 'high', detail: taggedText('detail', counts.detail) }, ...full.barriers],
      finalAdvice: taggedText('advice', counts.advice),
    };
    const bytes = await exportMarketAnalysisPdf(report, longIdea, 'FOOD_AND_DRINK', theme);
    const words = pdfWords(bytes);
    for (const [tag, count] of Object.entries(counts)) {
      const read = taggedWords(words, tag);
      expect(read.map((w) => w.text), tag).toEqual(taggedText(tag, count).split(' '));
      expect(outsideContentArea(read), tag).toEqual([]);
    }
    // A long barrier heading wraps short of its severity badge (18 wide at the right margin).
    expect(Math.max(...taggedWords(words, 'factor').map((w) => w.xMax))).toBeLessThan(210 - 14 - 18);
    // The verdict follows the idea card, the summary follows the verdict.
    const below = (a: PdfWord, b: PdfWord) => a.page > b.page || (a.page === b.page && a.yMin > b.yMax);
    const verdict = words.find((w) => w.text === 'Confidence')!;
    expect(below(verdict, taggedWords(words, 'idea').at(-1)!)).toBe(true);
    expect(below(taggedWords(words, 'summary')[0], verdict)).toBe(true);
  });

  it('wraps a long idea name and audience short of the score badge, in a taller banner', async () => {
    const long = idea(1, { name: taggedText('name', 20), targetAudience: taggedText('aud', 30), tagline: 'Tagline here' });
    const words = pdfWords(await exportIdeaGeneratorPdf({ reasoning: '', ideas: [long, idea(2)] }, 'x'));
    const name = taggedWords(words, 'name');
    const audience = taggedWords(words, 'aud');
    expect(name.map((w) => w.text)).toEqual(taggedText('name', 20).split(' '));
    expect(audience.map((w) => w.text)).toEqual(taggedText('aud', 30).split(' '));
    // The badge (22 wide at the right margin) holds "7/10".
    const badge = words.find((w) => w.text === '7/10')!;
    expect(Math.max(...[...name, ...audience].map((w) => w.xMax))).toBeLessThan(badge.xMin);
    expect(Math.min(...audience.map((w) => w.yMin))).toBeGreaterThan(Math.max(...name.map((w) => w.yMax)));
    expect(words.find((w) => w.text === 'Tagline')!.yMin).toBeGreaterThan(Math.max(...audience.map((w) => w.yMax)) + 4);
  });

  it('an idea report reads back its long strategy note and "based on" text', async () => {
    const bytes = await exportIdeaGeneratorPdf({ reasoning: taggedText('reason', 1500), ideas: [idea(1)] }, taggedText('based', 80));
    const words = pdfWords(bytes);
    for (const [tag, count] of [['reason', 1500], ['based', 80]] as const) {
      const read = taggedWords(words, tag);
      expect(read.map((w) => w.text)).toEqual(taggedText(tag, count).split(' '));
      expect(outsideContentArea(read)).toEqual([]);
    }
    // The strategy note's card starts 9 below the last "based on" line.
    const lastBased = taggedWords(words, 'based').at(-1)!;
    expect(taggedWords(words, 'reason')[0].yMin).toBeGreaterThan(lastBased.yMax + 8);
  });
});

const idea = (i: number, extra: Record<string, unknown> = {}) => ({
  name: `Idea ${i}`,
  tagline: 'A tagline of ten words or fewer for this idea',
  category: 'TOOLS',
  targetAudience: 'Kiln owners',
  problemSolved: 'Problem text. '.repeat(20),
  marketOpportunity: 'Opportunity text. '.repeat(20),
  verdict: 'proceed-with-caution',
  verdictScore: 7,
  whyNow: 'Timing text. '.repeat(15),
  monetization: 'Three dollars a month. '.repeat(8),
  competitiveEdge: 'Edge text. '.repeat(15),
  ...extra,
});

describe('exportIdeaGeneratorPdf', () => {
  it('leaves out an empty Why Now and prints the rest', async () => {
    const bytes = await exportIdeaGeneratorPdf({ reasoning: 'Hobby niches.', ideas: [idea(1, { whyNow: '' })] }, 'pottery, kilns');
    const text = pdfPageTexts(bytes).join('\n');
    expect(text).toContain('App Idea Report');
    expect(text).toContain('Based on: pottery, kilns');
    expect(text).toContain('7/10');
    expect(text).toMatch(/TOOLS\s+\|\s+Kiln owners/);
    for (const label of ['PROBLEM SOLVED', 'MARKET OPPORTUNITY', 'MONETIZATION', 'COMPETITIVE EDGE']) expect(text).toContain(label);
    expect(text).not.toContain('WHY NOW');
  });

  it('renders a reply whose ideas are an object as a report without ideas', async () => {
    const text = pdfPageTexts(await exportIdeaGeneratorPdf({ ideas: { name: 'Stray' }, reasoning: 'Only strategy.' }, '')).join('\n');
    expect(text).toContain('Only strategy.');
    expect(text).not.toContain('Stray');
    expect(text).not.toContain('#1');
  });

  it('starts each of eight long ideas where 70 mm remain, else on a new page', async () => {
    const bytes = await exportIdeaGeneratorPdf({ reasoning: 'R', ideas: Array.from({ length: 8 }, (_, i) => idea(i + 1)) }, 'x');
    const words = pdfWords(bytes);
    const starts = Array.from({ length: 8 }, (_, i) => words.find((w) => w.text === `#${i + 1}`));
    expect(starts.every(Boolean)).toBe(true);
    expect(new Set(starts.map((w) => w!.page)).size).toBeGreaterThan(2);
    // The lowest text of a page above its footer.
    const contentBottom = (page: number) => Math.max(...words.filter((w) => w.page === page && w.yMax < LIMIT + 2).map((w) => w.yMax));
    let freshPages = 0;
    starts.forEach((w, i) => {
      // "#n" stands 8 below the banner's top.
      const top = w!.yMax - 0.8 - 8;
      expect(top + 70).toBeLessThanOrEqual(LIMIT + 1);
      if (i > 0 && Math.abs(top - 38) <= 1.5) {
        freshPages += 1;
        // The idea moved on because the previous page had less than 70 mm left after its content.
        expect(contentBottom(w!.page - 1) + 15 + 70).toBeGreaterThan(LIMIT);
      }
    });
    expect(freshPages).toBeGreaterThan(0);
  });
});
