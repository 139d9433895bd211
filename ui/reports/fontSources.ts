// Where the report faces come from: Debian's font packages (installed by scripts/setup). The
// build copies them, with their licences, into ui/reports/fonts/ so the bundler ships them.

import { copyFileSync, existsSync, mkdirSync, statSync } from 'node:fs';
import { join } from 'node:path';

export const fontSources: readonly { file: string; from: string }[] = [
  { file: 'DejaVuSans.ttf', from: '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf' },
  { file: 'DejaVuSans-Bold.ttf', from: '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf' },
  { file: 'DejaVuSans-Oblique.ttf', from: '/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf' },
  { file: 'DroidSansFallbackFull.ttf', from: '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf' },
  { file: 'NanumGothic.ttf', from: '/usr/share/fonts/truetype/nanum/NanumGothic.ttf' },
  { file: 'LICENSE-DejaVu.txt', from: '/usr/share/doc/fonts-dejavu-core/copyright' },
  { file: 'LICENSE-DroidSansFallback.txt', from: '/usr/share/doc/fonts-droid-fallback/copyright' },
  { file: 'LICENSE-Nanum.txt', from: '/usr/share/doc/fonts-nanum/copyright' },
];

/** Copies every face and licence that is missing or changed into `dir`. */
export function copyReportFonts(dir: string): void {
  mkdirSync(dir, { recursive: true });
  for (const { file, from } of fontSources) {
    if (!existsSync(from)) {
      throw new Error(`Report font source ${from} is missing: run scripts/setup (fonts-dejavu-core, fonts-droid-fallback, fonts-nanum)`);
    }
    const to = join(dir, file);
    if (existsSync(to) && statSync(to).size === statSync(from).size) continue;
    copyFileSync(from, to);
  }
}
