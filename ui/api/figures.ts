// The one reader and the one formatter of the figures the pages and reports print: money,
// counts (installs, reviews, users), ranks and return multiples, as the model answers them, as a
// cache entry holds them and as the developer types them.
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
} as const satisfies Record<FigureKind | 'cpi', { low: number; high: number }>;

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

function inRange(n: number, kind: FigureKind): boolean {
  const { low, high } = FIGURE_RANGES[kind];
  return Number.isFinite(n) && n >= low && n <= high;
}

/** One plain number of the kind, decorations allowed; null when there is none or it is out of range. */
function single(text: string, kind: FigureKind): number | null {
  const t = bare(text, kind);
  if (t === '' || !SINGLE.test(t) || !/\d/.test(t)) return null;
  const n = Number(t.replace(/,/g, ''));
  return inRange(n, kind) ? n : null;
}

/**
 * Reads a figure of the kind from whatever holds it: a number within the kind's range, or text
 * around one ("$1,500/mo", "Top 500", "#Top 10", "500$") read as that number. A span ("200-500")
 * or a band ("10,000+") of such numbers is kept as text with bare numbers; other words are kept
 * as written. Missing, empty, out of range, NaN, Infinity or exponent text are no figure.
 */
export function readFigure(value: unknown, kind: FigureKind): Figure {
  if (typeof value === 'number') return inRange(value, kind) ? value : null;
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
    if (low !== null && high !== null) return `${low}-${high}`;
  }
  const band = BAND.exec(text);
  if (band) {
    const low = single(band[1], kind);
    if (low !== null) return `${low}+`;
  }
  // Words are the model's own ("Varies"); a text of digits that is no figure is not.
  return NO_WORDS.test(text) ? null : text;
}

/** A figure as its decimal text ("500"), its kept text, or "" for none: the form replies are stored in. */
export function figureText(value: unknown, kind: FigureKind): string {
  const figure = readFigure(value, kind);
  return figure === null ? '' : String(figure);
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

function number(n: number, kind: FigureKind, style: FigureStyle): string {
  if (kind === 'money') return `$${(style.cents ? numberFormats.cents : numberFormats.money).format(n)}`;
  return (kind === 'multiple' ? numberFormats.multiple : numberFormats.whole).format(n);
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
