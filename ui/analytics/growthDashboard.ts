// The Analytics dashboard's figures: ranking rows from the stored ranks, the top actions, and the
// colours and labels of its tiles.

import type { LatestRank, RankEntryWithKeyword } from '../db/index';
import { formatPercent, formatScoreOutOf } from '../api/figures';
import { scorePanelClass } from '../api/utils';
import type { AnalyticsTabId } from './AnalyticsPage';
import type { BreakoutResult, ConversionResult, ReputationResult } from './prompts/growthPrompts';
import type { BarrierResult } from './prompts/marketPrompts';
import { negativeShare, type ReviewSummary } from './reviewSummary';

const OUT_OF_100 = { high: 100 } as const;

export const RANK_HISTORY_DAYS = 7;
export const MAX_RANKING_ROWS = 5;
export const SPARKLINE_COLORS = ['#00FFAA', '#3b82f6', '#f59e0b', '#ef4444', '#8b5cf6'] as const;

export type RankTrend = 'up' | 'down' | 'stable' | 'new' | 'lost';

export interface RankingRow {
  keyword: string;
  rank: number | null;
  trend: RankTrend;
  /** Positions gained or lost, always positive; 0 for new, lost and stable rows. */
  change: number;
}

export interface SparkPoint {
  date: string;
  rank: number;
}

/**
 * One row per tracked keyword (alphabetical, first five): its latest rank and the move since the
 * check before it within the history. A keyword that has no rank now but had one at some earlier
 * check of the history is `lost`, however many unranked checks followed the drop.
 */
export function rankingRows(latest: readonly LatestRank[], history: readonly RankEntryWithKeyword[]): RankingRow[] {
  // Two checks in the same second both come back as latest; the later row (higher id) wins.
  const byKeyword = new Map<string, LatestRank>();
  for (const entry of latest) byKeyword.set(entry.keyword, entry);
  const keywords = [...byKeyword.keys()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));

  const rows: RankingRow[] = [];
  for (const keyword of keywords.slice(0, MAX_RANKING_ROWS)) {
    const rank = byKeyword.get(keyword)!.rank ?? null;
    const own = history.filter((h) => h.keyword === keyword);
    const previous = own.length >= 2 ? (own[own.length - 2].rank ?? null) : null;
    if (previous !== null && rank !== null) {
      const difference = previous - rank;
      rows.push({ keyword, rank, trend: difference > 0 ? 'up' : difference < 0 ? 'down' : 'stable', change: Math.abs(difference) });
    } else if (rank === null && own.slice(0, -1).some((h) => h.rank !== null)) {
      rows.push({ keyword, rank: null, trend: 'lost', change: 0 });
    } else {
      rows.push({ keyword, rank, trend: 'new', change: 0 });
    }
  }
  return rows;
}

/** The ranked checks of the first five tracked keywords (alphabetical), oldest first. */
export function sparklines(keywords: readonly string[], history: readonly RankEntryWithKeyword[]): Map<string, SparkPoint[]> {
  const lines = new Map<string, SparkPoint[]>();
  for (const keyword of [...keywords].sort().slice(0, MAX_RANKING_ROWS)) {
    lines.set(
      keyword,
      history.filter((h) => h.keyword === keyword && h.rank !== null).map((h) => ({ date: h.checkedAt, rank: h.rank as number })),
    );
  }
  return lines;
}

export interface DashboardAction {
  label: string;
  detail: string;
  tab: AnalyticsTabId;
  priority: number;
}

export interface ActionInput {
  /** Null while the selected app's draft is not loaded: no advice from another draft's score. */
  asoScore: number | null;
  barrier: Pick<BarrierResult, 'difficulty' | 'difficultyScore'> | null;
  breakout: BreakoutResult | null;
  conversion: Pick<ConversionResult, 'overallScore'> | null;
  brand: Pick<ReputationResult, 'overallScore'> | null;
  reviews: ReviewSummary | null;
  /** False until the stored ranks have been read: no tracking advice from an unread list. */
  ranksKnown: boolean;
  rankingRows: number;
}

/** The three most urgent actions, highest priority first; equal priorities keep the table's order. */
export function topActions(input: ActionInput, limit = 3): DashboardAction[] {
  const actions: DashboardAction[] = [];
  const { asoScore, barrier, conversion, brand, reviews } = input;
  if (asoScore !== null && asoScore < 50) {
    actions.push({ label: 'Improve ASO Score', detail: `Score is ${formatScoreOutOf(asoScore, OUT_OF_100)} — strengthen title, description, and keywords`, tab: 'aso', priority: 100 - asoScore });
  }
  if (barrier && (barrier.difficulty === 'Hard' || barrier.difficulty === 'War Zone')) {
    actions.push({
      label: 'Review market difficulty',
      detail: `"${barrier.difficulty}" category — consider niche positioning`,
      tab: 'market',
      priority: barrier.difficultyScore * 8,
    });
  }
  if (conversion && conversion.overallScore < 60) {
    actions.push({ label: 'Boost conversion copy', detail: `Conversion score ${formatScoreOutOf(conversion.overallScore, OUT_OF_100)} — review AI suggestions`, tab: 'aso', priority: 100 - conversion.overallScore });
  }
  if (brand && brand.overallScore < 50) {
    actions.push({ label: 'Build brand authority', detail: `Brand score ${formatScoreOutOf(brand.overallScore, OUT_OF_100)} — add more apps, improve ratings`, tab: 'aso', priority: 100 - brand.overallScore });
  }
  if (reviews) {
    const share = negativeShare(reviews);
    if (share > 20) {
      actions.push({ label: 'Address negative reviews', detail: `${formatPercent(share)} negative sentiment — reply to critical reviews`, tab: 'trends', priority: share });
    }
  }
  if (input.ranksKnown && input.rankingRows === 0) {
    actions.push({ label: 'Start tracking keywords', detail: 'Add keywords to monitor your search ranking over time', tab: 'ranks', priority: 40 });
  }
  if (!barrier && !input.breakout && !conversion) {
    actions.push({ label: 'Run your first analysis', detail: 'Open ASO Score or Market Intel to generate insights', tab: 'aso', priority: 90 });
  }
  // Array sort is stable, so equal priorities stay in the order collected.
  return actions.sort((a, b) => b.priority - a.priority).slice(0, limit);
}

export function asoVerdict(score: number): string {
  return score >= 70 ? 'Strong' : score >= 40 ? 'Needs work' : 'Critical';
}

export function difficultyTextClass(label: string): string {
  if (label === 'Easy') return 'text-emerald-400';
  if (label === 'Moderate') return 'text-amber-400';
  if (label === 'Hard') return 'text-orange-400';
  return 'text-red-400';
}

/**
 * Tile colour of a 0-10 market score where 10 is the easiest market (barrier) or breakout: an
 * easy market is good news and shows green.
 */
export function easeTileClass(difficultyScore: number | undefined): string {
  const score = typeof difficultyScore === 'number' && Number.isFinite(difficultyScore) ? difficultyScore : 5;
  return scorePanelClass(Math.round(score * 10));
}

export function rankTextClass(rank: number): string {
  return rank <= 10 ? 'text-emerald-400' : rank <= 25 ? 'text-amber-400' : 'text-red-400';
}
