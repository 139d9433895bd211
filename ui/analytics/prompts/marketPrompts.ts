import { generateJson, generateText } from '../../ai/gemini';
import type { PublicListing } from '../../api/types';
import {
  JSON_SHAPE_SENTENCE, asClamped, asCount, asEnum, asNumber, asRecord, asText, asTextList, countOf, digitsCount, grouped, isRecord,
  OUTSIDE_SHAPES, orNotSet, outerSpan, outsideFigure, quoted, starsOf, stripFences,
} from './replyShape';

export interface DiscoveredCompetitor {
  packageName: string;
  appName: string;
  reason: string;
}

const discoveryPrompt = (appName: string, shortDescription: string, category: string, fullDescription: string) => `You are an Android app market analyst. Identify 4 real competitor apps on Google Play for the app below.

STEP 1: State the app's core purpose in one sentence, from:
App name: ${quoted(appName)}
Short description: ${quoted(shortDescription)}
Category: ${orNotSet(category)}
Description excerpt: ${quoted(fullDescription, 800)}

STEP 2: Name 4 real apps that compete for the same users, based on that purpose, not on the app's name.

GOOD example (for a nicotine-quitting app):
[{"packageName":"com.smokefreeapp.quit","appName":"Smoke Free - Quit Smoking Now","reason":"Tracks smoke-free days and cravings for people quitting nicotine"},{"packageName":"com.quitnow.quitnow","appName":"QuitNow: Quit smoking for good","reason":"Quit counter and community for ex-smokers"}]
Verdict: real apps, real package names, reasons specific to quitting nicotine.

BAD example:
[{"packageName":"com.spotify.music","appName":"Spotify","reason":"Popular app"},{"packageName":"com.quitpro.smoking","appName":"Quit Pro Smoking Tracker","reason":"Similar"}]
Verdict: one app is outside the niche and the other is invented.

RULES:
- Only apps you are certain exist on Google Play now, with their exact store names.
- The real package name, or "unknown" when you are not sure. Never guess one.
- Well-known apps with 100K+ downloads.
- Same niche as the purpose of step 1.

Reply with a JSON array of 4 objects: [{"packageName": "...", "appName": "...", "reason": "..."}]`;

function parseWhole(text: string): unknown {
  return JSON.parse(stripFences(text));
}

export async function discoverCompetitors(
  appName: string,
  shortDescription: string,
  category: string,
  fullDescription: string,
): Promise<DiscoveredCompetitor[]> {
  const prompt = discoveryPrompt(appName, shortDescription, category, fullDescription);
  const text = await generateText(prompt, 8192, 'competitors', 0.3);
  let parsed: unknown;
  try {
    parsed = parseWhole(text);
  } catch {
    const span = outerSpan(stripFences(text), '[', ']');
    try {
      if (span === null) throw new Error('no list');
      parsed = JSON.parse(span);
    } catch {
      throw new Error('Failed to parse competitor response');
    }
  }
  if (!Array.isArray(parsed) || parsed.length < 2) {
    const count = Array.isArray(parsed) ? parsed.length : 0;
    console.warn(`[Kestrava] Competitor discovery returned ${count} results — retrying`);
    try {
      const retry = parseWhole(await generateText(prompt, 8192, 'competitors-retry', 0.3));
      if (Array.isArray(retry) && retry.length >= 2) parsed = retry;
    } catch {
      // the first reply stands
    }
  }
  // A reply that is still no list after the retry has nothing usable in it.
  if (!Array.isArray(parsed)) throw new Error('Failed to parse competitor response');
  return parsed
    .filter(isRecord)
    .map((c) => ({ packageName: asText(c.packageName, 'unknown'), appName: asText(c.appName).trim(), reason: asText(c.reason) }))
    .filter((c) => c.appName.length > 1)
    .slice(0, 4);
}

// ---- category barrier ----

export const DIFFICULTY_LABELS = ['Easy', 'Moderate', 'Hard', 'War Zone'] as const;
export type DifficultyLabel = (typeof DIFFICULTY_LABELS)[number];
export const BUDGET_VERDICTS = ['organic-possible', 'budget-recommended', 'budget-required', 'budget-heavy'] as const;
export type BudgetVerdict = (typeof BUDGET_VERDICTS)[number];

const BARRIER_RANGES: Record<DifficultyLabel, [number, number]> = {
  'War Zone': [1, 2.5],
  Hard: [3, 5],
  Moderate: [5, 8],
  Easy: [8, 10],
};

export interface ComparisonRow {
  yours: number | null;
  avg: number;
  status: 'above' | 'below' | 'unknown';
}

export interface BarrierResult {
  categoryName: string;
  appsAnalyzed: number;
  avgRating: number;
  avgReviewCount: number;
  avgDescriptionLength: number;
  avgTitleLength: number;
  difficulty: DifficultyLabel;
  difficultyScore: number;
  assessment: string;
  budgetVerdict: BudgetVerdict;
  budgetEstimate: string;
  budgetReasoning: string;
  yourComparison: { rating: ComparisonRow; descLength: ComparisonRow; titleLength: ComparisonRow };
}

export interface OwnFigures {
  appName: string;
  rating: number | null;
  descLength: number;
  titleLength: number;
}

const labelFromScore = (score: number): DifficultyLabel =>
  score <= 2.5 ? 'War Zone' : score <= 5 ? 'Hard' : score <= 8 ? 'Moderate' : 'Easy';

/** Label and score made consistent: a score outside its label's range is pulled into it. */
export function correctBarrierScore(labelValue: unknown, scoreValue: unknown): { difficulty: DifficultyLabel; difficultyScore: number } {
  const score = asNumber(scoreValue);
  const known = (DIFFICULTY_LABELS as readonly unknown[]).includes(labelValue) ? (labelValue as DifficultyLabel) : null;
  if (score === undefined) {
    if (known === null) throw new Error('The market analysis came back without a usable difficulty score or label. Try again.');
    const [low, high] = BARRIER_RANGES[known];
    return { difficulty: known, difficultyScore: (low + high) / 2 };
  }
  if (known === null) {
    // Only the label's range bounds a score; without one it is held to the scale itself.
    const onScale = Math.min(10, Math.max(1, score));
    return { difficulty: labelFromScore(onScale), difficultyScore: onScale };
  }
  const [low, high] = BARRIER_RANGES[known];
  if (score < low || score > high) {
    console.warn(`[Kestrava] Gemini returned "${known}" with score ${score} — clamping to ${low}-${high} range`);
    return { difficulty: known, difficultyScore: Math.min(high, Math.max(low, score)) };
  }
  return { difficulty: known, difficultyScore: score };
}

export async function analyzeCategoryBarrier(label: string, listings: PublicListing[], own: OwnFigures): Promise<BarrierResult> {
  const apps = listings.filter((l) => !l.fetchError && l.appName);
  const n = apps.length;
  const divisor = n || 1;
  const sum = (f: (l: PublicListing) => number) => apps.reduce((s, l) => s + f(l), 0);
  const avgRating = sum((l) => starsOf(l.rating)) / divisor;
  const avgReviews = sum((l) => digitsCount(l.ratingCount)) / divisor;
  const avgDesc = sum((l) => (l.description ?? '').length) / divisor;
  const avgTitle = sum((l) => l.appName.length) / divisor;

  const lines = apps.slice(0, 10).map((l) => `- ${quoted(l.appName, 100)} (rating: ${outsideFigure(l.rating, OUTSIDE_SHAPES.rating)}, reviews: ${outsideFigure(l.ratingCount, OUTSIDE_SHAPES.count)}, dev: ${l.developer ? quoted(l.developer, 100) : 'N/A'})`);
  const prompt = `You are a brutally honest Google Play Store market analyst. Do not sugarcoat anything.
The apps listed below are this niche's actual competitors, found by a store search. Judge the difficulty on them, not on the broad category.

Niche/Category: ${quoted(label, 200)}
Number of top apps analyzed: ${n}
Average rating: ${avgRating.toFixed(1)}
Average review count: ${grouped(avgReviews)}
Average description length: ${Math.round(avgDesc)} chars
Average title length: ${Math.round(avgTitle)} chars
Top competing apps (niche-specific search results):
${lines.join('\n')}
User's app: ${quoted(own.appName)} (rating: No ratings yet — brand new app, desc: ${own.descLength} chars, title: ${own.titleLength} chars)

SCORING (10 = best opportunity):
- 9-10 Easy: few competitors, under 1K average reviews
- 7-8 Moderate
- 5-6 Hard: 10K+ average reviews
- 3-4 Very Hard: 100K+ average reviews
- 1-2 War Zone: apps with millions of installs
- Average reviews above 100K: always 3 or below. Above 500K: always 2 or below.
- Score higher when the listed apps are small niche players.

BUDGET:
- organic-possible: $0
- budget-recommended: $100-500/mo
- budget-required: $500-2000/mo
- budget-heavy: $2000+/mo

${JSON_SHAPE_SENTENCE}
{"difficulty": "Easy|Moderate|Hard|War Zone", "difficultyScore": 5, "assessment": "2-3 sentences naming the dominant players and the exact barriers", "budgetVerdict": "organic-possible|budget-recommended|budget-required|budget-heavy", "budgetEstimate": "$X-Y/mo or $0 — organic only", "budgetReasoning": "1-2 sentences"}`;

  const reply = asRecord(await generateJson(prompt, 8192, 'barrier', 0.35));
  const { difficulty, difficultyScore } = correctBarrierScore(reply.difficulty, reply.difficultyScore);
  const roundedRating = Math.round(avgRating * 10) / 10;
  const yoursRating = own.rating === null || !Number.isFinite(own.rating) ? null : own.rating;
  return {
    categoryName: label,
    appsAnalyzed: n,
    avgRating: roundedRating,
    avgReviewCount: Math.round(avgReviews),
    avgDescriptionLength: Math.round(avgDesc),
    avgTitleLength: Math.round(avgTitle),
    difficulty,
    difficultyScore,
    assessment: asText(reply.assessment),
    budgetVerdict: asEnum(reply.budgetVerdict, BUDGET_VERDICTS, 'budget-recommended'),
    budgetEstimate: asText(reply.budgetEstimate) || 'Unknown',
    budgetReasoning: asText(reply.budgetReasoning),
    yourComparison: {
      rating: { yours: yoursRating, avg: roundedRating, status: yoursRating === null ? 'unknown' : yoursRating >= roundedRating ? 'above' : 'below' },
      descLength: { yours: own.descLength, avg: Math.round(avgDesc), status: own.descLength >= avgDesc ? 'above' : 'below' },
      titleLength: { yours: own.titleLength, avg: Math.round(avgTitle), status: own.titleLength >= avgTitle ? 'above' : 'below' },
    },
  };
}

// ---- competitor teardown ----

export interface TeardownResult {
  packageName: string;
  appName: string;
  titleAnalysis: string;
  descriptionStrategy: string;
  ratingAdvantage: string;
  estimatedStrengths: string[];
  lessonsForYou: string[];
}

export interface OwnListing {
  appName: string;
  shortDescription: string;
  fullDescription: string;
  category: string;
}

export async function analyzeCompetitorTeardown(competitor: PublicListing, own: OwnListing): Promise<TeardownResult> {
  const prompt = `You are a competitive analyst. Explain why the competitor below ranks well on Google Play and what the user's app can learn from it.

COMPETITOR:
- Name: ${competitor.appName ? quoted(competitor.appName, 100) : 'N/A'}
- Package: ${outsideFigure(competitor.packageName, OUTSIDE_SHAPES.packageName)}
- Rating: ${outsideFigure(competitor.rating, OUTSIDE_SHAPES.rating)} (${outsideFigure(competitor.ratingCount, OUTSIDE_SHAPES.count)} reviews)
- Installs: ${outsideFigure(competitor.installs, OUTSIDE_SHAPES.count)}
- Category: ${outsideFigure(competitor.category, OUTSIDE_SHAPES.category)}
- Description: ${competitor.description ? quoted(competitor.description, 4000) : 'N/A'}
- Developer: ${competitor.developer ? quoted(competitor.developer, 100) : 'N/A'}

USER'S APP:
- Name: ${quoted(own.appName)}
- Short Desc: ${quoted(own.shortDescription, 80)}
- Description (first 500 chars): ${quoted(own.fullDescription, 500)}
- Category: ${orNotSet(own.category)}

RULES: be specific to these two apps, reference the listings' data, no sugarcoating. Lessons must be immediately actionable.

${JSON_SHAPE_SENTENCE}
{"titleAnalysis": "...", "descriptionStrategy": "...", "ratingAdvantage": "...", "estimatedStrengths": ["...", "...", "..."], "lessonsForYou": ["...", "...", "..."]}`;
  const reply = asRecord(await generateJson(prompt, 8192, 'why-they-win', 0.35));
  return {
    titleAnalysis: asText(reply.titleAnalysis),
    descriptionStrategy: asText(reply.descriptionStrategy),
    ratingAdvantage: asText(reply.ratingAdvantage),
    estimatedStrengths: asTextList(reply.estimatedStrengths),
    lessonsForYou: asTextList(reply.lessonsForYou),
    packageName: competitor.packageName,
    appName: competitor.appName,
  };
}


const comparisonRow = (value: unknown): ComparisonRow => {
  const row = asRecord(value);
  const yours = asCount(row.yours);
  return { yours: yours ?? null, avg: asCount(row.avg) ?? 0, status: asEnum(row.status, ['above', 'below', 'unknown'] as const, 'unknown') };
};

/** A stored barrier result in its drawn shape, or null when it has no usable score or label. */
export function readBarrier(value: unknown): BarrierResult | null {
  if (!isRecord(value)) return null;
  let corrected: { difficulty: DifficultyLabel; difficultyScore: number };
  try {
    corrected = correctBarrierScore(value.difficulty, value.difficultyScore);
  } catch {
    return null;
  }
  const comparison = asRecord(value.yourComparison);
  return {
    categoryName: asText(value.categoryName),
    appsAnalyzed: countOf(value.appsAnalyzed),
    avgRating: asClamped(value.avgRating, 0, 5) ?? 0,
    avgReviewCount: asCount(value.avgReviewCount) ?? 0,
    avgDescriptionLength: asCount(value.avgDescriptionLength) ?? 0,
    avgTitleLength: asCount(value.avgTitleLength) ?? 0,
    ...corrected,
    assessment: asText(value.assessment),
    budgetVerdict: asEnum(value.budgetVerdict, BUDGET_VERDICTS, 'budget-recommended'),
    budgetEstimate: asText(value.budgetEstimate) || 'Unknown',
    budgetReasoning: asText(value.budgetReasoning),
    yourComparison: {
      rating: comparisonRow(comparison.rating),
      descLength: comparisonRow(comparison.descLength),
      titleLength: comparisonRow(comparison.titleLength),
    },
  };
}

/** A stored competitor in the listing shape; entries without a package name are not competitors. */
export function readListing(value: unknown): PublicListing | null {
  if (!isRecord(value) || typeof value.packageName !== 'string' || value.packageName === '') return null;
  return {
    packageName: value.packageName,
    appName: asText(value.appName),
    developer: asText(value.developer),
    description: asText(value.description),
    rating: asText(value.rating),
    ratingCount: asText(value.ratingCount),
    installs: asText(value.installs),
    category: asText(value.category),
    lastUpdated: asText(value.lastUpdated),
    iconUrl: asText(value.iconUrl),
    fetchError: typeof value.fetchError === 'string' && value.fetchError !== '' ? value.fetchError : null,
  };
}
