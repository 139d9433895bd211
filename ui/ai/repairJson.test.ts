import { describe, expect, it } from 'vitest';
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

  it('leaves valid JSON as it is', () => {
    const text = '{"a": {"b": [1, 2, {"c": "}"}]}, "d": null}';
    expect(repairJson(text)).toBe(text);
  });
});
