import { describe, expect, it } from 'vitest';
import { fastestRuns } from '../test/fastestRuns';
import { repairJson } from './repairJson';

describe('repairJson', () => {
  const parsesTo: Array<[string, string, unknown]> = [
    ['a fenced reply with prose after the closing brace',
      '```json\n{"title": "Focus", "score": 8}\n```\nHope this helps! {not json}',
      { title: 'Focus', score: 8 }],
    ['prose before the object', 'Here is the result:\n{"a": 1}', { a: 1 }],
    ['a fence without a language tag', '```\n{"a": [1, 2]}\n```', { a: [1, 2] }],
    ['trailing commas in objects and arrays', '{"a": [1, 2, ], "b": {"c": 3,\n},}', { a: [1, 2], b: { c: 3 } }],
    ['a comma-and-bracket inside a string is left alone', '{"a": "x, ]", "b": [1,],}', { a: 'x, ]', b: [1] }],
    ['a truncated string inside an array drops the unfinished element',
      '{"tags": ["focus", "habit", "trac', { tags: ['focus', 'habit'] }],
    ['a truncated first array element is closed', '{"tags": ["foc', { tags: ['foc'] }],
    ['truncated inside a string value of a nested object',
      '{"persona": {"name": "Ana", "job": "Nurse"}, "pains": {"main": "no time", "other": "too many ap',
      { persona: { name: 'Ana', job: 'Nurse' }, pains: { main: 'no time' } }],
    ['a truncated first member keeps its closed string', '{"a": {"b": "hello wor', { a: { b: 'hello wor' } }],
    ['truncated after a colon', '{"a": 1, "b": [true], "c":', { a: 1, b: [true] }],
    ['truncated inside a key', '{"a": 1, "ke', { a: 1 }],
    ['truncated after a comma', '{"a": [1, 2],\n  ', { a: [1, 2] }],
    ['brackets closed innermost first', '{"a": [{"b": [1, {"c": 2', { a: [{ b: [1, { c: 2 }] }] }],
    ['escaped quotes inside strings do not end them', '{"a": "say \\"hi\\"", "b": "x \\"y', { a: 'say "hi"' }],
    ['a cut escape sequence is dropped before the string is closed', '{"a": "line\\', { a: 'line' }],
    ['a first key with no value yet', '{"items": [{"name"', { items: [{}] }],
    ['a fenced top-level array of objects stays an array',
      '```json\n[{"kw": "a"}, {"kw": "b"}]\n```', [{ kw: 'a' }, { kw: 'b' }]],
    ['a bracketed note in the prose before the object', 'Note [1]: {"a": 1}', { a: 1 }],
    ['a bracketed word in the prose before the object',
      'Here is the listing [JSON]:\n{"title": "Focus", "tags": ["a", "b"]}', { title: 'Focus', tags: ['a', 'b'] }],
    ['a bracket in the prose before a truncated object', 'See [2] below.\n{"a": [1, 2', { a: [1, 2] }],
    ['an unclosed bracket in the prose before the object', 'Note [1: {"a": 1}', { a: 1 }],
    ['a prose note before an array of objects keeps the array',
      'Notes [x] first.\nResult:\n[{"kw": "a"}, {"kw": "b"}]\nThanks [1]', [{ kw: 'a' }, { kw: 'b' }]],
    ['a truncated top-level array of objects stays an array', '[{"kw": "a"}, {"kw": "b', [{ kw: 'a' }, { kw: 'b' }]],
    ['a top-level array mixing values and objects stays whole', '[1, {"a": 2}, [3]]', [1, { a: 2 }, [3]]],
    ['a top-level array followed by prose holding an object stays the answer',
      '["focus", "habit"]\nExample of use: {"tag": "focus"}', ['focus', 'habit']],
    // A "{" in the prose before the JSON starts a candidate that does not parse; the next one is tried.
    ['braces inside quoted prose before the object', 'Here is "a {quoted} thing": {"a": 1}', { a: 1 }],
    ['a placeholder in the prose before a fenced object',
      'Fill in {name} below.\n```json\n{"title": "Focus", "tags": ["a",]}\n```', { title: 'Focus', tags: ['a'] }],
    ['an unclosed brace in the prose before the object', 'Use the {app" field: {"a": {"b": 2}}', { a: { b: 2 } }],
    ['a brace in the prose before a truncated object', 'Template {x}: {"a": [1, 2', { a: [1, 2] }],
    ['braces in prose after a failed candidate are passed over', '{not json} then {"a": "{b}"}', { a: '{b}' }],
    // The search goes on after the candidate that closed, not inside it.
    ['a candidate that closes without parsing gives way to the object after it, not one inside it',
      'Use {"a": {"b": 1} "c"} or {"x": 1}', { x: 1 }],
    // Each "[" of the prose reads the text from outside a string, even one inside an earlier quote.
    ['a bracket in quoted prose that closes before the object', 'Note ["x" is prose] then [{"a": 1}]', [{ a: 1 }]],
    ['a bracket inside a quote of the prose starts its own candidate', 'Note ["[" is prose] then [{"a": 1}]', { a: 1 }],
    ['an escaped quote in quoted prose', 'Note ["\\"]", "x"] then [{"a": 1}]', [{ a: 1 }]],
    ['white space around the colon of a key with no value yet', '{"items": [{"name"  :\n  ', { items: [{}] }],
    ['white space after the colon of a member with no value yet', '{"a": 1, "b":   \n\t ', { a: 1 }],
    ['colons in a cut-off key', '{"a": 1, "b::c', { a: 1 }],
  ];

  it.each(parsesTo)('%s', (_name, input, expected) => {
    expect(JSON.parse(repairJson(input))).toEqual(expected);
  });

  it('returns a reply with no object unchanged apart from trimming', () => {
    expect(repairJson('  ["a", "b"]\n')).toBe('["a", "b"]');
    expect(repairJson('no json here')).toBe('no json here');
  });

  it('answers the first candidate\'s repair when no candidate parses', () => {
    expect(repairJson('Say {hello} and {bye}')).toBe('{hello}');
    expect(repairJson('{"a": 1 "b": 2}')).toBe('{"a": 1 "b": 2}');
  });

  it('drops trailing commas before any closing bracket, white space included, and only outside strings', () => {
    expect(repairJson('{"a": [1,\r\n\t ], "b": "x,}", "c": {"d": 2 , }  ,}')).toBe('{"a": [1], "b": "x,}", "c": {"d": 2 }  }');
    expect(repairJson('{"a": "\\",", "b": [,]}')).toBe('{"a": "\\",", "b": []}');
  });

  // Every character the end patterns read as white space (`\s`), and a few that are not.
  const hex = (code: number) => code.toString(16).toUpperCase().padStart(4, '0');
  const spaces = Array.from({ length: 0x10000 }, (_, code) => code).filter((code) => /\s/.test(String.fromCharCode(code)));
  it.each([
    ...spaces.map((code) => [hex(code), code, true] as const),
    ...[0x08, 0x0e, 0x85, 0x180e, 0x200b, 0x2060].map((code) => [hex(code), code, false] as const),
  ])('a comma before U+%s and a closing bracket: dropped %s', (_hex, code, dropped) => {
    const text = `{"a": [1,${String.fromCharCode(code)}]}`;
    expect(repairJson(text)).toBe(dropped ? '{"a": [1]}' : text);
  });

  it('leaves valid JSON as it is', () => {
    const text = '{"a": {"b": [1, 2, {"c": "}"}]}, "d": null}';
    expect(repairJson(text)).toBe(text);
  });

  // Each place that could read a reply again and again, with an input that made it do so, against
  // a reply of the same length read once, measured alongside. The factor leaves room for a busy
  // machine; the forms that read again took hundreds to thousands of times the baseline.
  const filled = (head: string, unit: string, length: number, tail = '') =>
    head + unit.repeat(Math.ceil((length - head.length - tail.length) / unit.length)) + tail;
  const KiB = 1024;
  it.each([
    ['brackets in the prose, each closing before the object', 40 * KiB,
      (n: number) => `Note: ${'['.repeat(n / 2)}${']'.repeat(n / 2)} {"ok": 1}`, (n: number) => `Note: ${'[]'.repeat(n / 2)} {"ok": 1}`],
    ['candidate objects, none of which parses', 32 * KiB,
      (n: number) => filled('', '{"a": 1 "b": {"c": [2 ', n), (n: number) => filled('{"a": [', '{"b": 1}, ', n, '{"c": "cut')],
    ['colons in a cut-off key', 64 * KiB,
      (n: number) => filled('{{"a": 1, "', ':', n, '"}'), (n: number) => filled('{{"a": 1, "', 'x', n, '"}')],
    ['white space after the colon of a cut-off member', 64 * KiB,
      (n: number) => filled('{{"a": 1, "k":', ' ', n, '}'), (n: number) => filled('{{"a": 1, "k": ', 'x', n, '}')],
    ['white space after a first key with no value', 64 * KiB,
      (n: number) => filled('{"a"', ' ', n, 'x'), (n: number) => filled('{"a"', 'x', n)],
  ])('reads a reply a bounded number of times: %s', (_name, size, hostile, baseline) => {
    const [slow, usual] = [hostile(size), baseline(size)];
    expect(slow.length).toBeLessThan(2 * usual.length);
    const [time, baselineTime] = fastestRuns([() => repairJson(slow), () => repairJson(usual)]);
    expect(time).toBeLessThan(40 * baselineTime);
  });
});
