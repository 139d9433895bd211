// The file-system facility. Text reads and every write reach any path; the other commands reach
// only paths the user picked in a dialog during this run ("forbidden path: ..." otherwise).
import { invoke } from './invoke';

export interface WriteFileOptions {
  append?: boolean;
  create?: boolean;
  createNew?: boolean;
  /** Unix permission bits for a new file. */
  mode?: number;
}

export interface OpenOptions {
  read?: boolean;
  write?: boolean;
  append?: boolean;
  truncate?: boolean;
  create?: boolean;
  createNew?: boolean;
  mode?: number;
}

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

// The engine's own Base64 conversions, where it has them: a multi-megabyte picture converts in a
// few milliseconds instead of going through a string of character codes.
type NativeBase64 = { toBase64?: (this: Uint8Array) => string };
type NativeFromBase64 = { fromBase64?: (text: string) => Uint8Array };

export function bytesToBase64(bytes: Uint8Array): string {
  const native = (Uint8Array.prototype as NativeBase64).toBase64;
  if (typeof native === 'function') return native.call(bytes);
  let text = '';
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) text += String.fromCharCode(...bytes.subarray(i, i + step));
  return btoa(text);
}

export function base64ToBytes(base64: string): Uint8Array {
  const native = (Uint8Array as NativeFromBase64).fromBase64;
  if (typeof native === 'function') return native(base64);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}

export async function readTextFile(path: string): Promise<string> {
  return invoke<string>('plugin:fs|read_text_file', { path });
}

export async function writeTextFile(path: string, contents: string, options: WriteFileOptions = {}): Promise<void> {
  await invoke<null>('plugin:fs|write_text_file', { path, contents, options });
}

export async function readFile(path: string): Promise<Uint8Array> {
  return base64ToBytes(await invoke<string>('plugin:fs|read_file', { path }));
}

export async function writeFile(path: string, data: Uint8Array, options: WriteFileOptions = {}): Promise<void> {
  await invoke<null>('plugin:fs|write_file', { path, data: bytesToBase64(data), options });
}

export async function exists(path: string): Promise<boolean> {
  return (await invoke<boolean>('plugin:fs|exists', { path })) === true;
}

export async function mkdir(path: string, options: { recursive?: boolean; mode?: number } = {}): Promise<void> {
  await invoke<null>('plugin:fs|mkdir', { path, options });
}

export async function readDir(path: string): Promise<DirEntry[]> {
  return invoke<DirEntry[]>('plugin:fs|read_dir', { path });
}

/** The file's lines, without their line ends, read one call at a time. */
export async function* readTextFileLines(path: string): AsyncGenerator<string> {
  const rid = await invoke<number>('plugin:fs|read_text_file_lines', { path });
  for (;;) {
    const line = await invoke<string | null>('plugin:fs|read_text_file_lines_next', { rid });
    if (line === null) return;
    yield line;
  }
}

/** An open file, read and written by its resource number; close it when done. */
export class FileHandle {
  constructor(readonly rid: number) {}

  /** Up to `length` bytes; an empty array at the end of the file. */
  async read(length: number): Promise<Uint8Array> {
    return base64ToBytes(await invoke<string>('plugin:fs|read', { rid: this.rid, len: length }));
  }

  /** The number of bytes written. */
  async write(data: Uint8Array): Promise<number> {
    return invoke<number>('plugin:fs|write', { rid: this.rid, data: bytesToBase64(data) });
  }

  async close(): Promise<void> {
    await invoke<null>('plugin:resources|close', { rid: this.rid });
  }
}

export async function open(path: string, options: OpenOptions = { read: true }): Promise<FileHandle> {
  return new FileHandle(await invoke<number>('plugin:fs|open', { path, options }));
}
