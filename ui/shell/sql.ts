import { invoke } from './invoke';

/** What a statement may bind by position; booleans are turned into 1/0 by the caller. */
export type SqlValue = string | number | null;

export interface ExecuteResult {
  rowsAffected: number;
  /** The connection's last inserted row id as the facility reports it (0 when none). */
  lastInsertId: number;
}

/** A handle on one database of the shell's SQL facility. */
export class Database {
  /** The key the facility answered on load; every later call passes it as `db`. */
  readonly path: string;

  private constructor(path: string) {
    this.path = path;
  }

  /** Opens (or reuses) a database such as "sqlite:kestrava.db". */
  static async load(path: string): Promise<Database> {
    const key = await invoke<string>('plugin:sql|load', { db: path });
    return new Database(typeof key === 'string' && key !== '' ? key : path);
  }

  /** Runs one statement with "?" placeholders bound to `values`, in order. */
  async execute(query: string, values: SqlValue[] = []): Promise<ExecuteResult> {
    const reply = await invoke<[number, number] | null>('plugin:sql|execute', {
      db: this.path,
      query,
      values,
    });
    const [rowsAffected, lastInsertId] = Array.isArray(reply) ? reply : [0, 0];
    return { rowsAffected: Number(rowsAffected ?? 0), lastInsertId: Number(lastInsertId ?? 0) };
  }

  /** Runs one query and answers its rows, one key per result column (or its alias). */
  async select<T>(query: string, values: SqlValue[] = []): Promise<T[]> {
    const rows = await invoke<T[] | null>('plugin:sql|select', { db: this.path, query, values });
    return rows ?? [];
  }

  async close(): Promise<boolean> {
    return invoke<boolean>('plugin:sql|close', { db: this.path });
  }
}
