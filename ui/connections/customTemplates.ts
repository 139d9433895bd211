// The custom screenshot templates live in the browser view's local storage, not in the database.
// Profile and team files carry the same array, so imports and exports read and write it here.

import { errorText } from '../errors/index';

export const customTemplatesKey = 'kestrava-custom-templates';

/** The stored array; nothing stored, unreadable text or no storage all read as empty. */
export function loadCustomTemplates(): unknown[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(customTemplatesKey) ?? '[]');
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

/** Stores the array; throws when the storage refuses it (full, or not available). */
export function saveCustomTemplates(templates: unknown[]): void {
  try {
    localStorage.setItem(customTemplatesKey, JSON.stringify(templates));
  } catch (error) {
    throw new Error(errorText(error) || 'local storage is not available');
  }
}
