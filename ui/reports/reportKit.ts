// The one kit every exported report draws with: an A4 page frame (background, header band,
// footer), a few blocks at fixed positions, and the table plug-in in the reports' style.
// Positions are millimetres from the top left corner.

import { jsPDF } from 'jspdf';
import { formatWhole } from '../api/figures';
import autoTable, { type CellHookData, type HookData, type UserOptions } from 'jspdf-autotable';
import { loadReportFonts, reportFontsLoaded } from './reportFonts';
import { installFaceRuns } from './reportText';

export type Rgb = readonly [number, number, number];

export interface ReportPalette {
  bg: Rgb;
  surface: Rgb;
  surfaceAlt: Rgb;
  border: Rgb;
  primary: Rgb;
  green: Rgb;
  amber: Rgb;
  orange: Rgb;
  red: Rgb;
  violet: Rgb;
  text: Rgb;
  muted: Rgb;
  dim: Rgb;
  badgeText: Rgb;
  tableAltRow: Rgb;
}

export type ReportTheme = 'dark' | 'light';

export const darkPalette: ReportPalette = {
  bg: [10, 10, 10],
  surface: [26, 26, 46],
  surfaceAlt: [22, 33, 62],
  border: [42, 42, 60],
  primary: [0, 255, 170],
  green: [74, 222, 128],
  amber: [251, 191, 36],
  orange: [251, 146, 60],
  red: [248, 113, 113],
  violet: [167, 139, 250],
  text: [240, 240, 245],
  muted: [156, 163, 175],
  dim: [107, 114, 128],
  badgeText: [10, 10, 10],
  tableAltRow: [26, 26, 46],
};

export const lightPalette: ReportPalette = {
  bg: [255, 255, 255],
  surface: [245, 245, 248],
  surfaceAlt: [235, 238, 245],
  border: [210, 215, 225],
  primary: [0, 180, 120],
  green: [22, 163, 74],
  amber: [180, 130, 0],
  orange: [194, 100, 20],
  red: [200, 50, 50],
  violet: [120, 90, 210],
  text: [20, 20, 30],
  muted: [80, 85, 100],
  dim: [130, 135, 145],
  badgeText: [255, 255, 255],
  tableAltRow: [245, 245, 248],
};

export function paletteFor(theme: string | undefined): ReportPalette {
  return theme === 'light' ? lightPalette : darkPalette;
}

/** The maker's web address in every footer. */
export const reportBrandAddress = 'durmelin.com';
export const productName = 'Kestrava';

export const MARGIN = 14;
export const CONTENT_TOP = 38;
/** Content stops this far above the page bottom; the footer lies below. */
export const BOTTOM_RESERVE = 22;

export interface ReportContext {
  doc: jsPDF;
  /** The first free vertical position. */
  y: number;
  /** Content width. */
  cw: number;
  C: ReportPalette;
  w: number;
}

interface Frame {
  title: string;
  C: ReportPalette;
  /** Pages that have their background and header. */
  framed: Set<number>;
}

const frames = new WeakMap<jsPDF, Frame>();

const pageWidth = (doc: jsPDF) => doc.internal.pageSize.getWidth();
const pageHeight = (doc: jsPDF) => doc.internal.pageSize.getHeight();
const currentPage = (doc: jsPDF) => doc.getCurrentPageInfo().pageNumber;
const fill = (doc: jsPDF, c: Rgb) => doc.setFillColor(c[0], c[1], c[2]);
const ink = (doc: jsPDF, c: Rgb) => doc.setTextColor(c[0], c[1], c[2]);
const stroke = (doc: jsPDF, c: Rgb) => doc.setDrawColor(c[0], c[1], c[2]);

function font(doc: jsPDF, style: 'normal' | 'bold' | 'italic', size: number): void {
  doc.setFont('helvetica', style);
  doc.setFontSize(size);
}

/** Sets a text's font, size and colour when called; a block that goes on overleaf calls it again there. */
export function textStyle(doc: jsPDF, style: 'normal' | 'bold' | 'italic', size: number, colour: Rgb): () => void {
  return () => {
    font(doc, style, size);
    ink(doc, colour);
  };
}

export function paintBackground(doc: jsPDF, C: ReportPalette): void {
  fill(doc, C.bg);
  doc.rect(0, 0, pageWidth(doc), pageHeight(doc), 'F');
}

export function reportDate(date = new Date()): string {
  return date.toLocaleDateString('en-US', { month: 'long', day: 'numeric', year: 'numeric' });
}

export function drawPageHeader(doc: jsPDF, title: string, C: ReportPalette): void {
  const w = pageWidth(doc);
  fill(doc, C.surface);
  doc.rect(0, 0, w, 28, 'F');
  fill(doc, C.primary);
  doc.rect(0, 28, w, 0.8, 'F');
  font(doc, 'normal', 9);
  ink(doc, C.muted);
  doc.text(title, MARGIN, 17);
  font(doc, 'bold', 14);
  ink(doc, C.primary);
  doc.text(productName, w / 2, 17, { align: 'center' });
  font(doc, 'normal', 9);
  ink(doc, C.muted);
  doc.text(reportDate(), w - MARGIN, 17, { align: 'right' });
}

export function drawPageFooter(doc: jsPDF, page: number, pages: number, C: ReportPalette): void {
  const w = pageWidth(doc);
  const h = pageHeight(doc);
  fill(doc, C.border);
  doc.rect(MARGIN, h - 16, w - 2 * MARGIN, 0.3, 'F');
  font(doc, 'normal', 7.5);
  ink(doc, C.primary);
  doc.text(reportBrandAddress, w / 2, h - 7, { align: 'center' });
  ink(doc, C.dim);
  doc.text(`${formatWhole(page)} / ${formatWhole(pages)}`, w - MARGIN, h - 7, { align: 'right' });
}

function frameCurrentPage(doc: jsPDF): void {
  const frame = frames.get(doc);
  if (!frame || frame.framed.has(currentPage(doc))) return;
  frame.framed.add(currentPage(doc));
  paintBackground(doc, frame.C);
  drawPageHeader(doc, frame.title, frame.C);
}

/** A new page with the report's background and header; content continues at 38. */
function newFramedPage(doc: jsPDF, title: string, C: ReportPalette): number {
  doc.addPage();
  let frame = frames.get(doc);
  if (!frame) {
    frame = { title, C, framed: new Set() };
    frames.set(doc, frame);
  }
  frame.framed.add(currentPage(doc));
  paintBackground(doc, C);
  drawPageHeader(doc, title, C);
  return CONTENT_TOP;
}

/** Needs the report faces loaded (`loadReportFonts`, or use `startReport`). */
export function createReportDoc(title: string, theme: string = 'dark'): ReportContext {
  if (!reportFontsLoaded()) throw new Error('Load the report fonts (loadReportFonts) before creating a report');
  const C = paletteFor(theme);
  const doc = new jsPDF({ orientation: 'portrait', unit: 'mm', format: 'a4', compress: true });
  installFaceRuns(doc);
  // Report texts come from AI answers and store pages: they are drawn as text, never parsed as
  // markup or vector graphics.
  for (const path of ['html', 'addSvgAsImage'] as const) {
    (doc as unknown as Record<string, unknown>)[path] = () => {
      throw new Error('Reports draw their texts as text only');
    };
  }
  frames.set(doc, { title, C, framed: new Set([1]) });
  paintBackground(doc, C);
  drawPageHeader(doc, title, C);
  const w = pageWidth(doc);
  return { doc, y: CONTENT_TOP, cw: w - 2 * MARGIN, C, w };
}

/** Loads the faces (once per run) and creates the report. */
export async function startReport(title: string, theme: string = 'dark'): Promise<ReportContext> {
  await loadReportFonts();
  return createReportDoc(title, theme);
}

export function ensureSpace(doc: jsPDF, y: number, needed: number, title: string, C: ReportPalette): number {
  if (y + needed > pageHeight(doc) - BOTTOM_RESERVE) return newFramedPage(doc, title, C);
  return y;
}

export function addPageFooters(doc: jsPDF, C: ReportPalette): void {
  const pages = doc.getNumberOfPages();
  for (let page = 1; page <= pages; page += 1) {
    doc.setPage(page);
    drawPageFooter(doc, page, pages, C);
  }
}

/**
 * Draws wrapped lines from `baseline` on, `step` apart; a line that would reach into the footer
 * goes to a new page with the report's frame (`restyle` sets the text's font and colour again
 * there). Returns the baseline after the last line.
 */
export function drawWrappedLines(doc: jsPDF, lines: readonly string[], x: number, baseline: number, step: number, restyle: () => void): number {
  let at = baseline;
  for (const line of lines) {
    if (at > pageHeight(doc) - BOTTOM_RESERVE) {
      at = continueOnNewPage(doc) + step;
      restyle();
    }
    doc.text(line, x, at);
    at += step;
  }
  return at;
}

/** A new framed page for a block that goes on; returns where it continues. */
function continueOnNewPage(doc: jsPDF): number {
  const frame = frames.get(doc);
  return newFramedPage(doc, frame?.title ?? '', frame?.C ?? darkPalette);
}

const SECTION_TITLE_STEP = 5.5;

/** A section's title beside its accent bar, wrapped short of the right margin, and its rule. */
export function drawSectionTitle(doc: jsPDF, y: number, title: string, C: ReportPalette, accent?: Rgb): number {
  const w = pageWidth(doc);
  fill(doc, accent ?? C.primary);
  doc.roundedRect(MARGIN, y, 3, 10, 1, 1, 'F');
  const after = drawWrappedText(doc, title, 22, y + 7.5, w - MARGIN - 22, SECTION_TITLE_STEP, textStyle(doc, 'bold', 12, C.text));
  const rule = after - SECTION_TITLE_STEP + 6.5;
  stroke(doc, C.border);
  doc.setLineWidth(0.2);
  doc.line(MARGIN, rule, w - MARGIN, rule);
  return rule + 5;
}

export function drawParagraph(doc: jsPDF, y: number, text: string, maxWidth: number, C: ReportPalette, size = 9, color?: Rgb): number {
  const style = textStyle(doc, 'normal', size, color ?? C.muted);
  style();
  const lines = doc.splitTextToSize(text ?? '', maxWidth) as string[];
  const step = size * 0.44;
  return drawWrappedLines(doc, lines, MARGIN, y, step, style) + 3;
}

const LABEL_STEP = 3.5;

export function drawLabelledText(doc: jsPDF, y: number, label: string, text: string, width: number, C: ReportPalette): number {
  const afterLabel = drawWrappedText(doc, (label ?? '').toUpperCase(), 18, y, width - 8, LABEL_STEP, textStyle(doc, 'bold', 7.5, C.primary));
  const style = textStyle(doc, 'normal', 9, C.text);
  style();
  const lines = doc.splitTextToSize(text ?? '', width - 8) as string[];
  return drawWrappedLines(doc, lines, 18, afterLabel - LABEL_STEP + 4.5, 4, style) + 4;
}

export function drawBullet(doc: jsPDF, y: number, text: string, dot: Rgb, width: number, C: ReportPalette): number {
  fill(doc, dot);
  doc.roundedRect(18, y, 2.5, 2.5, 0.5, 0.5, 'F');
  const style = textStyle(doc, 'normal', 9, C.text);
  style();
  const lines = doc.splitTextToSize(text ?? '', width - 14) as string[];
  return drawWrappedLines(doc, lines, 25, y + 2.5, 4, style) - 2.5 + 3;
}

export function drawCard(doc: jsPDF, y: number, height: number, width: number, C: ReportPalette): void {
  fill(doc, C.surface);
  stroke(doc, C.border);
  doc.setLineWidth(0.3);
  doc.roundedRect(MARGIN, y, width, height, 3, 3, 'FD');
}

export interface CardText {
  /** The text's left edge. */
  x: number;
  /** From the card's top to the first baseline. */
  top: number;
  step: number;
  /** From the last baseline to the card's bottom. */
  bottom: number;
  /** The least height of the card's first part, for what it holds beside the text. */
  minHeight?: number;
  /** Sets the text's font and colour. */
  style: () => void;
  /** Draws what the card holds beside the text, in its first part, given the card's top. */
  decorate?: (top: number) => void;
}

/** One line of a framed block: its own left edge, style and distance from the line before. */
export interface FramedRow {
  text: string;
  x: number;
  /** From the previous baseline; the first row of each part sits `top` below the part's top. */
  gap: number;
  style: () => void;
}

export interface RowFrame {
  top: number;
  bottom: number;
  minHeight?: number;
  /** Draws the part's frame (card, banner) before its rows; `first` for the block's first part. */
  frame: (top: number, height: number, first: boolean) => void;
  /** Draws what the first part holds beside its rows, given its top. */
  decorate?: (top: number) => void;
}

/**
 * Rows in a frame. A block that does not fit above the footer is drawn as far as it fits and goes
 * on in a frame of its own on the next page; a part holds at least two rows (or the one row
 * there is). Returns the bottom of the last part.
 */
export function drawFramedRows(ctx: ReportContext, y: number, rows: readonly FramedRow[], box: RowFrame): number {
  const { doc } = ctx;
  const limit = pageHeight(doc) - BOTTOM_RESERVE;
  let top = y;
  let rest = rows;
  let first = true;
  for (;;) {
    const least = first ? (box.minHeight ?? 0) : 0;
    // Baselines from the part's top: the first at `top`, each next one its gap further.
    const baselines: number[] = [];
    for (const row of rest) {
      const at = baselines.length === 0 ? box.top : baselines[baselines.length - 1] + row.gap;
      if (baselines.length > 0 && top + at + box.bottom > limit + 1e-6) break;
      baselines.push(at);
    }
    const fits = baselines.filter((at) => top + at + box.bottom <= limit + 1e-6).length;
    if ((fits < Math.min(2, rest.length) || top + least > limit) && top > CONTENT_TOP) {
      top = continueOnNewPage(doc);
      continue;
    }
    const count = Math.max(1, baselines.length);
    const height = Math.max(least, (baselines[count - 1] ?? box.top) + box.bottom);
    box.frame(top, height, first);
    if (first) box.decorate?.(top);
    rest.slice(0, count).forEach((row, i) => {
      row.style();
      doc.text(row.text, row.x, top + (baselines[i] ?? box.top));
    });
    rest = rest.slice(count);
    if (rest.length === 0) return top + height;
    first = false;
    top = continueOnNewPage(doc);
  }
}

/**
 * A card (`drawCard`, content width) around wrapped lines. A card that does not fit above the
 * footer is drawn as far as it fits and goes on in a card of its own on the next page; a part
 * holds at least two lines (or the one line there is). Returns the bottom of the last part.
 */
export function drawTextCard(ctx: ReportContext, y: number, lines: readonly string[], card: CardText): number {
  const { doc, C, cw } = ctx;
  const rows = (lines.length > 0 ? lines : ['']).map((text) => ({ text, x: card.x, gap: card.step, style: card.style }));
  return drawFramedRows(ctx, y, rows, {
    top: card.top,
    bottom: card.bottom,
    minHeight: card.minHeight,
    frame: (top, height) => drawCard(doc, top, height, cw, C),
    decorate: card.decorate,
  });
}

/**
 * A text wrapped to `width` from `baseline` on, `step` apart, going on overleaf where it reaches
 * the footer. Returns the baseline after the last line.
 */
export function drawWrappedText(doc: jsPDF, text: string, x: number, baseline: number, width: number, step: number, style: () => void): number {
  style();
  const lines = doc.splitTextToSize(text ?? '', width) as string[];
  return drawWrappedLines(doc, lines, x, baseline, step, style);
}

/** The smallest size a badge's text is shrunk to before it wraps. */
const LEAST_BADGE_SIZE = 6;

/**
 * A short text (a score) centred on `x` (or starting at it, `align` "left") and kept inside a
 * badge `width` wide: drawn at
 * `size` when it fits, else at the largest size that fits down to 6 pt, else wrapped at 6 pt with
 * the lines going down from `baseline`. The caller sets the font and colour first; the font size
 * is left as drawn. Returns the size drawn at.
 */
export function drawFittedText(doc: jsPDF, text: string, x: number, baseline: number, width: number, size: number, align: 'center' | 'left' = 'center'): number {
  let at = size;
  doc.setFontSize(at);
  while (at > LEAST_BADGE_SIZE && doc.getTextWidth(text) > width) {
    at = Math.max(LEAST_BADGE_SIZE, at - 0.5);
    doc.setFontSize(at);
  }
  const lines = doc.getTextWidth(text) > width ? (doc.splitTextToSize(text, width) as string[]) : [text];
  lines.forEach((line, i) => doc.text(line, x, baseline + i * at * 0.42, { align }));
  return at;
}

export function afterTable(doc: jsPDF): number {
  const last = (doc as jsPDF & { lastAutoTable?: { finalY?: number } }).lastAutoTable;
  return (last?.finalY ?? CONTENT_TOP) + 8;
}

export function scoreColor10(score: number, C: ReportPalette): Rgb {
  if (score >= 8) return C.green;
  if (score >= 6) return C.amber;
  if (score >= 4) return C.orange;
  return C.red;
}

export function scoreColor100(score: number, C: ReportPalette): Rgb {
  if (score >= 70) return C.green;
  if (score >= 40) return C.amber;
  return C.red;
}

export function levelColor(level: string, C: ReportPalette): Rgb {
  if (level === 'high') return C.red;
  if (level === 'medium') return C.amber;
  return C.green;
}

// The shapes every exporter repeats.

const TITLE_STEP = 8;
const SUBTITLE_STEP = 4;

/** The report's heading and subtitle, each wrapped to the content width; returns where the first block starts. */
export function drawReportTitle(ctx: ReportContext, heading: string, subtitle: string): number {
  const { doc, C, cw } = ctx;
  const headingStyle = textStyle(doc, 'bold', 20, C.text);
  const subtitleStyle = textStyle(doc, 'normal', 9, C.dim);
  headingStyle();
  const headingLines = doc.splitTextToSize(heading ?? '', cw) as string[];
  const afterHeading = drawWrappedLines(doc, headingLines, MARGIN, CONTENT_TOP, TITLE_STEP, headingStyle);
  subtitleStyle();
  const subtitleLines = doc.splitTextToSize(subtitle ?? '', cw) as string[];
  const afterSubtitle = drawWrappedLines(doc, subtitleLines, MARGIN, afterHeading - TITLE_STEP + 6, SUBTITLE_STEP, subtitleStyle);
  return afterSubtitle - SUBTITLE_STEP + 10;
}

export function drawSummaryCard(ctx: ReportContext, y: number, text: string): number {
  const { doc, C, cw } = ctx;
  const style = textStyle(doc, 'normal', 9.5, C.text);
  style();
  const lines = doc.splitTextToSize(text ?? '', cw - 16) as string[];
  return drawTextCard(ctx, y, lines, { x: 22, top: 8, step: 4.2, bottom: 8.2, style }) + 8;
}

export function drawBulletList(ctx: ReportContext, y: number, items: readonly string[], dot: Rgb, title: string, space = 8): number {
  let at = y;
  for (const item of items) {
    at = ensureSpace(ctx.doc, at, space, title, ctx.C);
    at = drawBullet(ctx.doc, at, item, dot, ctx.cw, ctx.C);
  }
  return at;
}

export function drawSection(ctx: ReportContext, y: number, heading: string, reportTitle: string, space = 30, accent?: Rgb): number {
  const at = ensureSpace(ctx.doc, y, space, reportTitle, ctx.C);
  return drawSectionTitle(ctx.doc, at, heading, ctx.C, accent);
}

/** Footers on every page, then the file's bytes. */
export function finishReport(doc: jsPDF, C: ReportPalette): Uint8Array {
  addPageFooters(doc, C);
  return new Uint8Array(doc.output('arraybuffer'));
}

export interface ReportTableOptions extends UserOptions {
  /** Smaller insets for long series (curves, timelines). */
  compact?: boolean;
  /** Makes the first column bold with this width. */
  labelColumnWidth?: number;
}

/**
 * The table plug-in in the reports' style. Pages it adds get the report's background and header
 * before their rows, and no row runs into the footer.
 */
export function reportTable(doc: jsPDF, options: ReportTableOptions): void {
  const frame = frames.get(doc);
  const C = frame?.C ?? darkPalette;
  const { compact, labelColumnWidth, willDrawPage, ...rest } = options;
  const vertical = compact ? 2 : 3;
  autoTable(doc, {
    startY: CONTENT_TOP,
    theme: 'plain',
    ...rest,
    margin: { left: MARGIN, right: MARGIN, top: CONTENT_TOP, bottom: BOTTOM_RESERVE, ...(typeof rest.margin === 'object' ? rest.margin : {}) },
    showHead: rest.showHead ?? 'everyPage',
    styles: {
      font: 'helvetica',
      fontSize: 9,
      textColor: [...C.text],
      fillColor: [...C.bg],
      cellPadding: { top: vertical, bottom: vertical, left: 6, right: 6 },
      lineColor: [...C.border],
      lineWidth: 0.2,
      ...rest.styles,
    },
    headStyles: { fillColor: [...C.surface], textColor: [...C.primary], fontStyle: 'bold', ...rest.headStyles },
    alternateRowStyles: { fillColor: [...C.tableAltRow], ...rest.alternateRowStyles },
    columnStyles:
      labelColumnWidth !== undefined
        ? { ...rest.columnStyles, 0: { fontStyle: 'bold', cellWidth: labelColumnWidth, ...rest.columnStyles?.[0] } }
        : rest.columnStyles,
    willDrawPage: (data: HookData) => {
      frameCurrentPage(doc);
      willDrawPage?.(data);
    },
  });
}

export type { CellHookData };
