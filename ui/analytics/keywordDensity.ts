// The Keywords tab's local reading of a listing (the density table and its warnings) and the
// small decisions its AI cards make about the results they show.

import { stopWords } from '../research/aso';
import type { KeywordGap, Seasonality } from './prompts/keywordPrompts';
import { FIGURE_RANGES, formatPercent } from '../api/figures';

export interface KeywordRow {
  word: string;
  count: number;
  /** Percent of all counted words. */
  density: number;
  inTitle: boolean;
  inShortDesc: boolean;
}

export const MAX_KEYWORD_ROWS = 30;
export const STUFFING_DENSITY = 3;

/** Words seen at least twice in title, short and full description, most frequent first. */
export function keywordDensity(title: string, shortDescription: string, fullDescription: string): KeywordRow[] {
  const lowerTitle = title.toLowerCase();
  const lowerShort = shortDescription.toLowerCase();
  // Anything but ASCII letters, digits and white space splits words, accented letters included.
  const words = `${title} ${shortDescription} ${fullDescription}`
    .toLowerCase()
    .replace(/[^a-zA-Z0-9\s]/g, ' ')
    .split(/\s+/)
    .filter((w) => w.length > 2 && !stopWords.has(w));
  const total = words.length;
  const counts = new Map<string, number>();
  for (const word of words) counts.set(word, (counts.get(word) ?? 0) + 1);
  // Map keeps first-seen order and the sort is stable, so equal counts stay in that order.
  return [...counts]
    .filter(([, count]) => count >= 2)
    .map(([word, count]) => ({
      word,
      count,
      density: (count / total) * 100,
      inTitle: lowerTitle.includes(word),
      inShortDesc: lowerShort.includes(word),
    }))
    .sort((a, b) => b.count - a.count)
    .slice(0, MAX_KEYWORD_ROWS);
}

/** The words the AI analyses are run with: the first 15 of the table. */
export const analysisKeywords = (rows: readonly KeywordRow[]) => rows.slice(0, 15).map((r) => r.word);

/** The stuffed words as the warning lists them, or null when none is above 3 %. */
export function stuffingList(rows: readonly KeywordRow[]): string | null {
  const stuffed = rows.filter((r) => r.density > STUFFING_DENSITY);
  if (stuffed.length === 0) return null;
  return stuffed.map((r) => `"${r.word}" (${formatPercent(r.density, FIGURE_RANGES.percent, 1)})`).join(', ');
}

/** Frequent words the title lacks, at most five. */
export const titleOpportunities = (rows: readonly KeywordRow[]) => rows.filter((r) => !r.inTitle && r.count >= 3).slice(0, 5);

export function densityBarClass(density: number): string {
  if (density > STUFFING_DENSITY) return 'bg-red-400';
  if (density > 1.5) return 'bg-amber-400';
  return 'bg-green-400';
}

/** Season badge per lower-cased keyword; a later hint of the same word wins. */
export function seasonBadges(seasonality: Seasonality | null): Map<string, string> {
  const badges = new Map<string, string>();
  for (const hint of seasonality?.hints ?? []) badges.set(hint.keyword.toLowerCase(), hint.badge);
  return badges;
}

// ---- strategy ----

const gradeClasses: Record<string, string> = {
  A: 'bg-green-500/15 text-green-400 border-green-500/30',
  B: 'bg-blue-500/15 text-blue-400 border-blue-500/30',
  C: 'bg-amber-500/15 text-amber-400 border-amber-500/30',
  D: 'bg-orange-500/15 text-orange-400 border-orange-500/30',
  F: 'bg-red-500/15 text-red-400 border-red-500/30',
};
export const gradeClass = (grade: string) => gradeClasses[grade] ?? gradeClasses.C;

const priorityClasses: Record<string, string> = {
  high: 'bg-red-500/15 text-red-400',
  medium: 'bg-amber-500/15 text-amber-400',
  low: 'bg-blue-500/15 text-blue-400',
};
export const priorityClass = (priority: string) => priorityClasses[priority] ?? priorityClasses.medium;

// ---- topic clusters ----

export interface CoverageLook {
  label: string;
  text: string;
  bar: string;
  width: string;
}

const coverageLooks: Record<string, CoverageLook> = {
  strong: { label: 'Strong', text: 'text-green-400', bar: 'bg-green-400', width: '100%' },
  moderate: { label: 'Moderate', text: 'text-amber-400', bar: 'bg-amber-400', width: '65%' },
  weak: { label: 'Weak', text: 'text-orange-400', bar: 'bg-orange-400', width: '30%' },
  missing: { label: 'Missing', text: 'text-red-400', bar: 'bg-red-400', width: '5%' },
};

/** An unknown coverage reads as weak, with the bar of a missing topic. */
export const coverageLook = (coverage: string): CoverageLook =>
  Object.hasOwn(coverageLooks, coverage) ? coverageLooks[coverage] : { ...coverageLooks.weak, width: coverageLooks.missing.width };

// ---- search simulation ----

const confidenceLooks: Record<string, { label: string; text: string }> = {
  high: { label: 'High confidence', text: 'text-green-400' },
  medium: { label: 'Medium confidence', text: 'text-amber-400' },
  low: { label: 'Low confidence', text: 'text-red-400' },
};
export const confidenceLook = (confidence: string) => confidenceLooks[confidence] ?? confidenceLooks.medium;

export function positionClass(position: number): string {
  if (position <= 5) return 'text-green-400';
  if (position <= 15) return 'text-amber-400';
  if (position <= 30) return 'text-orange-400';
  return 'text-red-400';
}

// ---- keyword gap ----

type Gap = KeywordGap['gaps'][number];

/** Gaps worth taking first: much searched, or easy to rank for (difficulty 10 = easiest). */
export const isQuickWin = (gap: Pick<Gap, 'volume' | 'difficulty'>) => gap.volume === 'high' || (gap.difficulty ?? 0) >= 7;

export function splitGaps(gaps: readonly Gap[]): { quickWins: Gap[]; others: Gap[] } {
  return { quickWins: gaps.filter(isQuickWin), others: gaps.filter((g) => !isQuickWin(g)) };
}

const volumeClasses: Record<string, string> = {
  high: 'bg-green-500/15 text-green-400',
  medium: 'bg-amber-500/15 text-amber-400',
  low: 'bg-red-500/15 text-red-400',
};
export const volumeClass = (volume: string) => volumeClasses[volume] ?? volumeClasses.medium;

/** The first ten of a list and how many more there are. */
export function firstTen<T>(list: readonly T[]): { shown: T[]; more: number } {
  return { shown: list.slice(0, 10), more: Math.max(0, list.length - 10) };
}
