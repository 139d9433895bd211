// One database for a whole test file. The db layer keeps its handle for the module's life, so the
// tests of a file share one shell and start from emptied tables instead of a new file each.

import { afterAll, beforeAll, beforeEach } from 'vitest';
import { installSqliteShell, type SqliteShell, type SqliteShellOptions } from './sqliteShell';

export interface FileDatabaseOptions extends SqliteShellOptions {
  /** Tables emptied before every test; the calls recorded so far are forgotten then too. */
  emptyBeforeEach?: readonly string[];
}

/**
 * Registers the file's hooks: the shell is installed and the page's database opened before the
 * first test, and both are closed after the last. The returned shell is usable from the tests and
 * from hooks registered after this call.
 */
export function sharedTestDatabase(options: FileDatabaseOptions = {}): SqliteShell {
  const { emptyBeforeEach, ...shellOptions } = options;
  let shell: SqliteShell | undefined;
  const current = (): SqliteShell => {
    if (!shell) throw new Error('The test database opens in beforeAll');
    return shell;
  };

  beforeAll(async () => {
    shell = installSqliteShell(shellOptions);
    await (await import('../db/connection')).getDb();
  });
  afterAll(async () => {
    // Writes a test started without waiting (audit entries, logs) finish before the file closes.
    await shell?.ipc.settled();
    shell?.close();
  });
  if (emptyBeforeEach) {
    beforeEach(() => {
      const s = current();
      for (const table of emptyBeforeEach) s.raw.prepare(`DELETE FROM ${table}`).run();
      s.ipc.calls.length = 0;
    });
  }

  return {
    get raw() {
      return current().raw;
    },
    get ipc() {
      return current().ipc;
    },
    get file() {
      return current().file;
    },
    statements: () => current().statements(),
    tableNames: () => current().tableNames(),
    indexNames: () => current().indexNames(),
    close: () => current().close(),
  };
}
