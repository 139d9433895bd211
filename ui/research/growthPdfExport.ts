// The three Growth Intel reports, drawn on the report kit. Each document passes its reader first,
// so an entry from an older build exports as far as it goes. Every text is drawn as plain text.

import { formatCount, formatDays, formatMoney, formatMultiple, formatPercent, formatScore, formatWhole } from '../api/figures';
import {
  afterTable,
  drawBulletList,
  drawCard,
  drawFittedText,
  drawParagraph,
  drawReportTitle,
  drawSection,
  drawSummaryCard,
  drawWrappedLines,
  ensureSpace,
  finishReport,
  reportTable,
  scoreColor100,
  startReport,
  type ReportContext,
  type Rgb,
} from '../reports/reportKit';
import {
  normalizeRetention,
  normalizeStrategy,
  normalizeVelocity,
  type RetentionDocument,
  type StrategyDocument,
  type VelocityForecast,
} from './growthDocuments';

export const VELOCITY_REPORT_TITLE = 'Install Velocity Report';
export const STRATEGY_REPORT_TITLE = '30-Day Strategy Report';
export const RETENTION_REPORT_TITLE = 'Retention Impact Report';

/** The names the export button proposes, before the date the kit adds. */
export const velocityPdfName = (appName: string) => `${appName || 'App'} - Install Velocity`;
export const strategyPdfName = (appName: string) => `${appName || 'App'} - 30-Day Strategy`;
export const retentionPdfName = (appName: string) => `${appName || 'App'} - Retention Impact`;

const grouped = (n: number) => formatCount(n);
const appOrDefault = (name: string | null | undefined) => (name && name.trim() ? name : 'App');

function setText(ctx: ReportContext, style: 'normal' | 'bold', size: number, color: Rgb): void {
  ctx.doc.setFont('helvetica', style);
  ctx.doc.setFontSize(size);
  ctx.doc.setTextColor(color[0], color[1], color[2]);
}

export async function exportVelocityPdf(value: VelocityForecast, appName: string, theme = 'dark'): Promise<Uint8Array> {
  const forecast = normalizeVelocity(value) ?? normalizeVelocity({})!;
  const title = VELOCITY_REPORT_TITLE;
  const ctx = await startReport(title, theme);
  const { doc, C } = ctx;
  let y = drawReportTitle(ctx, title, appOrDefault(appName));
  y = drawSummaryCard(ctx, y, forecast.summary);

  y = drawSection(ctx, y, 'Projections', title);
  reportTable(doc, {
    startY: y,
    head: [['Metric', 'Value']],
    body: [
      ['Cost Per Install', formatMoney(forecast.cpi, { cents: true })],
      ['Daily Installs', grouped(forecast.dailyInstalls)],
      ['Weekly Installs', grouped(forecast.weeklyInstalls)],
      ['Monthly Installs', grouped(forecast.monthlyInstalls)],
      ['Estimated Rank', forecast.estimatedRank],
    ],
    labelColumnWidth: 50,
  });
  y = afterTable(doc);

  if (forecast.timeline.length > 0) {
    y = drawSection(ctx, y, '8-Week Timeline', title, 30, C.violet);
    reportTable(doc, {
      startY: y,
      head: [['Week', 'Installs', 'Cumulative', 'Est. Rank']],
      body: forecast.timeline.map((w) => [`Week ${formatWhole(w.week)}`, grouped(w.installs), grouped(w.cumulative), w.rank]),
      compact: true,
      labelColumnWidth: 25,
    });
    y = afterTable(doc);
  }

  if (forecast.recommendations.length > 0) {
    y = drawSection(ctx, y, 'Recommendations', title, 25, C.green);
    drawBulletList(ctx, y, forecast.recommendations, C.primary, title);
  }
  return finishReport(doc, C);
}

export async function exportStrategyPdf(value: StrategyDocument, appName: string, theme = 'dark'): Promise<Uint8Array> {
  const strategy = normalizeStrategy(value) ?? normalizeStrategy({})!;
  const title = STRATEGY_REPORT_TITLE;
  const ctx = await startReport(title, theme);
  const { doc, C, cw } = ctx;
  // A figure the strategy lacks leaves its part of the subtitle out.
  const budget = formatMoney(strategy.totalBudget, { perMonth: '/month' });
  const installs = formatCount(strategy.estimatedInstalls);
  const subtitle = [appOrDefault(appName), budget && `Budget: ${budget}`, installs && `Est. ${installs} installs`].filter(Boolean).join(' — ');
  let y = drawReportTitle(ctx, strategy.title || '30-Day Breakout Strategy', subtitle);
  y = drawSummaryCard(ctx, y, strategy.summary);

  y = drawSection(ctx, y, 'Week-by-Week Plan', title);
  for (const week of strategy.weeks) {
    y = ensureSpace(doc, y, 35, title, C);
    const headingStyle = () => setText(ctx, 'bold', 11, C.primary);
    const detailStyle = () => setText(ctx, 'normal', 8, C.dim);
    headingStyle();
    const heading = doc.splitTextToSize(`Week ${formatWhole(week.week)}: ${week.title}`, cw - 4) as string[];
    const afterHeading = drawWrappedLines(doc, heading, 18, y + 3, 5, headingStyle);
    detailStyle();
    const detail = doc.splitTextToSize(
      [
        `Focus: ${week.focus}`,
        formatMoney(week.budget) && `Budget: ${formatMoney(week.budget)}`,
        formatCount(week.expectedInstalls) && `Est. ${formatCount(week.expectedInstalls)} installs`,
        `Milestone: ${week.milestone}`,
      ].filter(Boolean).join(' | '),
      cw - 4,
    ) as string[];
    // The detail line 6 below the heading's last line, the actions 5 below the detail's.
    y = drawWrappedLines(doc, detail, 18, afterHeading - 5 + 6, 3.6, detailStyle) - 3.6 + 5;
    y = drawBulletList(ctx, y, week.actions, C.primary, title);
    y += 4;
  }

  if (strategy.asoFixes.length > 0) {
    y = drawSection(ctx, y, 'ASO Quick Fixes', title, 25, C.amber);
    y = drawBulletList(ctx, y, strategy.asoFixes, C.amber, title);
  }
  if (strategy.marketingChannels.length > 0) {
    y = drawSection(ctx, y, 'Marketing Channels', title, 30, C.green);
    reportTable(doc, {
      startY: y,
      head: [['Channel', 'Budget', 'Expected ROI']],
      body: strategy.marketingChannels.map((c) => [c.channel, formatMoney(c.budget) || '--', formatMultiple(c.expectedRoi) || '--']),
    });
    y = afterTable(doc);
  }
  if (strategy.keyRisks.length > 0) {
    y = drawSection(ctx, y, 'Key Risks', title, 25, C.red);
    drawBulletList(ctx, y, strategy.keyRisks, C.red, title);
  }
  return finishReport(doc, C);
}

export async function exportRetentionPdf(value: RetentionDocument, appName: string, theme = 'dark'): Promise<Uint8Array> {
  const retention = normalizeRetention(value) ?? normalizeRetention({})!;
  const title = RETENTION_REPORT_TITLE;
  const ctx = await startReport(title, theme);
  const { doc, C, cw } = ctx;
  let y = drawReportTitle(ctx, title, appOrDefault(appName));

  drawCard(doc, y, 24, cw, C);
  setText(ctx, 'bold', 28, scoreColor100(retention.sustainabilityScore, C));
  // The score stays clear of "/ 100 sustainability" at x 52.
  drawFittedText(doc, formatScore(retention.sustainabilityScore, { high: 100 }, '--'), 26, y + 17, 24, 28, 'left');
  setText(ctx, 'normal', 11, C.dim);
  doc.text('/ 100 sustainability', 52, y + 17);
  y += 32;
  y = drawParagraph(doc, y, retention.summary, cw, C, 9.5, C.text) + 4;

  y = drawSection(ctx, y, 'Key Metrics', title);
  reportTable(doc, {
    startY: y,
    head: [['Metric', 'Value']],
    body: [
      ['Ranking Impact', retention.rankingImpact],
      ['Active Users (30d)', formatCount(retention.activeUsers30d) || '--'],
      ['Active Users (90d)', formatCount(retention.activeUsers90d) || '--'],
      ['Review Velocity', retention.reviewVelocity],
    ],
    labelColumnWidth: 50,
  });
  y = afterTable(doc);

  if (retention.retentionCurve.length > 0) {
    y = drawSection(ctx, y, 'Retention Curve', title, 30);
    reportTable(doc, {
      startY: y,
      head: [['Day', 'Retention']],
      body: retention.retentionCurve.map((p) => [`Day ${formatDays(p.day)}`, formatPercent(p.retention)]),
      compact: true,
      labelColumnWidth: 30,
    });
    y = afterTable(doc);
  }
  if (retention.recommendations.length > 0) {
    y = drawSection(ctx, y, 'Recommendations', title, 25, C.green);
    drawBulletList(ctx, y, retention.recommendations, C.green, title);
  }
  return finishReport(doc, C);
}
