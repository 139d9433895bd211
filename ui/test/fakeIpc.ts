// A recording stand-in for the shell's IPC bridge: the real `invoke` runs on top of it.

import type { InvokeArgs } from '../shell/invoke';

export interface IpcCall {
  cmd: string;
  args: InvokeArgs;
}

/** Answers one call; throw (or reject) with a text to make the command fail. */
export type IpcHandler = (cmd: string, args: InvokeArgs) => unknown;

/**
 * Answers each command from the table `handlers()` returns at the time of the call, so a test can
 * swap its table in `beforeEach`; a command not in it fails as an unknown command does.
 */
export function commandTable(handlers: () => Record<string, (args: InvokeArgs) => unknown>): IpcHandler {
  return (cmd, args) => {
    const handler = handlers()[cmd];
    if (!handler) throw `Command ${cmd} not found`;
    return handler(args);
  };
}

export interface FakeIpc {
  /** Every call in the order it arrived, with a deep copy of its arguments. */
  readonly calls: IpcCall[];
  /** The calls of one command. */
  callsOf(cmd: string): IpcCall[];
  /** Replaces the handler for the calls that follow. */
  setHandler(handler: IpcHandler): void;
  /**
   * Resolves once no call has been in flight for a few turns of the event loop, so writes that a
   * component started without awaiting them cannot spill into the next test.
   */
  settled(timeoutMs?: number): Promise<void>;
  uninstall(): void;
}

export function installFakeIpc(handler: IpcHandler = () => null): FakeIpc {
  const calls: IpcCall[] = [];
  let current = handler;
  let inFlight = 0;
  window.__KESTRAVA_IPC__ = {
    async invoke(cmd: string, args: InvokeArgs) {
      // Arguments cross the bridge as JSON: copy them so later mutation cannot fake a match.
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) as InvokeArgs });
      inFlight += 1;
      try {
        await Promise.resolve();
        return await current(cmd, args);
      } finally {
        inFlight -= 1;
      }
    },
  };
  return {
    calls,
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd),
    setHandler: (next) => {
      current = next;
    },
    settled: async (timeoutMs = 5000) => {
      const deadline = Date.now() + timeoutMs;
      let quietTurns = 0;
      let seen = calls.length;
      // A chain of writes issues its next call only after the previous one answered: wait until
      // several consecutive turns start no call and leave none in flight.
      while (quietTurns < 5 && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 2));
        quietTurns = inFlight === 0 && calls.length === seen ? quietTurns + 1 : 0;
        seen = calls.length;
      }
    },
    uninstall: () => {
      delete window.__KESTRAVA_IPC__;
    },
  };
}
