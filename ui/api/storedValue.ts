// The one way the page turns text it did not write just now (a stored row, a local-storage entry,
// a file the user chose, a pasted reply) into a value: parsed, then held to the nesting bound, so
// no reader can take a value that copying, rendering or writing back would overflow the stack on.
// A guard test (storedValue.test.ts) keeps every other JSON.parse of outside text out of the tree.

import { maxNesting, nestedDeeperThan } from './nesting';

export const tooDeepReason = 'the stored value is nested too deeply';

export type JsonRead =
  | { ok: true; value: unknown }
  | { ok: false; problem: 'notJson' | 'tooDeep'; reason: string };

/** A value parsed elsewhere (by the database layer, by the model client) held to the bound. */
export function readJsonValue(value: unknown): JsonRead {
  return nestedDeeperThan(value, maxNesting) ? { ok: false, problem: 'tooDeep', reason: tooDeepReason } : { ok: true, value };
}

/** Parses `text` and holds the value to the nesting bound; the reason is the parser's own text. */
export function readJsonText(text: string): JsonRead {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    return { ok: false, problem: 'notJson', reason: error instanceof Error ? error.message : String(error) };
  }
  return readJsonValue(value);
}

/** The value of `text`, or a thrown Error with the reason it cannot be taken. */
export function parseJsonText(text: string): unknown {
  const read = readJsonText(text);
  if (!read.ok) throw new Error(read.reason);
  return read.value;
}

/**
 * Parses a file whose reader checks each field it keeps against the bound itself and names the
 * field in its notes (team configurations and settings profiles): one deep field there costs that
 * field, not the file. Only such a reader may call this; the guard test holds the list.
 */
export function parseFieldwiseJson(text: string): unknown {
  return JSON.parse(text);
}
