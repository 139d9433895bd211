// Readers that turn whatever the model (or an old cache entry) answered into the shapes the tabs
// render. A reply of the wrong shape must never reach a tab as-is: a tab that crashes on a cached
// value would crash again on every reopen.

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

export const asText = (value: unknown, fallback = ''): string =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : fallback;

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

/**
 * Outside text (listings, store descriptions, review comments) enters a prompt as one quoted,
 * escaped string, so that nothing in it can pose as an instruction line of the prompt.
 */
export const quoted = (text: string | null | undefined, cap?: number): string =>
  JSON.stringify(cap === undefined ? (text ?? '') : (text ?? '').slice(0, cap));

export const orNA = (value: string | number | null | undefined): string =>
  value === null || value === undefined || value === '' ? 'N/A' : String(value);

export const orNotSet = (category: string | null | undefined): string => (category?.trim() ? category : 'Not set');

export const grouped = (n: number): string => Math.round(n).toLocaleString('en-US');
