// The faces every report prints in. The PDF library's standard fonts only know WinAnsi, so app
// names, AI answers and store texts in other scripts would print as garbage; instead each text
// is cut into runs, each run drawn in the first face that has all of its characters.

import { jsPDF } from 'jspdf';
import { formatWhole } from '../api/figures';
import { subsetFont, subsetSource, type SubsetSource } from './fontSubset';
import dejavuRegularUrl from './fonts/DejaVuSans.ttf?url';
import dejavuBoldUrl from './fonts/DejaVuSans-Bold.ttf?url';
import dejavuObliqueUrl from './fonts/DejaVuSans-Oblique.ttf?url';
import droidFallbackUrl from './fonts/DroidSansFallbackFull.ttf?url';
import nanumGothicUrl from './fonts/NanumGothic.ttf?url';
import dejavuLicenceUrl from './fonts/LICENSE-DejaVu.txt?url&no-inline';
import droidLicenceUrl from './fonts/LICENSE-DroidSansFallback.txt?url&no-inline';
import nanumLicenceUrl from './fonts/LICENSE-Nanum.txt?url&no-inline';

export type FaceId = 'regular' | 'bold' | 'oblique' | 'han' | 'hangul';
export type FontStyle = 'normal' | 'bold' | 'italic';

interface FaceSpec {
  /** File name, also the name in the document's virtual file system. */
  file: string;
  url: string;
  family: string;
  style: FontStyle;
}

export const reportFontFamily = 'DejaVuSans';

export const faceSpecs: Record<FaceId, FaceSpec> = {
  regular: { file: 'DejaVuSans.ttf', url: dejavuRegularUrl, family: reportFontFamily, style: 'normal' },
  bold: { file: 'DejaVuSans-Bold.ttf', url: dejavuBoldUrl, family: reportFontFamily, style: 'bold' },
  oblique: { file: 'DejaVuSans-Oblique.ttf', url: dejavuObliqueUrl, family: reportFontFamily, style: 'italic' },
  han: { file: 'DroidSansFallbackFull.ttf', url: droidFallbackUrl, family: 'DroidSansFallback', style: 'normal' },
  hangul: { file: 'NanumGothic.ttf', url: nanumGothicUrl, family: 'NanumGothic', style: 'normal' },
};

/** The faces' licences, shipped beside them. */
export const reportFontLicences: readonly string[] = [dejavuLicenceUrl, droidLicenceUrl, nanumLicenceUrl];

const faceIds = Object.keys(faceSpecs) as FaceId[];

interface LoadedFace {
  subset: SubsetSource;
  /** One flag per BMP code point: 1 when the face maps it to a glyph. */
  coverage: Uint8Array;
}

export type FontFileReader = (spec: { file: string; url: string }) => Promise<Uint8Array>;

const fetchFontFile: FontFileReader = async ({ url }) => {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Could not load the report font ${url}: HTTP ${formatWhole(response.status)}`);
  return new Uint8Array(await response.arrayBuffer());
};

let reader: FontFileReader = fetchFontFile;
let loading: Promise<void> | null = null;
const loaded = new Map<FaceId, LoadedFace>();

/** Replaces where the font files come from (tests and benchmarks read them from disk). */
export function setFontFileReader(next: FontFileReader): void {
  reader = next;
  loading = null;
  loaded.clear();
  parsedFaces.clear();
}

// The library parses a face each time a document adds it and embeds most of the file. Each face
// is parsed once per run instead, every document gets its own view of that parse (its own record
// of the glyphs it used), and only those glyphs are embedded.
type ParsedFont = { cmap: unknown; toUnicode: Record<number, number>; subset: { encode(ids: number[]): Uint8Array } };
const ttf = (jsPDF.API as unknown as { TTFFont: { open(file: Uint8Array): ParsedFont } }).TTFFont;
const libraryOpen = ttf.open.bind(ttf);
const parsedFaces = new Map<FaceId, ParsedFont>();
let adding: FaceId | null = null;
ttf.open = (file: Uint8Array) => {
  const id = adding;
  if (id === null) return libraryOpen(file);
  let parsed = parsedFaces.get(id);
  if (!parsed) {
    parsed = libraryOpen(face(id).subset.bytes);
    parsedFaces.set(id, parsed);
  }
  const view = Object.create(parsed) as ParsedFont;
  // The library looks for the character map as the font's own property.
  view.cmap = parsed.cmap;
  view.toUnicode = {};
  const source = face(id).subset;
  view.subset = { encode: (ids: number[]) => subsetFont(source, ids) };
  return view;
};
// What the virtual file system holds for a face: only the TrueType signature, since the parse
// above comes from the bytes read once.
const faceStub = '\x00\x01\x00\x00';

/** The BMP code points the face's Unicode cmap (format 4) maps to a glyph other than 0. */
export function cmapCoverage(bytes: Uint8Array): Uint8Array {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const coverage = new Uint8Array(0x10000);
  const tables = view.getUint16(4);
  let cmap = -1;
  for (let i = 0; i < tables; i += 1) {
    const entry = 12 + 16 * i;
    const tag = String.fromCharCode(bytes[entry], bytes[entry + 1], bytes[entry + 2], bytes[entry + 3]);
    if (tag === 'cmap') cmap = view.getUint32(entry + 8);
  }
  if (cmap < 0) return coverage;
  let sub = -1;
  const count = view.getUint16(cmap + 2);
  for (let i = 0; i < count; i += 1) {
    const platform = view.getUint16(cmap + 4 + 8 * i);
    const encoding = view.getUint16(cmap + 6 + 8 * i);
    const offset = cmap + view.getUint32(cmap + 8 + 8 * i);
    if (view.getUint16(offset) !== 4) continue;
    if ((platform === 3 && encoding === 1) || (platform === 0 && sub < 0)) sub = offset;
  }
  if (sub < 0) return coverage;
  const segments = view.getUint16(sub + 6) / 2;
  const ends = sub + 14;
  const starts = ends + 2 * segments + 2;
  const deltas = starts + 2 * segments;
  const rangeOffsets = deltas + 2 * segments;
  for (let s = 0; s < segments; s += 1) {
    const end = view.getUint16(ends + 2 * s);
    const start = view.getUint16(starts + 2 * s);
    const delta = view.getUint16(deltas + 2 * s);
    const rangeOffset = view.getUint16(rangeOffsets + 2 * s);
    for (let c = start; c <= end && c !== 0xffff; c += 1) {
      let glyph: number;
      if (rangeOffset === 0) glyph = (c + delta) & 0xffff;
      else {
        const at = rangeOffsets + 2 * s + rangeOffset + 2 * (c - start);
        glyph = at + 1 < bytes.length ? view.getUint16(at) : 0;
        if (glyph !== 0) glyph = (glyph + delta) & 0xffff;
      }
      if (glyph !== 0) coverage[c] = 1;
    }
  }
  return coverage;
}

/** Reads every face once per run; later calls wait for the same reads. */
export function loadReportFonts(): Promise<void> {
  if (!loading) {
    loading = Promise.all(
      faceIds.map(async (id) => {
        const bytes = await reader(faceSpecs[id]);
        loaded.set(id, { subset: subsetSource(bytes), coverage: cmapCoverage(bytes) });
      }),
    ).then(
      () => undefined,
      (error: unknown) => {
        // A failed read is tried again by the next report.
        loading = null;
        loaded.clear();
        throw error;
      },
    );
  }
  return loading;
}

export function reportFontsLoaded(): boolean {
  return loaded.size === faceIds.length;
}

function face(id: FaceId): LoadedFace {
  const found = loaded.get(id);
  if (!found) throw new Error('The report fonts are not loaded; await loadReportFonts() first');
  return found;
}

const isHangul = (c: number) =>
  (c >= 0x1100 && c <= 0x11ff) || (c >= 0x3130 && c <= 0x318f) || (c >= 0xa960 && c <= 0xa97f) || (c >= 0xac00 && c <= 0xd7ff);

const styleFace: Record<FontStyle, FaceId> = { normal: 'regular', bold: 'bold', italic: 'oblique' };

/** The faces tried for a character, in order: the styled face, the regular one, then the fallbacks. */
function candidates(style: FontStyle, code: number): FaceId[] {
  const own: FaceId[] = style === 'normal' ? ['regular'] : [styleFace[style], 'regular'];
  return [...own, ...(isHangul(code) ? (['hangul', 'han'] as const) : (['han', 'hangul'] as const))];
}

function faceFor(style: FontStyle, code: number): FaceId | null {
  for (const id of candidates(style, code)) if (face(id).coverage[code]) return id;
  return null;
}

const missingGlyph = '□';

// Invisible joiners and variation selectors: dropped rather than printed as boxes.
const isInvisible = (c: number) =>
  (c >= 0x200b && c <= 0x200f) || (c >= 0x2060 && c <= 0x2064) || (c >= 0xfe00 && c <= 0xfe0f) || c === 0xfeff;

/**
 * The text as the report can print it: characters outside the BMP (most emoji) and controls other
 * than line feeds dropped, a tab as a blank, and characters no face has as "□".
 */
export function printableText(text: string): string {
  let out = '';
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdfff) continue;
    if (c === 0x0a) {
      out += '\n';
      continue;
    }
    if (c === 0x09) {
      out += ' ';
      continue;
    }
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || isInvisible(c)) continue;
    out += faceFor('normal', c) || faceFor('bold', c) ? text[i] : missingGlyph;
  }
  return out;
}

export interface FaceRun {
  face: FaceId;
  text: string;
}

/** Cuts a printable line into runs, each in the first face that has its characters. */
export function faceRuns(line: string, style: FontStyle): FaceRun[] {
  const runs: FaceRun[] = [];
  for (const ch of line) {
    const id = faceFor(style, ch.charCodeAt(0)) ?? faceFor(style, missingGlyph.charCodeAt(0))!;
    const last = runs[runs.length - 1];
    if (last && last.face === id) last.text += ch;
    else runs.push({ face: id, text: ch });
  }
  return runs;
}

const addedFaces = new WeakMap<jsPDF, Set<FaceId>>();

/** Adds a face to the document unless it is there already; faces join a document only when used. */
export function ensureFace(doc: jsPDF, id: FaceId): void {
  let added = addedFaces.get(doc);
  if (!added) {
    added = new Set();
    addedFaces.set(doc, added);
  }
  if (added.has(id)) return;
  const spec = faceSpecs[id];
  doc.addFileToVFS(spec.file, faceStub);
  adding = id;
  try {
    doc.addFont(spec.file, spec.family, spec.style, undefined, 'Identity-H');
  } finally {
    adding = null;
  }
  added.add(id);
}

/** The faces a document holds so far. */
export function facesIn(doc: jsPDF): FaceId[] {
  return [...(addedFaces.get(doc) ?? [])];
}

export function faceFont(id: FaceId): { family: string; style: FontStyle } {
  return { family: faceSpecs[id].family, style: faceSpecs[id].style };
}

/** The face that prints a style of the report family. */
export function styledFace(style: FontStyle): FaceId {
  return styleFace[style];
}
