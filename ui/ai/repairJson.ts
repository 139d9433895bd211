// Turns a decorated or truncated model reply into text that is more likely to parse as JSON:
// code fences and surrounding prose are dropped, an answer cut off by the token limit loses its
// unfinished last member and gets its open strings and brackets closed, trailing commas go.

import { BACKSLASH, CLOSE_BRACE, CLOSE_BRACKET, COMMA, OPEN_BRACE, OPEN_BRACKET, QUOTE, isJsonText } from './jsonSyntax';

/**
 * Follows the brackets outside strings (a double quote opens and closes one, a backslash inside
 * one escapes the next character). With `stopAtDepthZero`, stops just after the bracket that
 * closes the first one (`end`, else -1). With `owed`, records on it the closer each open bracket
 * still needs, innermost last; answers how many are owed.
 */
function scan(text: string, stopAtDepthZero: boolean, owed?: Uint8Array): { inString: boolean; depth: number; end: number } {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (inString) {
      if (code === BACKSLASH) i++;
      else if (code === QUOTE) inString = false;
    } else if (code === QUOTE) inString = true;
    else if (code === OPEN_BRACE || code === OPEN_BRACKET) {
      if (owed) owed[depth] = code === OPEN_BRACE ? CLOSE_BRACE : CLOSE_BRACKET;
      depth++;
    } else if (code === CLOSE_BRACE || code === CLOSE_BRACKET) {
      if (depth > 0) depth--;
      if (stopAtDepthZero && depth === 0) return { inString, depth, end: i + 1 };
    }
  }
  return { inString, depth, end: -1 };
}

/** The closers the text's open brackets still need, innermost first. */
function owedClosers(text: string): string {
  const owed = new Uint8Array(text.length);
  const { depth } = scan(text, false, owed);
  const closers = owed.subarray(0, depth).reverse();
  let out = '';
  // In pieces: one call per closer would be slow, one call for all of them may overflow the stack.
  for (let i = 0; i < closers.length; i += 8192) out += String.fromCharCode(...closers.subarray(i, i + 8192));
  return out;
}

// The end patterns below run from every start in a text of any length, so none of them may read one
// stretch of it in more than one way: `(?=(x))\1` reads `x` once and never gives any of it back,
// where a plain `x` next to a part that reads the same characters (white space, colons) would be
// tried at every split between them whenever the rest fails.

// A JSON string body, escapes included, possibly cut inside an escape.
const STRING_BODY = String.raw`(?:[^"\\]|\\.)*(?:\\u[0-9a-fA-F]{0,3}|\\)?`;
const QUOTED = String.raw`"(?:[^"\\]|\\.)*"`;
// `, "key": "unfinished value` at the very end of a text cut inside the value.
const OPEN_MEMBER_VALUE = new RegExp(String.raw`,\s*${QUOTED}\s*:\s*"${STRING_BODY}$`);
// `, "unfinished` at the very end: an unfinished key or array element.
const OPEN_STRING_ITEM = new RegExp(String.raw`,\s*"${STRING_BODY}$`);
// `, "key": 12` / `, "key":` / `, "key` — a member whose value (or colon) never came. The key is
// either unclosed up to the last colon before any quote, or closed and followed by the colon.
const INCOMPLETE_MEMBER = /,\s*"(?:(?=([^"]*:))\1|[^"]*"\s*:)(?=(\s*"?[^"}\]]*))\2$/;
// `{"key"` or `{"key":` as the first member of an object, with no value yet.
const VALUELESS_FIRST_KEY = new RegExp(String.raw`(\{\s*)${QUOTED}(?=(\s*))\2:?\s*$`);
const CUT_ESCAPE = /(?:\\u[0-9a-fA-F]{0,3}|\\)$/;
const TRAILING_COMMA_AT_END = /,\s*$/;

function stripFences(text: string): string {
  return text.replace(/```json\n?/g, '').replace(/```\n?/g, '').trim();
}

/** The text without the match of `tail`, a pattern anchored at the end; null when it does not match. */
function cutTail(text: string, tail: RegExp, keep = ''): string | null {
  const match = tail.exec(text);
  return match ? text.slice(0, match.index) + keep : null;
}

/** `inString`: whether the text ends inside a string. */
function closeTruncated(text: string, inString: boolean): string {
  let out = text;
  if (inString) {
    // Cut inside a string: drop the whole unfinished member or element when there is an earlier
    // one to keep; only a first member keeps its partial text, with its string closed.
    out = cutTail(out, OPEN_MEMBER_VALUE) ?? cutTail(out, OPEN_STRING_ITEM) ?? out.replace(CUT_ESCAPE, '') + '"';
  }
  out = cutTail(out, INCOMPLETE_MEMBER) ?? out;
  const firstKey = VALUELESS_FIRST_KEY.exec(out);
  if (firstKey) out = out.slice(0, firstKey.index) + firstKey[1];
  out = cutTail(out, TRAILING_COMMA_AT_END) ?? out;
  return out + owedClosers(out);
}

/** White space as `\s` reads it (the end patterns' white space), without a regular expression. */
function isSpaceAt(text: string, i: number): boolean {
  const code = text.charCodeAt(i);
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0xa0) return false;
  return (
    code === 0xa0 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 || code === 0x2029 ||
    code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff
  );
}

const ANY_TRAILING_COMMA = /,\s*[}\]]/;

/** Replaces `,` + white space + a closing bracket by the bracket, outside strings only. */
function dropTrailingCommas(text: string): string {
  if (!ANY_TRAILING_COMMA.test(text)) return text;
  // The kept stretches are sliced out whole and joined as they come.
  let out = '';
  let from = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (inString) {
      if (code === BACKSLASH) i++;
      else if (code === QUOTE) inString = false;
      continue;
    }
    if (code === QUOTE) inString = true;
    else if (code === COMMA) {
      let j = i + 1;
      while (j < text.length && isSpaceAt(text, j)) j++;
      const next = text.charCodeAt(j);
      if (next === CLOSE_BRACE || next === CLOSE_BRACKET) {
        out += text.slice(from, i);
        from = j;
        i = j - 1;
      }
    }
  }
  return from === 0 ? text : out + text.slice(from);
}

/** The repair of the JSON that starts at `start`; `end` is where it closed, or -1 when it never did. */
function repairFrom(text: string, start: number): { repaired: string; end: number } {
  let body = text.slice(start);
  // A scan that never closed has read the whole text, so it knows whether it ends in a string.
  const { end, inString } = scan(body, true);
  body = end >= 0 ? body.slice(0, end) : closeTruncated(body, inString);
  return { repaired: dropTrailingCommas(body), end: end >= 0 ? start + end : -1 };
}

/** A stack of open brackets, innermost last, for `firstUnclosedBracket`; null when empty. */
type Openers = number[] | null;

/** The two stacks met at one point: those at each depth are pooled, so only the first is kept. */
function pooled(a: Openers, b: Openers): Openers {
  if (a === null) return b;
  if (b === null) return a;
  const [long, short] = a.length >= b.length ? [a, b] : [b, a];
  for (let k = 1; k <= short.length; k++) {
    const at = long.length - k;
    long[at] = Math.min(long[at], short[short.length - k]);
  }
  return long;
}

/**
 * The first "[" before `limit` whose brackets, followed by `scan` from that "[" on, do not close
 * before `limit`; null when every one closes. Each "[" is read from outside a string, even one
 * that an earlier "[" reads as inside one, so the text is followed both ways at once: at each
 * point one reading is outside a string and one inside, each carrying the brackets still open for
 * it. Brackets at one depth of one reading close together from then on, so each depth keeps only
 * its first; when the readings meet, their stacks are pooled by depth, which removes as many
 * entries as it costs. So the text is read once, however many brackets it holds.
 */
function firstUnclosedBracket(text: string, limit: number): number | null {
  let outside: Openers = null;
  let inside: Openers = null;
  // A reading inside a string that met a backslash at the point before: it goes on after the
  // escaped character.
  let pastEscape: Openers = null;
  for (let i = 0; i < limit; i++) {
    const code = text.charCodeAt(i);
    let nextOutside: Openers = null;
    let nextInside: Openers = pastEscape;
    pastEscape = null;
    if (code === OPEN_BRACKET) (outside ??= []).push(i);
    if (outside !== null) {
      if (code === QUOTE) nextInside = pooled(nextInside, outside);
      else {
        if (code === CLOSE_BRACE || code === CLOSE_BRACKET) outside.pop();
        nextOutside = outside.length > 0 ? outside : null;
      }
    }
    if (inside !== null) {
      if (code === BACKSLASH) pastEscape = inside;
      else if (code === QUOTE) nextOutside = pooled(nextOutside, inside);
      else nextInside = pooled(nextInside, inside);
    }
    outside = nextOutside;
    inside = nextInside;
  }
  let first: number | null = null;
  for (const open of [outside, inside, pastEscape]) {
    for (const at of open ?? []) if (first === null || at < first) first = at;
  }
  return first;
}

/**
 * Where the JSON of a reply starts. A reply that opens with an array is that array. Otherwise the
 * answer is an object unless an array holds it: a bracket that closes before the first object is
 * prose ("Note [1]: {…}", "the listing [JSON]: {…}"), while an array that reaches past the first
 * "{" (or is cut off) is the answer itself.
 */
function arrayStart(text: string, firstObject: number): number | null {
  return text.startsWith('[') ? 0 : firstUnclosedBracket(text, firstObject);
}

// What follows the "{" of any object whose repair can parse: white space, then a key, the closing
// brace, a comma that the repair drops, or the end of the reply.
const OBJECT_OPENING = /\{\s*(?:["},]|$)/y;

/**
 * The repair of the first object, from the first "{" on, that parses. A "{" in the prose before the
 * JSON (`the "{name}" field: {…}`) starts a candidate that cannot parse, and the next one is tried:
 * after a candidate that closed, the first "{" after it; otherwise the next "{". The search stops
 * once it has read the reply about twice over, so its time stays linear in the reply. When no
 * candidate parses, the first one's repair is the answer.
 */
function firstParsingObject(text: string, first: number): string {
  let budget = 2 * text.length + 65536;
  let fallback: string | null = null;
  for (let at = first; at >= 0 && budget > 0; ) {
    OBJECT_OPENING.lastIndex = at;
    if (!OBJECT_OPENING.test(text)) {
      at = text.indexOf('{', at + 1);
      continue;
    }
    const { repaired, end } = repairFrom(text, at);
    const next = text.indexOf('{', end >= 0 ? end : at + 1);
    // The first candidate with none after it is the answer whether it parses or not.
    if (at === first && next < 0) return repaired;
    if (isJsonText(repaired)) return repaired;
    if (at === first) fallback = repaired;
    budget -= (end >= 0 ? end : text.length) - at;
    at = next;
  }
  return fallback ?? repairFrom(text, first).repaired;
}

export function repairJson(text: string): string {
  const trimmed = stripFences(text);
  const firstObject = trimmed.indexOf('{');
  // A reply with no object at all is left alone.
  if (firstObject < 0) return trimmed;
  const start = arrayStart(trimmed, firstObject);
  if (start !== null) {
    const asArray = repairFrom(trimmed, start).repaired;
    // An unclosed bracket in the prose would swallow the object; a reply that opens with the
    // array is kept whatever it holds.
    if (start === 0 || isJsonText(asArray)) return asArray;
  }
  return firstParsingObject(trimmed, firstObject);
}
