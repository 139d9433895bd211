// Native dialogs. Paths picked in open and save dialogs become readable and writable through the
// file-system facility for the rest of the run.
import { invoke } from './invoke';

export interface DialogFilter {
  name: string;
  /** Without the dot: "png", "json". */
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
  /** With `directory`: the picked folder's whole tree is admitted, not only its entries. */
  recursive?: boolean;
  canCreateDirectories?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  /** A file name, a folder, or a folder and a file name. */
  defaultPath?: string;
  filters?: DialogFilter[];
  canCreateDirectories?: boolean;
}

export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageDialogOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
}

export interface ConfirmDialogOptions extends MessageDialogOptions {
  cancelLabel?: string;
}

export interface AskDialogOptions {
  title?: string;
  kind?: MessageKind;
  yesLabel?: string;
  noLabel?: string;
}

/** The picked path (or paths with `multiple`), null when cancelled. */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | null>;
export async function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  const answer = await invoke<string | string[] | null>('plugin:dialog|open', { options });
  return answer ?? null;
}

/** The path to write to, null when cancelled. */
export async function save(options: SaveDialogOptions = {}): Promise<string | null> {
  const answer = await invoke<string | null>('plugin:dialog|save', { options });
  return answer ?? null;
}

/** Shows a message; resolves when the user has closed it. */
export async function message(text: string, options: MessageDialogOptions | string = {}): Promise<void> {
  const extra = typeof options === 'string' ? { title: options } : options;
  await invoke<boolean>('plugin:dialog|message', { options: { ...extra, message: text } });
}

/** Yes (true) or No (false). */
export async function ask(text: string, options: AskDialogOptions | string = {}): Promise<boolean> {
  const extra = typeof options === 'string' ? { title: options } : options;
  return (await invoke<boolean>('plugin:dialog|ask', { options: { ...extra, message: text } })) === true;
}

/** OK (true) or Cancel (false). */
export async function confirm(text: string, options: ConfirmDialogOptions | string = {}): Promise<boolean> {
  const extra = typeof options === 'string' ? { title: options } : options;
  return (await invoke<boolean>('plugin:dialog|confirm', { options: { ...extra, message: text } })) === true;
}
