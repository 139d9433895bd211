import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { maxNesting } from './nesting';
import { parseJsonText, readJsonText, readJsonValue, tooDeepReason } from './storedValue';

const nested = (levels: number) => '['.repeat(levels) + ']'.repeat(levels);

describe('readJsonText', () => {
  it.each([
    ['an object', '{"a": [1, {"b": "c"}]}', { ok: true, value: { a: [1, { b: 'c' }] } }],
    ['text that is not JSON', '{bad', { ok: false, problem: 'notJson', reason: expect.stringMatching(/JSON/) }],
    ['text cut off', '{"appBasics": {"appName": "Fo', { ok: false, problem: 'notJson', reason: expect.stringMatching(/JSON/) }],
    [`${maxNesting} levels`, nested(maxNesting), { ok: true, value: expect.any(Array) }],
    [`${maxNesting + 1} levels`, nested(maxNesting + 1), { ok: false, problem: 'tooDeep', reason: tooDeepReason }],
    ['5,000 levels', nested(5_000), { ok: false, problem: 'tooDeep', reason: tooDeepReason }],
    ['100 levels of objects under a key', `{"k": ${nested(maxNesting - 1)}}`, { ok: true, value: { k: expect.any(Array) } }],
    ['101 levels of objects under a key', `{"k": ${nested(maxNesting)}}`, { ok: false, problem: 'tooDeep', reason: tooDeepReason }],
  ])('%s', (_name, text, expected) => {
    expect(readJsonText(text)).toEqual(expected);
  });

  it('holds values parsed elsewhere to the same bound, and throws the reason for callers that throw', () => {
    expect(readJsonValue(JSON.parse(nested(maxNesting)))).toMatchObject({ ok: true });
    expect(readJsonValue(JSON.parse(nested(maxNesting + 1)))).toMatchObject({ ok: false, reason: tooDeepReason });
    expect(() => parseJsonText(nested(maxNesting + 1))).toThrow(tooDeepReason);
    expect(() => parseJsonText('{')).toThrow(/JSON/);
  });
});

// Text from a store, a file or a paste becomes a value only through storedValue.ts, so no reader
// can take it without the nesting bound. These parse text that is none of those, or answer
// through a reader of their own that holds the bound.
const parsesOwnText = new Map<string, string>([
  ['api/storedValue.ts', 'the one entry'],
  ['db/', "the database layer's reads answer through its own reader"],
  ['ai/gemini.ts', 'model replies'],
  ['ai/descriptionPrompts.ts', 'model replies'],
  ['analytics/prompts/keywordPrompts.ts', 'model replies'],
  ['analytics/prompts/marketPrompts.ts', 'model replies'],
]);
// Team and profile files are read field by field, each field held to the bound where it is kept.
const readsFieldwise = new Set(['connections/configValidation.ts']);

function sourceFiles(root: string): string[] {
  const files: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) {
        if (name !== 'test' || dir !== root) walk(path);
      } else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) {
        files.push(path.slice(root.length + 1).split('\\').join('/'));
      }
    }
  };
  walk(root);
  return files;
}

const isJson = (node: ts.Node) => ts.isIdentifier(node) && node.text === 'JSON';
const isStringify = (node: ts.Node) =>
  ts.isCallExpression(node) && ts.isPropertyAccessExpression(node.expression) && isJson(node.expression.expression) && node.expression.name.text === 'stringify';

/** Every use of JSON other than JSON.stringify, and JSON.parse of its own JSON.stringify (a copy). */
function jsonParses(file: string, text: string): string[] {
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, file.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const found: string[] = [];
  const visit = (node: ts.Node) => {
    if (isJson(node)) {
      const parent = node.parent;
      const member = ts.isPropertyAccessExpression(parent) && parent.expression === node ? parent.name.text : null;
      const call = member === 'parse' && ts.isCallExpression(parent.parent) ? parent.parent : null;
      const copy = call !== null && call.arguments.length === 1 && isStringify(call.arguments[0]);
      if (member !== 'stringify' && !copy) {
        const { line } = source.getLineAndCharacterOfPosition(node.getStart());
        found.push(`${file}:${line + 1}`);
      }
    }
    if (ts.isIdentifier(node) && node.text === 'parseFieldwiseJson' && !readsFieldwise.has(file) && file !== 'api/storedValue.ts') {
      const { line } = source.getLineAndCharacterOfPosition(node.getStart());
      found.push(`${file}:${line + 1} (parseFieldwiseJson)`);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

describe('outside text becomes a value only through storedValue.ts', () => {
  it('no other file parses JSON itself', () => {
    const root = join(__dirname, '..');
    const exempt = (file: string) => [...parsesOwnText.keys()].some((entry) => (entry.endsWith('/') ? file.startsWith(entry) : file === entry));
    const bypasses = sourceFiles(root)
      .filter((file) => !exempt(file))
      .flatMap((file) => jsonParses(file, readFileSync(join(root, file), 'utf8')));
    expect(bypasses).toEqual([]);
  });

  it.each([
    ['a direct parse', 'const v = JSON.parse(text);', 1],
    ['a parse taken by name', "const v = JSON['parse'](text);", 1],
    ['JSON handed on', 'const J = JSON; J.parse(text);', 1],
    ['parse taken out of JSON', 'const { parse } = JSON;', 1],
    ['the field-wise parse outside its reader', "import { parseFieldwiseJson } from '../api/storedValue';", 1],
    ['a copy of an own value', 'const copy = JSON.parse(JSON.stringify(value));', 0],
    ['a write', 'const text = JSON.stringify(value);', 0],
    ['a comment', '// JSON.parse(text) would throw', 0],
  ])('finds %s', (_name, code, count) => {
    expect(jsonParses('pages/planted.ts', code)).toHaveLength(count);
  });
});
