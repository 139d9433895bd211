// Presentation rules for the audit log.

/** `publish_failed` reads "Publish Failed". */
export function auditActionLabel(action: string): string {
  return action
    .split('_')
    .map((word) => (word === '' ? word : word[0].toUpperCase() + word.slice(1)))
    .join(' ');
}
