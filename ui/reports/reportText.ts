// Routes every text the document measures, wraps or draws (the kit's, the exporters' and the
// table plug-in's) through the report faces: the text is made printable, cut into face runs,
// measured run by run and drawn run by run.

import type { jsPDF, TextOptionsLight } from 'jspdf';
import {
  ensureFace,
  faceFont,
  faceRuns,
  styledFace,
  printableText,
  reportFontFamily,
  type FaceRun,
  type FontStyle,
} from './reportFonts';

const standardFamilies = new Set(['helvetica', 'times', 'courier', 'symbol', 'zapfdingbats', reportFontFamily.toLowerCase()]);

function styleOf(style: string | undefined): FontStyle {
  const s = (style ?? 'normal').toLowerCase();
  if (s.includes('bold')) return 'bold';
  if (s.includes('italic') || s.includes('oblique')) return 'italic';
  return 'normal';
}

// Characters after which a line may break without a blank: ideographs, kana and full-width forms.
const breaksAfter = (c: number) => (c >= 0x2e80 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xff00 && c <= 0xffef);

type Measure = (text: string) => number;

/** Splits one line (no line feeds) into pieces that may end a line, each with the blanks after it. */
function breakPieces(line: string): string[] {
  const pieces: string[] = [];
  let current = '';
  for (let i = 0; i < line.length; i += 1) {
    const ch = line[i];
    current += ch;
    const next = line[i + 1];
    const atBlankEnd = ch === ' ' && next !== ' ';
    if (atBlankEnd || (next !== undefined && next !== ' ' && breaksAfter(ch.charCodeAt(0)))) {
      pieces.push(current);
      current = '';
    }
  }
  if (current) pieces.push(current);
  return pieces;
}

/** Greedy wrapping to `maxWidth`; a piece wider than a whole line is cut between characters. */
export function wrapLine(line: string, maxWidth: number, measure: Measure): string[] {
  if (line === '') return [''];
  const lines: string[] = [];
  let current = '';
  let width = 0;
  for (const piece of breakPieces(line)) {
    const bare = piece.replace(/ +$/, '');
    const bareWidth = measure(bare);
    if (current !== '' && width + bareWidth > maxWidth) {
      lines.push(current.replace(/ +$/, ''));
      current = '';
      width = 0;
    }
    if (current === '' && bareWidth > maxWidth) {
      // Too long for any line: as many characters per line as fit.
      let chunk = '';
      for (const ch of bare) {
        if (chunk !== '' && measure(chunk + ch) > maxWidth) {
          lines.push(chunk);
          chunk = '';
        }
        chunk += ch;
      }
      current = chunk + piece.slice(bare.length);
      width = measure(current);
      continue;
    }
    current += piece;
    width += measure(piece);
  }
  lines.push(current.replace(/ +$/, ''));
  return lines;
}

interface Originals {
  text: jsPDF['text'];
  setFont: jsPDF['setFont'];
  getStringUnitWidth: jsPDF['getStringUnitWidth'];
}

const patched = new WeakSet<jsPDF>();

/** Makes the document print every text in the report faces; call once per document. */
export function installFaceRuns(doc: jsPDF): void {
  if (patched.has(doc)) return;
  patched.add(doc);
  const original: Originals = {
    text: doc.text.bind(doc),
    setFont: doc.setFont.bind(doc),
    getStringUnitWidth: doc.getStringUnitWidth.bind(doc),
  };
  const k = () => doc.internal.scaleFactor;
  const currentStyle = (): FontStyle => styleOf(doc.getFont().fontStyle);

  // A run's face carries its own style; the fallback faces have one, so bold and italic
  // print as regular there.
  const runFont = (run: FaceRun) => {
    ensureFace(doc, run.face);
    return faceFont(run.face);
  };

  const unitWidth = (printable: string, style: FontStyle): number => {
    let total = 0;
    for (const run of faceRuns(printable, style)) {
      const { family, style: s } = runFont(run);
      total += original.getStringUnitWidth(run.text, { font: (doc.internal as unknown as { getFont(f: string, s: string): unknown }).getFont(family, s) } as never);
    }
    return total;
  };

  const measureWith = (style: FontStyle, fontSize: number): Measure => (t) => (unitWidth(t, style) * fontSize) / k();

  // Every family the exporters or the table plug-in name resolves to the report faces.
  doc.setFont = ((family?: string, style?: string, weight?: string | number) => {
    const name = family && !standardFamilies.has(family.toLowerCase()) ? family : reportFontFamily;
    if (name !== reportFontFamily) return original.setFont(name, style ?? 'normal', weight);
    // The faces join the document on first use, so an unused style adds nothing to the file.
    ensureFace(doc, styledFace(styleOf(style)));
    return original.setFont(name, styleOf(style));
  }) as jsPDF['setFont'];

  doc.getStringUnitWidth = ((text: string, options?: { font?: unknown; fontSize?: number }) => {
    if (options?.font) return original.getStringUnitWidth(text, options as never);
    return unitWidth(printableText(String(text ?? '')), currentStyle());
  }) as jsPDF['getStringUnitWidth'];

  doc.splitTextToSize = ((text: string | string[], maxLen: number, options?: { fontSize?: number }) => {
    const fontSize = options?.fontSize ?? doc.getFontSize();
    const measure = measureWith(currentStyle(), fontSize);
    const source = Array.isArray(text) ? text.join('\n') : String(text ?? '');
    return printableText(source)
      .split('\n')
      .flatMap((line) => wrapLine(line, maxLen, measure));
  }) as jsPDF['splitTextToSize'];

  doc.text = ((text: string | string[], x: number, y: number, options?: TextOptionsLight, transform?: unknown) => {
    if (transform !== undefined) return original.text(text, x, y, options, transform);
    const font = doc.getFont();
    const style = currentStyle();
    const fontSize = doc.getFontSize();
    const measure = measureWith(style, fontSize);
    let lines = (Array.isArray(text) ? text : [String(text ?? '')]).flatMap((t) => printableText(String(t)).split('\n'));
    if (options?.maxWidth) lines = lines.flatMap((line) => wrapLine(line, options.maxWidth!, measure));
    const lineHeight = (fontSize * (options?.lineHeightFactor ?? doc.getLineHeightFactor())) / k();
    const align = options?.align ?? 'left';
    const runOptions = options?.baseline ? { baseline: options.baseline } : undefined;
    lines.forEach((line, index) => {
      const lineY = y + index * lineHeight;
      const runs = faceRuns(line, style);
      let cx = x;
      if (align === 'center' || align === 'right') {
        const width = measure(line);
        cx = align === 'center' ? x - width / 2 : x - width;
      }
      for (const run of runs) {
        const { family, style: s } = runFont(run);
        original.setFont(family, s);
        original.text(run.text, cx, lineY, runOptions);
        cx += (original.getStringUnitWidth(run.text) * fontSize) / k();
      }
    });
    original.setFont(font.fontName, font.fontStyle);
    return doc;
  }) as jsPDF['text'];

  doc.setFont(reportFontFamily, 'normal');
}
