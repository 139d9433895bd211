// The keyword rank tracker's logic: keyword detection from a listing, rank changes between two
// checks, the re-check warning, the trend chart's points and the small labels of the view.

import { formatRank, formatWhole } from '../api/figures';
import type { SearchResults } from '../api/types';
import type { LatestRank, RankEntryWithKeyword, TrackedKeyword } from '../db/index';
import { parseDbTimestamp } from '../db/timestamps';
import { stopWords } from '../research/aso';

export const MAX_TRACKED_KEYWORDS = 20;
export const RANK_SEARCH_DEPTH = 50;
export const RANK_SEARCH_GAP_MS = 600;
export const RECHECK_WARNING_MINUTES = 30;
export const DETECTED_KEYWORD_LIMIT = 15;

export const rankLinePalette = [
  '#00FFAA', '#3b82f6', '#f59e0b', '#ef4444', '#8b5cf6', '#ec4899', '#14b8a6', '#f97316', '#06b6d4', '#84cc16',
  '#6366f1', '#d946ef', '#0ea5e9', '#22c55e', '#e11d48', '#a855f7', '#eab308', '#64748b', '#fb923c', '#2dd4bf',
] as const;

export const rankLineColour = (index: number): string => rankLinePalette[((index % 20) + 20) % 20];

export type RankRange = '7d' | '30d' | '90d';
export const rankRangeDays: Record<RankRange, number> = { '7d': 7, '30d': 30, '90d': 90 };

// ---- Keyword detection ------------------------------------------------------------------------

export interface RankKeywordCandidate {
  keyword: string;
  weight: number;
}

export const TITLE_PHRASE_WEIGHT = 100;

function listingWords(text: string): string[] {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9\s-]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .split(' ')
    .filter((w) => w.length > 2);
}

function titlePhrases(title: string): string[] {
  const words = title
    .toLowerCase()
    .replace(/[^a-z0-9\s]/g, ' ')
    .trim()
    .split(/\s+/)
    .filter((w) => w !== '');
  if (words.length <= 1) return [];
  const phrases: string[] = [];
  if (words[0].length <= 4 && words.length > 2) phrases.push(words.slice(1).join(' '));
  phrases.push(words.join(' '));
  return phrases;
}

/** Every candidate with its weight, heaviest first, before repeats are dropped and the list is cut. */
export function rankKeywordCandidates(title: string, shortDescription: string, fullDescription: string): RankKeywordCandidate[] {
  const words = listingWords([title, shortDescription, fullDescription].map((t) => String(t ?? '')).join(' '));
  const singles = new Map<string, number>();
  for (const word of words) {
    if (!stopWords.has(word)) singles.set(word, (singles.get(word) ?? 0) + 1);
  }
  const pairs = new Map<string, number>();
  for (let i = 0; i + 1 < words.length; i += 1) {
    const [a, b] = [words[i], words[i + 1]];
    if (stopWords.has(a) || stopWords.has(b)) continue;
    const pair = `${a} ${b}`;
    pairs.set(pair, (pairs.get(pair) ?? 0) + 1);
  }

  const candidates: RankKeywordCandidate[] = [];
  for (const [pair, count] of pairs) candidates.push({ keyword: pair, weight: 3 * count });
  const pairTexts = [...pairs.keys()];
  for (const [word, count] of singles) {
    if (count >= 3 || !pairTexts.some((pair) => pair.includes(word))) candidates.push({ keyword: word, weight: count });
  }
  for (const phrase of titlePhrases(String(title ?? ''))) {
    if (phrase.length > 2) candidates.push({ keyword: phrase, weight: TITLE_PHRASE_WEIGHT });
  }
  // Array sort is stable: equal weights keep the order they were added in.
  return candidates.sort((a, b) => b.weight - a.weight);
}

/** Up to 15 keywords worth tracking, detected from the listing's title and descriptions. */
export function detectRankKeywords(title: string, shortDescription: string, fullDescription: string): string[] {
  const taken: string[] = [];
  for (const { keyword } of rankKeywordCandidates(title, shortDescription, fullDescription)) {
    if (taken.length >= DETECTED_KEYWORD_LIMIT) break;
    if (keyword.length <= 2 || taken.includes(keyword)) continue;
    taken.push(keyword);
  }
  return taken;
}

// ---- One check ----------------------------------------------------------------------------------

/** What one keyword's search found in the last run. */
export interface RankResult {
  keyword: string;
  rank: number | null;
  searchResultCount: number;
  debugInfo: string;
  /** The search or its save failed, or the store answered no results at all: nothing was stored. */
  failed: boolean;
}

export type RankChangeKind = 'new' | 'lost' | 'improved' | 'declined' | 'stable';

export interface RankChange {
  keyword: string;
  previousRank: number | null;
  currentRank: number | null;
  change: RankChangeKind;
  positions: number;
}

/** The 1-based position of the app among the results, or null when it is not there. */
export function rankInResults(results: SearchResults['results'], packageName: string): number | null {
  const index = results.findIndex((r) => r?.packageName === packageName);
  return index < 0 ? null : index + 1;
}

/**
 * The result of one search. A reply without any app is no evidence that the app is unranked (the
 * store answered an error page or a page the scanner could not read), so it counts as failed.
 */
export function readRankSearch(keyword: string, reply: SearchResults | null | undefined, packageName: string): RankResult {
  const results = Array.isArray(reply?.results) ? reply.results : [];
  const debugInfo = typeof reply?.debugInfo === 'string' ? reply.debugInfo : '';
  const totalFound = Number.isFinite(reply?.totalFound) ? Number(reply?.totalFound) : results.length;
  if (results.length === 0) return { keyword, rank: null, searchResultCount: 0, debugInfo, failed: true };
  return { keyword, rank: rankInResults(results, packageName), searchResultCount: totalFound, debugInfo, failed: false };
}

export function failedRankResult(keyword: string, error: string): RankResult {
  return { keyword, rank: null, searchResultCount: 0, debugInfo: `Error: ${error}`, failed: true };
}

/** The change against the previous check; null when the keyword was unranked both times. */
/** A store rank as "#12"; a stored rank that is no rank is left out. */
const hashRank = (rank: number | null) => formatRank(rank, { hash: true });

export function rankChange(keyword: string, previousRank: number | null, currentRank: number | null): RankChange | null {
  if (previousRank === null && currentRank === null) return null;
  if (previousRank === null) return { keyword, previousRank, currentRank, change: 'new', positions: 0 };
  if (currentRank === null) return { keyword, previousRank, currentRank, change: 'lost', positions: 0 };
  const difference = previousRank - currentRank;
  if (difference > 0) return { keyword, previousRank, currentRank, change: 'improved', positions: difference };
  if (difference < 0) return { keyword, previousRank, currentRank, change: 'declined', positions: -difference };
  return { keyword, previousRank, currentRank, change: 'stable', positions: 0 };
}

/** The line a change shows under "Rank Changes"; null for a stable one. */
export function rankChangeText(change: RankChange): string | null {
  switch (change.change) {
    case 'improved':
      return `improved from ${hashRank(change.previousRank)} to ${hashRank(change.currentRank)} (+${formatWhole(change.positions)})`;
    case 'declined':
      return `dropped from ${hashRank(change.previousRank)} to ${hashRank(change.currentRank)} (-${formatWhole(change.positions)})`;
    case 'new':
      return `now appears at ${hashRank(change.currentRank)}`;
    case 'lost':
      return `no longer ranked (was ${hashRank(change.previousRank)})`;
    default:
      return null;
  }
}

export const ALL_STABLE_TEXT = 'All rankings stable — no changes since last check.';

/** The latest rank of every track id; of two checks in the same second the later row wins. */
export function latestRankMap(latest: readonly LatestRank[]): Map<number, number | null> {
  const map = new Map<number, number | null>();
  for (const row of latest) map.set(row.trackId, row.rank ?? null);
  return map;
}

// ---- Times ----------------------------------------------------------------------------------------

/**
 * The minutes to name in the re-check warning, or null when the last check is long enough ago
 * (or unknown). Both the database's zone-less text and ISO text are read as UTC.
 */
export function recheckWarningMinutes(lastCheck: string | null | undefined, nowMs: number): number | null {
  const at = parseDbTimestamp(lastCheck);
  if (!at) return null;
  const elapsed = nowMs - at.getTime();
  if (elapsed >= RECHECK_WARNING_MINUTES * 60_000) return null;
  return Math.max(0, Math.ceil(elapsed / 60_000));
}

export const recheckWarningText = (minutes: number) =>
  `Last check was ${formatWhole(minutes)} minute(s) ago. Check again anyway?`;

/** "just now", "12m ago", "3h ago", "2d ago"; "" for a text that is no timestamp. */
export function relativeCheckTime(text: string | null | undefined, nowMs: number): string {
  const at = parseDbTimestamp(text);
  if (!at) return '';
  const minutes = Math.floor(Math.max(0, nowMs - at.getTime()) / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${formatWhole(minutes)}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${formatWhole(hours)}h ago`;
  return `${formatWhole(Math.floor(hours / 24))}d ago`;
}

// ---- Chart --------------------------------------------------------------------------------------

/** A chart point: its label under `date`, and one rank (or null) per series key. */
export type RankChartPoint = { date: string } & Record<string, string | number | null>;

/**
 * The chart's key of a tracked keyword. Keyed by the track id, a keyword such as "date" cannot
 * overwrite the label, and one holding "." is not read as a path into the point.
 */
export const rankSeriesKey = (trackId: number) => `track_${trackId}`;

const dayOf = (checkedAt: string) => checkedAt.split(/[T ]/)[0];

function timeLabel(checkedAt: string): string {
  const at = parseDbTimestamp(checkedAt);
  if (!at) return checkedAt;
  const hours = at.getHours();
  const minutes = formatWhole(at.getMinutes()).padStart(2, '0');
  return `${formatWhole(hours % 12 === 0 ? 12 : hours % 12)}:${minutes} ${hours < 12 ? 'AM' : 'PM'}`;
}

function dayLabel(day: string): string {
  const [, month, date] = day.split('-');
  return `${formatWhole(Number(month))}/${formatWhole(Number(date))}`;
}

/**
 * The trend chart's points. Checks of one day are grouped by the minute their label shows, so
 * the keywords of one run (searched a second or so apart) meet in one point instead of each
 * drawing an isolated dot under the same label; checks over several days give one point per
 * day. A keyword's value in a group is its last rank there, null when it has none.
 */
export function rankChartPoints(rows: readonly RankEntryWithKeyword[], tracks: readonly TrackedKeyword[]): RankChartPoint[] {
  if (rows.length === 0) return [];
  const days = new Set(rows.map((r) => dayOf(r.checkedAt)));
  const oneDay = days.size === 1;
  const groups = new Map<string, { label: string; ranks: Map<number, number | null> }>();
  for (const row of rows) {
    const key = oneDay ? row.checkedAt.replace('T', ' ').slice(0, 16) : dayOf(row.checkedAt);
    let group = groups.get(key);
    if (!group) {
      group = { label: oneDay ? timeLabel(row.checkedAt) : dayLabel(key), ranks: new Map() };
      groups.set(key, group);
    }
    group.ranks.set(row.trackId, row.rank ?? null);
  }
  return [...groups.entries()]
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([, group]) => {
      const point: RankChartPoint = { date: group.label };
      for (const track of tracks) point[rankSeriesKey(track.id)] = group.ranks.get(track.id) ?? null;
      return point;
    });
}

// ---- Summary ------------------------------------------------------------------------------------

export interface RankSummary {
  ranked: number;
  best: number | null;
  average: number | null;
}

export function rankSummary(ranks: Iterable<number | null>): RankSummary {
  const positions = [...ranks].filter((r): r is number => typeof r === 'number');
  if (positions.length === 0) return { ranked: 0, best: null, average: null };
  return {
    ranked: positions.length,
    best: Math.min(...positions),
    average: Math.round(positions.reduce((sum, r) => sum + r, 0) / positions.length),
  };
}
