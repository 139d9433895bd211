// The custom screenshot templates live in the browser view's local storage, not in the database.
// Profile and team files carry the same array, so imports and exports read and write it here.

import { readJsonText } from '../api/storedValue';
import { errorText } from '../errors/index';

export const customTemplatesKey = 'kestrava-custom-templates';

/** Where a stored value that could not be read is kept before a new list is written in its place. */
export const customTemplatesBackupKey = `${customTemplatesKey}-backup`;

/** What is stored: the array, or why it could not be read (and its text, when there was one). */
export type StoredTemplates =
  | { records: unknown[]; problem?: undefined }
  | { problem: string; text: string | null; records?: undefined };

function kindOf(value: unknown): string {
  if (value === null) return 'null';
  if (typeof value === 'string') return 'text';
  if (typeof value === 'object') return 'an object';
  return `a ${typeof value}`;
}

function storageRefusal(error: unknown): string {
  return errorText(error) || 'local storage is not available';
}

/** Nothing stored reads as an empty list; anything else that is not a list is a failed read. */
export function readStoredTemplates(): StoredTemplates {
  let text: string | null;
  try {
    text = localStorage.getItem(customTemplatesKey);
  } catch (error) {
    return { problem: storageRefusal(error), text: null };
  }
  if (text === null) return { records: [] };
  const read = readJsonText(text);
  if (!read.ok) return { problem: read.problem === 'notJson' ? 'the stored text is not valid JSON' : read.reason, text };
  const parsed = read.value;
  if (!Array.isArray(parsed)) return { problem: `the stored value is ${kindOf(parsed)}, not a list`, text };
  return { records: parsed };
}

/** The stored array, [] when nothing is stored; throws when what is stored cannot be read. */
export function loadCustomTemplates(): unknown[] {
  const stored = readStoredTemplates();
  if (stored.records) return stored.records;
  throw new Error(`Custom templates could not be read: ${stored.problem}`);
}

/** Keeps an unreadable stored text under the first backup key that is free or already holds it. */
function keepUnreadable(text: string): string {
  for (let n = 1; ; n += 1) {
    const key = n === 1 ? customTemplatesBackupKey : `${customTemplatesBackupKey}-${n}`;
    const held = localStorage.getItem(key);
    if (held === text) return key;
    if (held === null) {
      localStorage.setItem(key, text);
      return key;
    }
  }
}

export interface TemplatesWrite {
  /** The backup key the unreadable stored value was kept under first; null when nothing was kept. */
  keptUnder: string | null;
}

/** Says where an unreadable stored list went, on the page that wrote over it. */
export function keptUnreadableText(key: string): string {
  return `The custom templates stored before could not be read; their text is kept under ${key}.`;
}

/**
 * Stores the list `make` gives from what is stored now (null: nothing to write). A stored value
 * that cannot be read is first kept under a backup key and the list is made from nothing; when it
 * cannot be kept (or the storage cannot be read at all), nothing is written. Throws the reason;
 * nothing is written then.
 */
export function updateCustomTemplates(make: (stored: unknown[]) => unknown[] | null): TemplatesWrite {
  const stored = readStoredTemplates();
  try {
    const unreadable = stored.records ? null : stored.text;
    if (unreadable === null && !stored.records) throw new Error(stored.problem);
    const next = make(stored.records ?? []);
    if (next === null) return { keptUnder: null };
    const text = JSON.stringify(next);
    const keptUnder = unreadable === null ? null : keepUnreadable(unreadable);
    localStorage.setItem(customTemplatesKey, text);
    return { keptUnder };
  } catch (error) {
    throw new Error(storageRefusal(error));
  }
}
