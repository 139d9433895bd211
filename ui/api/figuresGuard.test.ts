// Every number a page or a report shows is written by ui/api/figures.ts, at its kind's precision
// and range. This guard reads the front end with the TypeScript checker and lists each place
// outside figures.ts that turns a number into shown text by itself:
//   - a JSX child, or a text prop (title, placeholder, alt, a component's ReactNode prop), whose
//     type is or may be a number;
//   - a report text (a table cell, a kit or jsPDF text argument) whose type is or may be a number;
//   - a template literal or a string concatenation with a number-typed part, and a number's own
//     toFixed / toPrecision / toLocaleString / toString, String(n) and Intl.NumberFormat.format.
// Not shown, and so not listed: styles, keys, class names, ids, aria and data attributes, sizes and
// positions, event handlers, values given to non-text props, console lines, keys of a Set or Map
// lookup, and the pieces of a key, file name, CSS value or SVG path built from numbers, named so
// by the variable, property or function that holds them (see NON_TEXT_PROPS and exemptContext).
//
// Places known before this guard are listed in figuresGuard.baseline.txt, by file, kind and the
// expression's text (no line numbers, so edits elsewhere in a file do not move them). A place not
// in that list fails; an entry that no longer matches fails too, so the list only shrinks.
// Reading the whole tree with the checker takes about 25 s on a quiet machine; the time limit is
// many times that, for a machine busy with other runs.

import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const BASELINE = join(ROOT, 'ui', 'api', 'figuresGuard.baseline.txt');

/** Attributes and props that are never shown as text. */
const NON_TEXT_PROPS = new Set([
  'key', 'style', 'className', 'class', 'id', 'htmlFor', 'role', 'ref', 'tabIndex', 'name', 'type', 'href', 'src', 'target', 'rel',
  'width', 'height', 'size', 'x', 'y', 'x1', 'x2', 'y1', 'y2', 'cx', 'cy', 'r', 'rx', 'ry', 'd', 'points', 'viewBox', 'transform',
  'strokeWidth', 'strokeDasharray', 'strokeDashoffset', 'fill', 'stroke', 'opacity', 'fillOpacity', 'offset', 'stopColor',
  'min', 'max', 'step', 'rows', 'cols', 'colSpan', 'rowSpan', 'span', 'maxLength', 'minLength', 'dataKey', 'domain', 'ticks',
  'radius', 'innerRadius', 'outerRadius', 'startAngle', 'endAngle', 'dx', 'dy', 'fontSize', 'strokeLinecap', 'textAnchor',
  'dominantBaseline', 'stackId', 'yAxisId', 'xAxisId', 'interval', 'tickCount', 'allowDecimals', 'margin', 'barSize',
  'animationDuration', 'delay', 'duration', 'zIndex', 'color', 'accept', 'autoComplete', 'testId', 'index', 'depth', 'level',
]);
/** Intrinsic element attributes a reader sees. */
const INTRINSIC_TEXT_PROPS = new Set(['title', 'placeholder', 'alt', 'label', 'value', 'defaultValue']);
/** Calls that turn a number into text by themselves. */
const NUMBER_TO_TEXT = new Set(['toFixed', 'toPrecision', 'toLocaleString', 'toString', 'toExponential']);

export interface Offender {
  file: string;
  line: number;
  kind: 'jsx-child' | 'text-prop' | 'report-text' | 'template' | 'concat' | 'to-text';
  text: string;
}

function program(): ts.Program {
  const configPath = join(ROOT, 'tsconfig.json');
  const config = ts.readConfigFile(configPath, ts.sys.readFile);
  const parsed = ts.parseJsonConfigFileContent(config.config, ts.sys, ROOT);
  return ts.createProgram({ rootNames: parsed.fileNames, options: { ...parsed.options, noEmit: true } });
}

/** Product code of the front end: no tests, test helpers or the figure writer itself. */
function scanned(file: string): boolean {
  const rel = relative(ROOT, file).split('\\').join('/');
  if (!rel.startsWith('ui/') || rel.includes('node_modules')) return false;
  if (/\.test\.tsx?$/.test(rel) || rel.endsWith('.d.ts')) return false;
  if (rel.startsWith('ui/test/') || rel.includes('/testing/')) return false;
  return rel !== 'ui/api/figures.ts';
}

function hasNumber(type: ts.Type): boolean {
  if (type.flags & (ts.TypeFlags.NumberLike | ts.TypeFlags.BigIntLike)) return true;
  if (type.isUnion()) return type.types.some(hasNumber);
  return false;
}

/**
 * A number, or a number or something plain (`number | undefined`, `number | string`). A slot
 * that may also hold an element (ReactNode) only passes along what its giver wrote, and is looked
 * at where the number was put in.
 */
function isNumberish(type: ts.Type): boolean {
  if (!hasNumber(type)) return false;
  const members = type.isUnion() ? type.types : [type];
  return !members.some((t) => t.flags & ts.TypeFlags.Object || t.flags & ts.TypeFlags.Intersection);
}

const ARRAY_CALLBACKS = new Set(['map', 'forEach', 'filter', 'flatMap', 'some', 'every', 'find', 'findIndex', 'reduce']);

/**
 * Whole numbers by construction, which no formatter changes: a list's or a text's length, the
 * position a list callback is given, their sums and differences, and a choice between two of them.
 */
function wholeByConstruction(node: ts.Expression, checker: ts.TypeChecker): boolean {
  if (ts.isParenthesizedExpression(node)) return wholeByConstruction(node.expression, checker);
  if (ts.isNumericLiteral(node)) return Number.isInteger(Number(node.text));
  if (ts.isBinaryExpression(node) && (node.operatorToken.kind === ts.SyntaxKind.PlusToken || node.operatorToken.kind === ts.SyntaxKind.MinusToken)) {
    return wholeByConstruction(node.left, checker) && wholeByConstruction(node.right, checker);
  }
  if (ts.isConditionalExpression(node)) return wholeByConstruction(node.whenTrue, checker) && wholeByConstruction(node.whenFalse, checker);
  if (ts.isPropertyAccessExpression(node) && node.name.text === 'length') {
    const receiver = checker.getTypeAtLocation(node.expression);
    return checker.isArrayType(receiver) || checker.isTupleType(receiver) || !!(receiver.flags & ts.TypeFlags.StringLike);
  }
  if (ts.isIdentifier(node)) {
    const declaration = checker.getSymbolAtLocation(node)?.valueDeclaration;
    // A constant that holds one of these ("const count = list.filter(…).length").
    if (declaration && ts.isVariableDeclaration(declaration) && declaration.initializer && ts.isVariableDeclarationList(declaration.parent)) {
      return (declaration.parent.flags & ts.NodeFlags.Const) !== 0 && wholeByConstruction(declaration.initializer, checker);
    }
    if (!declaration || !ts.isParameter(declaration)) return false;
    const fn = declaration.parent;
    const call = fn.parent;
    if (!(ts.isArrowFunction(fn) || ts.isFunctionExpression(fn)) || !ts.isCallExpression(call) || !ts.isPropertyAccessExpression(call.expression)) return false;
    const method = call.expression.name.text;
    const position = fn.parameters.indexOf(declaration);
    return ARRAY_CALLBACKS.has(method) && position === (method === 'reduce' ? 2 : 1) && checker.isArrayType(checker.getTypeAtLocation(call.expression.expression));
  }
  return false;
}

/** A list (or tuple) any of whose items may be a number. */
function numberList(type: ts.Type, checker: ts.TypeChecker): boolean {
  if (checker.isArrayType(type)) return isNumberish(checker.getTypeArguments(type as ts.TypeReference)[0]);
  if (checker.isTupleType(type)) return checker.getTypeArguments(type as ts.TypeReference).some(isNumberish);
  return false;
}

function isStringish(type: ts.Type): boolean {
  if (type.flags & ts.TypeFlags.StringLike) return true;
  if (type.isUnion()) return type.types.some(isStringish);
  return false;
}

function attributeName(attr: ts.JsxAttribute): string {
  return attr.name.getText();
}

function nonTextAttribute(name: string): boolean {
  return NON_TEXT_PROPS.has(name) || /^(?:aria-|data-|on[A-Z])/.test(name) || /(?:Width|Height|Size|Color|ClassName|Style|Id|Key|Index|Ms)$/.test(name);
}

/**
 * A name that says the text is a key, an id, an address, a file name, an event channel, a CSS
 * or canvas font value or an SQL modifier, never shown as a figure.
 */
function nonTextName(name: string): boolean {
  return /^(?:key|id|url|path|file|fileName|channel|event|sql|font)$|(?:Key|Id|Identity|Url|Path|FileName|Channel|Sql|Css|Font|FontText|Modifier)$/.test(name);
}

/** The name of the function a return statement or an arrow's body gives its value from. */
function functionName(fn: ts.Node): string {
  if ((ts.isFunctionDeclaration(fn) || ts.isMethodDeclaration(fn)) && fn.name) return fn.name.getText();
  if ((ts.isArrowFunction(fn) || ts.isFunctionExpression(fn)) && ts.isVariableDeclaration(fn.parent)) return fn.parent.name.getText();
  return '';
}

/** A lookup in a Set or a Map: its argument is a key, never shown. */
function collectionKeyArgument(call: ts.CallExpression, at: ts.Node, checker: ts.TypeChecker): boolean {
  if (!ts.isPropertyAccessExpression(call.expression) || call.arguments[0] !== at) return false;
  if (!/^(?:has|get|set|add|delete)$/.test(call.expression.name.text)) return false;
  return /^(?:Readonly)?(?:Set|Map)<|^Weak(?:Set|Map)</.test(checker.typeToString(checker.getTypeAtLocation(call.expression.expression)));
}

/** The element an attribute belongs to is a DOM element (lower-case tag). */
function onIntrinsic(attr: ts.JsxAttribute): boolean {
  const element = attr.parent.parent;
  return /^[a-z]/.test(element.tagName.getText());
}

function inputOfNumbers(attr: ts.JsxAttribute): boolean {
  const element = attr.parent.parent;
  if (element.tagName.getText() !== 'input') return false;
  return element.attributes.properties.some(
    (p) => ts.isJsxAttribute(p) && attributeName(p) === 'type' && p.initializer !== undefined && /^["'](?:number|range)["']$/.test(p.initializer.getText()),
  );
}

/**
 * Where a piece of text built from numbers is not shown: inside a non-text attribute, an object
 * typed as CSS properties, a non-text property, a console line, an element access key, or the
 * key/path of a storage call.
 */
function exemptContext(node: ts.Node, checker: ts.TypeChecker): boolean {
  if (readByTheModel(node, checker, new Set())) return true;
  for (let at: ts.Node = node; at.parent; at = at.parent) {
    const parent = at.parent;
    if (ts.isJsxAttribute(parent)) {
      const name = attributeName(parent);
      if (nonTextAttribute(name)) return true;
      if (onIntrinsic(parent)) return !INTRINSIC_TEXT_PROPS.has(name) || inputOfNumbers(parent);
      return false;
    }
    if (ts.isJsxExpression(parent) && ts.isJsxElement(parent.parent)) return false;
    if (ts.isPropertyAssignment(parent) && parent.initializer === at) {
      const name = parent.name.getText().replace(/^['"]|['"]$/g, '');
      if (nonTextAttribute(name) || nonTextName(name)) return true;
      const contextual = checker.getContextualType(parent.parent as ts.ObjectLiteralExpression);
      if (contextual && /CSSProperties|Properties<|StandardLonghandProperties/.test(checker.typeToString(contextual))) return true;
    }
    if (ts.isVariableDeclaration(parent) && parent.initializer === at && nonTextName(parent.name.getText())) return true;
    if (ts.isElementAccessExpression(parent) && parent.argumentExpression === at) return true;
    if (ts.isCallExpression(parent) && parent.arguments.includes(at as ts.Expression)) {
      const callee = parent.expression.getText();
      if (/^console\./.test(callee)) return true;
      if (collectionKeyArgument(parent, at, checker)) return true;
    }
    // What a function named for a key, an id, a path or a CSS value gives back.
    if (ts.isReturnStatement(parent) && parent.expression === at) {
      const fn = ts.findAncestor(parent, ts.isFunctionLike);
      return fn !== undefined && nonTextName(functionName(fn));
    }
    if (ts.isArrowFunction(parent) && parent.body === at && nonTextName(functionName(parent))) return true;
    // A piece pushed onto a list named for what it builds (`points` of an SVG path).
    if (ts.isCallExpression(parent) && ts.isPropertyAccessExpression(parent.expression) && parent.expression.name.text === 'push' && ts.isIdentifier(parent.expression.expression)) {
      const list = parent.expression.expression.text;
      if (nonTextAttribute(list) || nonTextName(list)) return true;
    }
    // The body of a function named for a key or an id ("const timeKey = (r) => { … }").
    if (ts.isBlock(parent) && ts.isFunctionLike(parent.parent)) return functionNamedNonText(parent.parent);
    if (ts.isBlock(parent) || ts.isSourceFile(parent)) return false;
  }
  return false;
}

// ---- texts only the model reads ----
// A prompt is read by the model, never shown, so the numbers in it are not figures on a page. A
// text counts as a prompt by where it goes, not by the file it is in: the prompt argument of the
// Gemini client (ui/ai/gemini.ts), a constant every use of which goes there, or the return of a
// function every call of which goes there. A text that also reaches a page is still listed.

/** Every use of each symbol in the scanned files, imports resolved to what they import. */
let uses: Map<ts.Symbol, ts.Identifier[]> | null = null;

function usesOf(symbol: ts.Symbol, checker: ts.TypeChecker): ts.Identifier[] {
  if (!uses) {
    const map = new Map<ts.Symbol, ts.Identifier[]>();
    for (const source of scannedSources) {
      const walk = (n: ts.Node): void => {
        if (ts.isIdentifier(n) && !ts.isImportSpecifier(n.parent) && !ts.isExportSpecifier(n.parent) && !ts.isImportClause(n.parent)) {
          const holder = n.parent;
          const declared = (ts.isVariableDeclaration(holder) || ts.isFunctionDeclaration(holder) || ts.isParameter(holder) || ts.isBindingElement(holder)) && holder.name === n;
          let s = declared ? undefined : checker.getSymbolAtLocation(n);
          if (s && s.flags & ts.SymbolFlags.Alias) s = checker.getAliasedSymbol(s);
          if (s) map.set(s, [...(map.get(s) ?? []), n]);
        }
        n.forEachChild(walk);
      };
      walk(source);
    }
    uses = map;
  }
  return uses.get(symbol) ?? [];
}
let scannedSources: ts.SourceFile[] = [];

/** A call of the Gemini client: its first argument is the prompt. */
function modelCall(call: ts.CallExpression, checker: ts.TypeChecker): boolean {
  const declaration = checker.getResolvedSignature(call)?.getDeclaration();
  if (!declaration || !ts.isFunctionLike(declaration)) return false;
  const file = declaration.getSourceFile().fileName.split('\\').join('/');
  return file.endsWith('/ui/ai/gemini.ts') && declaration.parameters[0]?.name.getText() === 'prompt';
}

/** Every use of the symbol goes to the model (and there is at least one). */
function everyUseToTheModel(symbol: ts.Symbol | undefined, checker: ts.TypeChecker, seen: Set<ts.Symbol>, asCall: boolean): boolean {
  if (!symbol || seen.has(symbol)) return false;
  seen.add(symbol);
  const found = usesOf(symbol, checker);
  return found.length > 0 && found.every((id) => {
    if (!asCall) return readByTheModel(id, checker, seen);
    return ts.isCallExpression(id.parent) && id.parent.expression === id && readByTheModel(id.parent, checker, seen);
  });
}

/**
 * The text `node` is part of goes only to the model: through template and `+` parts, conditional
 * branches, list items joined into one text, a constant, or a function's return.
 */
function readByTheModel(node: ts.Node, checker: ts.TypeChecker, seen: Set<ts.Symbol>): boolean {
  for (let at: ts.Node = node; at.parent; at = at.parent) {
    const parent = at.parent;
    if (ts.isTemplateSpan(parent) || ts.isTemplateExpression(parent) || ts.isParenthesizedExpression(parent) || ts.isArrayLiteralExpression(parent) || ts.isSpreadElement(parent)) continue;
    if (ts.isBinaryExpression(parent) && (parent.operatorToken.kind === ts.SyntaxKind.PlusToken || ((parent.operatorToken.kind === ts.SyntaxKind.QuestionQuestionToken || parent.operatorToken.kind === ts.SyntaxKind.BarBarToken) && parent.right === at))) continue;
    if (ts.isConditionalExpression(parent) && parent.condition !== at) continue;
    // [a, b].join(' | ')
    if (ts.isPropertyAccessExpression(parent) && parent.expression === at && parent.name.text === 'join' && ts.isCallExpression(parent.parent) && parent.parent.expression === parent) {
      at = parent;
      continue;
    }
    if (ts.isCallExpression(parent)) return parent.arguments[0] === at && modelCall(parent, checker);
    if (ts.isVariableDeclaration(parent) && parent.initializer === at) {
      const constant = ts.isIdentifier(parent.name) && ts.isVariableDeclarationList(parent.parent) && (parent.parent.flags & ts.NodeFlags.Const) !== 0;
      if (!constant) return false;
      const declared = checker.getSymbolAtLocation(parent.name);
      const fn = parent.initializer;
      if (ts.isArrowFunction(fn) || ts.isFunctionExpression(fn)) return false;
      return everyUseToTheModel(declared, checker, seen, false);
    }
    const fn = ts.isReturnStatement(parent) ? enclosingFunction(parent) : ts.isArrowFunction(parent) && parent.body === at ? parent : undefined;
    if (fn) return everyUseToTheModel(functionSymbol(fn, checker), checker, seen, true);
    return false;
  }
  return false;
}

function enclosingFunction(node: ts.Node): ts.SignatureDeclaration | undefined {
  for (let at = node.parent; at; at = at.parent) if (ts.isFunctionLike(at)) return at;
  return undefined;
}

function functionSymbol(fn: ts.SignatureDeclaration, checker: ts.TypeChecker): ts.Symbol | undefined {
  if (ts.isFunctionDeclaration(fn) && fn.name) return checker.getSymbolAtLocation(fn.name);
  const holder = fn.parent;
  if ((ts.isArrowFunction(fn) || ts.isFunctionExpression(fn)) && ts.isVariableDeclaration(holder) && ts.isIdentifier(holder.name)) return checker.getSymbolAtLocation(holder.name);
  return undefined;
}

function functionNamedNonText(fn: ts.SignatureDeclaration): boolean {
  if (ts.isFunctionDeclaration(fn) && fn.name) return nonTextName(fn.name.text);
  const holder = fn.parent;
  return (ts.isArrowFunction(fn) || ts.isFunctionExpression(fn)) && ts.isVariableDeclaration(holder) && nonTextName(holder.name.getText());
}

/** A call into the report kit or jsPDF's text drawing: which argument positions are texts. */
function reportTextArguments(call: ts.CallExpression, checker: ts.TypeChecker): number[] {
  const signature = checker.getResolvedSignature(call);
  const declaration = signature?.getDeclaration();
  if (!declaration) return [];
  const file = declaration.getSourceFile().fileName.split('\\').join('/');
  const kit = file.includes('/ui/reports/');
  const pdf = file.includes('/node_modules/jspdf/') || file.includes('/node_modules/jspdf-autotable/');
  if (!kit && !pdf) return [];
  const out: number[] = [];
  declaration.parameters.forEach((p, i) => {
    const name = p.name.getText();
    if (/^(?:text|texts|label|title|heading|subtitle|items|lines|line|value|caption|body|head|foot|content)$/i.test(name)) out.push(i);
  });
  return out;
}

/** Number-typed pieces of a table body, head or foot handed to the report kit. */
function numberCells(node: ts.Expression, checker: ts.TypeChecker, found: (n: ts.Node) => void): void {
  if (ts.isArrayLiteralExpression(node)) {
    for (const e of node.elements) numberCells(ts.isSpreadElement(e) ? e.expression : e, checker, found);
    return;
  }
  if (ts.isObjectLiteralExpression(node)) {
    for (const p of node.properties) if (ts.isPropertyAssignment(p) && p.name.getText() === 'content') numberCells(p.initializer, checker, found);
    return;
  }
  if (ts.isParenthesizedExpression(node) || ts.isAsExpression(node)) return numberCells(node.expression, checker, found);
  if (ts.isConditionalExpression(node)) {
    numberCells(node.whenTrue, checker, found);
    numberCells(node.whenFalse, checker, found);
    return;
  }
  if (ts.isCallExpression(node) && ts.isPropertyAccessExpression(node.expression) && node.expression.name.text === 'map') {
    const fn = node.arguments[0];
    if (fn && (ts.isArrowFunction(fn) || ts.isFunctionExpression(fn))) {
      if (ts.isExpression(fn.body)) numberCells(fn.body, checker, found);
      else fn.body.forEachChild(function walk(n): void {
        if (ts.isReturnStatement(n) && n.expression) numberCells(n.expression, checker, found);
        else if (!ts.isFunctionLike(n)) n.forEachChild(walk);
      });
    }
    return;
  }
  if (isNumberish(checker.getTypeAtLocation(node))) found(node);
}

export function findShownNumbers(): Offender[] {
  const prog = program();
  const checker = prog.getTypeChecker();
  uses = null;
  scannedSources = prog.getSourceFiles().filter((f) => scanned(f.fileName));
  const offenders: Offender[] = [];
  for (const source of prog.getSourceFiles()) {
    if (!scanned(source.fileName)) continue;
    const file = relative(ROOT, source.fileName).split('\\').join('/');
    const add = (node: ts.Node, kind: Offender['kind']) =>
      offenders.push({ file, line: source.getLineAndCharacterOfPosition(node.getStart()).line + 1, kind, text: node.getText().replace(/\s+/g, ' ') });
    const typeOf = (n: ts.Node) => checker.getTypeAtLocation(n);

    const visit = (node: ts.Node): void => {
      // A JSX child.
      if (ts.isJsxExpression(node) && node.expression && (ts.isJsxElement(node.parent) || ts.isJsxFragment(node.parent))) {
        if (isNumberish(typeOf(node.expression)) && !wholeByConstruction(node.expression, checker)) add(node.expression, 'jsx-child');
      }
      // A shown prop.
      if (ts.isJsxAttribute(node) && node.initializer && ts.isJsxExpression(node.initializer) && node.initializer.expression) {
        const name = attributeName(node);
        const value = node.initializer.expression;
        if (!nonTextAttribute(name) && isNumberish(typeOf(value))) {
          if (onIntrinsic(node)) {
            if (INTRINSIC_TEXT_PROPS.has(name) && !inputOfNumbers(node)) add(value, 'text-prop');
          } else {
            const expected = checker.getContextualType(value);
            // A component prop shown as text takes a ReactNode; a numeric prop, or a chart's
            // `string | number` size, is not text.
            if (expected && isStringish(expected) && hasNumber(expected) && !isNumberish(expected) && !wholeByConstruction(value, checker)) add(value, 'text-prop');
          }
        }
      }
      // Texts given to the report kit or to jsPDF.
      if (ts.isCallExpression(node)) {
        for (const i of reportTextArguments(node, checker)) {
          const arg = node.arguments[i];
          if (arg) numberCells(arg, checker, (n) => add(n, 'report-text'));
        }
        // Table rows: `body`, `head` and `foot` of a table call's options.
        const options = node.arguments.find(ts.isObjectLiteralExpression);
        if (options && reportCall(node, checker)) {
          for (const p of options.properties) {
            if (ts.isPropertyAssignment(p) && /^(?:body|head|foot)$/.test(p.name.getText())) numberCells(p.initializer, checker, (n) => add(n, 'report-text'));
          }
        }
        // A number's own way to text.
        const callee = node.expression;
        const radix = node.arguments[0];
        const encoding = ts.isPropertyAccessExpression(callee) && callee.name.text === 'toString' && radix !== undefined && radix.getText() !== '10';
        if (ts.isPropertyAccessExpression(callee) && NUMBER_TO_TEXT.has(callee.name.text) && isNumberish(typeOf(callee.expression)) && !encoding) {
          if (!exemptContext(node, checker)) add(node, 'to-text');
        } else if (ts.isPropertyAccessExpression(callee) && (callee.name.text === 'join' || callee.name.text === 'toString') && numberList(typeOf(callee.expression), checker)) {
          // A list of numbers joined into one text writes each number by itself ("1,2.3333333333333335").
          if (!exemptContext(node, checker)) add(node, 'to-text');
        } else if (ts.isIdentifier(callee) && callee.text === 'String' && node.arguments[0] && isNumberish(typeOf(node.arguments[0]))) {
          if (!exemptContext(node, checker)) add(node, 'to-text');
        } else if (ts.isPropertyAccessExpression(callee) && callee.name.text === 'format' && /NumberFormat/.test(checker.typeToString(typeOf(callee.expression)))) {
          if (!exemptContext(node, checker)) add(node, 'to-text');
        }
      }
      // A template literal with a number in it.
      if (ts.isTemplateExpression(node) && !ts.isTaggedTemplateExpression(node.parent)) {
        const shownSpan = (e: ts.Expression) => isNumberish(typeOf(e)) && !wholeByConstruction(e, checker);
        if (node.templateSpans.some((s) => shownSpan(s.expression)) && !exemptContext(node, checker)) add(node, 'template');
      }
      // "text" + n.
      if (ts.isBinaryExpression(node) && node.operatorToken.kind === ts.SyntaxKind.PlusToken && !isConcatOperand(node)) {
        const parts = concatParts(node);
        if (parts.some((p) => isStringish(typeOf(p))) && parts.some((p) => isNumberish(typeOf(p)) && !isStringish(typeOf(p)) && !wholeByConstruction(p, checker)) && isStringish(typeOf(node))) {
          if (!exemptContext(node, checker)) add(node, 'concat');
        }
      }
      node.forEachChild(visit);
    };
    visit(source);
  }
  return offenders;
}

function reportCall(call: ts.CallExpression, checker: ts.TypeChecker): boolean {
  const declaration = checker.getResolvedSignature(call)?.getDeclaration();
  const file = declaration?.getSourceFile().fileName.split('\\').join('/') ?? '';
  return file.includes('/ui/reports/') || file.includes('/node_modules/jspdf-autotable/');
}

function isConcatOperand(node: ts.BinaryExpression): boolean {
  const parent = node.parent;
  return ts.isBinaryExpression(parent) && parent.operatorToken.kind === ts.SyntaxKind.PlusToken && parent.left === node;
}

function concatParts(node: ts.Expression): ts.Expression[] {
  if (ts.isBinaryExpression(node) && node.operatorToken.kind === ts.SyntaxKind.PlusToken) return [...concatParts(node.left), ...concatParts(node.right)];
  if (ts.isParenthesizedExpression(node)) return [node];
  return [node];
}

/** `file<TAB>kind<TAB>expression` lines; blank lines and `#` comments are skipped. */
export function baselineKey(o: Pick<Offender, 'file' | 'kind' | 'text'>): string {
  return `${o.file}\t${o.kind}\t${o.text}`;
}

function readBaseline(): string[] {
  return readFileSync(BASELINE, 'utf8')
    .split('\n')
    .filter((line) => line.trim() !== '' && !line.startsWith('#'));
}

function tally(keys: readonly string[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const k of keys) counts.set(k, (counts.get(k) ?? 0) + 1);
  return counts;
}

describe('numbers reach a page or a report only through ui/api/figures.ts', () => {
  it('finds no place outside the known list, and every known place is still there', { timeout: 600_000 }, () => {
    const offenders = findShownNumbers();
    const found = tally(offenders.map(baselineKey));
    const known = tally(readBaseline());
    const fresh: string[] = [];
    for (const o of offenders) {
      const key = baselineKey(o);
      if ((found.get(key) ?? 0) > (known.get(key) ?? 0)) fresh.push(`${o.file}:${o.line} ${o.kind}: ${o.text}`);
    }
    const gone = [...known].filter(([key, n]) => (found.get(key) ?? 0) < n).map(([key]) => key);
    if (process.env.FIGURES_GUARD_WRITE === '1') {
      const lines = [...offenders].sort((a, b) => baselineKey(a).localeCompare(baselineKey(b))).map(baselineKey);
      const header = readFileSync(BASELINE, 'utf8').split('\n').filter((l) => l.startsWith('#'));
      writeFileSync(BASELINE, [...header, ...lines, ''].join('\n'));
      return;
    }
    expect(fresh, 'numbers shown without ui/api/figures.ts: write them with a figure formatter').toEqual([]);
    expect(gone, 'known places that are mended: take them out of figuresGuard.baseline.txt').toEqual([]);
  });
});
