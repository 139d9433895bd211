// The budget planner's arithmetic: category cost-per-install benchmarks, the niche adjustment from
// the Analytics page's barrier result, the eight-week projection, its summary and tips, and the
// niche context both Growth Intel prompts get. Nothing here does input or output.
//
// Barrier difficulty scores run from 1 to 10 with 10 the EASIEST market, so a low score means a
// hard niche: a dearer install, "War Zone" tips and conservative prompts.

import { FIGURE_RANGES, clampInput, formatCount, formatMoney, formatScore, formatScoreOutOf, formatWhole } from '../api/figures';
import { keywordTokens } from './aso';
import { MAX_TIPS, type NicheBarrier, type VelocityForecast, type VelocityWeek } from './growthDocuments';

/** Competitor ratings, to one decimal always. */
const RATING = { high: 5, decimals: 1, fixed: true } as const;
/** The market's difficulty as the barrier's card shows it: "3.3/10". */
const DIFFICULTY = { high: 10, decimals: 1 } as const;

export interface CpiBenchmark {
  low: number;
  mid: number;
  high: number;
}

/** Looked up by the first key, in this order, that the upper-cased category contains. */
export const CPI_BENCHMARKS: ReadonlyArray<readonly [string, CpiBenchmark]> = [
  ['GAME', { low: 0.5, mid: 1.5, high: 4 }],
  ['SOCIAL', { low: 1, mid: 2.5, high: 6 }],
  ['FINANCE', { low: 2, mid: 4, high: 8 }],
  ['HEALTH', { low: 0.8, mid: 2, high: 5 }],
  ['MEDICAL', { low: 1.5, mid: 3.5, high: 7 }],
  ['PRODUCTIVITY', { low: 1, mid: 2.5, high: 5 }],
  ['EDUCATION', { low: 0.6, mid: 1.5, high: 4 }],
  ['ENTERTAINMENT', { low: 0.7, mid: 1.8, high: 4.5 }],
  ['LIFESTYLE', { low: 0.8, mid: 2, high: 5 }],
  ['TOOLS', { low: 0.8, mid: 2, high: 4.5 }],
  ['COMMUNICATION', { low: 1.2, mid: 3, high: 6.5 }],
  ['SHOPPING', { low: 1.5, mid: 3.5, high: 7 }],
  ['TRAVEL', { low: 1.2, mid: 3, high: 6 }],
  ['FOOD', { low: 1, mid: 2.5, high: 5.5 }],
  ['WEATHER', { low: 0.6, mid: 1.5, high: 3.5 }],
  ['NEWS', { low: 0.8, mid: 2, high: 4.5 }],
  ['SPORTS', { low: 0.8, mid: 2, high: 5 }],
  ['MUSIC', { low: 0.7, mid: 1.8, high: 4.5 }],
  ['PHOTOGRAPHY', { low: 0.6, mid: 1.5, high: 4 }],
];

export const DEFAULT_CPI: CpiBenchmark = { low: 0.8, mid: 2, high: 5 };

export const START_BUDGET = 500;
export const TIMELINE_WEEKS = 8;
const WEEKS_PER_MONTH = 4.3;
const DAYS_PER_MONTH = 30;
const WEEKLY_GROWTH = 0.05;

export function benchmarkFor(category: string | null | undefined): CpiBenchmark {
  const upper = String(category ?? '').toUpperCase();
  const found = CPI_BENCHMARKS.find(([key]) => upper.includes(key));
  return found ? found[1] : DEFAULT_CPI;
}

const RANK_TIERS: ReadonlyArray<readonly [number, string]> = [
  [5000, 'Top 10'],
  [2000, 'Top 25'],
  [1000, 'Top 50'],
  [500, 'Top 100'],
  [200, 'Top 200'],
  [100, 'Top 300'],
  [50, 'Top 500'],
];

export function rankTierFor(weeklyInstalls: number): string {
  const found = RANK_TIERS.find(([floor]) => weeklyInstalls >= floor);
  return found ? found[1] : '500+';
}

/** "HEALTH_AND_FITNESS" → "Health And Fitness"; no category → "General". */
export function categoryLabel(category: string | null | undefined): string {
  const words = String(category ?? '')
    .replace(/_/g, ' ')
    .split(/\s+/)
    .filter(Boolean);
  if (words.length === 0) return 'General';
  return words.map((w) => w.charAt(0).toUpperCase() + w.slice(1).toLowerCase()).join(' ');
}

/** The barrier's score when it is a usable number. */
export function difficultyOf(barrier: NicheBarrier | null | undefined): number | null {
  const d = barrier?.difficultyScore;
  return typeof d === 'number' && Number.isFinite(d) ? d : null;
}

export function marketLabel(category: string | null | undefined, barrier: NicheBarrier | null | undefined): string {
  const d = difficultyOf(barrier);
  return d === null ? categoryLabel(category) : `${categoryLabel(category)} (difficulty ${formatScoreOutOf(d, DIFFICULTY)}, 10 = easiest)`;
}

/**
 * The category's middle cost without a barrier; with one, the harder the niche (the lower the
 * score) the nearer the cost lies to the category's high end: 10 gives `low`, 1 gives `high`.
 */
export function nicheAdjustedCpi(bench: CpiBenchmark, barrier: NicheBarrier | null | undefined): number {
  const d = difficultyOf(barrier);
  if (d === null) return bench.mid;
  const f = Math.min(1, Math.max(0, (10 - d) / 9));
  return bench.low + f * (bench.high - bench.low);
}

const cents = (dollars: number): string => formatMoney(dollars, { cents: true });

export const cpiPlaceholder = (cpi: number): string => `Auto: ${cents(cpi)}`;

export function cpiRangeLine(bench: CpiBenchmark, category: string | null | undefined, barrier: NicheBarrier | null | undefined): string {
  const base = `Range: ${cents(bench.low)} – ${cents(bench.high)} (${categoryLabel(category)})`;
  return difficultyOf(barrier) === null ? base : `${base} • Niche-adjusted: ${cents(nicheAdjustedCpi(bench, barrier))}`;
}

/** A typed amount: a number within the money range (FIGURE_RANGES); empty or no number counts as 0. */
export function parseAmount(input: string | number | null | undefined): number {
  return clampInput(input, FIGURE_RANGES.money);
}

/** The budget field's start: the held forecast's spend, else 500. */
export function startBudget(held: VelocityForecast | null | undefined): number {
  if (!held) return START_BUDGET;
  const spend = Math.round(held.cpi * held.monthlyInstalls);
  return Number.isFinite(spend) ? parseAmount(spend) : START_BUDGET;
}

export interface PlannerInput {
  appName: string;
  category: string;
  barrier: NicheBarrier | null;
  /** The budget field as typed. */
  budget: string | number;
  /** The override field as typed; empty uses the niche-adjusted cost. */
  cpiOverride: string;
}

/**
 * The cost a projection uses: the override when one is typed, else the niche-adjusted value. A
 * typed cost above 0 is pulled into the cost range (FIGURE_RANGES), so that a cost of a few
 * hundred zeros after the point is no cost of 0 and gives no endless installs; 0 or less stays.
 */
export function projectionCpi(input: Pick<PlannerInput, 'category' | 'barrier' | 'cpiOverride'>): number {
  const typed = input.cpiOverride.trim();
  if (typed !== '') {
    const n = Number(typed);
    if (Number.isNaN(n) || n <= 0) return 0;
    return clampInput(n, FIGURE_RANGES.cpi);
  }
  return nicheAdjustedCpi(benchmarkFor(input.category), input.barrier);
}

export function velocitySummary(p: {
  appName: string;
  budget: number;
  cpi: number;
  market: string;
  monthly: number;
  daily: number;
  tier: string;
}): string {
  const app = p.appName.trim() || 'your app';
  if (p.budget === 0) {
    return `With $0 budget for ${app}, focus entirely on organic growth through ASO optimization. Expect slow but sustainable growth in the ${p.market} market.`;
  }
  return `At ${cents(p.cpi)} CPI (${p.market}), your ${formatMoney(p.budget)} monthly budget for ${app} projects ~${formatCount(p.monthly)} installs/month (~${formatCount(p.daily)}/day). This pace should place you around ${p.tier} in your niche within 4-6 weeks.`;
}

export function velocityTips(p: { budget: number; cpi: number; weekly: number; category: string; barrier: NicheBarrier | null }): string[] {
  const label = categoryLabel(p.category);
  const tips: string[] = [];
  if (p.budget === 0) {
    tips.push(
      `Focus 100% on ASO — optimize title, description, and screenshots before spending any money on ${label} ads`,
      'Leverage cross-promotion from your other apps if you have any',
      `Build a presence on Reddit, social media, or niche communities related to ${label.toLowerCase()}`,
    );
  } else {
    if (p.cpi > 3) tips.push(`Your CPI is high for ${label} — test different ad creatives and targeting to lower acquisition costs`);
    tips.push(
      p.weekly < 100
        ? 'Consider concentrating budget into 1-2 weeks for a stronger launch burst rather than spreading thin'
        : 'Good velocity — focus on converting installs to reviews (aim for 2-5% review rate)',
      'Split budget: 60% paid acquisition + 40% ASO optimization for best long-term ROI',
      'Track CPI daily and pause underperforming campaigns within the first 3 days',
    );
  }
  const d = difficultyOf(p.barrier);
  if (d !== null) {
    if (d <= 2) tips.push('War Zone niche — differentiate with a unique angle rather than competing head-on with established apps');
    else if (d <= 4) tips.push('Competitive niche — focus on a narrow sub-audience where the big players underserve users');
    else if (d >= 7) tips.push('Easier niche — move fast, strong ASO alone can drive meaningful organic traffic here');
  }
  if (tips.length < 3) tips.push('Request beta testers to build initial review momentum before a paid push');
  return tips.slice(0, MAX_TIPS);
}

/** The forecast for the typed budget and cost, or null when the cost is not above 0. */
export function projectVelocity(input: PlannerInput): VelocityForecast | null {
  const cpi = projectionCpi(input);
  if (!(cpi > 0)) return null;
  const budget = parseAmount(input.budget);
  const monthly = budget === 0 ? 0 : Math.round(budget / cpi);
  const weekly = Math.round(monthly / WEEKS_PER_MONTH);
  const daily = Math.round(monthly / DAYS_PER_MONTH);
  const timeline: VelocityWeek[] = [];
  let cumulative = 0;
  for (let week = 1; week <= TIMELINE_WEEKS; week += 1) {
    const installs = Math.round(weekly * (1 + (week - 1) * WEEKLY_GROWTH));
    cumulative += installs;
    timeline.push({ week, installs, cumulative, rank: rankTierFor(installs) });
  }
  const tier = rankTierFor(weekly);
  return {
    cpi,
    dailyInstalls: daily,
    weeklyInstalls: weekly,
    monthlyInstalls: monthly,
    estimatedRank: tier,
    timeline,
    summary: velocitySummary({ appName: input.appName, budget, cpi, market: marketLabel(input.category, input.barrier), monthly, daily, tier }),
    recommendations: velocityTips({ budget, cpi, weekly, category: input.category, barrier: input.barrier }),
  };
}

export type Tone = 'green' | 'amber' | 'red';

/** At or above `high` green, at or above `low` amber, else red. */
export function toneFor(value: number, low: number, high: number): Tone {
  if (value >= high) return 'green';
  if (value >= low) return 'amber';
  return 'red';
}

export const TILE_THRESHOLDS = {
  daily: [10, 50],
  weekly: [50, 200],
  monthly: [200, 1000],
} as const;

/** The niche context both prompts get: keywords, the barrier's figures and the competitor count. */
export function nicheContext(p: { shortDescription: string; appName: string; barrier: NicheBarrier | null; competitorCount: number }): string {
  const source = p.shortDescription.trim() ? p.shortDescription : p.appName;
  const tokens = keywordTokens(source).slice(0, 5);
  const parts: string[] = [];
  if (tokens.length > 0) parts.push(`Niche: ${tokens.join(', ')}`);
  if (p.barrier) {
    const d = difficultyOf(p.barrier);
    const label = p.barrier.difficulty || 'Unknown';
    parts.push(d === null ? `Market difficulty: ${label}` : `Market difficulty: ${label} (${formatScoreOutOf(d, DIFFICULTY)}, 10 = easiest)`);
    const { avgRating, avgReviewCount } = p.barrier;
    if (avgRating !== null) {
      parts.push(
        avgReviewCount === null
          ? `Avg competitor rating: ${formatScore(avgRating, RATING)}`
          : `Avg competitor rating: ${formatScore(avgRating, RATING)}, avg reviews: ${formatCount(Math.round(avgReviewCount))}`,
      );
    }
  }
  if (p.competitorCount > 0) parts.push(`${formatWhole(p.competitorCount)} direct competitors tracked`);
  return parts.join('. ');
}
