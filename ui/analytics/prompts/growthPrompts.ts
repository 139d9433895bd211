import { generateJson } from '../../ai/gemini';
import {
  JSON_SHAPE_SENTENCE, OUTSIDE_SHAPES, asClamped, asCount, asList, asNumber, asRecord, asText, asTextList, grouped, isRecord,
  orNotSet, outsideFigure, quoted,
} from './replyShape';
import { figureText } from '../../api/figures';
import type { BarrierResult } from './marketPrompts';

// ---- breakout prediction ----

export interface BreakoutFactor {
  label: string;
  /** 1 to 10, 10 = strong advantage. */
  score?: number;
  /** "high", "medium" or "low" as answered; any other text is kept and drawn neutral. */
  weight: string;
  detail: string;
}

export interface OrganicPlan {
  realisticInstalls: string;
  timeframeDays?: number;
  verdict: string;
}

export interface BudgetPlan {
  /** The monthly amount's figure ("500"), or the answer's own text when it holds no single figure. */
  recommendedMonthly: string;
  realisticInstalls: string;
  timeframeDays?: number;
  verdict: string;
}

export interface BreakoutResult {
  difficultyScore?: number;
  estimatedInstalls: string;
  timeframeDays?: number;
  /** The rank's figure ("500" of "Top 500"), or the answer's own text when it holds no single figure. */
  targetRank: string;
  /** Present only when the answer holds the plan. */
  organicOnly?: OrganicPlan;
  withBudget?: BudgetPlan;
  factors: BreakoutFactor[];
  summary: string;
  recommendations: string[];
}

export interface BreakoutOwnFigures {
  appName: string;
  rating: number | null;
  descLength: number;
  installs: string;
}

const BREAKOUT_RANGES: Record<string, [number, number]> = { 'War Zone': [1, 2.5], Hard: [2, 4], Moderate: [3, 7], Easy: [6, 9] };
const FACTOR_AVERAGE_BOUNDS: Record<string, number> = { 'War Zone': 3.5, Hard: 4.5, Moderate: 6.5, Easy: 9 };
const HIGH_WEIGHT_CAPS: Record<string, number> = { 'War Zone': 4, Hard: 5.5, Moderate: 8, Easy: 10 };

const installsText = (value: unknown) => figureText(value, 'count');
/** "Top 500", "#500" and 500 all give "500"; a rank below 1 is none. */
const rankText = (value: unknown) => figureText(value, 'rank');
/** "$1,500", "$500/mo" and 500 all give the amount's figure. */
const monthlyText = (value: unknown) => figureText(value, 'money');

function readOrganicPlan(value: unknown): OrganicPlan | undefined {
  if (!isRecord(value)) return undefined;
  const plan = { realisticInstalls: installsText(value.realisticInstalls), timeframeDays: asCount(value.timeframeDays), verdict: asText(value.verdict) };
  return plan.realisticInstalls || plan.timeframeDays !== undefined || plan.verdict ? plan : undefined;
}

function readBudgetPlan(value: unknown): BudgetPlan | undefined {
  if (!isRecord(value)) return undefined;
  const plan = {
    recommendedMonthly: monthlyText(value.recommendedMonthly),
    realisticInstalls: installsText(value.realisticInstalls),
    timeframeDays: asCount(value.timeframeDays),
    verdict: asText(value.verdict),
  };
  return plan.recommendedMonthly || plan.realisticInstalls || plan.timeframeDays !== undefined || plan.verdict ? plan : undefined;
}

/**
 * Reads any stored or replied breakout value into the shape the panels draw. A plan the answer
 * does not hold (or holds empty, as older entries do) is left out, so nothing draws it blank.
 */
export function readBreakout(value: unknown): BreakoutResult {
  const reply = asRecord(value);
  const organicOnly = readOrganicPlan(reply.organicOnly);
  const withBudget = readBudgetPlan(reply.withBudget);
  return {
    difficultyScore: asClamped(reply.difficultyScore, 0, 10),
    estimatedInstalls: installsText(reply.estimatedInstalls),
    timeframeDays: asCount(reply.timeframeDays),
    targetRank: rankText(reply.targetRank),
    ...(organicOnly ? { organicOnly } : {}),
    ...(withBudget ? { withBudget } : {}),
    factors: asList(reply.factors).filter(isRecord).map((f) => ({
      label: asText(f.label),
      score: asClamped(f.score, 1, 10),
      weight: asText(f.weight),
      detail: asText(f.detail),
    })),
    summary: asText(reply.summary),
    recommendations: asTextList(reply.recommendations),
  };
}

/** Keeps a breakout prediction consistent with how hard the market was judged to be. */
export function clampBreakout(value: unknown, label: string | null | undefined): BreakoutResult {
  const result = readBreakout(value);
  const range = label ? BREAKOUT_RANGES[label] : undefined;
  if (!label || !range) return result;
  const [low, high] = range;
  const score = result.difficultyScore;
  if (score !== undefined && (score < low || score > high)) {
    console.warn(`[Kestrava] Breakout score ${score} doesn't match "${label}" — clamping to ${low}-${high}`);
    result.difficultyScore = Math.min(high, Math.max(low, score));
  }
  if (result.factors.length > 0) {
    const average = result.factors.reduce((s, f) => s + (f.score ?? 5), 0) / result.factors.length;
    if (average > FACTOR_AVERAGE_BOUNDS[label] + 1) {
      console.warn(`[Kestrava] Factor scores appear inverted (avg ${average.toFixed(1)} for "${label}") — flipping scale`);
      for (const f of result.factors) f.score = Math.max(1, Math.min(10, 11 - (f.score ?? 5)));
    }
    const cap = HIGH_WEIGHT_CAPS[label];
    for (const f of result.factors) {
      if (f.weight === 'high' && f.score !== undefined && f.score > cap) f.score = cap;
    }
  }
  return result;
}

export async function predictBreakout(
  asoScore: number,
  asoMax: number,
  barrier: BarrierResult,
  own: BreakoutOwnFigures,
  competitorCount: number,
): Promise<BreakoutResult> {
  const percent = asoMax > 0 ? Math.round((asoScore / asoMax) * 100) : 0;
  const prompt = `You are a brutally honest Google Play Store growth strategist. Give a painfully realistic breakout prediction for this brand new app.

App: ${quoted(own.appName)}
Current ASO Score: ${asoScore}/${asoMax} (${percent}%)
Current Rating: No ratings yet — brand new app with zero social proof
Current Installs: None — starting from zero
Description Length: ${own.descLength} chars
Category: ${quoted(barrier.categoryName, 200)}
Market Opportunity: ${barrier.difficulty} (${barrier.difficultyScore}/10 — higher is better)
Category Avg Rating: ${barrier.avgRating}
Category Avg Reviews: ${grouped(barrier.avgReviewCount)}
Budget Context: ${barrier.budgetVerdict} — ${quoted(barrier.budgetEstimate, 200)}
Number of tracked competitors: ${competitorCount}

RULES:
- Market opportunity 1-3 → difficultyScore 1-2.5; 4-5 → 2-4 for a new app; 8-10 → 6-9. difficultyScore 10 = easy breakout.
- No ratings and no installs in a competitive niche → 1-3.
- Realistic installs: 50-300 in 30 days with a moderate budget; organic only 5-30 in 90 days; with $500/mo 200-1000.
- Target rank: Top 200-500+.
- Factor scores: 10 = strong advantage. "Social Proof Gap" has high weight.
- At least one recommendation on social media or content marketing. Never recommend changing category.

EXAMPLE (a fitness app in a War Zone): difficultyScore 1.5, organic 5-15 installs in 90 days, "Social Proof Gap" score 1 with high weight.

${JSON_SHAPE_SENTENCE}
{"difficultyScore": 2, "estimatedInstalls": "50-150", "timeframeDays": 30, "targetRank": 500, "organicOnly": {"realisticInstalls": "5-30", "timeframeDays": 90, "verdict": "..."}, "withBudget": {"recommendedMonthly": 500, "realisticInstalls": "200-1000", "timeframeDays": 60, "verdict": "..."}, "factors": [{"label": "Category Competition", "score": 2, "weight": "high", "detail": "..."}, {"label": "ASO Optimization", "score": 5, "weight": "medium", "detail": "..."}, {"label": "Social Proof Gap", "score": 1, "weight": "high", "detail": "..."}, {"label": "Keyword Opportunity", "score": 4, "weight": "medium", "detail": "..."}, {"label": "Content Quality", "score": 5, "weight": "low", "detail": "..."}], "summary": "...", "recommendations": ["...", "...", "..."]}`;
  return clampBreakout(await generateJson(prompt, 8192, 'breakout', 0.35), barrier.difficulty);
}

// ---- developer reputation ----

export interface ReputationApp {
  appName: string;
  rating: string;
  ratingCount: string;
  installs: string;
  category: string;
}

export interface ReputationResult {
  overallScore: number;
  factors: Array<{ label: string; score: number; maxScore: number; detail: string }>;
  summary: string;
  recommendations: string[];
}

/**
 * A score's maximum: above 0 (0 too where `zeroAllowed`) and at most 100, the whole of either
 * scale; anything else is no maximum and the scale's own is used.
 */
function scaleOf(value: unknown, standard: number, zeroAllowed = false): number {
  const n = asNumber(value);
  return n !== undefined && (n > 0 || (zeroAllowed && n === 0)) && n <= 100 ? n : standard;
}

export function readReputation(value: unknown): ReputationResult {
  const reply = asRecord(value);
  // Factors are clamped first, so the overall is corrected from what is actually shown.
  const factors = asList(reply.factors).filter(isRecord).map((f) => {
    const maxScore = scaleOf(f.maxScore, 25);
    return {
      label: asText(f.label),
      score: Math.min(maxScore, Math.max(0, asNumber(f.score) ?? 0)),
      maxScore,
      detail: asText(f.detail),
    };
  });
  const overall = asNumber(reply.overallScore);
  let overallScore = overall ?? 0;
  if (factors.length > 0) {
    const sum = factors.reduce((s, f) => s + f.score, 0);
    if (overall === undefined || Math.abs(sum - overall) > 5) {
      console.warn(`[Kestrava] Brand overallScore ${overall ?? 'missing'} doesn't match factor sum ${sum} — correcting`);
      overallScore = Math.min(sum, 100);
    }
  }
  return { overallScore: Math.min(100, Math.max(0, overallScore)), factors, summary: asText(reply.summary), recommendations: asTextList(reply.recommendations) };
}

export async function analyzeDeveloperReputation(developerName: string, apps: ReputationApp[]): Promise<ReputationResult> {
  const lines = apps.map(
    (a) =>
      `- ${quoted(a.appName, 100)} | Rating: ${outsideFigure(a.rating, OUTSIDE_SHAPES.rating)} (${outsideFigure(a.ratingCount, OUTSIDE_SHAPES.count, '0')} reviews) | Installs: ${outsideFigure(a.installs, OUTSIDE_SHAPES.count)} | Category: ${outsideFigure(a.category, OUTSIDE_SHAPES.category)}`,
  );
  const prompt = `You are a developer brand analyst for Google Play. Rate this developer's reputation.

Developer: ${quoted(developerName, 100)}
Published apps (${apps.length}):
${lines.join('\n')}

RULES:
- More apps, and more varied apps, score higher on "App Portfolio".
- "Average Rating" weighted by review count: 4.5+ excellent, below 3.5 concerning.
- "Install Base": 10K+ solid, 100K+ strong.
- "Update Consistency" is inferred from the data.
- A solo developer with 1-2 good apps can still score decently.
- overallScore is the sum of the 4 factor scores (each out of 25), at most 100.

EXAMPLE (a solo developer with 2 apps rated 4.6 and 4.2, 15K installs in total): overallScore 58.

${JSON_SHAPE_SENTENCE}
{"overallScore": 58, "factors": [{"label": "App Portfolio", "score": 12, "maxScore": 25, "detail": "..."}, {"label": "Average Rating", "score": 20, "maxScore": 25, "detail": "..."}, {"label": "Install Base", "score": 12, "maxScore": 25, "detail": "..."}, {"label": "Update Consistency", "score": 14, "maxScore": 25, "detail": "..."}], "summary": "2-3 sentences", "recommendations": ["...", "...", "..."]}`;
  return readReputation(await generateJson(prompt, 8192, 'brand', 0.35));
}

// ---- conversion psychology ----

export interface ConversionResult {
  overallScore: number;
  categories: Array<{ name: string; score: number; maxScore: number; assessment: string; rewrite: string }>;
  summary: string;
  topRewrite: { original: string; improved: string; reason: string };
}

const HEAVY_CATEGORIES = new Set(['Value Proposition', 'Benefit Language']);

export function readConversion(value: unknown): ConversionResult {
  const reply = asRecord(value);
  const categories = asList(reply.categories).filter(isRecord).map((c) => ({
    name: asText(c.name),
    score: asNumber(c.score) ?? 0,
    maxScore: scaleOf(c.maxScore, 100, true),
    assessment: asText(c.assessment),
    rewrite: asText(c.rewrite),
  })).map((c) => ({ ...c, score: Math.min(c.maxScore, Math.max(0, c.score)) }));
  const overall = asNumber(reply.overallScore);
  let overallScore = overall ?? 0;
  if (categories.length > 0) {
    let weighted = 0;
    let weights = 0;
    for (const c of categories) {
      const weight = HEAVY_CATEGORIES.has(c.name) ? 2 : 1;
      weighted += (c.maxScore === 0 ? 0 : (c.score / c.maxScore) * 100) * weight;
      weights += weight;
    }
    const computed = Math.round(weighted / weights);
    if (overall === undefined || Math.abs(computed - overall) > 15) {
      console.warn(`[Kestrava] Conversion overallScore ${overall ?? 'missing'} deviates from computed ${computed} — correcting`);
      overallScore = computed;
    }
  }
  const top = asRecord(reply.topRewrite);
  return {
    overallScore: Math.min(100, Math.max(0, overallScore)),
    categories,
    summary: asText(reply.summary),
    topRewrite: { original: asText(top.original), improved: asText(top.improved), reason: asText(top.reason) },
  };
}

export async function analyzeConversion(appName: string, shortDescription: string, fullDescription: string, category: string): Promise<ConversionResult> {
  const prompt = `You are a conversion copywriting and consumer psychology expert. Judge how well this Google Play listing turns a browsing user into an installer.

App name: ${quoted(appName)}
Short description: ${quoted(shortDescription, 80)}
Category: ${orNotSet(category)}
Full description: ${quoted(fullDescription, 4000)}

Score these 7 categories from 0 to 100: "Benefit Language", "Emotional Triggers", "Authority Signals", "Social Proof", "Urgency & Scarcity", "Value Proposition", "Call to Action".
Each assessment is 1 sentence quoting the listing. Give a rewrite only for a score below 60, else an empty text.
overallScore is a weighted average with Value Proposition and Benefit Language weighted higher.
topRewrite improves the weakest area.

EXAMPLE (a mediocre productivity listing): "Benefit Language" 45 — "Lists features ('task lists, reminders') without saying what the user gains", rewrite "Finish your day with nothing forgotten".

${JSON_SHAPE_SENTENCE}
{"overallScore": 55, "categories": [{"name": "Benefit Language", "score": 45, "maxScore": 100, "assessment": "...", "rewrite": "..."}], "summary": "2-3 sentences", "topRewrite": {"original": "...", "improved": "...", "reason": "..."}}`;
  return readConversion(await generateJson(prompt, 8192, 'conversion', 0.4));
}
