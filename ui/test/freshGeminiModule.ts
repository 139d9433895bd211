// For the tests of a module that talks to Gemini through the db layer: before each test a new
// database shell holding a Gemini key, console.warn silenced and the module loaded afresh (the
// modules are reset, so the db layer opens the new shell); after it the shell is closed.

import { afterEach, beforeEach, vi, type MockInstance } from 'vitest';
import { installSqliteShell, type SqliteShell } from './sqliteShell';

export interface FreshGeminiModule {
  /** The current test's shell. */
  readonly shell: SqliteShell;
  /** The silenced console.warn of the current test. */
  readonly warn: MockInstance<typeof console.warn>;
}

/** Registers the hooks; `loaded` receives each test's fresh copy of the module. */
export function freshGeminiModule<T>(load: () => Promise<T>, loaded: (module: T) => void): FreshGeminiModule {
  let shell: SqliteShell | undefined;
  let warn: MockInstance<typeof console.warn> | undefined;
  beforeEach(async () => {
    warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell = installSqliteShell();
    vi.resetModules();
    await (await import('../db')).setSetting('geminiApiKey', 'test-key');
    loaded(await load());
  });
  afterEach(() => {
    shell?.close();
    shell = undefined;
    vi.restoreAllMocks();
  });
  return {
    get shell() {
      if (!shell) throw new Error('The shell opens before each test');
      return shell;
    },
    get warn() {
      if (!warn) throw new Error('console.warn is silenced before each test');
      return warn;
    },
  };
}
