// A recording stand-in for the shell's IPC bridge: the real `invoke` runs on top of it.

import type { InvokeArgs } from '../shell/invoke';

export interface IpcCall {
  cmd: string;
  args: InvokeArgs;
}

/** Answers one call; throw (or reject) with a text to make the command fail. */
export type IpcHandler = (cmd: string, args: InvokeArgs) => unknown;

export interface FakeIpc {
  /** Every call in the order it arrived, with a deep copy of its arguments. */
  readonly calls: IpcCall[];
  /** The calls of one command. */
  callsOf(cmd: string): IpcCall[];
  /** Replaces the handler for the calls that follow. */
  setHandler(handler: IpcHandler): void;
  uninstall(): void;
}

export function installFakeIpc(handler: IpcHandler = () => null): FakeIpc {
  const calls: IpcCall[] = [];
  let current = handler;
  window.__KESTRAVA_IPC__ = {
    async invoke(cmd: string, args: InvokeArgs) {
      // Arguments cross the bridge as JSON: copy them so later mutation cannot fake a match.
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) as InvokeArgs });
      await Promise.resolve();
      return current(cmd, args);
    },
  };
  return {
    calls,
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd),
    setHandler: (next) => {
      current = next;
    },
    uninstall: () => {
      delete window.__KESTRAVA_IPC__;
    },
  };
}
