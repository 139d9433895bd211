// Presentation rules for the audit log and the approval requests.

import { parseDbTimestamp } from '../publishing/formatTime';

/** `publish_failed` reads "Publish Failed". */
export function auditActionLabel(action: string): string {
  return action
    .split('_')
    .map((word) => (word === '' ? word : word[0].toUpperCase() + word.slice(1)))
    .join(' ');
}

/** A database time (UTC text) as local date and time; a text that is no time is shown as it stands. */
export function formatDatabaseTime(text: string | null | undefined): string {
  if (!text) return '';
  const t = parseDbTimestamp(text);
  return Number.isNaN(t) ? text : new Date(t).toLocaleString();
}
