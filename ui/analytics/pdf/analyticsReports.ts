// The Analytics tabs' PDF reports, drawn on the report kit.

import { figurePhrase, formatCount, formatDays, formatPercent, formatMoney, formatRank, formatScore, formatScoreOutOf, formatWhole } from '../../api/figures';
import type { PublicListing } from '../../api/types';
import {
  afterTable, drawBullet, drawCard, drawFittedText, drawLabelledText, drawParagraph, drawReportTitle, drawSection, drawSummaryCard, drawTextCard,
  drawWrappedLines, drawWrappedText, ensureSpace, finishReport, MARGIN, reportTable, scoreColor10, scoreColor100, startReport, type ReportContext, type ReportPalette, type Rgb,
} from '../../reports/reportKit';
import type { BreakoutResult, ConversionResult, ReputationResult } from '../prompts/growthPrompts';
import type { BarrierResult, TeardownResult } from '../prompts/marketPrompts';
import type { ReviewAnalysis } from '../prompts/reviewPrompts';

// Wide enough for "100/100" and the head "Count" inside the kit's cell insets.
const SCORE_COLUMN_WIDTH = 26;

// Steps between the wrapped lines of a factor's label and of a review theme's keyword line.
const FACTOR_LABEL_STEP = 4;
const THEME_STEP = 4;

const BODY = { styles: { fontSize: 8.5 }, headStyles: { fontSize: 8 } };

const grouped = (value: unknown) => formatCount(value) || '--';
const OUT_OF_100 = { high: 100 } as const;
const OUT_OF_10 = { high: 10 } as const;
/** A barrier's difficulty and a breakout's score: one decimal where the model gives one (5.5). */
const DIFFICULTY = { high: 10, decimals: 1 } as const;
const RATING = { high: 5, decimals: 1, fixed: true } as const;
/** The score's room left of "/ 100" in the score cards: centred on x 26, clear of the card's edge. */
const SCORE_BADGE_WIDTH = 20;
const outOf = (score: number, max: number) => `${formatScore(score, { high: max }, '--')}/${formatScore(max, OUT_OF_100)}`;
const orDash = (value: string | null | undefined) => (value && value.trim() ? value : '--');

function setText(ctx: ReportContext, style: 'normal' | 'bold' | 'italic', size: number, color: Rgb) {
  ctx.doc.setFont('helvetica', style);
  ctx.doc.setFontSize(size);
  ctx.doc.setTextColor(color[0], color[1], color[2]);
}

/** The barrier's colour follows its label, as the panel shows it: a War Zone is red. */
export function barrierColor(label: string, C: ReportPalette): Rgb {
  switch (label) {
    case 'Easy':
      return C.green;
    case 'Moderate':
      return C.amber;
    case 'Hard':
      return C.orange;
    default:
      return C.red;
  }
}

/**
 * A card with a figure at its left (drawn by `figure` from the card's top) and a muted text
 * beside it at x 70. Four lines fit beside the figure; a longer text makes the card taller.
 * Returns where the next block starts.
 */
function drawFigureCard(
  ctx: ReportContext,
  y: number,
  text: string | undefined,
  width: number,
  card: { top: number; bottom: number; minHeight: number },
  figure: (top: number) => void,
): number {
  const style = () => setText(ctx, 'normal', 9, ctx.C.muted);
  style();
  const lines = ctx.doc.splitTextToSize(text ?? '', width) as string[];
  return drawTextCard(ctx, y, lines, { x: 70, step: 4, ...card, style, decorate: figure }) + 8;
}

export async function exportBarrierPdf(barrier: BarrierResult, appName: string, theme = 'dark'): Promise<Uint8Array> {
  const title = 'Category Barrier Report';
  const ctx = await startReport(title, theme);
  const { doc, C, cw } = ctx;
  let y = drawReportTitle(ctx, title, `${appName} — ${barrier.categoryName}`);

  const color = barrierColor(barrier.difficulty, C);
  y = drawFigureCard(ctx, y, barrier.assessment, cw - 70, { top: 11, bottom: 7, minHeight: 30 }, (top) => {
    setText(ctx, 'bold', 16, color);
    doc.text(barrier.difficulty, 22, top + 13);
    setText(ctx, 'normal', 10, color);
    doc.text(formatScoreOutOf(barrier.difficultyScore, DIFFICULTY, '--'), 22, top + 22);
  });

  const cmp = barrier.yourComparison;
  if (cmp) {
    y = drawSection(ctx, y, 'Market Statistics', title, 40);
    reportTable(doc, {
      ...BODY,
      startY: y,
      head: [['Metric', 'Market Average', 'Your App', 'Status']],
      body: [
        ['Rating', `${formatScore(barrier.avgRating, RATING, '0.0')} / 5`, formatScore(cmp.rating.yours, RATING, 'N/A'), cmp.rating.status],
        ['Description Length', `${grouped(barrier.avgDescriptionLength)} chars`, `${formatWhole(cmp.descLength.yours ?? 0)} chars`, cmp.descLength.status],
        ['Title Length', `${grouped(barrier.avgTitleLength)} chars`, `${formatWhole(cmp.titleLength.yours ?? 0)} chars`, cmp.titleLength.status],
        ['Avg Reviews', grouped(barrier.avgReviewCount), '--', '--'],
        ['Apps Analyzed', formatWhole(barrier.appsAnalyzed) || '0', '--', '--'],
      ],
    });
    y = afterTable(doc);
  }

  y = drawSection(ctx, y, 'Budget Assessment', title, 30, C.amber);
  y = drawLabelledText(doc, y, 'Verdict', barrier.budgetVerdict.replace(/-/g, ' ').toUpperCase(), cw, C);
  y = drawLabelledText(doc, y, 'Estimate', figurePhrase(barrier.budgetEstimate, 'money') || 'Unknown', cw, C);
  if (barrier.budgetReasoning) drawLabelledText(doc, y, 'Reasoning', barrier.budgetReasoning, cw, C);
  return finishReport(doc, C);
}

function drawRecommendations(ctx: ReportContext, y: number, items: readonly string[], dot: Rgb, title: string): number {
  if (items.length === 0) return y;
  let at = drawSection(ctx, y, 'Recommendations', title, 25, ctx.C.green);
  for (const item of items) {
    at = ensureSpace(ctx.doc, at, 10, title, ctx.C);
    at = drawBullet(ctx.doc, at, item, dot, ctx.cw, ctx.C);
  }
  return at;
}

export async function exportBreakoutPdf(breakout: BreakoutResult, appName: string, theme = 'dark'): Promise<Uint8Array> {
  const title = 'Breakout Engine Report';
  const ctx = await startReport(title, theme);
  const { doc, C, cw } = ctx;
  let y = drawReportTitle(ctx, title, appName);
  if (breakout.summary) y = drawSummaryCard(ctx, y, breakout.summary) - 2;

  y = drawSection(ctx, y, 'Key Predictions', title, 40);
  reportTable(doc, {
    startY: y,
    head: [['Metric', 'Value']],
    body: [
      ['Estimated Installs', grouped(breakout.estimatedInstalls)],
      ['Timeframe', formatDays(breakout.timeframeDays) === '' ? '--' : `${formatDays(breakout.timeframeDays)} days`],
      ['Target Rank', formatRank(breakout.targetRank, { hash: true }) || '--'],
      ['Difficulty', formatScoreOutOf(breakout.difficultyScore, DIFFICULTY) || '--'],
    ],
  });
  y = afterTable(doc);

  const { organicOnly: organic, withBudget: budget } = breakout;
  if (organic && budget) {
    y = drawSection(ctx, y, 'Organic vs. Paid Comparison', title, 40);
    const days = (d: number | undefined) => (formatDays(d) === '' ? '--' : `${formatDays(d)} days`);
    reportTable(doc, {
      startY: y,
      head: [['', 'Organic Only', 'With Budget']],
      body: [
        ['Installs', grouped(organic.realisticInstalls), grouped(budget.realisticInstalls)],
        ['Timeframe', days(organic.timeframeDays), days(budget.timeframeDays)],
        ['Monthly Budget', '$0', formatMoney(budget.recommendedMonthly, { perMonth: '/mo' }) || '--'],
      ],
    });
    y = afterTable(doc);
    if (organic.verdict) y = drawLabelledText(doc, ensureSpace(doc, y, 14, title, C), 'Organic Verdict', organic.verdict, cw, C);
    if (budget.verdict) y = drawLabelledText(doc, ensureSpace(doc, y, 14, title, C), 'Budget Verdict', budget.verdict, cw, C);
  }

  if (breakout.factors.length > 0) {
    y = drawSection(ctx, y, 'Contributing Factors', title, 30, C.violet);
    for (const factor of breakout.factors) {
      y = ensureSpace(doc, y, 14, title, C);
      const score = factor.score ?? 0;
      setText(ctx, 'bold', 9, scoreColor10(score, C));
      doc.text(formatScoreOutOf(factor.score, OUT_OF_10, '--'), 18, y);
      const afterLabel = drawWrappedText(doc, factor.label, 34, y, cw - 30, FACTOR_LABEL_STEP, () => setText(ctx, 'bold', 9, C.text));
      const detailStyle = () => setText(ctx, 'normal', 8, C.muted);
      detailStyle();
      const lines = doc.splitTextToSize(factor.detail ?? '', cw - 30) as string[];
      y = drawWrappedLines(doc, lines, 34, afterLabel - FACTOR_LABEL_STEP + 4.5, 3.5, detailStyle) + 7.5;
    }
  }
  drawRecommendations(ctx, y, breakout.recommendations, C.green, title);
  return finishReport(doc, C);
}

export async function exportBrandPdf(brand: ReputationResult, appName: string, theme = 'dark'): Promise<Uint8Array> {
  const title = 'Brand Authority Report';
  const ctx = await startReport(title, theme);
  const { doc, C, cw } = ctx;
  let y = drawReportTitle(ctx, title, appName);
  y = drawFigureCard(ctx, y, brand.summary, cw - 60, { top: 10, bottom: 2, minHeight: 24 }, (top) => {
    setText(ctx, 'bold', 28, scoreColor100(brand.overallScore, C));
    drawFittedText(doc, formatScore(brand.overallScore, OUT_OF_100, '--'), 26, top + 17, SCORE_BADGE_WIDTH, 28);
    setText(ctx, 'normal', 11, C.dim);
    doc.text('/ 100', 50, top + 17);
  });

  if (brand.factors.length > 0) {
    y = drawSection(ctx, y, 'Factor Breakdown', title, 40);
    reportTable(doc, {
      ...BODY,
      startY: y,
      head: [['Factor', 'Score', 'Detail']],
      body: brand.factors.map((f) => [f.label, outOf(f.score, f.maxScore), f.detail]),
      columnStyles: { 1: { halign: 'center', cellWidth: SCORE_COLUMN_WIDTH }, 2: { cellWidth: 85, textColor: [...C.muted] } },
    });
    y = afterTable(doc);
  }
  drawRecommendations(ctx, y, brand.recommendations, C.primary, title);
  return finishReport(doc, C);
}

export async function exportConversionPdf(conversion: ConversionResult, appName: string, theme = 'dark'): Promise<Uint8Array> {
  const title = 'Conversion Analysis Report';
  const ctx = await startReport(title, theme);
  const { doc, C, cw } = ctx;
  let y = drawReportTitle(ctx, 'Conversion Analysis', appName);
  drawCard(doc, y, 22, cw, C);
  setText(ctx, 'bold', 28, scoreColor100(conversion.overallScore, C));
  drawFittedText(doc, formatScore(conversion.overallScore, OUT_OF_100, '--'), 26, y + 15, SCORE_BADGE_WIDTH, 28);
  setText(ctx, 'normal', 11, C.dim);
  doc.text('/ 100', 50, y + 15);
  y += 30;
  if (conversion.summary) y = drawParagraph(doc, y, conversion.summary, cw, C, 9.5, C.text) + 4;

  if (conversion.categories.length > 0) {
    y = drawSection(ctx, y, 'Category Breakdown', title, 40);
    reportTable(doc, {
      ...BODY,
      startY: y,
      head: [['Category', 'Score', 'Assessment']],
      body: conversion.categories.map((c) => [c.name, outOf(c.score, c.maxScore), c.assessment]),
      labelColumnWidth: 45,
      columnStyles: { 1: { halign: 'center', cellWidth: SCORE_COLUMN_WIDTH }, 2: { textColor: [...C.muted] } },
    });
    y = afterTable(doc);
  }

  const top = conversion.topRewrite;
  if (top && (top.original || top.improved)) {
    y = drawSection(ctx, y, 'Suggested Rewrite', title, 40, C.violet);
    y = drawLabelledText(doc, y, 'Original', top.original, cw, C);
    y = drawLabelledText(doc, y, 'Improved', top.improved, cw, C);
    if (top.reason) y = drawLabelledText(doc, y, 'Why', top.reason, cw, C);
  }

  const rewrites = conversion.categories.filter((c) => c.rewrite && c.rewrite.trim());
  if (rewrites.length > 0) {
    y = drawSection(ctx, y, 'Category Rewrites', title, 25, C.green);
    for (const c of rewrites) {
      y = ensureSpace(doc, y, 16, title, C);
      y = drawLabelledText(doc, y, c.name, c.rewrite, cw, C);
    }
  }
  return finishReport(doc, C);
}

export async function exportCompetitorPdf(
  competitors: PublicListing[],
  teardowns: TeardownResult[],
  appName: string,
  theme = 'dark',
): Promise<Uint8Array> {
  const title = 'Competitor Analysis Report';
  const ctx = await startReport(title, theme);
  const { doc, C, cw } = ctx;
  let y = drawReportTitle(ctx, 'Competitor Analysis', `${appName} — ${competitors.length} competitors tracked`);

  const verified = competitors.filter((c) => !c.fetchError && c.appName);
  if (verified.length > 0) {
    y = drawSection(ctx, y, 'Competitor Overview', title, 40);
    reportTable(doc, {
      ...BODY,
      startY: y,
      head: [['App Name', 'Developer', 'Rating', 'Installs']],
      body: verified.map((c) => {
        const rating = formatScore(parseFloat(c.rating), RATING);
        return [c.appName || c.packageName, orDash(c.developer), rating ? `${rating} / 5` : '--', orDash(c.installs)];
      }),
      labelColumnWidth: 50,
    });
    y = afterTable(doc);
  }

  for (const teardown of teardowns) {
    y = drawSection(ctx, y, `vs. ${teardown.appName}`, title, 50, C.violet);
    if (teardown.titleAnalysis) y = drawLabelledText(doc, y, 'Title Analysis', teardown.titleAnalysis, cw, C);
    if (teardown.descriptionStrategy) y = drawLabelledText(doc, y, 'Description Strategy', teardown.descriptionStrategy, cw, C);
    if (teardown.ratingAdvantage) y = drawLabelledText(doc, y, 'Rating Advantage', teardown.ratingAdvantage, cw, C);
    if (teardown.lessonsForYou.length > 0) {
      y = ensureSpace(doc, y, 14, title, C);
      setText(ctx, 'bold', 7.5, C.primary);
      doc.text('LESSONS FOR YOU', 18, y);
      y += 4;
      for (const lesson of teardown.lessonsForYou) {
        y = ensureSpace(doc, y, 10, title, C);
        y = drawBullet(doc, y, lesson, C.green, cw, C);
      }
    }
    y += 4;
  }
  return finishReport(doc, C);
}

const sentimentColor = (sentiment: string, C: ReportPalette): Rgb =>
  sentiment === 'positive' ? C.green : sentiment === 'negative' ? C.red : sentiment === 'mixed' ? C.amber : C.dim;

export async function exportReviewIntelPdf(analysis: ReviewAnalysis, appName: string, theme = 'dark'): Promise<Uint8Array> {
  const title = 'Review Intelligence Report';
  const ctx = await startReport(title, theme);
  const { doc, C, cw } = ctx;
  let y = drawReportTitle(ctx, 'Review Intelligence', `${appName} — ${analysis.analyses.length} reviews analyzed`);
  const s = analysis.summary;
  const total = s.positive + s.neutral + s.negative + s.mixed;
  const share = (n: number) => (total === 0 ? '0%' : formatPercent((n / total) * 100));

  y = drawSection(ctx, y, 'Sentiment Overview', title, 40);
  reportTable(doc, {
    startY: y,
    head: [['Sentiment', 'Count', 'Percentage']],
    body: [
      ['Positive', formatWhole(s.positive), share(s.positive)],
      ['Neutral', formatWhole(s.neutral), share(s.neutral)],
      ['Mixed', formatWhole(s.mixed), share(s.mixed)],
      ['Negative', formatWhole(s.negative), share(s.negative)],
      ['Total', formatWhole(total), '100%'],
    ],
    labelColumnWidth: 40,
  });
  y = afterTable(doc);

  if (s.topIssues.length > 0) {
    y = drawSection(ctx, y, 'Top Issues', title, 30, C.red);
    reportTable(doc, {
      ...BODY,
      startY: y,
      head: [['Issue', 'Count', 'Sentiment']],
      body: s.topIssues.map((t) => [t.topic, formatWhole(t.count), t.sentiment]),
      labelColumnWidth: 55,
      columnStyles: { 1: { halign: 'center', cellWidth: SCORE_COLUMN_WIDTH } },
    });
    y = afterTable(doc);
  }

  if (analysis.themes.length > 0) {
    y = drawSection(ctx, y, 'Review Themes', title, 30, C.violet);
    for (const theme of analysis.themes) {
      y = ensureSpace(doc, y, 18, title, C);
      setText(ctx, 'bold', 9, sentimentColor(theme.sentiment, C));
      doc.text(theme.sentiment.toUpperCase(), 18, y);
      y = drawWrappedText(doc, `"${theme.keyword}" (${formatWhole(theme.count)}x)`, 50, y, ctx.w - MARGIN - 50, THEME_STEP, () => setText(ctx, 'bold', 9, C.text)) - THEME_STEP + 5;
      for (const example of theme.examples.slice(0, 2)) {
        y = ensureSpace(doc, y, 10, title, C);
        const cut = example.length > 150 ? `${example.slice(0, 150)}...` : example;
        const exampleStyle = () => setText(ctx, 'italic', 8, C.muted);
        exampleStyle();
        const lines = doc.splitTextToSize(`"${cut}"`, cw - 14) as string[];
        y = drawWrappedLines(doc, lines, 22, y, 3.6, exampleStyle) + 1.5;
      }
      y += 3;
    }
  }
  return finishReport(doc, C);
}

