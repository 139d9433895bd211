// Text shaping for store listing texts written by the model. Google Play shows them as plain
// text and counts their length in UTF-16 code units, as JavaScript's `length` does; a cut must
// never leave half of a surrogate pair (most emoji) at its end.

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

/** The first `count` code units of `text`, one fewer when the last would split a surrogate pair. */
export function headOf(text: string, count: number): string {
  if (count <= 0) return '';
  if (text.length <= count) return text;
  let end = count;
  if (isHighSurrogate(text.charCodeAt(end - 1)) && isLowSurrogate(text.charCodeAt(end))) end -= 1;
  return text.slice(0, end);
}

/**
 * A text within `limit`. A longer text is cut at the limit, or back at its last line break or
 * sentence end when that lies in the last quarter, so the text does not stop mid-sentence.
 */
export function fitToLimit(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const head = headOf(text, limit);
  const cutBack = Math.max(head.lastIndexOf('\n'), head.lastIndexOf('. '));
  if (cutBack > limit * 0.75) return head.slice(0, cutBack + 1).trimEnd();
  return head.trimEnd();
}

/**
 * Turns the markdown a model slips into a listing into the plain-text forms the store shows:
 * emphasis marks go, headers become capitals, list markers become "★" bullets.
 */
export function stripMarkdown(text: string): string {
  return text
    .replace(/\*\*(.+?)\*\*/g, '$1')
    .replace(/__(.+?)__/g, '$1')
    .replace(/(?<=\s)\*([^*\n]+)\*(?=\s|[.,!?]|$)/g, '$1')
    .replace(/(?<!\w)_([^_\n]+)_(?!\w)/g, '$1')
    .replace(/^#{1,6}(?!#)[ \t]*(.*)$/gm, (_line, rest: string) => rest.toUpperCase())
    .replace(/^[*-][ \t]+/gm, '★ ')
    .replace(/^>[ \t]+/gm, '')
    .replace(/`([^`\n]+)`/g, '$1');
}

/** Whether a text still carries markdown that the store would show literally. */
export function hasMarkdown(text: string): boolean {
  return /\*\*[^*\n]+\*\*/.test(text) || /^#{1,3}\s/m.test(text) || /^[*-] /m.test(text);
}
