// The three Growth Intel documents and the two Analytics results the page reads, brought to the
// shapes the views and reports draw. Every Gemini reply, every cache read and every export goes
// through these readers: an entry saved with a missing or mistyped key (a strategy without
// `weeks`, a score as text) must render as empty parts, never break the page on every reopen.

import { readFigure, type FigureKind } from '../api/figures';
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

/** A forecast figure: a count within the counts' range (the cost one of money), 0 when missing or outside. */
const count = (value: unknown, kind: 'count' | 'money' = 'count'): number => {
  const figure = readFigure(value, kind);
  return typeof figure === 'number' ? figure : 0;
};

/**
 * A figure of the kind as the views and reports take it: a number ("1,200" and "$500" too), a span
 * or the model's words as text, '' when there is none (missing, negative, beyond any real app's
 * figure, NaN or Infinity).
 */
export const asAmount = (value: unknown, kind: FigureKind): Amount => readFigure(value, kind) ?? '';

/** A week's number: 1 or more, else its place in the list. */
const weekNumber = (value: unknown, index: number): number => {
  const n = asCount(value);
  return n !== undefined && n >= 1 ? n : index + 1;
};

export function normalizeVelocity(value: unknown): VelocityForecast | null {
  if (!isRecord(value)) return null;
  return {
    cpi: count(value.cpi, 'money'),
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
    totalBudget: asAmount(value.totalBudget, 'money'),
    estimatedInstalls: asAmount(value.estimatedInstalls, 'count'),
    weeks: asList(value.weeks)
      .filter(isRecord)
      .map((w, i) => ({
        week: weekNumber(w.week, i),
        title: asText(w.title),
        focus: asText(w.focus),
        actions: asTextList(w.actions),
        budget: asAmount(w.budget, 'money'),
        expectedInstalls: asAmount(w.expectedInstalls, 'count'),
        milestone: asText(w.milestone),
      })),
    asoFixes: asTextList(value.asoFixes),
    marketingChannels: asList(value.marketingChannels)
      .filter(isRecord)
      .map((c) => ({ channel: asText(c.channel), budget: asAmount(c.budget, 'money'), expectedRoi: asText(c.expectedRoi) })),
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
    activeUsers30d: asAmount(value.activeUsers30d, 'count'),
    activeUsers90d: asAmount(value.activeUsers90d, 'count'),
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
