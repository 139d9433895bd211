// Reads a generated PDF back the way a reader would see it, through poppler's command-line tools
// (poppler-utils): its text, its words with their boxes in millimetres, its fonts and its pages as
// pixels.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const MM_PER_PT = 25.4 / 72;

function withPdf<T>(bytes: Uint8Array, work: (file: string, dir: string) => T): T {
  const dir = mkdtempSync(join(tmpdir(), 'kestrava-pdf-'));
  try {
    const file = join(dir, 'report.pdf');
    writeFileSync(file, bytes);
    return work(file, dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The text of each page, in reading order. */
export function pdfPageTexts(bytes: Uint8Array): string[] {
  const text = withPdf(bytes, (file) => execFileSync('pdftotext', ['-enc', 'UTF-8', file, '-'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }));
  const pages = text.split('\f');
  if (pages[pages.length - 1].trim() === '') pages.pop();
  return pages;
}

export interface PdfWord {
  /** 1-based. */
  page: number;
  text: string;
  xMin: number;
  yMin: number;
  xMax: number;
  yMax: number;
}

const decodeEntities = (s: string) =>
  s.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, '&');

/** Every word with its box in millimetres from the page's top left corner. */
export function pdfWords(bytes: Uint8Array): PdfWord[] {
  const html = withPdf(bytes, (file) => execFileSync('pdftotext', ['-bbox', '-enc', 'UTF-8', file, '-'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }));
  const words: PdfWord[] = [];
  let page = 0;
  const pattern = /<page\b|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g;
  for (const m of html.matchAll(pattern)) {
    if (m[0].startsWith('<page')) {
      page += 1;
      continue;
    }
    words.push({
      page,
      text: decodeEntities(m[5]),
      xMin: Number(m[1]) * MM_PER_PT,
      yMin: Number(m[2]) * MM_PER_PT,
      xMax: Number(m[3]) * MM_PER_PT,
      yMax: Number(m[4]) * MM_PER_PT,
    });
  }
  return words;
}

export interface PdfFont {
  name: string;
  type: string;
  embedded: boolean;
}

/** The fonts the document uses, as pdffonts lists them (subset prefixes removed). */
export function pdfFonts(bytes: Uint8Array): PdfFont[] {
  const out = withPdf(bytes, (file) => execFileSync('pdffonts', [file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }));
  return out
    .split('\n')
    .slice(2)
    .filter((line) => line.trim() !== '')
    .map((line) => {
      const cols = line.trim().split(/\s+/);
      const name = cols[0].replace(/^[A-Z]{6}\+/, '');
      // name, type words..., encoding, emb, sub, uni, object, ID
      const tail = cols.slice(-5);
      return { name, type: cols.slice(1, cols.length - 6).join(' '), embedded: tail[0] === 'yes' };
    });
}

export interface PageImage {
  width: number;
  height: number;
  /** Pixels per millimetre. */
  scale: number;
  /** The colour at a point given in millimetres. */
  pixelAt(xMm: number, yMm: number): [number, number, number];
}

function readPpm(data: Buffer, scale: number): PageImage {
  // P6 header: magic, width, height, maximum value, each followed by white space.
  const fields: string[] = [];
  let pos = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(data[pos]))) pos += 1;
    let field = '';
    while (!/\s/.test(String.fromCharCode(data[pos]))) field += String.fromCharCode(data[pos++]);
    fields.push(field);
  }
  pos += 1;
  const [, w, h] = fields;
  const width = Number(w);
  const height = Number(h);
  const pixels = data.subarray(pos);
  return {
    width,
    height,
    scale,
    pixelAt(xMm, yMm) {
      const x = Math.min(width - 1, Math.max(0, Math.round(xMm * scale)));
      const y = Math.min(height - 1, Math.max(0, Math.round(yMm * scale)));
      const i = (y * width + x) * 3;
      return [pixels[i], pixels[i + 1], pixels[i + 2]];
    },
  };
}

/** Every page rendered at `dpi`, readable pixel by pixel. */
export function renderPages(bytes: Uint8Array, dpi = 72): PageImage[] {
  return withPdf(bytes, (file, dir) => {
    execFileSync('pdftoppm', ['-r', String(dpi), file, join(dir, 'page')], { stdio: 'pipe' });
    return readdirSync(dir)
      .filter((f) => f.endsWith('.ppm'))
      .sort()
      .map((f) => readPpm(readFileSync(join(dir, f)), dpi / 25.4));
  });
}

/** Writes every page as a PNG file into `dir` (for looking at a report); returns the paths. */
export function savePngPages(bytes: Uint8Array, dir: string, prefix: string, dpi = 110): string[] {
  return withPdf(bytes, (file) => {
    execFileSync('pdftoppm', ['-png', '-r', String(dpi), file, join(dir, prefix)], { stdio: 'pipe' });
    return readdirSync(dir)
      .filter((f) => f.startsWith(prefix) && f.endsWith('.png'))
      .sort()
      .map((f) => join(dir, f));
  });
}

/** `count` words `tag1 tag2 …`, so a block's text can be found word by word in the read-back. */
export function taggedText(tag: string, count: number): string {
  return Array.from({ length: count }, (_, i) => `${tag}${i + 1}`).join(' ');
}

/** The read-back words of a `taggedText`, in reading order. */
export function taggedWords(words: readonly PdfWord[], tag: string): PdfWord[] {
  const pattern = new RegExp(`^${tag}\\d+$`);
  return words.filter((w) => pattern.test(w.text));
}

/** The area content may use on an A4 report page: inside the margins, under the header band, over the footer rule. */
export const contentArea = { left: 14, right: 210 - 14, top: 28.8, bottom: 297 - 16 };

/** Words that reach into a margin, the header band or the footer. */
export function outsideContentArea(words: readonly PdfWord[], slack = 0.3): PdfWord[] {
  const a = contentArea;
  return words.filter((w) => w.xMin < a.left - slack || w.xMax > a.right + slack || w.yMin < a.top - slack || w.yMax > a.bottom + slack);
}
