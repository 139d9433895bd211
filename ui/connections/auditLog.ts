// Presentation rules for the audit log and the approval requests.

/** `publish_failed` reads "Publish Failed". */
export function auditActionLabel(action: string): string {
  return action
    .split('_')
    .map((word) => (word === '' ? word : word[0].toUpperCase() + word.slice(1)))
    .join(' ');
}

/**
 * The database writes its times as UTC text without a zone mark ("YYYY-MM-DD HH:MM:SS"); read it
 * as UTC, never as local time. Null for a text that is no such time.
 */
export function parseDatabaseTime(text: string | null | undefined): Date | null {
  if (!text) return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})(\.\d+)?Z?$/.exec(text.trim());
  if (!m) return null;
  const ms = m[7] ? Math.round(Number(m[7]) * 1000) : 0;
  const date = new Date(
    Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]), Number(m[6]), ms),
  );
  return Number.isNaN(date.getTime()) ? null : date;
}

/** A database time as local date and time; a text that is no time is shown as it stands. */
export function formatDatabaseTime(text: string | null | undefined): string {
  const date = parseDatabaseTime(text);
  if (date === null) return text ?? '';
  return date.toLocaleString();
}
