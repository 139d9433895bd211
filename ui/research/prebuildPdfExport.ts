// The two Prebuild Discovery reports, drawn with the report kit. Loaded on the first export only.
// Every text comes from Gemini or a store page and is drawn as plain text.

import type { jsPDF } from 'jspdf';
import { formatScoreOutOf } from '../api/figures';
import { loadReportFonts } from '../reports/reportFonts';
import {
  BOTTOM_RESERVE,
  CONTENT_TOP,
  MARGIN,
  afterTable,
  createReportDoc,
  drawFittedText,
  drawBulletList,
  drawLabelledText,
  drawParagraph,
  drawSection,
  drawSectionTitle,
  drawSummaryCard,
  drawFramedRows,
  drawTextCard,
  drawWrappedLines,
  drawWrappedText,
  ensureSpace,
  finishReport,
  levelColor,
  reportTable,
  scoreColor10,
  textStyle,
  type FramedRow,
  type ReportContext,
  type ReportPalette,
  type Rgb,
} from '../reports/reportKit';
import {
  VERDICT_SCALE,
  normalizeIdeas,
  normalizeMarketAnalysis,
  type IdeaResult,
  type MarketAnalysis,
} from './prebuildDocuments';

const fill = (doc: jsPDF, c: Rgb) => doc.setFillColor(c[0], c[1], c[2]);
const ink = (doc: jsPDF, c: Rgb) => doc.setTextColor(c[0], c[1], c[2]);
const stroke = (doc: jsPDF, c: Rgb) => doc.setDrawColor(c[0], c[1], c[2]);
const font = (doc: jsPDF, style: 'normal' | 'bold' | 'italic', size: number) => {
  doc.setFont('helvetica', style);
  doc.setFontSize(size);
};

export function verdictColor(verdict: string, C: ReportPalette): Rgb {
  if (verdict === 'green-light') return C.green;
  if (verdict === 'high-risk') return C.orange;
  if (verdict === 'red-flag') return C.red;
  return C.amber;
}

export function verdictLabel(verdict: string): string {
  return verdict.replace(/-/g, ' ').toUpperCase();
}

const scoreText = (score: number | null) => formatScoreOutOf(score, VERDICT_SCALE, '--');

interface Badge {
  height: number;
  size: number;
  baseline: number;
}

function drawVerdictBanner(ctx: ReportContext, y: number, h: number, color: Rgb, score: number | null, badge: Badge | null): void {
  const { doc, C, cw, w } = ctx;
  fill(doc, C.surfaceAlt);
  stroke(doc, C.border);
  doc.setLineWidth(0.3);
  doc.roundedRect(MARGIN, y, cw, h, 3, 3, 'FD');
  fill(doc, color);
  // A rounded left end with a square right edge.
  doc.roundedRect(MARGIN, y, 4, h, 3, 0, 'F');
  doc.rect(16, y, 2, h, 'F');
  if (!badge) return;
  const left = w - MARGIN - 22;
  doc.roundedRect(left, y + 3, 22, badge.height, 3, 3, 'F');
  font(doc, 'bold', badge.size);
  ink(doc, C.badgeText);
  drawFittedText(doc, scoreText(score), left + 11, y + badge.baseline, 20, badge.size);
}

/** Where a banner's texts stop, short of its score badge. */
const beforeBadge = (ctx: ReportContext) => ctx.w - MARGIN - 22 - 2;

/**
 * A verdict banner around its rows, going on in a banner of its own overleaf (the score badge
 * stays with the first part). Returns the bottom of the last part.
 */
function drawBanner(
  ctx: ReportContext,
  y: number,
  color: Rgb,
  score: number | null,
  badge: Badge,
  rows: FramedRow[],
  box: { top: number; bottom: number; minHeight: number },
  decorate?: (top: number) => void,
): number {
  return drawFramedRows(ctx, y, rows, {
    ...box,
    frame: (top, height, first) => drawVerdictBanner(ctx, top, height, color, score, first ? badge : null),
    decorate,
  });
}

/** An idea text or a strategy note in an italic card; returns the card's bottom. */
function drawItalicCard(ctx: ReportContext, y: number, text: string): number {
  const { doc, C, cw } = ctx;
  const style = textStyle(doc, 'italic', 9, C.text);
  style();
  const lines = doc.splitTextToSize(text, cw - 16) as string[];
  return drawTextCard(ctx, y, lines, { x: 22, top: 8, step: 4.2, bottom: 8.2, style });
}

const HEADING_STEP = 4.5;
const BADGE_STEP = 2.6;

function drawLevelItems(
  ctx: ReportContext,
  y: number,
  title: string,
  items: { heading: string; detail: string; badge: string; color: Rgb }[],
  badgeWidth: number,
): number {
  const { doc, C, cw, w } = ctx;
  const headingStyle = textStyle(doc, 'bold', 9.5, C.text);
  const detailStyle = textStyle(doc, 'normal', 8.5, C.muted);
  let at = y;
  const badgeStyle = textStyle(doc, 'bold', 6.5, C.badgeText);
  // The most lines a badge holds: as many as fit on a page; a longer text goes on below the item.
  const mostBadgeLines = Math.floor((doc.internal.pageSize.getHeight() - BOTTOM_RESERVE - CONTENT_TOP - 5.5) / BADGE_STEP) + 1;
  for (const item of items) {
    badgeStyle();
    const badgeLines = doc.splitTextToSize(item.badge, badgeWidth - 2) as string[];
    const inBadge = badgeLines.slice(0, mostBadgeLines);
    const badgeHeight = 5.5 + (inBadge.length - 1) * BADGE_STEP;
    at = ensureSpace(doc, at, Math.max(18, badgeHeight + 2), title, C);
    const page = doc.getCurrentPageInfo().pageNumber;
    const left = w - MARGIN - badgeWidth;
    fill(doc, item.color);
    doc.roundedRect(left, at, badgeWidth, badgeHeight, 1.5, 1.5, 'F');
    badgeStyle();
    inBadge.forEach((line, i) => doc.text(line, left + badgeWidth / 2, at + 4 + i * BADGE_STEP, { align: 'center' }));
    const badgeBottom = at + badgeHeight;
    // The heading keeps clear of the badge; the detail starts 4 below its last line.
    headingStyle();
    const heading = doc.splitTextToSize(item.heading, left - 3 - 18) as string[];
    const afterHeading = drawWrappedLines(doc, heading, 18, at + 4, HEADING_STEP, headingStyle);
    detailStyle();
    const lines = doc.splitTextToSize(item.detail, cw - 10) as string[];
    at = drawWrappedLines(doc, lines, 18, afterHeading - HEADING_STEP + 4, 3.8, detailStyle) + 5;
    // A tall badge on the page the item ended on keeps the next item below it.
    if (doc.getCurrentPageInfo().pageNumber === page) at = Math.max(at, badgeBottom + 5);
    const rest = badgeLines.slice(inBadge.length);
    if (rest.length > 0) at = drawWrappedText(doc, rest.join(' '), 18, at, cw - 10, BADGE_STEP, textStyle(doc, 'bold', 6.5, item.color)) + 2;
  }
  return at + 2;
}

const capitalised = (s: string) => (s ? s.charAt(0).toUpperCase() + s.slice(1) : s);

export async function exportMarketAnalysisPdf(
  result: MarketAnalysis | unknown,
  idea: string,
  category: string,
  theme: string = 'dark',
): Promise<Uint8Array> {
  const doc0 = normalizeMarketAnalysis(result);
  await loadReportFonts();
  const title = 'Market Analysis Report';
  const ctx = createReportDoc(title, theme);
  const { doc, C, cw } = ctx;

  font(doc, 'bold', 20);
  ink(doc, C.text);
  doc.text('Market Analysis', MARGIN, 38);
  let y = 38 + 6;
  if (category) y = drawWrappedText(doc, `Category: ${category}`, MARGIN, y, cw, 4, textStyle(doc, 'normal', 9, C.dim)) - 4 + 5;
  y += 4;

  if (idea.trim()) y = drawItalicCard(ctx, y, idea) + 6;

  const color = verdictColor(doc0.verdict, C);
  const labelStyle = textStyle(doc, 'bold', 15, color);
  labelStyle();
  const label = doc.splitTextToSize(verdictLabel(doc0.verdict), beforeBadge(ctx) - 24) as string[];
  y =
    drawBanner(ctx, y, color, doc0.verdictScore, { height: 16, size: 14, baseline: 13.5 }, [
      ...label.map((text, i) => ({ text, x: 24, gap: i === 0 ? 0 : 6, style: labelStyle })),
      { text: 'Confidence Score', x: 24, gap: 7, style: textStyle(doc, 'normal', 8, C.muted) },
    ], { top: 10, bottom: 5, minHeight: 22 }) + 6;

  y = drawParagraph(doc, y, doc0.verdictSummary, cw, C, 9.5, C.text) + 4;

  y = ensureSpace(doc, y, 50, title, C);
  y = drawSectionTitle(doc, y, 'Market Overview', C);
  reportTable(doc, {
    startY: y,
    head: [['Metric', 'Value']],
    body: [
      ['Market Size', capitalised(doc0.marketSize)],
      ['Saturation', capitalised(doc0.saturation)],
      ['Revenue Model', doc0.monetizationPotential.model],
      ['Revenue Estimate', doc0.monetizationPotential.estimate],
      ['Min Budget', doc0.budgetToCompete.minimum],
      ['Recommended Budget', doc0.budgetToCompete.recommended],
      ['Time to Traction', doc0.timeToTraction],
    ],
    styles: { cellPadding: { top: 3, bottom: 3, left: 8, right: 8 } },
    headStyles: { fontSize: 8.5 },
    columnStyles: { 0: { fontStyle: 'bold', textColor: [...C.muted], cellWidth: 50 } },
  });
  y = afterTable(doc);

  y = drawSection(ctx, y, 'Revenue & Budget Analysis', title, 30);
  y = drawLabelledText(doc, y, 'Monetization Reasoning', doc0.monetizationPotential.reasoning, cw, C);
  y = drawLabelledText(doc, y, 'Budget Reasoning', doc0.budgetToCompete.reasoning, cw, C);

  if (doc0.barriers.length) {
    y = drawSection(ctx, y, 'Entry Barriers', title, 30, C.red);
    y = drawLevelItems(
      ctx,
      y,
      title,
      doc0.barriers.map((b) => ({ heading: b.factor, detail: b.detail, badge: b.severity.toUpperCase(), color: levelColor(b.severity, C) })),
      18,
    );
  }

  if (doc0.opportunities.length) {
    const impactColor = (impact: string) => (impact === 'high' ? C.green : impact === 'medium' ? C.amber : C.dim);
    y = drawSection(ctx, y, 'Opportunities', title, 30, C.green);
    y = drawLevelItems(
      ctx,
      y,
      title,
      doc0.opportunities.map((o) => ({
        heading: o.opportunity,
        detail: o.detail,
        badge: `${o.impact.toUpperCase()} IMPACT`,
        color: impactColor(o.impact),
      })),
      24,
    );
  }

  if (doc0.topCompetitors.length) {
    y = drawSection(ctx, y, 'Top Competitors', title, 45);
    reportTable(doc, {
      startY: y,
      head: [['App', 'Rating', 'Reviews', 'Key Strengths']],
      body: doc0.topCompetitors.map((c) => [
        c.appName,
        c.rating ? `${c.rating} / 5` : '--',
        c.ratingCount || '--',
        c.strengths.length ? c.strengths.join(', ') : '--',
      ]),
      styles: { fontSize: 8.5, cellPadding: { top: 3, bottom: 3, left: 6, right: 6 } },
      headStyles: { fontSize: 8 },
      columnStyles: { 0: { fontStyle: 'bold', cellWidth: 45 }, 3: { cellWidth: 60, textColor: [...C.muted] } },
    });
    y = afterTable(doc);
  }

  if (doc0.differentiatorSuggestions.length) {
    y = drawSection(ctx, y, 'Differentiation Strategy', title, 30, C.violet);
    y = drawBulletList(ctx, y, doc0.differentiatorSuggestions, C.violet, title, 10) + 2;
  }

  if (doc0.finalAdvice) {
    y = drawSection(ctx, y, 'Final Advice', title, 35, C.primary);
    drawSummaryCard(ctx, y, doc0.finalAdvice);
  }

  return finishReport(doc, C);
}

const NAME_STEP = 5.5;
const ABOUT_STEP = 3.3;

export async function exportIdeaGeneratorPdf(
  result: IdeaResult | unknown,
  basedOn: string,
  theme: string = 'dark',
): Promise<Uint8Array> {
  const doc0 = normalizeIdeas(result);
  await loadReportFonts();
  const title = 'App Idea Report';
  const ctx = createReportDoc(title, theme);
  const { doc, C, cw, w } = ctx;

  font(doc, 'bold', 20);
  ink(doc, C.text);
  doc.text('App Idea Report', MARGIN, 38);
  const basedOnStyle = textStyle(doc, 'normal', 9, C.dim);
  basedOnStyle();
  const basedOnLines = doc.splitTextToSize(`Based on: ${basedOn}`, cw) as string[];
  let y = drawWrappedLines(doc, basedOnLines, MARGIN, 44, 4, basedOnStyle) - 4 + 9;

  if (doc0.reasoning) y = drawItalicCard(ctx, y, doc0.reasoning) + 8;

  doc0.ideas.forEach((idea, index) => {
    y = ensureSpace(doc, y, 70, title, C);
    const score = idea.verdictScore ?? 0;
    const color = scoreColor10(score, C);
    // A long name or audience wraps short of the score badge, and the banner grows with it (and
    // goes on overleaf).
    const nameStyle = textStyle(doc, 'bold', 13, C.text);
    const aboutStyle = textStyle(doc, 'normal', 7.5, C.dim);
    nameStyle();
    const name = doc.splitTextToSize(idea.name, beforeBadge(ctx) - 34) as string[];
    aboutStyle();
    const about = doc.splitTextToSize([idea.category, idea.targetAudience].filter(Boolean).join('  |  '), beforeBadge(ctx) - 24) as string[];
    const rows: FramedRow[] = [
      ...name.map((text, i) => ({ text, x: 34, gap: i === 0 ? 0 : NAME_STEP, style: nameStyle })),
      ...about.map((text, i) => ({ text, x: 24, gap: i === 0 ? 8 : ABOUT_STEP, style: aboutStyle })),
    ];
    y =
      drawBanner(ctx, y, color, idea.verdictScore, { height: 14, size: 12, baseline: 12 }, rows, { top: 8, bottom: 4, minHeight: 20 }, (top) => {
        textStyle(doc, 'bold', 10, color)();
        doc.text(`#${index + 1}`, 24, top + 8);
      }) + 6;
    y = drawParagraph(doc, y, idea.tagline, cw, C, 9.5, C.text) + 1;
    const parts: [string, string][] = [
      ['Problem Solved', idea.problemSolved],
      ['Market Opportunity', idea.marketOpportunity],
      ['Why Now', idea.whyNow],
      ['Monetization', idea.monetization],
      ['Competitive Edge', idea.competitiveEdge],
    ];
    for (const [label, value] of parts) {
      if (!value) continue;
      y = ensureSpace(doc, y, 16, title, C);
      y = drawLabelledText(doc, y, label, value, cw, C);
    }
    if (index < doc0.ideas.length - 1) {
      y += 3;
      stroke(doc, C.border);
      doc.setLineWidth(0.2);
      doc.line(MARGIN, y, w - MARGIN, y);
      y += 8;
    }
  });

  return finishReport(doc, C);
}
