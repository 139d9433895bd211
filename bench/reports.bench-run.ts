// ASO score and PDF report figures: medians over repeated runs after a warm-up.
//   npx vitest run --config bench/vitest.bench.config.ts bench/reports.bench-run.ts
import { it } from 'vitest';
import { fileURLToPath } from 'node:url';
import { copyReportFonts } from '../ui/reports/fontSources';
import { computeAsoScore } from '../ui/research/aso';
import { loadReportFonts } from '../ui/reports/reportFonts';
import { afterTable, createReportDoc, drawReportTitle, drawSection, finishReport, reportTable } from '../ui/reports/reportKit';
import { useFontsFromDisk } from '../ui/reports/testing/diskFonts';

function median(samples: number[]): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function time<T>(runs: number, work: () => T): { ms: number; last: T } {
  let last = work();
  const samples: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    last = work();
    samples.push(performance.now() - start);
  }
  return { ms: median(samples), last };
}

function description(length: number): string {
  const words = ['trail', 'hiking', 'offline', 'maps', 'elevation', 'route', 'planner', 'summit', 'weather', 'gps'];
  let text = 'Plan every hike.\n\n';
  for (let i = 0; text.length < length; i += 1) text += `${words[i % words.length]}${i % 37} ${i % 12 === 0 ? '\n• ' : ''}`;
  return text.slice(0, length);
}

it('computeAsoScore', () => {
  const draft = (n: number) => ({
    appName: 'Hiking Trail Planner',
    shortDescription: 'Plan hiking routes, trail maps and elevation offline',
    fullDescription: description(n),
    category: 'TRAVEL_AND_LOCAL',
    contactEmail: 'a@b.c',
  });
  const smallDraft = draft(4_000);
  const largeDraft = draft(40_000);
  const small = time(2000, () => computeAsoScore(smallDraft));
  const large = time(200, () => computeAsoScore(largeDraft));
  console.log(`computeAsoScore 4,000 chars: median ${(small.ms * 1000).toFixed(1)} µs`);
  console.log(`computeAsoScore 40,000 chars: median ${(large.ms * 1000).toFixed(1)} µs (${(large.ms / small.ms).toFixed(1)} x)`);
});

function eightPageReport(extra: string): Uint8Array {
  const title = 'Benchmark Report';
  const ctx = createReportDoc(title, 'dark');
  drawReportTitle(ctx, 'Eight pages', 'A table per page');
  for (let page = 0; page < 8; page += 1) {
    let y = page === 0 ? 60 : ctx.y;
    if (page > 0) {
      ctx.doc.addPage();
      y = 38;
    }
    y = drawSection(ctx, y, `Section ${page + 1}`, title);
    reportTable(ctx.doc, {
      startY: y,
      head: [['Keyword', 'Rank', 'Volume', 'Trend']],
      body: Array.from({ length: 20 }, (_, i) => [page === 3 && i === 0 ? extra : `keyword ${page}-${i}`, String(i + 1), String(1000 - i * 7), i % 2 ? 'up' : 'down']),
    });
    afterTable(ctx.doc);
  }
  return finishReport(ctx.doc, ctx.C);
}

it('eight-page dark report', { timeout: 600_000 }, async () => {
  copyReportFonts(fileURLToPath(new URL('../ui/reports/fonts', import.meta.url)));
  useFontsFromDisk();
  let start = performance.now();
  await loadReportFonts();
  console.log(`report fonts read and indexed once per run: ${(performance.now() - start).toFixed(0)} ms`);
  start = performance.now();
  eightPageReport('keyword');
  console.log(`first report of the run (faces parsed): ${(performance.now() - start).toFixed(0)} ms`);
  const latin = time(15, () => eightPageReport('keyword 3-0'));
  const han = time(15, () => eightPageReport('写真エディター'));
  const hangul = time(15, () => eightPageReport('사진 편집기'));
  const kb = (b: Uint8Array) => (b.length / 1024).toFixed(1);
  console.log(`eight-page report, Latin only: median ${latin.ms.toFixed(0)} ms, ${kb(latin.last)} KB`);
  console.log(`  + Droid Sans Fallback in one cell: +${(han.ms - latin.ms).toFixed(0)} ms, +${((han.last.length - latin.last.length) / 1024).toFixed(1)} KB`);
  console.log(`  + NanumGothic in one cell: +${(hangul.ms - latin.ms).toFixed(0)} ms, +${((hangul.last.length - latin.last.length) / 1024).toFixed(1)} KB`);
});

it('full market report', { timeout: 600_000 }, async () => {
  copyReportFonts(fileURLToPath(new URL('../ui/reports/fonts', import.meta.url)));
  useFontsFromDisk();
  const { exportMarketAnalysisPdf } = await import('../ui/research/prebuildPdfExport');
  const report = {
    verdict: 'proceed-with-caution',
    verdictScore: 7,
    verdictSummary: 'Three direct rivals hold most reviews; none covers feeding reminders well. '.repeat(3),
    marketSize: 'small',
    saturation: 'moderate',
    topCompetitors: Array.from({ length: 10 }, (_, i) => ({
      appName: `Leaven Tracker ${i + 1}`,
      packageName: `com.example.leaven${i}`,
      rating: (3.5 + (i % 15) / 10).toFixed(1),
      ratingCount: `${(i + 1) * 1200}`,
      strengths: ['timers', 'recipe log', 'hydration calculator'],
    })),
    barriers: Array.from({ length: 5 }, (_, i) => ({ factor: `Barrier ${i + 1}`, severity: ['high', 'medium', 'low'][i % 3], detail: 'Established apps rank first for every core keyword. '.repeat(2) })),
    opportunities: Array.from({ length: 5 }, (_, i) => ({ opportunity: `Opening ${i + 1}`, impact: ['high', 'medium', 'low'][i % 3], detail: 'No app reminds bakers when a starter peaks. '.repeat(2) })),
    monetizationPotential: { model: 'subscription', estimate: '$300-$900/month', reasoning: 'Home bakers pay for reminders and logs. '.repeat(2) },
    budgetToCompete: { minimum: '$50/month', recommended: '$300/month', reasoning: 'Mostly store listing work and a small ad test. '.repeat(2) },
    timeToTraction: '4-8 months',
    differentiatorSuggestions: ['Peak prediction from room temperature', 'Shared starters for bakeries', 'Pivot angle: micro-bakery schedules'],
    finalAdvice: 'Build it narrowly for serious home bakers and charge monthly. '.repeat(2),
  };
  const idea = 'A simple app to track my sourdough starter feeding schedule';
  await exportMarketAnalysisPdf(report, idea, 'FOOD_AND_DRINK');
  const samples: number[] = [];
  let last = new Uint8Array();
  for (let i = 0; i < 15; i += 1) {
    const start = performance.now();
    last = await exportMarketAnalysisPdf(report, idea, 'FOOD_AND_DRINK');
    samples.push(performance.now() - start);
  }
  const ms = median(samples);
  console.log(`full market report (5 barriers, 5 opportunities, 10 competitors): median ${ms.toFixed(0)} ms, ${(last.length / 1024).toFixed(1)} KB (target < 500 ms)`);
});

it('Growth Intel reports', { timeout: 600_000 }, async () => {
  copyReportFonts(fileURLToPath(new URL('../ui/reports/fonts', import.meta.url)));
  useFontsFromDisk();
  const { projectVelocity } = await import('../ui/research/budgetPlanner');
  const { exportRetentionPdf, exportStrategyPdf, exportVelocityPdf } = await import('../ui/research/growthPdfExport');
  const barrier = { difficulty: 'Hard', difficultyScore: 4, avgRating: 4.3, avgReviewCount: 18000 };
  const velocity = projectVelocity({ appName: 'Hiking Trail Planner', category: 'TRAVEL_AND_LOCAL', barrier, budget: '2500', cpiOverride: '' })!;
  const focuses = ['ASO Foundation', 'Initial Traction', 'Paid + Organic Mix', 'Optimization'];
  const strategy = {
    title: '30-Day Plan for Hiking Trail Planner',
    totalBudget: 2500,
    estimatedInstalls: 1800,
    weeks: focuses.map((focus, i) => ({
      week: i + 1,
      title: `${focus} week`,
      focus,
      actions: ['Rewrite the short description around offline trail maps', 'Add elevation screenshots', 'Post a route guide on hiking forums'],
      budget: 625,
      expectedInstalls: (i + 1) * 150,
      milestone: 'Listing converts above 30 % of store visitors and the first reviews are answered',
    })),
    asoFixes: ['Put "offline trail maps" in the title', 'Show elevation profiles in the first screenshot', 'Answer every review within a day'],
    marketingChannels: ['Google Ads app campaigns', 'Play promotional content', 'Hiking subreddits', 'YouTube trail videos'].map((channel, i) => ({
      channel,
      budget: [1500, 0, 0, 1000][i],
      expectedRoi: `${i + 2}x`,
    })),
    summary: 'Fix the listing first, then buy installs in the weeks the listing converts best. '.repeat(2),
    keyRisks: ['Established map apps own the core keywords', 'Installs without reviews fade after week two'],
  };
  const days = [0, 1, 3, 7, 14, 30, 60, 90];
  const retention = {
    sustainabilityScore: 58,
    retentionCurve: days.map((day, i) => ({ day, retention: [100, 35, 26, 15, 11, 7, 5, 4][i] })),
    activeUsers30d: 175,
    activeUsers90d: 100,
    reviewVelocity: '3-5 reviews/week',
    rankingImpact: 'Sustainable',
    summary: 'Day 1 is average for the category; the drop between day 1 and day 7 is where users are lost. '.repeat(2),
    recommendations: ['Send a route suggestion on day 2', 'Offer offline downloads before the first hike', 'Ask for a review after a completed hike'],
  };
  const reports: Array<[string, () => Promise<Uint8Array>]> = [
    ['install velocity report (8-week timeline, 5 tips)', () => exportVelocityPdf(velocity, 'Hiking Trail Planner')],
    ['30-day strategy report (4 weeks, 4 channels)', () => exportStrategyPdf(strategy, 'Hiking Trail Planner')],
    ['retention impact report (8-point curve)', () => exportRetentionPdf(retention, 'Hiking Trail Planner')],
  ];
  for (const [, run] of reports) await run();
  for (const [name, run] of reports) {
    const samples: number[] = [];
    let last = new Uint8Array();
    for (let i = 0; i < 15; i += 1) {
      const start = performance.now();
      last = await run();
      samples.push(performance.now() - start);
    }
    console.log(`${name}: median ${median(samples).toFixed(0)} ms, ${(last.length / 1024).toFixed(1)} KB (target < 400 ms)`);
  }
});
