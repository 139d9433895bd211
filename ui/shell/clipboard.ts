import { invoke } from './invoke';

export async function writeText(text: string): Promise<void> {
  await invoke<null>('plugin:clipboard-manager|write_text', { text });
}

export async function readText(): Promise<string> {
  return invoke<string>('plugin:clipboard-manager|read_text', {});
}
