// Test helper: holds chosen statements of the page's database back until the test lets them go,
// so overlapping reads and writes can be put in any order.

export interface HeldStatement {
  /** Resolves once the statement has arrived and is waiting. */
  arrived: Promise<void>;
  release(): void;
}

export interface StatementGates {
  hold(match: (query: string, values: unknown[]) => boolean): HeldStatement;
  /** Forgets holds that never matched. */
  clear(): void;
}

interface Hold {
  match: (query: string, values: unknown[]) => boolean;
  arrive: () => void;
  gate: Promise<void>;
}

/** Wraps the installed IPC bridge; call after the test database is installed. */
export function installStatementGates(): StatementGates {
  const bridge = window.__KESTRAVA_IPC__;
  if (!bridge) throw new Error('No IPC bridge to wrap');
  const original = bridge.invoke.bind(bridge);
  let holds: Hold[] = [];
  bridge.invoke = async (cmd: string, args: Record<string, unknown>) => {
    const query = String(args.query ?? '');
    const values = Array.isArray(args.values) ? (args.values as unknown[]) : [];
    const hold = holds.find((h) => h.match(query, values));
    if (hold) {
      holds = holds.filter((h) => h !== hold);
      hold.arrive();
      await hold.gate;
    }
    return original(cmd, args);
  };
  return {
    hold(match) {
      let arrive = () => {};
      let release = () => {};
      const arrived = new Promise<void>((resolve) => (arrive = resolve));
      const gate = new Promise<void>((resolve) => (release = resolve));
      holds.push({ match, arrive, gate });
      return { arrived, release };
    },
    clear: () => {
      holds = [];
    },
  };
}

export const isWizardWrite = (packageName?: string) => (query: string, values: unknown[]) =>
  query.startsWith('INSERT OR REPLACE INTO settings') &&
  typeof values[0] === 'string' &&
  (packageName ? values[0] === `wizard_state_${packageName}` : values[0].startsWith('wizard_state_'));

export const isWizardRead = (packageName: string) => (query: string, values: unknown[]) =>
  query.startsWith('SELECT value FROM settings') && values[0] === `wizard_state_${packageName}`;
