// Events from the core to the page (drag-and-drop, update progress) and the page's own.
import { invoke } from './invoke';

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

export type UnlistenFn = () => void;

declare global {
  interface KestravaIpcBridge {
    listen?(event: string, handler: (event: ShellEvent<unknown>) => void): Promise<UnlistenFn>;
  }
}

export const listenUnavailableText = 'Events are not available: the Kestrava IPC bridge is missing';

/** Calls `handler` for every event of that name until the returned function is called. */
export async function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn> {
  const bridge = typeof window === 'undefined' ? undefined : window.__KESTRAVA_IPC__;
  if (!bridge || typeof bridge.listen !== 'function') throw listenUnavailableText;
  const unlisten = await bridge.listen(event, handler as (event: ShellEvent<unknown>) => void);
  let done = false;
  return () => {
    if (done) return;
    done = true;
    unlisten();
  };
}

/** Like listen, for the first event only. */
export async function once<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn> {
  let unlisten: UnlistenFn = () => {};
  unlisten = await listen<T>(event, (e) => {
    unlisten();
    handler(e);
  });
  return unlisten;
}

/** Sends an event to every listener of the page. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke<null>('plugin:event|emit', { event, payload: payload ?? null });
}

export interface DropPosition {
  x: number;
  y: number;
}

/** Files dragged over the window, dropped on it (with their local paths), or taken away. */
export type DragDropEvent =
  | { type: 'over'; position: DropPosition }
  | { type: 'drop'; paths: string[]; position: DropPosition }
  | { type: 'leave' };

export const dragDropEvent = 'drag-drop';

/** Listens to file drags onto the window; the view itself never navigates to a dropped file. */
export function onDragDrop(handler: (event: DragDropEvent) => void): Promise<UnlistenFn> {
  return listen<DragDropEvent>(dragDropEvent, (e) => handler(e.payload));
}
