// Figures of the Gemini usage meter, kept out of the component so they can be checked directly.

import { FIGURE_RANGES, formatCount, formatScore, formatWhole } from '../api/figures';
import type { GeminiUsageStats } from '../db';

export type { GeminiUsageStats } from '../db';

export type UsageLevel = 'green' | 'amber' | 'red';

export const DEFAULT_DAILY_LIMIT = 500;

export function dailyLimit(rpdLimit: number | null | undefined): number {
  return rpdLimit && rpdLimit > 0 ? rpdLimit : DEFAULT_DAILY_LIMIT;
}

export function usagePercent(callsToday: number, limit: number): number {
  return Math.min((callsToday / limit) * 100, 100);
}

export function usageLevel(percent: number): UsageLevel {
  if (percent >= 80) return 'red';
  if (percent >= 50) return 'amber';
  return 'green';
}

export const usageTextClass: Record<UsageLevel, string> = {
  green: 'text-green-400',
  amber: 'text-amber-400',
  red: 'text-red-400',
};

export const usageBarClass: Record<UsageLevel, string> = {
  green: 'bg-green-400',
  amber: 'bg-amber-400',
  red: 'bg-red-400',
};

/** The bar is never fully empty, so the meter reads as a meter at zero calls. */
export const barWidthPercent = (percent: number): number => Math.max(percent, 1);

export function limitLabel(stored: number): string {
  // A stored limit past any count is read as the largest, so the label never turns to an exponent.
  const limit = Math.min(stored, FIGURE_RANGES.count.high);
  if (limit < 1000) return formatWhole(limit);
  const thousands = { high: FIGURE_RANGES.count.high / 1000 };
  return limit % 1000 === 0 ? `${formatScore(limit / 1000, thousands)}K` : `${formatScore(limit / 1000, { ...thousands, decimals: 1, fixed: true })}K`;
}

export function usageTooltip(stats: GeminiUsageStats, limit: number): string {
  return [
    `Today: ~${formatWhole(stats.callsToday)} calls (~${formatWhole(stats.tokensToday / 1000)}K tokens est.)`,
    `This month: ~${formatWhole(stats.callsThisMonth)} calls (~${formatWhole(stats.tokensThisMonth / 1000)}K tokens est.)`,
    `Daily limit: ${formatCount(Math.min(limit, FIGURE_RANGES.count.high))} RPD (set in Settings)`,
  ].join('\n');
}
