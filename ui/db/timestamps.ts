// The database writes every timestamp itself with datetime('now'): UTC as
// "YYYY-MM-DD HH:MM:SS", with no zone mark. `new Date(text)` would read that as local time, so
// every reader goes through here.

const dbTimestampPattern =
  /^(\d{4}-\d{2}-\d{2})(?:[ T](\d{2}:\d{2}(?::\d{2}(?:\.\d{1,9})?)?))?(Z|[+-]\d{2}:?\d{2})?$/i;

/** The point in time of a database timestamp (taken as UTC), or null when it is not one. */
export function parseDbTimestamp(text: string | null | undefined): Date | null {
  if (typeof text !== 'string') return null;
  const match = dbTimestampPattern.exec(text.trim());
  if (!match) return null;
  const [, date, time = '00:00:00', zone] = match;
  const iso = `${date}T${time}${zone ? zone.toUpperCase() : 'Z'}`;
  const parsed = new Date(iso);
  if (Number.isNaN(parsed.getTime())) return null;
  // Date quietly rolls impossible days over (Feb 30 → Mar 2); a stored text like that is no
  // timestamp of ours.
  if (!zone && parsed.toISOString().slice(0, 10) !== date) return null;
  return parsed;
}

/** Milliseconds since the epoch of a database timestamp, or null. */
export function dbTimestampMs(text: string | null | undefined): number | null {
  return parseDbTimestamp(text)?.getTime() ?? null;
}

/**
 * A database timestamp shown in the user's local time. A text that is not a timestamp is
 * shown as it is rather than as "Invalid Date".
 */
export function formatDbTimestamp(
  text: string | null | undefined,
  options: Intl.DateTimeFormatOptions = { dateStyle: 'medium', timeStyle: 'short' },
  locales?: string | string[],
): string {
  const parsed = parseDbTimestamp(text);
  if (!parsed) return text ?? '';
  return parsed.toLocaleString(locales, options);
}
