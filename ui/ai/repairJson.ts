// Turns a decorated or truncated model reply into text that is more likely to parse as JSON:
// code fences and surrounding prose are dropped, an answer cut off by the token limit loses its
// unfinished last member and gets its open strings and brackets closed, trailing commas go.

interface ScanState {
  inString: boolean;
  /** Closers still owed, innermost last. */
  closers: string[];
}

/** Follows JSON string quoting through a text read one character at a time. */
class StringTracker {
  inString = false;
  private escaped = false;

  /** Takes the next character; true when it belongs to a string, its quotes included. */
  take(ch: string): boolean {
    if (this.inString) {
      if (this.escaped) this.escaped = false;
      else if (ch === '\\') this.escaped = true;
      else if (ch === '"') this.inString = false;
      return true;
    }
    if (ch === '"') this.inString = true;
    return this.inString;
  }
}

function scan(text: string, stopAtDepthZero: boolean): ScanState & { end: number } {
  const strings = new StringTracker();
  const closers: string[] = [];
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (strings.take(ch)) continue;
    if (ch === '{') closers.push('}');
    else if (ch === '[') closers.push(']');
    else if (ch === '}' || ch === ']') {
      closers.pop();
      if (stopAtDepthZero && closers.length === 0) return { inString: strings.inString, closers, end: i + 1 };
    }
  }
  return { inString: strings.inString, closers, end: -1 };
}

// A JSON string body, escapes included, possibly cut inside an escape.
const STRING_BODY = String.raw`(?:[^"\\]|\\.)*(?:\\u[0-9a-fA-F]{0,3}|\\)?`;
const QUOTED = String.raw`"(?:[^"\\]|\\.)*"`;
// `, "key": "unfinished value` at the very end of a text cut inside the value.
const OPEN_MEMBER_VALUE = new RegExp(String.raw`,\s*${QUOTED}\s*:\s*"${STRING_BODY}$`);
// `, "unfinished` at the very end: an unfinished key or array element.
const OPEN_STRING_ITEM = new RegExp(String.raw`,\s*"${STRING_BODY}$`);
// `, "key": 12` / `, "key":` / `, "key` — a member whose value (or colon) never came.
const INCOMPLETE_MEMBER = /,\s*"[^"]*"?\s*:\s*"?[^"}\]]*$/;
// `{"key"` or `{"key":` as the first member of an object, with no value yet.
const VALUELESS_FIRST_KEY = new RegExp(String.raw`(\{\s*)${QUOTED}\s*:?\s*$`);
const CUT_ESCAPE = /(?:\\u[0-9a-fA-F]{0,3}|\\)$/;

function stripFences(text: string): string {
  return text.replace(/```json\n?/g, '').replace(/```\n?/g, '').trim();
}

function closeTruncated(text: string): string {
  let out = text;
  if (scan(out, false).inString) {
    // Cut inside a string: drop the whole unfinished member or element when there is an earlier
    // one to keep; only a first member keeps its partial text, with its string closed.
    if (OPEN_MEMBER_VALUE.test(out)) out = out.replace(OPEN_MEMBER_VALUE, '');
    else if (OPEN_STRING_ITEM.test(out)) out = out.replace(OPEN_STRING_ITEM, '');
    else out = out.replace(CUT_ESCAPE, '') + '"';
  }
  out = out.replace(INCOMPLETE_MEMBER, '');
  out = out.replace(VALUELESS_FIRST_KEY, '$1');
  out = out.replace(/,\s*$/, '');
  const { closers } = scan(out, false);
  return out + closers.reverse().join('');
}

/** Replaces `,` + white space + a closing bracket by the bracket, outside strings only. */
function dropTrailingCommas(text: string): string {
  let out = '';
  const strings = new StringTracker();
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (strings.take(ch)) {
      out += ch;
      continue;
    }
    if (ch === ',') {
      let j = i + 1;
      while (j < text.length && /\s/.test(text[j])) j++;
      if (text[j] === '}' || text[j] === ']') {
        i = j - 1;
        continue;
      }
    }
    out += ch;
  }
  return out;
}

function repairFrom(text: string, start: number): string {
  let body = text.slice(start);
  const { end } = scan(body, true);
  body = end >= 0 ? body.slice(0, end) : closeTruncated(body);
  return dropTrailingCommas(body);
}

function parses(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

/**
 * Where the JSON of a reply starts. A reply that opens with an array is that array. Otherwise the
 * answer is an object unless an array holds it: a bracket that closes before the first object is
 * prose ("Note [1]: {…}", "the listing [JSON]: {…}"), while an array that reaches past the first
 * "{" (or is cut off) is the answer itself.
 */
function arrayStart(text: string, firstObject: number): number | null {
  if (text.startsWith('[')) return 0;
  for (let i = text.indexOf('['); i >= 0 && i < firstObject; i = text.indexOf('[', i + 1)) {
    const { end } = scan(text.slice(i), true);
    if (end < 0 || i + end > firstObject) return i;
  }
  return null;
}

export function repairJson(text: string): string {
  const trimmed = stripFences(text);
  const firstObject = trimmed.indexOf('{');
  // A reply with no object at all is left alone.
  if (firstObject < 0) return trimmed;
  const start = arrayStart(trimmed, firstObject);
  if (start !== null) {
    const asArray = repairFrom(trimmed, start);
    // An unclosed bracket in the prose would swallow the object; a reply that opens with the
    // array is kept whatever it holds.
    if (start === 0 || parses(asArray)) return asArray;
  }
  return repairFrom(trimmed, firstObject);
}
