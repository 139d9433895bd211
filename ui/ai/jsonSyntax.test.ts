import { describe, expect, it } from 'vitest';
import { isJsonText } from './jsonSyntax';

function parses(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

describe('isJsonText', () => {
  // Each text is judged as JSON.parse judges it; the table holds both kinds.
  const texts = [
    '{}', '[]', ' {\n\t"a" : 1 }\r\n', '{"a": {"b": [1, 2, {"c": null}]}, "d": true, "e": false}', '[[[]]]',
    '"text"', '0', '-0', '12', '-12.5e+3', '1E9', '0.5', 'true', 'null',
    '"esc \\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\uABCD"', '"lone \ud800 surrogate"', '"ünïcödé ✓"',
    // refused
    '', ' ', '{', '}', '[1,]', '{"a": 1,}', '{,}', '[,]', '{"a" 1}', '{"a": 1 "b": 2}', '{a: 1}', "{'a': 1}",
    '{"a"}', '{"a":}', '[1 2]', '{"a": 1}}', '{"a": 1} x', '{} {}', '[}', '{]', '01', '1.', '.5', '-', '+1', '1e', '1e+',
    '0x10', 'NaN', 'Infinity', 'tru', 'nul', 'True', '"open', '"bad \\x escape"', '"cut \\u12"', '"tab \t inside"',
    '"line \n break"', '\ufeff{}', '\u00a0{}', '{"a": 1}\u2028', '"\\', '[1, "a\\"]',
  ];
  it.each(texts)('%j', (text) => {
    expect(isJsonText(text)).toBe(parses(text));
  });

  it('follows deep nesting and long texts without building them', () => {
    const deep = '['.repeat(100_000) + ']'.repeat(100_000);
    expect(isJsonText(deep)).toBe(true);
    expect(isJsonText(deep.slice(0, -1))).toBe(false);
    const long = JSON.stringify({ items: Array.from({ length: 5000 }, (_, i) => ({ i, s: `v${i} {[,]}` })) });
    expect(isJsonText(long)).toBe(true);
  });
});
