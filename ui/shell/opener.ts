import { invoke } from './invoke';

/** Opens an address in the system's handler (browser, mail client, dialler). */
export async function openUrl(url: string): Promise<void> {
  await invoke<null>('plugin:opener|open_url', { url });
}

/** Shows the file in the system's file manager. */
export async function revealItemInDir(path: string): Promise<void> {
  await invoke<null>('plugin:opener|reveal_item_in_dir', { path });
}
