// The three Growth Intel documents and the two Analytics results the page reads, brought to the
// shapes the views and reports draw. Every Gemini reply, every cache read and every export goes
// through these readers: an entry saved with a missing or mistyped key (a strategy without
// `weeks`, a score as text) must render as empty parts, never break the page on every reopen.

import { DIFFICULTY_LABELS } from '../analytics/prompts/marketPrompts';
import { asClamped, asCount, asEnum, asList, asNumber, asRecord, asText, asTextList, isRecord } from '../analytics/prompts/replyShape';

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
  /** 1 to 10, 10 = easiest market; null when the entry carries no usable number. */
  difficultyScore: number | null;
  avgRating: number | null;
  avgReviewCount: number | null;
}

export const MAX_TIPS = 5;

/** A count or an amount: 0 up to the largest exact integer, 0 when missing or outside. */
const count = (value: unknown): number => asCount(value) ?? 0;

/**
 * Numbers stay numbers (also "1,200" and "$500"), as long as they are amounts: below 0 or beyond
 * the largest exact integer (a reply of 400 digits reads as Infinity) they are dropped. Other
 * text stays as it is, for display.
 */
export function asAmount(value: unknown): Amount {
  if (typeof value === 'number') return asCount(value) ?? '';
  if (typeof value !== 'string') return '';
  const bare = value.replace(/[$,\s]/g, '');
  if (bare !== '' && /^-?\d+(\.\d+)?$/.test(bare)) return asCount(Number(bare)) ?? '';
  return value.trim();
}

/** A week's number: 1 or more, else its place in the list. */
const weekNumber = (value: unknown, index: number): number => {
  const n = asCount(value);
  return n !== undefined && n >= 1 ? n : index + 1;
};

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
      .map((w, i) => ({ week: weekNumber(w.week, i), installs: count(w.installs), cumulative: count(w.cumulative), rank: asText(w.rank) })),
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
        week: weekNumber(w.week, i),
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
    sustainabilityScore: clampPercent(asNumber(value.sustainabilityScore) ?? 0),
    // A point needs both figures: a day of 0 or more and a rate; one without is not drawn as 0 %.
    retentionCurve: asList(value.retentionCurve)
      .filter(isRecord)
      .flatMap((p) => {
        const day = asCount(p.day);
        const retention = asNumber(p.retention);
        return day === undefined || retention === undefined ? [] : [{ day, retention: clampPercent(retention) }];
      }),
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
  // The label and the figures reach both prompts: only the four labels, and figures on their scales.
  return {
    difficulty: asEnum<string>(value.difficulty, DIFFICULTY_LABELS, ''),
    difficultyScore: asClamped(value.difficultyScore, 1, 10) ?? null,
    avgRating: asClamped(value.avgRating, 0, 5) ?? null,
    avgReviewCount: asCount(value.avgReviewCount) ?? null,
  };
}

/** Cached competitors that were read successfully. */
export function competitorCount(value: unknown): number {
  return asList(value).filter((c) => isRecord(c) && !asRecord(c).fetchError).length;
}
