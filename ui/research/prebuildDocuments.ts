// The two Prebuild Discovery documents as the page, the saved list and the PDF reports read them.
// Gemini replies and rows saved by older builds may have any shape; every key is brought to its
// type here so a malformed document renders as empty parts instead of breaking the view.

import { figureWords, formatLooseNumber, formatScore, readFigure } from '../api/figures';

export interface MarketCompetitor {
  appName: string;
  packageName: string;
  rating: string;
  ratingCount: string;
  strengths: string[];
}

export interface MarketBarrier {
  factor: string;
  severity: string;
  detail: string;
}

export interface MarketOpportunity {
  opportunity: string;
  impact: string;
  detail: string;
}

export interface MarketAnalysis {
  verdict: string;
  /** Null when the reply carried no usable number. */
  verdictScore: number | null;
  verdictSummary: string;
  marketSize: string;
  saturation: string;
  topCompetitors: MarketCompetitor[];
  barriers: MarketBarrier[];
  opportunities: MarketOpportunity[];
  monetizationPotential: { model: string; estimate: string; reasoning: string };
  budgetToCompete: { minimum: string; recommended: string; reasoning: string };
  timeToTraction: string;
  differentiatorSuggestions: string[];
  finalAdvice: string;
}

export interface AppIdea {
  name: string;
  tagline: string;
  category: string;
  targetAudience: string;
  problemSolved: string;
  marketOpportunity: string;
  verdict: string;
  verdictScore: number | null;
  whyNow: string;
  monetization: string;
  competitiveEdge: string;
}

export interface IdeaResult {
  ideas: AppIdea[];
  reasoning: string;
}

type Loose = Record<string, unknown>;

function isObject(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Texts stay, finite numbers become their short decimal text, anything else "". */
function text(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return formatLooseNumber(value);
  return '';
}

/** A number, or a text that is exactly one; anything else counts as missing. */
export function scoreOf(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value.trim());
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

/** The verdict scores' scale: whole, 1 to 10, as the pages and reports show them. */
export const VERDICT_SCALE = { low: 1, high: 10 } as const;

/** A verdict score held to the 1 to 10 scale; the verdict's own band is the prompt's correction. */
const onScale = (score: number | null): number | null => (score === null ? null : Math.min(10, Math.max(1, score)));

function texts(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.filter((v): v is string => typeof v === 'string');
}

function objects(value: unknown): Loose[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isObject);
}

function fields<K extends string>(value: unknown, keys: readonly K[]): Record<K, string> {
  const source = isObject(value) ? value : {};
  const out = {} as Record<K, string>;
  for (const key of keys) out[key] = text(source[key]);
  return out;
}

/** A rating as the model wrote it; a number that is no rating of 0 to 5, or NaN, is none. */
function ratingText(value: unknown): string {
  const stars = readFigure(value, 'count');
  if (stars === null || (typeof stars === 'number' && stars > 5)) return '';
  // A number is shown to one decimal ("4.5", "4"); the model's words as written.
  return typeof stars === 'number' ? formatScore(stars, { high: 5, decimals: 1 }) : text(value).trim();
}

/** The fields as texts, the amounts among them kept only when they read as money (no "NaN", no "$Infinity"). */
function moneyFields<K extends string>(value: unknown, keys: readonly K[], amounts: readonly K[]): Record<K, string> {
  const out = fields(value, keys);
  for (const key of amounts) out[key] = figureWords(out[key], 'money');
  return out;
}

/** Refuses only what is not an object at all: that is no analysis. */
export function normalizeMarketAnalysis(value: unknown): MarketAnalysis {
  if (!isObject(value)) throw new Error('The market analysis reply was not a JSON object');
  return {
    verdict: text(value.verdict),
    verdictScore: onScale(scoreOf(value.verdictScore)),
    verdictSummary: text(value.verdictSummary),
    marketSize: text(value.marketSize),
    saturation: text(value.saturation),
    topCompetitors: objects(value.topCompetitors).map((c) => ({
      ...fields(c, ['appName', 'packageName'] as const),
      rating: ratingText(c.rating),
      ratingCount: figureWords(c.ratingCount, 'count'),
      strengths: texts(c.strengths),
    })),
    barriers: objects(value.barriers).map((b) => fields(b, ['factor', 'severity', 'detail'] as const)),
    opportunities: objects(value.opportunities).map((o) => fields(o, ['opportunity', 'impact', 'detail'] as const)),
    monetizationPotential: moneyFields(value.monetizationPotential, ['model', 'estimate', 'reasoning'] as const, ['estimate']),
    budgetToCompete: moneyFields(value.budgetToCompete, ['minimum', 'recommended', 'reasoning'] as const, ['minimum', 'recommended']),
    timeToTraction: text(value.timeToTraction),
    differentiatorSuggestions: texts(value.differentiatorSuggestions),
    finalAdvice: text(value.finalAdvice),
  };
}

const ideaTextKeys = [
  'name',
  'tagline',
  'category',
  'targetAudience',
  'problemSolved',
  'marketOpportunity',
  'verdict',
  'whyNow',
  'monetization',
  'competitiveEdge',
] as const;

export function normalizeIdea(value: Loose): AppIdea {
  return { ...fields(value, ideaTextKeys), verdictScore: scoreOf(value.verdictScore) };
}

export function normalizeIdeas(value: unknown): IdeaResult {
  if (!isObject(value)) throw new Error('The idea reply was not a JSON object');
  return { ideas: objects(value.ideas).map(normalizeIdea), reasoning: text(value.reasoning) };
}

export type SavedDocument = MarketAnalysis | IdeaResult;

/**
 * The reader of a saved report's stored value (the db layer parses the text): throws with the
 * reason when the value is not a document of its report type.
 */
export function readSavedDocument(value: unknown, reportType: string): SavedDocument {
  return reportType === 'ideas' ? normalizeIdeas(value) : normalizeMarketAnalysis(value);
}
