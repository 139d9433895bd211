// The market tab's search plan and its colours: which store searches find the niche's leading
// apps, how the niche is named to the model, and how difficulty scores are coloured.

import type { SearchResult, SearchResults } from '../api/types';
import type { BudgetVerdict } from './prompts/marketPrompts';

export const NICHE_STOP_WORDS: ReadonlySet<string> = new Set([
  'app', 'apps', 'the', 'and', 'for', 'your', 'with', 'free', 'best', 'new', 'pro', 'kst', 'get', 'our', 'all', 'one', 'top', 'use',
]);

export const MAX_BARRIER_CANDIDATES = 10;

/** "GAME_PUZZLE" → "puzzle", "HEALTH_AND_FITNESS" → "health and fitness". */
export function categoryText(category: string | null | undefined): string {
  return (category ?? '').replace(/_/g, ' ').replace(/game /i, '').toLowerCase().trim();
}

/** The first four telling words of the short description and the app name. */
export function nicheWords(shortDescription: string, appName: string): string[] {
  return [shortDescription, appName]
    .filter((t) => t && t.trim())
    .join(' ')
    .replace(/[^a-zA-Z0-9\s]/g, ' ')
    .split(/\s+/)
    .filter((w) => w.length > 2)
    .map((w) => w.toLowerCase())
    .filter((w) => !NICHE_STOP_WORDS.has(w))
    .slice(0, 4);
}

export interface BarrierSearchPlan {
  query: string;
  /** The category search, when it would find something the query does not. */
  categoryQuery: string | null;
  label: string;
}

export function barrierSearchPlan(category: string, shortDescription: string, appName: string): BarrierSearchPlan {
  const text = categoryText(category);
  const words = nicheWords(shortDescription, appName);
  // A draft with a category but no name still gets a search: the category's own words.
  const query = words.length > 0 ? words.join(' ') : appName.trim() || text;
  const categoryQuery = text !== '' && text !== query ? text : null;
  let label: string;
  if (words.length > 0) label = `Niche: "${words.join(', ')}"${text ? ` within ${text}` : ''}`;
  else label = text || appName.trim();
  return { query, categoryQuery, label };
}

/**
 * A store search that the store refused (an error status) comes back as an empty success; for the
 * barrier's first search that is as much a failure as a rejected call.
 */
export function searchRefusal(search: SearchResults): string | null {
  if ((search.results ?? []).length > 0) return null;
  return /^HTTP \d+ — Play Store returned error/.test(search.debugInfo ?? '') ? search.debugInfo : null;
}

/** Both searches' apps, each package once at its first place, at most ten. */
export function barrierCandidates(first: readonly SearchResult[], second: readonly SearchResult[]): string[] {
  const seen = new Set<string>();
  for (const r of [...first, ...second]) {
    if (r.packageName && !seen.has(r.packageName)) seen.add(r.packageName);
  }
  return [...seen].slice(0, MAX_BARRIER_CANDIDATES);
}

// ---- colours ----

export const DIFFICULTY_TEXT: Record<string, string> = {
  Easy: 'text-green-400',
  Moderate: 'text-amber-400',
  Hard: 'text-orange-400',
  'War Zone': 'text-red-400',
};
export const DIFFICULTY_BORDER: Record<string, string> = {
  Easy: 'border-green-400',
  Moderate: 'border-amber-400',
  Hard: 'border-orange-400',
  'War Zone': 'border-red-400',
};
export const difficultyTextClass = (label: string) => DIFFICULTY_TEXT[label] ?? 'text-red-400';
export const difficultyBorderClass = (label: string) => DIFFICULTY_BORDER[label] ?? 'border-red-400';

export interface BudgetStyle {
  label: string;
  text: string;
  panel: string;
}

export const BUDGET_STYLES: Record<BudgetVerdict, BudgetStyle> = {
  'organic-possible': { label: 'Organic Growth Viable', text: 'text-green-400', panel: 'border-green-500/30 bg-green-500/10' },
  'budget-recommended': { label: 'Budget Recommended', text: 'text-amber-400', panel: 'border-amber-500/30 bg-amber-500/10' },
  'budget-required': { label: 'Budget Required', text: 'text-orange-400', panel: 'border-orange-500/30 bg-orange-500/10' },
  'budget-heavy': { label: 'Heavy Budget Required', text: 'text-red-400', panel: 'border-red-500/30 bg-red-500/10' },
};
export const budgetStyle = (verdict: string | null | undefined): BudgetStyle =>
  BUDGET_STYLES[verdict as BudgetVerdict] ?? BUDGET_STYLES['budget-recommended'];

type Band = 'green' | 'amber' | 'orange' | 'red';
/** The breakout panel's bands on the 0-10 scale. */
export function breakoutBand(score: number): Band {
  if (score >= 8) return 'green';
  if (score >= 6) return 'amber';
  if (score >= 4) return 'orange';
  return 'red';
}
export const BAND_TEXT: Record<Band, string> = { green: 'text-green-400', amber: 'text-amber-400', orange: 'text-orange-400', red: 'text-red-400' };
export const BAND_BAR: Record<Band, string> = { green: 'bg-green-400', amber: 'bg-amber-400', orange: 'bg-orange-400', red: 'bg-red-400' };
export const BAND_STROKE: Record<Band, string> = { green: '#4ade80', amber: '#fbbf24', orange: '#fb923c', red: '#f87171' };

export function weightBadgeClass(weight: string): string {
  switch (weight) {
    case 'high':
      return 'bg-red-500/15 text-red-400';
    case 'medium':
      return 'bg-amber-500/15 text-amber-400';
    case 'low':
      return 'bg-green-500/15 text-green-400';
    default:
      return 'bg-kst-surface-alt text-kst-text-muted';
  }
}

/** Widths of the "You" and "Avg" bars on their common scale, in percent. */
export function comparisonBarWidths(yours: number, avg: number): { you: number; avg: number } {
  const scale = Math.max(yours, avg) * 1.2 || 1;
  const width = (v: number) => Math.min((Math.max(v, 0) / scale) * 100, 100);
  return { you: width(yours), avg: width(avg) };
}
