// The ASO Score tab's reading of the listing checks: totals, the verdict line and colours, the
// per-check bands and the keyword items that the Keywords tab can help with.

import type { AsoCheck } from '../research/aso';

export type Tone = 'good' | 'fair' | 'poor';

export interface AsoSummary {
  points: number;
  max: number;
  percentage: number;
  tone: Tone;
  verdict: string;
}

/** Rounded percentage of a part; 0 when there is nothing to have a part of. */
export function percentOf(score: number, max: number): number {
  return max > 0 ? Math.round((score / max) * 100) : 0;
}

// The header uses stricter bands than the shared 75/50 score colours.
export function summarizeChecks(checks: readonly AsoCheck[]): AsoSummary {
  const points = checks.reduce((sum, c) => sum + c.score, 0);
  const max = checks.reduce((sum, c) => sum + c.maxScore, 0);
  const percentage = percentOf(points, max);
  if (percentage >= 80) return { points, max, percentage, tone: 'good', verdict: 'Your listing is well optimized!' };
  if (percentage >= 50) return { points, max, percentage, tone: 'fair', verdict: 'Room for improvement — check the items below.' };
  return { points, max, percentage, tone: 'poor', verdict: 'Significant improvements needed for better discoverability.' };
}

/** The band of one check: its share of its own maximum against 80 and 40 %. */
export function checkTone(check: AsoCheck): Tone {
  const share = percentOf(check.score, check.maxScore);
  if (share >= 80) return 'good';
  if (share >= 40) return 'fair';
  return 'poor';
}

export const isKeywordItem = (check: AsoCheck) => check.label.toLowerCase().includes('keyword');

/** The line under "Improve Your Keyword Score", or null when no keyword item falls short. */
export function keywordImprovementLine(checks: readonly AsoCheck[]): string | null {
  const count = checks.filter((c) => isKeywordItem(c) && c.score < c.maxScore).length;
  if (count === 0) return null;
  return `${count} keyword-related item${count > 1 ? 's' : ''} can be improved. Use the AI Strategy tool in the Keywords tab for specific suggestions.`;
}

export const toneText: Record<Tone, string> = { good: 'text-green-400', fair: 'text-amber-400', poor: 'text-red-400' };
export const toneBar: Record<Tone, string> = { good: 'bg-green-400', fair: 'bg-amber-400', poor: 'bg-red-400' };
export const toneStroke: Record<Tone, string> = { good: '#4ade80', fair: '#fbbf24', poor: '#f87171' };

const categorySymbols: Record<string, string> = {
  'Benefit Language': '🎯',
  'Emotional Triggers': '💡',
  'Authority Signals': '🏅',
  'Social Proof': '👥',
  'Urgency & Scarcity': '⏰',
  'Value Proposition': '💎',
  'Call to Action': '🚀',
};

export const conversionSymbol = (name: string) => categorySymbols[name] ?? '📊';

/** The file name of an analytics report of the draft's app. */
export const reportName = (appName: string, report: string) => `${appName.trim() || 'App'} - ${report}`;
