// Times of the publish history. The database writes UTC text with no zone mark; it is read as UTC
// (never with `new Date(text)`, which would take it as local time) and shown in local time.

import { formatWhole } from '../api/figures';
import { dbTimestampMs } from '../db/timestamps';

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export function formatRelativeTime(timestamp: string, now: number = Date.now()): string {
  const t = dbTimestampMs(timestamp);
  if (t === null) return timestamp;
  // A time slightly ahead of the page's clock (clock drift) reads as "Just now", not "-1m ago".
  const elapsed = Math.max(0, now - t);
  const minutes = Math.floor(elapsed / MINUTE);
  const hours = Math.floor(elapsed / HOUR);
  const days = Math.floor(elapsed / DAY);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${formatWhole(minutes)}m ago`;
  if (hours < 24) return `${formatWhole(hours)}h ago`;
  if (days < 7) return `${formatWhole(days)}d ago`;
  const date = new Date(t);
  const sameYear = date.getFullYear() === new Date(now).getFullYear();
  return date.toLocaleDateString('en-US', {
    month: 'short',
    day: 'numeric',
    ...(sameYear ? {} : { year: 'numeric' }),
  });
}

export function formatDateTime(timestamp: string): string {
  const t = dbTimestampMs(timestamp);
  if (t === null) return timestamp;
  return new Date(t).toLocaleString('en-US', {
    month: 'short',
    day: 'numeric',
    year: 'numeric',
    hour: 'numeric',
    minute: '2-digit',
  });
}
