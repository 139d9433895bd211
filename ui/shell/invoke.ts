// The one way the page talks to the native core: a named command with one JSON object of
// arguments, answered by the command's JSON result or rejected with one error text.

export type InvokeArgs = Record<string, unknown>;

declare global {
  // Injected by the shell before any page script runs. Other shell modules extend it (listen).
  interface KestravaIpcBridge {
    invoke(cmd: string, args: InvokeArgs): Promise<unknown>;
  }
  interface Window {
    __KESTRAVA_IPC__?: KestravaIpcBridge;
  }
}

export const missingBridgeText = 'The Kestrava IPC bridge is not available';

/** Turns whatever the bridge rejected with into the one error text callers expect. */
function rejectionText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason !== null && typeof reason === 'object' && typeof (reason as { message?: unknown }).message === 'string') {
    return (reason as { message: string }).message;
  }
  try {
    return JSON.stringify(reason) ?? String(reason);
  } catch {
    return String(reason);
  }
}

/**
 * Calls a command of the core (own commands by name, facility commands as "plugin:name|cmd").
 * Resolves with the command's result; rejects with its error text (always a string).
 */
export async function invoke<T>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  const bridge = typeof window === 'undefined' ? undefined : window.__KESTRAVA_IPC__;
  if (!bridge || typeof bridge.invoke !== 'function') throw missingBridgeText;
  try {
    return (await bridge.invoke(cmd, args)) as T;
  } catch (reason) {
    throw rejectionText(reason);
  }
}
