// Tests and benchmarks read the report faces from the copies the build made beside the kit.

import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { setFontFileReader } from '../reportFonts';

const fontsDir = fileURLToPath(new URL('../fonts/', import.meta.url));

export function useFontsFromDisk(): void {
  setFontFileReader(async ({ file }) => new Uint8Array(await readFile(fontsDir + file)));
}
