// @vitest-environment node
// The kit's output read back as a reader sees it: text, word positions, fonts and pixels.
import { beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { useFontsFromDisk } from './testing/diskFonts';
import {
  outsideContentArea,
  pdfFonts,
  pdfPageTexts,
  pdfWords,
  renderPages,
  savePngPages,
  taggedText,
  taggedWords,
  type PdfWord,
} from './testing/pdfReadback';
import { loadReportFonts, printableText } from './reportFonts';
import {
  createReportDoc,
  darkPalette,
  drawBullet,
  drawBulletList,
  drawLabelledText,
  drawParagraph,
  drawReportTitle,
  drawSection,
  drawSummaryCard,
  drawTextCard,
  ensureSpace,
  finishReport,
  levelColor,
  lightPalette,
  paletteFor,
  reportBrandAddress,
  afterTable,
  reportTable,
  scoreColor10,
  scoreColor100,
  textStyle,
  type ReportContext,
} from './reportKit';

const PAGE_H = 297;
const FOOTER_RULE = PAGE_H - 16;
const mixed = 'Ålesund — café → ★ 写真エディター Photo 사진 편집기';

beforeAll(async () => {
  useFontsFromDisk();
  await loadReportFonts();
});

const near = (a: readonly number[], b: readonly number[], tolerance = 2) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

/** Words below the footer rule other than the footer's own two texts. */
function underFooter(words: PdfWord[]): PdfWord[] {
  return words.filter((w) => w.yMax > FOOTER_RULE && w.text !== reportBrandAddress && !/^\d+$|^\/$/.test(w.text));
}

function hasPixel(page: ReturnType<typeof renderPages>[number], box: PdfWord, colour: readonly number[]) {
  for (let x = box.xMin; x <= box.xMax; x += 0.1) {
    for (let y = box.yMin; y <= box.yMax; y += 0.1) if (near(page.pixelAt(x, y), colour, 3)) return true;
  }
  return false;
}

describe('page frame', () => {
  it('numbers every footer with the final page count', () => {
    const ctx = createReportDoc('Footers', 'dark');
    let y = ensureSpace(ctx.doc, 270, 30, 'Footers', ctx.C);
    y = ensureSpace(ctx.doc, 270, 30, 'Footers', ctx.C);
    expect(y).toBe(38);
    const pages = pdfPageTexts(finishReport(ctx.doc, ctx.C));
    expect(pages).toHaveLength(3);
    pages.forEach((text, i) => {
      expect(text).toMatch(new RegExp(`(^|\\s)${i + 1}\\s*/\\s*3(\\s|$)`));
      expect(text).toContain(reportBrandAddress);
      expect(text).toContain('Footers');
    });
  });

  it('keeps a block that fits and starts a framed page for one that does not', () => {
    const ctx = createReportDoc('Space', 'dark');
    expect(ensureSpace(ctx.doc, 255, 20, 'Space', ctx.C)).toBe(255);
    expect(ctx.doc.getNumberOfPages()).toBe(1);
    expect(ensureSpace(ctx.doc, 256, 20, 'Space', ctx.C)).toBe(38);
    expect(ctx.doc.getNumberOfPages()).toBe(2);
    const [, second] = renderPages(finishReport(ctx.doc, ctx.C), 40);
    expect(near(second.pixelAt(100, 200), darkPalette.bg)).toBe(true);
    expect(near(second.pixelAt(5, 10), darkPalette.surface)).toBe(true);
  });

  it('paints a light page white with the product name in the light primary', () => {
    const ctx = createReportDoc('Light', 'light');
    const bytes = finishReport(ctx.doc, ctx.C);
    const [page] = renderPages(bytes, 200);
    expect(page.pixelAt(100, 150)).toEqual([255, 255, 255]);
    const name = pdfWords(bytes).find((w) => w.text === 'Kestrava')!;
    expect(name).toBeDefined();
    expect(hasPixel(page, name, [0, 180, 120])).toBe(true);
    expect(hasPixel(page, name, [0, 255, 170])).toBe(false);
  });
});

describe('content crossing pages', () => {
  it('gives every page of a long table its frame and header row, and no row under the footer', () => {
    const ctx = createReportDoc('Table', 'dark');
    reportTable(ctx.doc, {
      startY: 60,
      head: [['Keyword', 'Rank']],
      body: Array.from({ length: 60 }, (_, i) => [`kw${i + 1}`, String(i + 1)]),
    });
    const end = afterTable(ctx.doc);
    const bytes = finishReport(ctx.doc, ctx.C);
    const words = pdfWords(bytes);
    const pageCount = ctx.doc.getNumberOfPages();
    expect(pageCount).toBeGreaterThan(2);
    expect(underFooter(words)).toEqual([]);
    const images = renderPages(bytes, 40);
    for (let page = 2; page <= pageCount; page += 1) {
      const onPage = words.filter((w) => w.page === page);
      expect(onPage.some((w) => w.text === 'Keyword')).toBe(true);
      expect(onPage.some((w) => w.text === 'Kestrava')).toBe(true);
      // The header row starts right under the header band.
      expect(onPage.find((w) => w.text === 'Keyword')!.yMin).toBeGreaterThan(38);
      expect(near(images[page - 1].pixelAt(3, 280), darkPalette.bg)).toBe(true);
      expect(near(images[page - 1].pixelAt(3, 10), darkPalette.surface)).toBe(true);
    }
    const rows = words.filter((w) => /^kw\d+$/.test(w.text)).map((w) => w.text);
    expect(rows).toEqual(Array.from({ length: 60 }, (_, i) => `kw${i + 1}`));
    expect(end).toBeGreaterThan(38);
  });

  it('continues a 40-line paragraph overleaf, whole and above the footer', () => {
    const ctx = createReportDoc('Paragraph', 'dark');
    const text = Array.from({ length: 40 }, (_, i) => `line${i + 1}`).join('\n');
    const next = drawParagraph(ctx.doc, 250, text, ctx.cw, ctx.C);
    expect(ctx.doc.getNumberOfPages()).toBe(2);
    const words = pdfWords(finishReport(ctx.doc, ctx.C));
    expect(words.filter((w) => /^line\d+$/.test(w.text)).map((w) => w.text)).toEqual(text.split('\n'));
    expect(underFooter(words)).toEqual([]);
    const overleaf = words.filter((w) => w.page === 2 && /^line\d+$/.test(w.text));
    expect(overleaf[0].yMin).toBeGreaterThan(38);
    const last = overleaf[overleaf.length - 1].yMax;
    expect(next).toBeGreaterThan(last);
    expect(next).toBeLessThan(last + 8);
  });

  // Each block is made of numbered words, so the read-back shows any word lost, doubled or out of place.
  it.each([
    ['a 1,500-word summary card', { word: 1500 }, (ctx: ReportContext) => drawSummaryCard(ctx, 54, taggedText('word', 1500))],
    [
      'a summary card that starts under a section title near the page bottom',
      { word: 300 },
      (ctx: ReportContext) => drawSummaryCard(ctx, drawSection(ctx, 225, 'Final Advice', 'Blocks'), taggedText('word', 300)),
    ],
    ['a 60-word title with a 60-word subtitle', { title: 60, sub: 60 }, (ctx: ReportContext) => drawReportTitle(ctx, taggedText('title', 60), taggedText('sub', 60))],
    ['a title longer than a page', { title: 400 }, (ctx: ReportContext) => drawReportTitle(ctx, taggedText('title', 400), '')],
  ])('reads back %s whole, inside the margins and above the footer', (_name, counts, draw) => {
    const ctx = createReportDoc('Blocks', 'dark');
    const next = draw(ctx);
    const lastPage = ctx.doc.getNumberOfPages();
    const words = pdfWords(finishReport(ctx.doc, ctx.C));
    const block = Object.keys(counts).flatMap((tag) => taggedWords(words, tag));
    for (const [tag, count] of Object.entries(counts)) {
      expect(taggedWords(words, tag).map((w) => w.text)).toEqual(taggedText(tag, count).split(' '));
    }
    expect(outsideContentArea(block)).toEqual([]);
    expect(underFooter(words)).toEqual([]);
    // What follows starts below the block's last line.
    expect(next).toBeGreaterThan(Math.max(...block.filter((w) => w.page === lastPage).map((w) => w.yMax)));
  });

  it.each(['dark', 'light'] as const)('gives each page of a continued %s summary card its own card, clear of the footer', (theme) => {
    const ctx = createReportDoc('Card', theme);
    drawSummaryCard(ctx, 54, taggedText('word', 1500));
    const bytes = finishReport(ctx.doc, ctx.C);
    const words = taggedWords(pdfWords(bytes), 'word');
    const pages = renderPages(bytes, 60);
    expect(pages.length).toBeGreaterThan(2);
    pages.forEach((page, i) => {
      const onPage = words.filter((w) => w.page === i + 1);
      expect(onPage.length).toBeGreaterThan(0);
      const top = Math.min(...onPage.map((w) => w.yMin));
      const bottom = Math.max(...onPage.map((w) => w.yMax));
      // Inside the card beside the text, from above its first line to below its last.
      for (const y of [top - 2, (top + bottom) / 2, bottom + 2]) expect(near(page.pixelAt(17, y), ctx.C.surface, 3)).toBe(true);
      // The margin beside it, and the gap between the card and the footer rule, show the page.
      expect(near(page.pixelAt(8, (top + bottom) / 2), ctx.C.bg, 3)).toBe(true);
      expect(near(page.pixelAt(100, 278.5), ctx.C.bg, 3)).toBe(true);
    });
  });

  it('leaves blocks that fit where they are', () => {
    const ctx = createReportDoc('Fit', 'dark');
    expect(drawParagraph(ctx.doc, 100, 'one\ntwo', ctx.cw, ctx.C)).toBeCloseTo(100 + 2 * 9 * 0.44 + 3);
    expect(drawLabelledText(ctx.doc, 120, 'Label', 'text', ctx.cw, ctx.C)).toBeCloseTo(120 + 4.5 + 4 + 4);
    expect(drawBullet(ctx.doc, 140, 'point', ctx.C.green, ctx.cw, ctx.C)).toBeCloseTo(140 + 4 + 3);
    expect(drawSummaryCard(ctx, 160, 'one\ntwo')).toBeCloseTo(160 + 2 * 4.2 + 12 + 8);
    expect(drawReportTitle(ctx, 'Heading', 'Subtitle')).toBe(54);
    expect(ctx.doc.getNumberOfPages()).toBe(1);
  });
});

describe('scripts and fonts', () => {
  it('prints app names in any script as written and drops what cannot print', () => {
    const ctx = createReportDoc('Scripts', 'dark');
    // App names come in the subtitles; at 20 pt this one is wider than the page and would wrap.
    drawReportTitle(ctx, '🚀 Launch', mixed);
    drawParagraph(ctx.doc, 80, 'tab\there\u0007bell\r\nnext\u200d', ctx.cw, ctx.C);
    const [text] = pdfPageTexts(finishReport(ctx.doc, ctx.C));
    const lines = text.split('\n').map((l) => l.trim());
    expect(lines).toContain(mixed);
    expect(lines).toContain('Launch');
    expect(lines).toContain('tab herebell');
    expect(lines).toContain('next');
  });

  it.each([
    ['\u{1F680} Launch', ' Launch'],
    ['a\u0000b\u001bc\u0085d', 'abcd'],
    ['❤\uFE0F', '❤'],
    ['\uE000', '□'],
    ['line\nbreak', 'line\nbreak'],
  ])('makes %j printable', (input, output) => {
    expect(printableText(input)).toBe(output);
  });

  it('draws markup as the text it is', () => {
    const ctx = createReportDoc('Safety', 'dark');
    const markup = '<img src=x onerror=alert(1)> <svg><script>1</script></svg>';
    drawParagraph(ctx.doc, 60, markup, ctx.cw, ctx.C);
    expect(() => (ctx.doc as unknown as { html(s: string): unknown }).html(markup)).toThrow('as text only');
    expect(pdfPageTexts(finishReport(ctx.doc, ctx.C))[0]).toContain('<img src=x onerror=alert(1)>');
  });

  it('adds a fallback face only to documents that use it', () => {
    const fontsOf = (text: string) => {
      const ctx = createReportDoc('Fonts', 'dark');
      drawParagraph(ctx.doc, 60, text, ctx.cw, ctx.C);
      return pdfFonts(finishReport(ctx.doc, ctx.C))
        .filter((f) => f.embedded)
        .map((f) => f.name);
    };
    const latin = fontsOf('Plain • text → ✓');
    expect(latin.every((name) => name === 'DejaVuSans')).toBe(true);
    expect(fontsOf('写真')).toContain('DroidSansFallback');
    expect(fontsOf('写真')).not.toContain('NanumGothic');
    expect(fontsOf('사진')).toContain('NanumGothic');
    expect(fontsOf('사진')).not.toContain('DroidSansFallback');
  });
});

describe('colour scales', () => {
  it.each([
    [scoreColor100, 69, 'amber'],
    [scoreColor100, 70, 'green'],
    [scoreColor100, 39.9, 'red'],
    [scoreColor100, 40, 'amber'],
    [scoreColor10, 3.9, 'red'],
    [scoreColor10, 4, 'orange'],
    [scoreColor10, 6, 'amber'],
    [scoreColor10, 8, 'green'],
  ] as const)('%o of %d is %s', (scale, score, key) => {
    expect(scale(score, lightPalette)).toBe(lightPalette[key]);
  });

  it('maps levels and themes', () => {
    expect(levelColor('high', darkPalette)).toBe(darkPalette.red);
    expect(levelColor('medium', darkPalette)).toBe(darkPalette.amber);
    expect(levelColor('whatever', darkPalette)).toBe(darkPalette.green);
    expect(paletteFor('light')).toBe(lightPalette);
    expect(paletteFor('sepia')).toBe(darkPalette);
    expect(paletteFor(undefined)).toBe(darkPalette);
  });
});

/** A report with every block, a page-spanning table and the mixed-script line. */
function sampleReport(theme: 'dark' | 'light'): { ctx: ReportContext; bytes: Uint8Array } {
  const title = 'Growth Report';
  const ctx = createReportDoc(title, theme);
  let y = drawReportTitle(ctx, 'Growth Intel Report', mixed);
  y = drawSummaryCard(ctx, y, 'Trail planners grow fastest in spring; offline maps and elevation are what reviewers praise. '.repeat(3));
  y = drawSection(ctx, y, 'Strengths', title);
  y = drawBulletList(ctx, y, ['Offline maps ✓', 'Elevation profiles ▸ detailed', '写真 and 사진 support'], ctx.C.green, title);
  y = drawSection(ctx, y, 'Risks', title, 30, ctx.C.red);
  y = drawLabelledText(ctx.doc, y, 'Competition', 'Three apps share the top keywords — “hiking”, “trail”, “planner”.', ctx.cw, ctx.C);
  y = drawParagraph(ctx.doc, y, 'Muted paragraph text explaining the figures below. '.repeat(4), ctx.cw, ctx.C);
  y = drawSection(ctx, y, 'Keyword ranks', title);
  reportTable(ctx.doc, {
    startY: y,
    head: [['Keyword', 'Rank', 'Trend']],
    body: Array.from({ length: 45 }, (_, i) => [i === 3 ? '写真エディター' : `keyword ${i + 1}`, String(i + 1), i % 3 ? '↑' : '↓']),
    labelColumnWidth: 70,
  });
  y = ensureSpace(ctx.doc, afterTable(ctx.doc), 20, title, ctx.C);
  drawParagraph(ctx.doc, y, 'End of report.', ctx.cw, ctx.C, 9, ctx.C.dim);
  return { ctx, bytes: finishReport(ctx.doc, ctx.C) };
}

describe('sample report', () => {
  it.each(['dark', 'light'] as const)('draws every block in the %s theme', (theme) => {
    const { bytes } = sampleReport(theme);
    const text = pdfPageTexts(bytes).join('\n');
    for (const expected of [mixed, 'Strengths', 'COMPETITION', '“hiking”', '写真エディター', 'keyword 45', 'End of report.']) {
      expect(text).toContain(expected);
    }
    expect(underFooter(pdfWords(bytes))).toEqual([]);
    const dir = process.env.KESTRAVA_REPORT_PICTURES;
    if (dir) {
      mkdirSync(dir, { recursive: true });
      savePngPages(bytes, dir, `sample-${theme}`);
    }
  });
});

describe('text cards crossing pages', () => {
  const lines = (tag: string, n: number) => Array.from({ length: n }, (_, i) => `${tag}${i + 1}`);
  const height = (w: PdfWord) => w.yMax - w.yMin;

  it('keeps the style of its first part in every part that goes on overleaf', () => {
    const ctx = createReportDoc('Cards', 'dark');
    // The figure beside the text is drawn in another face and size: the parts must not take it.
    drawTextCard(ctx, 200, lines('card', 40), {
      x: 22, top: 8, step: 5, bottom: 6, style: textStyle(ctx.doc, 'bold', 12, ctx.C.text),
      decorate: (top) => {
        textStyle(ctx.doc, 'normal', 6, ctx.C.dim)();
        ctx.doc.text('figure', 150, top + 6);
      },
    });
    const read = taggedWords(pdfWords(finishReport(ctx.doc, ctx.C)), 'card');
    expect(read.map((w) => w.text)).toEqual(lines('card', 40));
    expect(new Set(read.map((w) => w.page)).size).toBeGreaterThan(1);
    const first = height(read[0]);
    for (const w of read) expect(Math.abs(height(w) - first), `${w.text} on page ${w.page}`).toBeLessThan(0.2);
    expect(outsideContentArea(read)).toEqual([]);
  });

  it.each([
    // Where the card starts, how many lines it holds, and how many stay on the first page.
    ['one line left above the footer: the card starts overleaf', 262, 5, 0],
    ['two lines left: they stay, the rest goes on', 257, 5, 2],
    ['a one-line card fits in one line', 262, 1, 1],
  ] as const)('holds at least two lines in a part: %s', (_what, y, count, onFirst) => {
    const ctx = createReportDoc('Cards', 'dark');
    drawTextCard(ctx, y, lines('part', count), { x: 22, top: 8, step: 5, bottom: 3, style: textStyle(ctx.doc, 'normal', 9, ctx.C.text) });
    const read = taggedWords(pdfWords(finishReport(ctx.doc, ctx.C)), 'part');
    expect(read.map((w) => w.text)).toEqual(lines('part', count));
    expect(read.filter((w) => w.page === 1)).toHaveLength(onFirst);
    expect(outsideContentArea(read)).toEqual([]);
  });
});
