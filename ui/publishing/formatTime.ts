// Times of the publish history. The database writes UTC text "YYYY-MM-DD HH:MM:SS" with no zone
// mark; `new Date(text)` would read that as local time, so it is parsed as UTC explicitly.

const dbTimestampPattern = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?Z?$/;

/** Milliseconds since the epoch of a database timestamp, or NaN when it is not one. */
export function parseDbTimestamp(text: string): number {
  const m = dbTimestampPattern.exec(text.trim());
  if (!m) return Number.NaN;
  const ms = m[7] ? Number(m[7].slice(0, 3).padEnd(3, '0')) : 0;
  return Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6], ms);
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export function formatRelativeTime(timestamp: string, now: number = Date.now()): string {
  const t = parseDbTimestamp(timestamp);
  if (Number.isNaN(t)) return timestamp;
  // A time slightly ahead of the page's clock (clock drift) reads as "Just now", not "-1m ago".
  const elapsed = Math.max(0, now - t);
  const minutes = Math.floor(elapsed / MINUTE);
  const hours = Math.floor(elapsed / HOUR);
  const days = Math.floor(elapsed / DAY);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  if (hours < 24) return `${hours}h ago`;
  if (days < 7) return `${days}d ago`;
  const date = new Date(t);
  const sameYear = date.getFullYear() === new Date(now).getFullYear();
  return date.toLocaleDateString('en-US', {
    month: 'short',
    day: 'numeric',
    ...(sameYear ? {} : { year: 'numeric' }),
  });
}

export function formatDateTime(timestamp: string): string {
  const t = parseDbTimestamp(timestamp);
  if (Number.isNaN(t)) return timestamp;
  return new Date(t).toLocaleString('en-US', {
    month: 'short',
    day: 'numeric',
    year: 'numeric',
    hour: 'numeric',
    minute: '2-digit',
  });
}
