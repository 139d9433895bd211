// Whether a text is JSON, answered in one pass over its characters without building any value:
// the reply repair asks this of every candidate it considers, and a parse that builds a large
// answer only to be thrown away would cost more than the repair itself.

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const MINUS = 0x2d;
const PLUS = 0x2b;
const DOT = 0x2e;
const ZERO = 0x30;
const NINE = 0x39;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;

const isDigit = (code: number) => code >= ZERO && code <= NINE;
const isHex = (code: number) => isDigit(code) || (code >= 0x41 && code <= 0x46) || (code >= 0x61 && code <= 0x66);

/** Characters that may follow a backslash in a string: " \ / b f n r t (u is read apart). */
const SIMPLE_ESCAPES = new Set([QUOTE, BACKSLASH, 0x2f, 0x62, 0x66, 0x6e, 0x72, 0x74]);

/** True exactly when `JSON.parse(text)` succeeds. */
export function isJsonText(text: string): boolean {
  const n = text.length;
  let i = 0;
  // Open containers, innermost last: 1 for an object, 2 for an array.
  const open = new Uint8Array(n + 1);
  let depth = 0;

  const skipSpace = () => {
    for (; i < n; i++) {
      const code = text.charCodeAt(i);
      if (code !== 0x20 && code !== 0x0a && code !== 0x0d && code !== 0x09) return;
    }
  };

  /** Reads the string that starts at `i`; false when it is not one. */
  const readString = (): boolean => {
    if (text.charCodeAt(i) !== QUOTE) return false;
    for (i++; i < n; i++) {
      const code = text.charCodeAt(i);
      if (code === QUOTE) {
        i++;
        return true;
      }
      if (code < 0x20) return false;
      if (code === BACKSLASH) {
        const next = text.charCodeAt(++i);
        if (next === 0x75) {
          for (let k = 0; k < 4; k++) if (!isHex(text.charCodeAt(++i))) return false;
        } else if (!SIMPLE_ESCAPES.has(next)) return false;
      }
    }
    return false;
  };

  const readDigits = (): boolean => {
    const from = i;
    while (i < n && isDigit(text.charCodeAt(i))) i++;
    return i > from;
  };

  const readNumber = (): boolean => {
    if (text.charCodeAt(i) === MINUS) i++;
    if (text.charCodeAt(i) === ZERO) i++;
    else if (!readDigits()) return false;
    if (text.charCodeAt(i) === DOT) {
      i++;
      if (!readDigits()) return false;
    }
    const code = text.charCodeAt(i);
    if (code === 0x65 || code === 0x45) {
      i++;
      const sign = text.charCodeAt(i);
      if (sign === PLUS || sign === MINUS) i++;
      if (!readDigits()) return false;
    }
    return true;
  };

  const readWord = (word: string): boolean => {
    if (!text.startsWith(word, i)) return false;
    i += word.length;
    return true;
  };

  /** Reads an object key and its colon. */
  const readKey = (): boolean => {
    skipSpace();
    if (!readString()) return false;
    skipSpace();
    if (text.charCodeAt(i) !== COLON) return false;
    i++;
    return true;
  };

  skipSpace();
  for (;;) {
    // A value is expected at `i` (white space before it is skipped).
    skipSpace();
    const code = text.charCodeAt(i);
    if (code === OPEN_BRACE || code === OPEN_BRACKET) {
      i++;
      skipSpace();
      const close = code === OPEN_BRACE ? CLOSE_BRACE : CLOSE_BRACKET;
      if (text.charCodeAt(i) === close) {
        i++;
      } else {
        open[depth++] = code === OPEN_BRACE ? 1 : 2;
        if (code === OPEN_BRACE && !readKey()) return false;
        continue;
      }
    } else if (code === QUOTE) {
      if (!readString()) return false;
    } else if (code === MINUS || isDigit(code)) {
      if (!readNumber()) return false;
    } else if (!(readWord('true') || readWord('false') || readWord('null'))) {
      return false;
    }
    // After a value: close containers, or go on to the next member or element.
    for (;;) {
      skipSpace();
      if (depth === 0) return i === n;
      const inObject = open[depth - 1] === 1;
      const next = text.charCodeAt(i);
      if (next === COMMA) {
        i++;
        if (inObject && !readKey()) return false;
        break;
      }
      if (next !== (inObject ? CLOSE_BRACE : CLOSE_BRACKET)) return false;
      i++;
      depth--;
    }
  }
}
