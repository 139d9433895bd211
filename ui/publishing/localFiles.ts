// Local image files of the listing: chosen through the shell's open dialog and shown through
// its asset protocol.

import { convertFileSrc } from '../shell/asset';
import { open, type DialogFilter } from '../shell/dialog';

// The upload labels every file not ending in ".png" as JPEG, so only PNG and JPEG are offered.
export const imageFileFilter: DialogFilter = { name: 'Images', extensions: ['png', 'jpg', 'jpeg'] };

/** The chosen image paths, in the dialog's order; none when the dialog was cancelled. */
export async function pickImageFiles(multiple: boolean): Promise<string[]> {
  const filters = [imageFileFilter];
  const answer = multiple ? await open({ multiple: true, filters }) : await open({ multiple: false, filters });
  if (answer === null) return [];
  return (Array.isArray(answer) ? answer : [answer]).filter((p) => typeof p === 'string' && p !== '');
}

/** An address an img element can load the local file from. */
export const localImageSrc = convertFileSrc;

/** The file name of a local path, for either kind of separator. */
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}
