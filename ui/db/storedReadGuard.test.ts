// Stored data is read in one place: the db layer runs every statement and parses every stored
// text, so every read answers nothing / the value / unreadable, and an unreadable text is kept
// before anyone can write over it. This guard reads the front end's source with the TypeScript
// parser and fails when code outside ui/db runs SQL itself or parses text with JSON.parse at a
// place not reviewed below.

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

/**
 * The JSON.parse sites outside ui/db, per file, each with why the text it parses is not stored
 * data. A new site (or one more in a listed file) fails the guard until it is reviewed here.
 */
const reviewedParses: Record<string, { count: number; why: string }> = {
  'ai/gemini.ts': { count: 2, why: "the model's reply, and the same reply after repair" },
  'ai/descriptionPrompts.ts': { count: 2, why: "the model's reply to a description prompt" },
  'analytics/prompts/keywordPrompts.ts': { count: 3, why: "the model's reply to a keyword prompt and its retry" },
  'analytics/prompts/marketPrompts.ts': { count: 2, why: "the model's reply to a market prompt" },
  'api/storedValue.ts': {
    count: 2,
    why: 'the one reader of imported files, the key file, pasted answers and local storage, with the nesting check',
  },
  'screenshots/templates.ts': { count: 1, why: 'a deep copy of a template held in memory' },
  'screenshots/studioState.ts': { count: 2, why: 'deep copies of a slide and its template held in memory' },
};

interface Finding {
  file: string;
  line: number;
  what: string;
}

const uiRoot = join(__dirname, '..');

function sourceFiles(dir: string, out: string[] = []): string[] {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      // The test support (the SQLite shell, fake facilities) is no part of the page.
      if (path !== join(uiRoot, 'test') && name !== 'node_modules') sourceFiles(path, out);
    } else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) && !name.endsWith('.d.ts')) {
      out.push(path);
    }
  }
  return out;
}

const relative = (path: string) => path.slice(uiRoot.length + 1).split('\\').join('/');

/** The SQL and JSON.parse sites of one file's text. */
function scan(file: string, text: string): { sql: Finding[]; parses: Finding[] } {
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, file.endsWith('.tsx') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const sql: Finding[] = [];
  const parses: Finding[] = [];
  const at = (node: ts.Node, what: string): Finding => ({
    file,
    line: source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1,
    what,
  });
  const sqlModule = (specifier: string) => /(^|\/)shell\/sql$/.test(specifier) || /(^|\/)db\/connection$/.test(specifier);

  const visit = (node: ts.Node) => {
    if (ts.isIdentifier(node) && node.text === 'getDb') sql.push(at(node, 'getDb'));
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      if (sqlModule(node.moduleSpecifier.text)) sql.push(at(node, `import of ${node.moduleSpecifier.text}`));
    }
    if (ts.isCallExpression(node)) {
      const callee = node.expression;
      if (callee.kind === ts.SyntaxKind.ImportKeyword && node.arguments[0] && ts.isStringLiteralLike(node.arguments[0])) {
        if (sqlModule(node.arguments[0].text)) sql.push(at(node, `import of ${node.arguments[0].text}`));
      }
      // A statement always takes its query; a text field's own select() takes nothing.
      if (ts.isPropertyAccessExpression(callee) && ['select', 'execute'].includes(callee.name.text) && node.arguments.length > 0) {
        sql.push(at(node, `.${callee.name.text}(…)`));
      }
    }
    // Any use of JSON.parse counts, called or passed on (JSON['parse'] too).
    if (ts.isPropertyAccessExpression(node) && ts.isIdentifier(node.expression) && node.expression.text === 'JSON' && node.name.text === 'parse') {
      parses.push(at(node, 'JSON.parse'));
    }
    if (
      ts.isElementAccessExpression(node) &&
      ts.isIdentifier(node.expression) &&
      node.expression.text === 'JSON' &&
      ts.isStringLiteralLike(node.argumentExpression) &&
      node.argumentExpression.text === 'parse'
    ) {
      parses.push(at(node, 'JSON.parse'));
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return { sql, parses };
}

function scanTree(): { sql: Finding[]; parses: Map<string, Finding[]> } {
  const sql: Finding[] = [];
  const parses = new Map<string, Finding[]>();
  for (const path of sourceFiles(uiRoot)) {
    const file = relative(path);
    if (file.startsWith('db/')) continue;
    const found = scan(file, readFileSync(path, 'utf8'));
    sql.push(...found.sql);
    if (found.parses.length > 0) parses.set(file, found.parses);
  }
  return { sql, parses };
}

describe('stored data is read only through ui/db', () => {
  const tree = scanTree();

  it('no code outside ui/db runs SQL or opens the database', () => {
    expect(tree.sql.map((f) => `${f.file}:${f.line} ${f.what}`)).toEqual([]);
  });

  it('every JSON.parse outside ui/db is a reviewed site that parses no stored text', () => {
    const found = Object.fromEntries([...tree.parses].map(([file, sites]) => [file, sites.length]));
    const reviewed = Object.fromEntries(Object.entries(reviewedParses).map(([file, { count }]) => [file, count]));
    expect(found).toEqual(reviewed);
  });

  it('the scan sees the forms a bypass would take', () => {
    const planted = [
      "import { getDb } from '../db/connection';",
      "import { Database } from '../shell/sql';",
      'const rows = await (await getDb()).select("SELECT data FROM drafts", []);',
      "const mod = await import('../db/connection');",
      'const doc = JSON.parse(rows[0].data);',
      'const parse = JSON["parse"];',
      'input.select();',
    ].join('\n');
    const { sql, parses } = scan('planted.ts', planted);
    expect(sql.map((f) => f.what)).toEqual([
      'import of ../db/connection',
      'getDb',
      'import of ../shell/sql',
      '.select(…)',
      'getDb',
      'import of ../db/connection',
    ]);
    expect(parses.map((f) => f.line)).toEqual([5, 6]);
  });
});
