// The three Growth Intel documents and the two Analytics results the page reads, brought to the
// shapes the views and reports draw. Every Gemini reply, every cache read and every export goes
// through these readers: an entry saved with a missing or mistyped key (a strategy without
// `weeks`, a score as text) must render as empty parts, never break the page on every reopen.

import { asList, asNumber, asRecord, asText, asTextList, isRecord } from '../analytics/prompts/replyShape';

export interface VelocityWeek {
  week: number;
  installs: number;
  cumulative: number;
  rank: string;
}

export interface VelocityForecast {
  cpi: number;
  dailyInstalls: number;
  weeklyInstalls: number;
  monthlyInstalls: number;
  estimatedRank: string;
  timeline: VelocityWeek[];
  summary: string;
  recommendations: string[];
}

/** A figure Gemini may answer as a number, as "1,200" or "$500", or as free text ("200-400"). */
export type Amount = number | string;

export interface StrategyWeek {
  week: number;
  title: string;
  focus: string;
  actions: string[];
  budget: Amount;
  expectedInstalls: Amount;
  milestone: string;
}

export interface MarketingChannel {
  channel: string;
  budget: Amount;
  expectedRoi: string;
}

export interface StrategyDocument {
  title: string;
  totalBudget: Amount;
  estimatedInstalls: Amount;
  weeks: StrategyWeek[];
  asoFixes: string[];
  marketingChannels: MarketingChannel[];
  summary: string;
  keyRisks: string[];
}

export interface RetentionPoint {
  day: number;
  retention: number;
}

export interface RetentionDocument {
  sustainabilityScore: number;
  retentionCurve: RetentionPoint[];
  activeUsers30d: Amount;
  activeUsers90d: Amount;
  reviewVelocity: string;
  rankingImpact: string;
  summary: string;
  recommendations: string[];
}

/** What the page uses of the Analytics page's category barrier. */
export interface NicheBarrier {
  difficulty: string;
  /** 0 to 10, 10 = easiest market; null when the entry carries no usable number. */
  difficultyScore: number | null;
  avgRating: number | null;
  avgReviewCount: number | null;
}

export const MAX_TIPS = 5;

const count = (value: unknown): number => {
  const n = asNumber(value);
  return n === undefined ? 0 : n;
};

/** Numbers stay numbers (also "1,200" and "$500"); other text stays as it is, for display. */
export function asAmount(value: unknown): Amount {
  if (typeof value === 'number') return Number.isFinite(value) ? value : '';
  if (typeof value !== 'string') return '';
  const bare = value.replace(/[$,\s]/g, '');
  if (bare !== '' && /^-?\d+(\.\d+)?$/.test(bare)) return Number(bare);
  return value.trim();
}

/** An amount with digit grouping; text as it came. */
export function groupedAmount(value: Amount): string {
  return typeof value === 'number' ? Math.round(value).toLocaleString() : value;
}

/** An amount after a "$": "$500", and free text with its own "$" is not given a second one. */
export function dollars(value: Amount): string {
  if (typeof value === 'number') return `$${Math.round(value * 100) / 100}`;
  return value.startsWith('$') ? value : `$${value}`;
}

export function normalizeVelocity(value: unknown): VelocityForecast | null {
  if (!isRecord(value)) return null;
  return {
    cpi: count(value.cpi),
    dailyInstalls: count(value.dailyInstalls),
    weeklyInstalls: count(value.weeklyInstalls),
    monthlyInstalls: count(value.monthlyInstalls),
    estimatedRank: asText(value.estimatedRank),
    timeline: asList(value.timeline)
      .filter(isRecord)
      .map((w, i) => ({ week: asNumber(w.week) ?? i + 1, installs: count(w.installs), cumulative: count(w.cumulative), rank: asText(w.rank) })),
    summary: asText(value.summary),
    recommendations: asTextList(value.recommendations).slice(0, MAX_TIPS),
  };
}

export function normalizeStrategy(value: unknown): StrategyDocument | null {
  if (!isRecord(value)) return null;
  return {
    title: asText(value.title),
    totalBudget: asAmount(value.totalBudget),
    estimatedInstalls: asAmount(value.estimatedInstalls),
    weeks: asList(value.weeks)
      .filter(isRecord)
      .map((w, i) => ({
        week: asNumber(w.week) ?? i + 1,
        title: asText(w.title),
        focus: asText(w.focus),
        actions: asTextList(w.actions),
        budget: asAmount(w.budget),
        expectedInstalls: asAmount(w.expectedInstalls),
        milestone: asText(w.milestone),
      })),
    asoFixes: asTextList(value.asoFixes),
    marketingChannels: asList(value.marketingChannels)
      .filter(isRecord)
      .map((c) => ({ channel: asText(c.channel), budget: asAmount(c.budget), expectedRoi: asText(c.expectedRoi) })),
    summary: asText(value.summary),
    keyRisks: asTextList(value.keyRisks),
  };
}

const clampPercent = (n: number) => Math.min(100, Math.max(0, n));

/** The score is kept within 0..100 (0 when missing); the rate corrections live with the prompt. */
export function normalizeRetention(value: unknown): RetentionDocument | null {
  if (!isRecord(value)) return null;
  return {
    sustainabilityScore: clampPercent(count(value.sustainabilityScore)),
    retentionCurve: asList(value.retentionCurve)
      .filter(isRecord)
      .filter((p) => asNumber(p.day) !== undefined)
      .map((p) => ({ day: asNumber(p.day) as number, retention: clampPercent(count(p.retention)) })),
    activeUsers30d: asAmount(value.activeUsers30d),
    activeUsers90d: asAmount(value.activeUsers90d),
    reviewVelocity: asText(value.reviewVelocity),
    rankingImpact: asText(value.rankingImpact),
    summary: asText(value.summary),
    recommendations: asTextList(value.recommendations),
  };
}

export function normalizeBarrier(value: unknown): NicheBarrier | null {
  if (!isRecord(value)) return null;
  const score = asNumber(value.difficultyScore);
  return {
    difficulty: asText(value.difficulty),
    difficultyScore: score === undefined ? null : score,
    avgRating: asNumber(value.avgRating) ?? null,
    avgReviewCount: asNumber(value.avgReviewCount) ?? null,
  };
}

/** Cached competitors that were read successfully. */
export function competitorCount(value: unknown): number {
  return asList(value).filter((c) => isRecord(c) && !asRecord(c).fetchError).length;
}
