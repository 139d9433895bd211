// Whether a text is JSON, answered in one pass over its characters without building any value:
// the reply repair asks this of every candidate it considers, and a parse that builds a large
// answer only to be thrown away would cost more than the repair itself.

export const QUOTE = 0x22;
export const BACKSLASH = 0x5c;
export const COMMA = 0x2c;
const COLON = 0x3a;
const MINUS = 0x2d;
const PLUS = 0x2b;
const DOT = 0x2e;
const ZERO = 0x30;
const NINE = 0x39;
export const OPEN_BRACE = 0x7b;
export const CLOSE_BRACE = 0x7d;
export const OPEN_BRACKET = 0x5b;
export const CLOSE_BRACKET = 0x5d;

const isDigit = (code: number) => code >= ZERO && code <= NINE;
const isHex = (code: number) => isDigit(code) || (code >= 0x41 && code <= 0x46) || (code >= 0x61 && code <= 0x66);

/** Characters that may follow a backslash in a string: " \ / b f n r t (u is read apart). */
const SIMPLE_ESCAPES = new Set([QUOTE, BACKSLASH, 0x2f, 0x62, 0x66, 0x6e, 0x72, 0x74]);

// Each reader takes the position where its token starts and answers the position after it, or
// -1 when the text holds no such token there.

function skipSpace(text: string, i: number): number {
  for (; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code !== 0x20 && code !== 0x0a && code !== 0x0d && code !== 0x09) return i;
  }
  return i;
}

function readString(text: string, i: number): number {
  if (text.charCodeAt(i) !== QUOTE) return -1;
  for (i++; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === QUOTE) return i + 1;
    if (code < 0x20) return -1;
    if (code === BACKSLASH) {
      const next = text.charCodeAt(++i);
      if (next === 0x75) {
        for (let k = 0; k < 4; k++) if (!isHex(text.charCodeAt(++i))) return -1;
      } else if (!SIMPLE_ESCAPES.has(next)) return -1;
    }
  }
  return -1;
}

function readDigits(text: string, i: number): number {
  const from = i;
  while (i < text.length && isDigit(text.charCodeAt(i))) i++;
  return i > from ? i : -1;
}

function readNumber(text: string, i: number): number {
  if (text.charCodeAt(i) === MINUS) i++;
  if (text.charCodeAt(i) === ZERO) i++;
  else if ((i = readDigits(text, i)) < 0) return -1;
  if (text.charCodeAt(i) === DOT && (i = readDigits(text, i + 1)) < 0) return -1;
  const code = text.charCodeAt(i);
  if (code === 0x65 || code === 0x45) {
    i++;
    const sign = text.charCodeAt(i);
    if (sign === PLUS || sign === MINUS) i++;
    if ((i = readDigits(text, i)) < 0) return -1;
  }
  return i;
}

const WORDS = ['true', 'false', 'null'];

function readWord(text: string, i: number): number {
  for (const word of WORDS) if (text.startsWith(word, i)) return i + word.length;
  return -1;
}

/** An object key and its colon, white space before each of them skipped. */
function readKey(text: string, i: number): number {
  i = readString(text, skipSpace(text, i));
  if (i < 0) return -1;
  i = skipSpace(text, i);
  return text.charCodeAt(i) === COLON ? i + 1 : -1;
}

/** True exactly when `JSON.parse(text)` succeeds. */
export function isJsonText(text: string): boolean {
  const n = text.length;
  // Open containers, innermost last: 1 for an object, 2 for an array.
  const open = new Uint8Array(n + 1);
  let depth = 0;
  let i = 0;
  for (;;) {
    // A value is expected at `i` (white space before it is skipped).
    i = skipSpace(text, i);
    const code = text.charCodeAt(i);
    if (code === OPEN_BRACE || code === OPEN_BRACKET) {
      i = skipSpace(text, i + 1);
      if (text.charCodeAt(i) === (code === OPEN_BRACE ? CLOSE_BRACE : CLOSE_BRACKET)) {
        i++;
      } else {
        open[depth++] = code === OPEN_BRACE ? 1 : 2;
        if (code === OPEN_BRACE && (i = readKey(text, i)) < 0) return false;
        continue;
      }
    } else if (code === QUOTE) {
      i = readString(text, i);
    } else if (code === MINUS || isDigit(code)) {
      i = readNumber(text, i);
    } else {
      i = readWord(text, i);
    }
    if (i < 0) return false;
    // After a value: close containers, or go on to the next member or element.
    for (;;) {
      i = skipSpace(text, i);
      if (depth === 0) return i === n;
      const inObject = open[depth - 1] === 1;
      const next = text.charCodeAt(i);
      if (next === COMMA) {
        i++;
        if (inObject && (i = readKey(text, i)) < 0) return false;
        break;
      }
      if (next !== (inObject ? CLOSE_BRACE : CLOSE_BRACKET)) return false;
      i++;
      depth--;
    }
  }
}
