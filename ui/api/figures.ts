// The one reader and the one formatter of the figures the pages and reports print: money,
// counts (installs, reviews, users), ranks, return multiples, scores, percentages and days, as
// the model answers them, as a cache entry holds them and as the developer types them. Nothing
// else turns a number into shown text (figuresGuard.test.ts holds the rest of the tree to that),
// so no page or report shows a long decimal, an exponent, "-0", NaN, Infinity or undefined.
//
// The model writes figures with their decorations ("$500/mo", "Top 200", "~1,500 installs"),
// sometimes twice ("$$500", "#Top 10") or after the figure ("500$"); the places that print them
// add their own "$", "Top " or " installs". So the reader takes every decoration off, and only
// the formatter puts one back.

export type FigureKind = 'money' | 'count' | 'rank' | 'multiple';

/**
 * Ranges no real app's figures leave. A figure read from a reply or a cache entry outside its
 * range is no figure (its line is left out); a typed input is pulled into its range, so that no
 * product or quotient becomes Infinity and no tile shows an exponent.
 */
export const FIGURE_RANGES = {
  /** Dollars: a month's budget, a week's spend, a channel's spend. */
  money: { low: 0, high: 1e9 },
  /** Dollars per install, typed or from the benchmarks. */
  cpi: { low: 0.01, high: 1000 },
  /** Installs, reviews, active users, characters; room for eight weeks of the planner's largest forecast. */
  count: { low: 0, high: 1e12 },
  /** A place in a store list. */
  rank: { low: 1, high: 1e6 },
  /** A return on spend, "3x". */
  multiple: { low: 0, high: 1e4 },
  /** A share of a whole, "33%". */
  percent: { low: 0, high: 100 },
  /** Days of a plan or a curve: a century is more than any. */
  days: { low: 0, high: 36_500 },
} as const satisfies Record<FigureKind | 'cpi' | 'percent' | 'days', { low: number; high: number }>;

export interface FigureRange {
  low: number;
  high: number;
}

/** A figure as read: one number, a text the formatter prints as it is, or nothing. */
export type Figure = number | string | null;

const NUMBER = String.raw`[-+]?(?:\d{1,3}(?:,\d{3})+|\d+)?(?:\.\d+)?(?:e[-+]?\d+)?`;
const SINGLE = new RegExp(`^${NUMBER}$`, 'i');
/** "200-500", "200 – 500", "200 to 500", each side a plain number. */
const SPAN = /^(\S+?)\s*(?:-|–|—|\bto\b)\s*(\S+)$/i;
/** "10,000+": the store's way of writing a band. */
const BAND = /^(\S+?)\s*\+$/;
const MAX_FIGURE_LENGTH = 80;
/** Digits and signs without a word among them. */
const NO_WORDS = /^[\d\s.,$#+\-–—]*$/;

/** Text that only a broken number leaves behind. */
const BROKEN = /\bnan\b|infinity|∞|\bundefined\b|\bnull\b|\d\s*e\s*[-+]?\d/i;

const LEADING: Record<FigureKind, RegExp> = {
  money: /^(?:\$|usd\b|us\$)\s*/i,
  count: /^(?:~|≈|about\b|approx\.?|around\b)\s*/i,
  rank: /^(?:#|top\b|no\.|rank\b)\s*/i,
  multiple: /^(?:~|≈)\s*/i,
};
const TRAILING: Record<FigureKind, RegExp> = {
  money: /\s*(?:\$|usd|\/\s*mo(?:nth)?|per\s+month|a\s+month|monthly|\/\s*wk|\/\s*week)\.?$/i,
  count: /\s*(?:installs?|downloads?|users?|reviews?)$/i,
  rank: /\s*(?:place|spot)$/i,
  multiple: /\s*(?:x|×|roi)$/i,
};

/** Takes the kind's decorations off both ends, however often they were written. */
function bare(text: string, kind: FigureKind): string {
  let out = text.trim();
  for (let before = ''; before !== out; ) {
    before = out;
    out = out.replace(LEADING[kind], '').replace(TRAILING[kind], '').trim();
  }
  return out;
}

/** A number's decimal text without an exponent or a minus zero: 1e-7 → "0.0000001". */
function plainNumber(n: number): string {
  return n.toLocaleString('en-US', { useGrouping: false, maximumFractionDigits: 20 }).replace(/^-(?=0(?:\.0*)?$)/, '');
}

/** -0 is 0 for every shown figure. */
const noMinusZero = (n: number): number => (n === 0 ? 0 : n);

function inRange(n: number, kind: FigureKind): boolean {
  const { low, high } = FIGURE_RANGES[kind];
  return Number.isFinite(n) && n >= low && n <= high;
}

/** One plain number of the kind, decorations allowed; null when there is none or it is out of range. */
function single(text: string, kind: FigureKind): number | null {
  const t = bare(text, kind);
  if (t === '' || !SINGLE.test(t) || !/\d/.test(t)) return null;
  const n = noMinusZero(Number(t.replace(/,/g, '')));
  return inRange(n, kind) ? n : null;
}

/**
 * Reads a figure of the kind from whatever holds it: a number within the kind's range, or text
 * around one ("$1,500/mo", "Top 500", "#Top 10", "500$") read as that number. A span ("200-500")
 * or a band ("10,000+") of such numbers is kept as text with bare numbers; other words are kept
 * as written. Missing, empty, out of range, NaN, Infinity or exponent text are no figure.
 */
export function readFigure(value: unknown, kind: FigureKind): Figure {
  if (typeof value === 'number') return inRange(value, kind) ? noMinusZero(value) : null;
  if (typeof value !== 'string') return null;
  // A figure is short: a long text is words, and is not searched for decorations or spans.
  if (value.length > MAX_FIGURE_LENGTH) return BROKEN.test(value) || NO_WORDS.test(value) ? null : value.trim();
  const text = bare(value, kind);
  if (text === '' || BROKEN.test(text)) return null;
  const one = single(text, kind);
  if (one !== null) return one;
  if (SINGLE.test(text) && /\d/.test(text)) return null;
  const span = SPAN.exec(text);
  if (span) {
    const low = single(span[1], kind);
    const high = single(span[2], kind);
    if (low !== null && high !== null) return `${plainNumber(low)}-${plainNumber(high)}`;
  }
  const band = BAND.exec(text);
  if (band) {
    const low = single(band[1], kind);
    if (low !== null) return `${plainNumber(low)}+`;
  }
  // Words are the model's own ("Varies"); a text of digits that is no figure is not.
  return NO_WORDS.test(text) ? null : text;
}

/** A figure as its decimal text ("500"), its kept text, or "" for none: the form replies are stored in. */
export function figureText(value: unknown, kind: FigureKind): string {
  const figure = readFigure(value, kind);
  if (figure === null) return '';
  return typeof figure === 'number' ? plainNumber(figure) : figure;
}

const PER_PERIOD = /\s*(?:\/\s*mo(?:nth)?|per\s+month|a\s+month|monthly|\/\s*wk|\/\s*week)\.?$/i;

/**
 * A figure the model wrote as a phrase, shown as the model meant it: one that reads as a figure
 * of the kind is printed by the formatter, keeping its period ("$$50/month" → "$50/month"); words
 * stay as written; "" when it is none (NaN, Infinity, an exponent, a negative or endless number).
 */
export function figureWords(value: unknown, kind: FigureKind): string {
  const figure = readFigure(value, kind);
  if (figure === null) return '';
  if (typeof figure === 'string' && !/^[\d.]+(?:-[\d.]+|\+)?$/.test(figure)) return figure;
  const period = kind === 'money' && typeof value === 'string' ? (PER_PERIOD.exec(value.trim())?.[0] ?? '') : '';
  return formatFigure(value, kind, { perMonth: period.trim() });
}

const REPEATED: Record<FigureKind, RegExp> = {
  money: /\$(?:\s*\$)+/g,
  count: /~(?:\s*~)+/g,
  rank: /(?:#\s*|top\s+)(?:#\s*|top\s+)+/gi,
  multiple: /x(?:\s*x)+$/gi,
};
const ONCE: Record<FigureKind, string> = { money: '$', count: '~', rank: 'Top ', multiple: 'x' };

/** A decoration the model wrote twice or more ("$$$", "#Top #Top "), written once. */
function onceDecorated(text: string, kind: FigureKind): string {
  return text.replace(REPEATED[kind], ONCE[kind]);
}

/**
 * A figure phrase of the model's shown as it wrote it ("$500-2000/mo", "$0 — organic only"), with
 * a decoration it wrote twice or more written once ("$$$500/mo" → "$500/mo"); "" when the phrase
 * holds no figure of the kind (NaN, Infinity, an exponent, an endless number).
 */
export function figurePhrase(value: unknown, kind: FigureKind): string {
  if (typeof value !== 'string') return figureWords(value, kind);
  const figure = readFigure(value, kind);
  if (figure === null) return '';
  // A single number with a long tail of decimals is written by the formatter ("$3.33/mo").
  if (typeof figure === 'number' && /\.\d{3,}/.test(value)) return figureWords(value, kind);
  return onceDecorated(value.trim(), kind);
}

/** A typed input as a number pulled into the range; empty or no number at all gives `empty`. */
export function clampInput(input: unknown, range: { low: number; high: number }, empty = 0): number {
  const text = typeof input === 'number' ? input : String(input ?? '').trim();
  if (text === '') return empty;
  const n = Number(text);
  if (Number.isNaN(n)) return empty;
  return Math.min(range.high, Math.max(range.low, n));
}

const numberFormats = {
  whole: new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 }),
  money: new Intl.NumberFormat('en-US', { maximumFractionDigits: 2 }),
  cents: new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 }),
  multiple: new Intl.NumberFormat('en-US', { maximumFractionDigits: 1 }),
};

export interface FigureStyle {
  /** Money with exactly two decimals ("$2.00"), as costs per install are shown. */
  cents?: boolean;
  /** Money per period, such as "/mo", after a figure (never after the model's own words). */
  perMonth?: string;
  /** A rank as "#12" instead of "Top 12". */
  hash?: boolean;
}

function number(value: number, kind: FigureKind, style: FigureStyle): string {
  const n = noMinusZero(value);
  if (kind === 'money') return `$${(style.cents ? numberFormats.cents : numberFormats.money).format(n)}`;
  // A figure that rounds to zero from below ("-0.2") is shown as 0, never "-0".
  return (kind === 'multiple' ? numberFormats.multiple : numberFormats.whole).format(n).replace(/^-(?=0(?:\.0+)?$)/, '');
}

/** The kind's word around the whole figure, once: "Top 200-500", "3-5x". */
function decorated(text: string, kind: FigureKind, style: FigureStyle): string {
  if (kind === 'rank') return style.hash ? `#${text}` : `Top ${text}`;
  if (kind === 'multiple') return `${text}x`;
  if (kind === 'money') return text + (style.perMonth ?? '');
  return text;
}

/**
 * A figure as printed: "$1,500/mo", "12,000", "Top 10", "3x"; spans and bands with each number
 * formatted ("$200-$500", "1,000-5,000", "10,000+"); the model's words as written; "" when there
 * is no figure, so that the caller leaves its line out.
 */
export function formatFigure(value: unknown, kind: FigureKind, style: FigureStyle = {}): string {
  const figure = readFigure(value, kind);
  if (figure === null) return '';
  if (typeof figure === 'number') return decorated(number(figure, kind, style), kind, style);
  const span = /^([\d.]+)-([\d.]+)$/.exec(figure);
  if (span) return decorated(`${number(Number(span[1]), kind, style)}-${number(Number(span[2]), kind, style)}`, kind, style);
  const band = /^([\d.]+)\+$/.exec(figure);
  if (band) return decorated(`${number(Number(band[1]), kind, style)}+`, kind, style);
  return figure;
}

export const formatMoney = (value: unknown, style: FigureStyle = {}): string => formatFigure(value, 'money', style);
export const formatCount = (value: unknown): string => formatFigure(value, 'count');
export const formatRank = (value: unknown, style: FigureStyle = {}): string => formatFigure(value, 'rank', style);
export const formatMultiple = (value: unknown): string => formatFigure(value, 'multiple');

// ---- store counts: "1,234", "10,000+", "1.2K", "3M" ----

const COMPACT = /^(\d+(?:\.\d+)?)\s*([kmb])$/i;
const COMPACT_SCALE: Record<string, number> = { k: 1e3, m: 1e6, b: 1e9 };

/**
 * A count as one number: what `readFigure` reads as a count, the low end of a band ("10,000+"),
 * or a store's compact figure ("1.2K" → 1200, "3M"). Null for none, a span, words, or a count
 * beyond the range (a page of digits).
 */
export function readCount(value: unknown): number | null {
  if (typeof value === 'string' && value.length <= MAX_FIGURE_LENGTH) {
    const compact = COMPACT.exec(bare(value, 'count').replace(/\+$/, ''));
    if (compact) {
      const n = Math.round(Number(compact[1]) * COMPACT_SCALE[compact[2].toLowerCase()]);
      return inRange(n, 'count') ? n : null;
    }
  }
  const figure = readFigure(value, 'count');
  if (typeof figure === 'number') return figure;
  const band = typeof figure === 'string' ? /^([\d.]+)\+$/.exec(figure) : null;
  return band ? Number(band[1]) : null;
}

const COMPACT_UNITS = [
  { at: 1e9, unit: 'B', size: 1e9 },
  { at: 1e6, unit: 'M', size: 1e6 },
  { at: 1e3, unit: 'K', size: 1e3 },
] as const;

/**
 * A count as the store writes it: "1.2K", "3M", "999"; `fixed` keeps the one decimal ("1.0M") and
 * moves to the next unit where the decimal would read "1000.0K". "" for no count.
 */
export function formatCompactCount(value: unknown, style: { fixed?: boolean } = {}): string {
  const n = readCount(value);
  if (n === null) return '';
  if (style.fixed) {
    if (n >= 999_950) return `${(n / 1e6).toFixed(1)}M`;
    if (n >= 1000) return `${(n / 1e3).toFixed(1)}K`;
    return plainNumber(Math.round(n));
  }
  for (const { at, unit, size } of COMPACT_UNITS) if (n >= at) return `${plainNumber(Math.round((n / size) * 10) / 10)}${unit}`;
  return plainNumber(Math.round(n));
}

// ---- scores, percentages, days and changes ----

/** A score's scale: its range and whether the place shows one decimal. */
export interface ScoreScale {
  low?: number;
  high: number;
  decimals?: 0 | 1;
  /** Keeps the one decimal of a whole score ("7.0"), where the place always shows it. */
  fixed?: boolean;
}

/** A finite number in a number or a plain numeric text ("7", "7.5"); null for anything else. */
function finiteOf(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value !== 'string' || value.length > MAX_FIGURE_LENGTH) return null;
  const t = value.trim();
  if (t === '' || !SINGLE.test(t) || !/\d/.test(t)) return null;
  const n = Number(t.replace(/,/g, ''));
  return Number.isFinite(n) ? n : null;
}

function roundTo(n: number, decimals: 0 | 1): number {
  return noMinusZero(decimals === 1 ? Math.round(n * 10) / 10 : Math.round(n));
}

const clampTo = (n: number, range: FigureRange): number => Math.min(range.high, Math.max(range.low, n));

/**
 * A score as shown: pulled into its scale (a model's 1e308 or -7 is the scale's end) and rounded
 * to the place's precision; null when there is no score (missing, NaN, Infinity, words).
 */
export function readScore(value: unknown, scale: ScoreScale): number | null {
  const n = finiteOf(value);
  if (n === null) return null;
  return roundTo(clampTo(n, { low: scale.low ?? 0, high: scale.high }), scale.decimals ?? 0);
}

/** "59", "3.3", or `none` (default "") when there is no score. */
export function formatScore(value: unknown, scale: ScoreScale, none = ''): string {
  const n = readScore(value, scale);
  if (n === null) return none;
  if (scale.decimals !== 1) return plainNumber(n);
  return scale.fixed ? n.toFixed(1) : n.toFixed(1).replace(/\.0$/, '');
}

/** A score over its scale's top: "59/100", "3.3/10"; `none` takes the score's place ("--/10"). */
export function formatScoreOutOf(value: unknown, scale: ScoreScale, none = ''): string {
  const shown = formatScore(value, scale);
  if (shown === '' && none === '') return '';
  return `${shown || none}/${plainNumber(scale.high)}`;
}

/** A whole number of the range, no grouping ("7", "2026"); "" when there is none. */
export function formatWhole(value: unknown, range: FigureRange = FIGURE_RANGES.count): string {
  const n = finiteOf(value);
  return n === null ? '' : plainNumber(roundTo(clampTo(n, range), 0));
}

/**
 * A percentage of the range (0-100 by default), whole ("33%") or, where the place shows one, to
 * one decimal always ("2.5%", "3.0%"); "" when there is none.
 */
export function formatPercent(value: unknown, range: FigureRange = FIGURE_RANGES.percent, decimals: 0 | 1 = 0): string {
  if (decimals === 0) {
    const whole = formatWhole(value, range);
    return whole === '' ? '' : `${whole}%`;
  }
  const n = finiteOf(value);
  return n === null ? '' : `${roundTo(clampTo(n, range), 1).toFixed(1)}%`;
}

/** A whole number of days: "7"; "" when there is none. */
export function formatDays(value: unknown): string {
  return formatWhole(value, FIGURE_RANGES.days);
}

/**
 * The size of a change between two figures of the range, whole: "5" for 72 → 67 or 67 → 72.
 * A change is never more than the range spans, so a broken stored figure cannot make it endless.
 */
export function formatChange(value: unknown, range: FigureRange): string {
  const n = finiteOf(value);
  if (n === null) return '';
  return plainNumber(roundTo(Math.min(Math.abs(n), range.high - range.low), 0));
}

/**
 * A number the model or an old entry put where a text belongs (a title, a verdict), as a short
 * decimal text: at most two decimals ("4.5", "0.3" for 0.1 + 0.2), never an exponent or "-0"; ""
 * for NaN, Infinity, or a number too long to be anything but broken.
 */
export function formatLooseNumber(value: number): string {
  if (!Number.isFinite(value) || Math.abs(value) > FIGURE_RANGES.count.high) return '';
  return plainNumber(noMinusZero(Math.round(value * 100) / 100));
}
