// The shell's SQL facility for tests: the same four page commands and answer shapes, served by
// a real SQLite file through better-sqlite3, so the db layer runs exactly as in the app.

import BetterSqlite3 from 'better-sqlite3';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { InvokeArgs } from '../shell/invoke';
import { installFakeIpc, type FakeIpc, type IpcHandler } from './fakeIpc';

export interface SqliteShellOptions {
  /** An existing database file to open (kept on close); a fresh temporary file otherwise. */
  file?: string;
  /** Makes `plugin:sql|load` fail with the returned text (undefined: open it). */
  failLoad?: () => string | undefined;
  /** Prepares the file before the page opens it (e.g. a database of an earlier version). */
  prepare?: (db: BetterSqlite3.Database) => void;
  /** Milliseconds before a statement runs; lets tests reorder concurrent statements. */
  latency?: (cmd: string, args: InvokeArgs) => number;
  /** Makes a statement fail with the returned text (undefined: run it). */
  failWith?: (query: string, values: unknown[]) => string | undefined;
  /** Answers every command that is not one of the SQL facility's. */
  otherCommands?: IpcHandler;
}

export interface SqliteShell {
  /** Direct access to the same file, for arranging and inspecting rows. */
  readonly raw: BetterSqlite3.Database;
  readonly ipc: FakeIpc;
  readonly file: string;
  /** The statements the page ran, in order. */
  statements(): string[];
  tableNames(): string[];
  indexNames(): string[];
  close(): void;
}

type Row = Record<string, unknown>;

/** A path for a database file in a new temporary folder, and a way to remove it. */
export function tempDatabaseFile(): { file: string; remove(): void } {
  const dir = mkdtempSync(join(tmpdir(), 'kestrava-db-'));
  return { file: join(dir, 'kestrava.db'), remove: () => rmSync(dir, { recursive: true, force: true }) };
}

function bindable(values: unknown): unknown[] {
  if (!Array.isArray(values)) throw 'values must be an array';
  return values.map((value) => {
    if (value === null || typeof value === 'string') return value;
    // The facility binds integral numbers as 64-bit integers and others as reals.
    if (typeof value === 'number') return Number.isInteger(value) ? BigInt(value) : value;
    throw `cannot bind ${value === undefined ? 'undefined' : typeof value} values`;
  });
}

function plainRow(row: Row): Row {
  const out: Row = {};
  for (const [key, value] of Object.entries(row)) out[key] = typeof value === 'bigint' ? Number(value) : value;
  return out;
}

export function installSqliteShell(options: SqliteShellOptions = {}): SqliteShell {
  const dir = options.file ? undefined : mkdtempSync(join(tmpdir(), 'kestrava-db-'));
  const file = options.file ?? join(dir!, 'kestrava.db');
  const raw = new BetterSqlite3(file);
  // Durability is not under test; without it each statement would wait for the disk.
  raw.pragma('synchronous = OFF');
  options.prepare?.(raw);
  const loaded = new Set<string>();
  let closed = false;

  const run = async (cmd: string, args: InvokeArgs): Promise<unknown> => {
    const delay = options.latency?.(cmd, args) ?? 0;
    await new Promise((resolve) => setTimeout(resolve, delay));
    // A call the page made before its test ended, reaching the database after the test closed
    // it: the test is over, so it is left unanswered instead of failing against the closed file
    // (a rejection nobody waits for would be reported in whichever test runs next).
    if (closed) return new Promise(() => {});
    switch (cmd) {
      case 'plugin:sql|load': {
        const failure = options.failLoad?.();
        if (failure !== undefined) throw failure;
        const db = String(args.db);
        loaded.add(db);
        return db;
      }
      case 'plugin:sql|close':
        return true;
      case 'plugin:sql|execute':
      case 'plugin:sql|select': {
        const db = String(args.db);
        if (!loaded.has(db)) throw `database ${db} not loaded`;
        const query = String(args.query);
        const values = bindable(args.values);
        const failure = options.failWith?.(query, values);
        if (failure !== undefined) throw failure;
        try {
          const statement = raw.prepare(query);
          if (cmd === 'plugin:sql|select') {
            return (statement.all(...values) as Row[]).map(plainRow);
          }
          const info = statement.run(...values);
          return [info.changes, Number(info.lastInsertRowid)];
        } catch (error) {
          throw error instanceof Error ? error.message : String(error);
        }
      }
      default:
        if (options.otherCommands) return options.otherCommands(cmd, args);
        throw `Command ${cmd} not found`;
    }
  };

  const ipc = installFakeIpc(run);
  return {
    raw,
    ipc,
    file,
    statements: () =>
      ipc.calls.filter((c) => c.cmd === 'plugin:sql|execute' || c.cmd === 'plugin:sql|select').map((c) => String(c.args.query)),
    tableNames: () =>
      (raw.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name").all() as { name: string }[]).map((r) => r.name),
    indexNames: () =>
      (raw.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name").all() as { name: string }[]).map((r) => r.name),
    close: () => {
      closed = true;
      ipc.uninstall();
      raw.close();
      if (dir) rmSync(dir, { recursive: true, force: true });
    },
  };
}
