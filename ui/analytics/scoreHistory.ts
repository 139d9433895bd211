// Points of the ASO score trend: one per stored daily snapshot, and the live score as "Now"
// unless today's snapshot already stands for it.

import type { AsoSnapshot } from '../db/index';
import { parseDbTimestamp } from '../db/timestamps';
import { formatChange } from '../api/figures';

export interface HistoryPoint {
  date: string;
  label: string;
  score: number;
}

/** Year-month-day of a moment in UTC, the calendar the snapshots are kept by. */
const utcDay = (at: Date) => at.toISOString().slice(0, 10);

function pointLabel(snapshotAt: string, locales?: string | string[]): string {
  // Stored times are UTC without a zone mark; read as local they would shift the day.
  const at = parseDbTimestamp(snapshotAt);
  return at ? at.toLocaleDateString(locales, { month: 'short', day: 'numeric' }) : snapshotAt.slice(0, 10);
}

export function historyPoints(
  rows: readonly AsoSnapshot[],
  currentScore: number,
  now: Date = new Date(),
  locales?: string | string[],
): HistoryPoint[] {
  const points = rows.map((row) => ({ date: row.snapshotAt.slice(0, 10), label: pointLabel(row.snapshotAt, locales), score: row.score }));
  const today = utcDay(now);
  if (rows.length === 0 || rows[rows.length - 1].snapshotAt.slice(0, 10) !== today) {
    points.push({ date: today, label: 'Now', score: currentScore });
  }
  return points;
}

/** The change since the oldest snapshot; null below two snapshots, where there is no trend yet. */
export function scoreChange(rows: readonly AsoSnapshot[], currentScore: number): number | null {
  if (rows.length < 2) return null;
  return currentScore - rows[0].score;
}

export function changeText(change: number): string {
  // A stored snapshot's score is read back as written: the change stays within the 0-100 scale.
  if (change > 0) return ` +${formatChange(change, { low: 0, high: 100 })} pts`;
  if (change < 0) return ` -${formatChange(change, { low: 0, high: 100 })} pts`;
  return ' No change';
}
