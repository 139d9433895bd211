// Local image files of the listing: chosen through the shell's open dialog and shown through
// its asset protocol.

import { invoke } from '../shell/invoke';

export const imageFileFilter = { name: 'Images', extensions: ['png', 'jpg', 'jpeg'] };

/** The chosen image paths, in the dialog's order; none when the dialog was cancelled. */
export async function pickImageFiles(multiple: boolean): Promise<string[]> {
  const answer = await invoke<string | string[] | null>('plugin:dialog|open', {
    options: { multiple, directory: false, filters: [imageFileFilter] },
  });
  if (answer === null || answer === undefined) return [];
  return (Array.isArray(answer) ? answer : [answer]).filter((p): p is string => typeof p === 'string' && p !== '');
}

/** An address an img element can load the local file from. */
export function localImageSrc(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

/** The file name of a local path, for either kind of separator. */
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}
