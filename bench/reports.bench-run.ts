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
