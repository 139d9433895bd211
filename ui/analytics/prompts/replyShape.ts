// Readers that turn whatever the model (or an old cache entry) answered into the shapes the tabs
// render. A reply of the wrong shape must never reach a tab as-is: a tab that crashes on a cached
// value would crash again on every reopen.

import { categoryField } from '../../ai/promptBlocks';
import { formatCount, formatLooseNumber } from '../../api/figures';

export type Loose = Record<string, unknown>;

export const JSON_SHAPE_SENTENCE = 'Return EXACTLY this JSON format (no markdown, no backticks, just raw JSON):';

export function isRecord(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export const asRecord = (value: unknown): Loose => (isRecord(value) ? value : {});

export const asList = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/** A finite number, also from numeric text; anything else is missing. */
export function asNumber(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value.trim());
    return Number.isFinite(n) ? n : undefined;
  }
  return undefined;
}

/** A number within low..high, pulled to the nearer end when it lies outside; missing stays missing. */
export function asClamped(value: unknown, low: number, high: number): number | undefined {
  const n = asNumber(value);
  return n === undefined ? undefined : Math.min(high, Math.max(low, n));
}

/**
 * A count (installs, reviews, days): a number from 0 up to the largest exact integer. Anything
 * below or beyond is no count and is missing, so sums of counts stay finite.
 */
export function asCount(value: unknown): number | undefined {
  const n = asNumber(value);
  return n !== undefined && n >= 0 && n <= Number.MAX_SAFE_INTEGER ? n : undefined;
}

/** A count as a whole number, 0 when it is missing or no count. */
export const countOf = (value: unknown): number => Math.round(asCount(value) ?? 0);

/** A store page's rating text as a number of stars, 0 when it reads as no rating of 0 to 5. */
export function starsOf(text: string | null | undefined): number {
  const n = parseFloat(text ?? '');
  return Number.isFinite(n) && n >= 0 && n <= 5 ? n : 0;
}

/** The digits of a store page's count text ("12,345") as a number, 0 when there is no count. */
export function digitsCount(text: string | null | undefined): number {
  const digits = (text ?? '').replace(/\D/g, '');
  return digits ? countOf(Number(digits)) : 0;
}

export const asText = (value: unknown, fallback = ''): string =>
  typeof value === 'string' ? value : typeof value === 'number' && formatLooseNumber(value) !== '' ? formatLooseNumber(value) : fallback;

export const asTextList = (value: unknown): string[] =>
  asList(value).filter((v): v is string | number => typeof v === 'string' || typeof v === 'number').map(String);

export function asEnum<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return typeof value === 'string' && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

/** Drops code fences (with or without the json tag) the model wraps replies in. */
export function stripFences(text: string): string {
  return text.replace(/```json\n?/g, '').replace(/```\n?/g, '').trim();
}

/** The text between the first `open` and the last `close`, or null. */
export function outerSpan(text: string, open: string, close: string): string | null {
  const start = text.indexOf(open);
  const end = text.lastIndexOf(close);
  return start >= 0 && end > start ? text.slice(start, end + 1) : null;
}

export { OUTSIDE_SHAPES, outsideFigure, quoted } from '../../ai/promptBlocks';

/** The category as the prompts state it: an id as it is, other text quoted, "Not set" when blank. */
export const orNotSet = (category: string | null | undefined): string => categoryField(category);

/** A count grouped by thousands ("12,346"); "--" where a broken figure would show. */
export const grouped = (n: number): string => formatCount(Math.round(n)) || '--';
