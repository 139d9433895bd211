// What a read of stored data answers. Every read of the db layer answers one of three: nothing is
// stored, the value, or the entry could not be read (the database refused the statement, the text
// does not parse, or the value fails its reader). The third case is its own kind so the compiler
// shows every caller that must handle it; nothing here turns it into "nothing stored" or a
// default, since a page that took an unread entry for an empty one would offer to replace it.

/** Nothing is stored for the entry. */
export interface NoneStored {
  readonly kind: 'none';
}

/** The stored value, read and checked. */
export interface StoredValue<T> {
  readonly kind: 'value';
  readonly value: T;
}

/** The entry could not be read; the row stays as it is. */
export interface UnreadableRead {
  readonly kind: 'unreadable';
  /** Why, in words the page can show after "Could not load …: ". */
  readonly reason: string;
  /**
   * Where the db layer kept the row's text before answering (e.g. "kept row 3"), so no later write
   * of the entry loses it; null when the text was not kept (a refused statement has none).
   */
  readonly keptAs: string | null;
}

/** A read of one entry: a document, a setting, a cached result. */
export type StoredRead<T> = NoneStored | StoredValue<T> | UnreadableRead;

/**
 * A read that always has a value when its statement runs: a list (an empty table is the empty
 * list, never "none"), a count, the settings record. Refused, it is unreadable like any read.
 */
export type TableRead<T> = StoredValue<T> | UnreadableRead;

/**
 * Checks a parsed stored value and answers it in the form the caller uses; throws (with the
 * reason as its message) when the value is not one. A value it throws on reads as unreadable.
 */
export type StoredReader<T> = (value: unknown) => T;

export const noneStored: NoneStored = Object.freeze({ kind: 'none' });

export function storedValue<T>(value: T): StoredValue<T> {
  return { kind: 'value', value };
}

export function unreadableRead(reason: string, keptAs: string | null = null): UnreadableRead {
  return { kind: 'unreadable', reason, keptAs };
}

export function isUnreadable<T>(read: StoredRead<T>): read is UnreadableRead {
  return read.kind === 'unreadable';
}

/** The label of a kept row, as pages name it. */
export function keptRowLabel(id: number): string {
  return `kept row ${id}`;
}

/**
 * The reason of an unreadable read with where its text was kept, for the page's existing
 * "Could not load …: {reason}" lines: "the stored text is not valid JSON; it was kept as kept row 3".
 */
export function readFailureText(read: UnreadableRead): string {
  return read.keptAs === null ? read.reason : `${read.reason}; it was kept as ${read.keptAs}`;
}

/** The page's line for an unreadable entry: "Could not load {what}: {reason}[; it was kept as …]". */
export function couldNotLoadText(what: string, read: UnreadableRead): string {
  return `Could not load ${what}: ${readFailureText(read)}`;
}

/** Thrown by valueOrThrow: the failed read, with its reason (and where it was kept) as message. */
export class StoredReadError extends Error {
  readonly read: UnreadableRead;

  constructor(read: UnreadableRead) {
    super(readFailureText(read));
    this.name = 'StoredReadError';
    this.read = read;
  }
}

/**
 * For callers whose failure path is a rejection: the value (null when nothing is stored), and a
 * thrown StoredReadError for an unreadable read, never a null.
 */
export function valueOrThrow<T>(read: TableRead<T>): T;
export function valueOrThrow<T>(read: StoredRead<T>): T | null;
export function valueOrThrow<T>(read: StoredRead<T>): T | null {
  if (read.kind === 'unreadable') throw new StoredReadError(read);
  return read.kind === 'value' ? read.value : null;
}

/** The unreadable read a thrown failure stands for (a StoredReadError keeps its own). */
export function unreadableFromError(error: unknown, describe: (error: unknown) => string): UnreadableRead {
  return error instanceof StoredReadError ? error.read : unreadableRead(describe(error));
}
