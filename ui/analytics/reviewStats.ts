// The review list of the Reviews tab: fetched and cached reviews merged into one list, and the
// figures drawn from it. Both run on every fetch over a cache that only grows, so every step is a
// single pass (the sorts are of at most the fetched batch, of a cache read out of order, or linear
// radix sorts of the comment hashes of reviews that share one time).

import { formatWhole } from '../api/figures';

export interface ReviewRecord {
  authorName?: string | null;
  starRating?: number | null;
  comment?: string | null;
  lastModifiedSeconds?: string | number | null;
}

/** Which review a row is, across fetches: its time and its comment. */
export const reviewIdentity = (review: ReviewRecord): string =>
  `${review.lastModifiedSeconds ?? ''}_${review.comment ?? ''}`;

/** The review's time as whole seconds; missing or unreadable times sort as 0 (oldest). */
export function reviewSeconds(review: ReviewRecord): number {
  const value = review.lastModifiedSeconds;
  if (value === null || value === undefined) return 0;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? Math.trunc(n) : 0;
}

/** A list of reviews with their times in seconds beside them. */
interface Timed<T> {
  reviews: T[];
  seconds: number[];
}

type SeenTimes = Map<string, string | Set<string>>;

const timeKey = (review: ReviewRecord): string => {
  const value = review.lastModifiedSeconds;
  return value === null || value === undefined ? '' : String(value);
};

/** Records the identity (time, comment); false when it was recorded before. */
function firstSight(seen: SeenTimes, time: string, comment: string): boolean {
  const held = seen.get(time);
  if (held === undefined) {
    seen.set(time, comment);
  } else if (typeof held === 'string') {
    if (held === comment) return false;
    seen.set(time, new Set([held, comment]));
  } else {
    if (held.has(comment)) return false;
    held.add(comment);
  }
  return true;
}

/**
 * The reviews whose identity is not in `seen`, recording them there. Identities are held by time
 * and then comment, so no identity text is built per review.
 */
function firstOfEach<T extends ReviewRecord>(list: readonly T[], seen: SeenTimes): Timed<T> {
  const out: Timed<T> = { reviews: [], seconds: [] };
  for (const review of list) {
    if (!firstSight(seen, timeKey(review), review.comment ?? '')) continue;
    out.reviews.push(review);
    out.seconds.push(reviewSeconds(review));
  }
  return out;
}

function newestFirst<T>(list: Timed<T>): Timed<T> {
  const { reviews, seconds } = list;
  for (let i = 1; i < seconds.length; i += 1) {
    // The cache is read newest first by its time text, which only differs from the number order
    // for times of different lengths; sort only when that actually happened.
    if (seconds[i] > seconds[i - 1]) {
      const order = seconds.map((_, k) => k).sort((x, y) => seconds[y] - seconds[x]);
      return { reviews: order.map((k) => reviews[k]), seconds: order.map((k) => seconds[k]) };
    }
  }
  return list;
}

/**
 * A list of `size` slots, allocated once: a list of 100,000 reviews grown step by step is copied
 * into ever larger blocks, and at that size each new block costs more than all the merging.
 * (Filled, because a bare array of that many empty slots is kept as a slow sparse one.)
 */
const resultList = <T>(size: number): T[] => new Array<T>(size).fill(null as T);

/**
 * FNV-1a over the text's UTF-16 units taken two at a time, and its length, then a final mix, so
 * that every byte of the result depends on the whole text.
 */
export function commentHash(text: string): number {
  const n = text.length;
  let h = 0x811c9dc5;
  let i = 0;
  for (; i + 1 < n; i += 2) h = Math.imul(h ^ (text.charCodeAt(i) | (text.charCodeAt(i + 1) << 16)), 0x01000193);
  if (i < n) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193);
  h ^= n;
  h = Math.imul(h ^ (h >>> 16), 0x85ebca6b);
  h = Math.imul(h ^ (h >>> 13), 0xc2b2ae35);
  return h ^ (h >>> 16);
}

/**
 * A hash of another make (the units paired from the second one on, another multiplier, another
 * final mix), so that comments written to share `commentHash` have no reason to share this one.
 */
function secondHash(text: string): number {
  const n = text.length;
  let h = Math.imul(0x9747b28c ^ (n > 0 ? text.charCodeAt(0) : 0), 0x5bd1e995);
  let i = 1;
  for (; i + 1 < n; i += 2) h = Math.imul(h ^ (text.charCodeAt(i) | (text.charCodeAt(i + 1) << 16)), 0x5bd1e995);
  if (i < n) h = Math.imul(h ^ text.charCodeAt(i), 0x5bd1e995);
  h ^= n;
  h = Math.imul(h ^ (h >>> 15), 0x2c1b3c6d);
  h = Math.imul(h ^ (h >>> 12), 0x297a2d39);
  return h ^ (h >>> 15);
}

/** The hashes a long run's comments are ordered by, one within the other. */
const RUN_HASHES = [commentHash, secondHash];

/** Groups up to this long are checked pair by pair; that costs at most this many comparisons a review. */
const SHORT_RUN = 32;

/**
 * Orders `keys` and the offsets beside them by key, stably and in place: a radix sort, which reads
 * and writes memory in order, unlike a hash table of that size.
 */
function radixOrder(keys: Int32Array, offsets: Int32Array): void {
  const n = keys.length;
  let [fromKeys, fromOffsets]: Int32Array[] = [keys, offsets];
  let [toKeys, toOffsets]: Int32Array[] = [new Int32Array(n), new Int32Array(n)];
  const counts = new Int32Array(257);
  for (let shift = 0; shift < 32; shift += 8) {
    counts.fill(0);
    for (let k = 0; k < n; k += 1) counts[((fromKeys[k] >>> shift) & 255) + 1] += 1;
    for (let b = 0; b < 256; b += 1) counts[b + 1] += counts[b];
    for (let k = 0; k < n; k += 1) {
      const at = counts[(fromKeys[k] >>> shift) & 255]++;
      toKeys[at] = fromKeys[k];
      toOffsets[at] = fromOffsets[k];
    }
    [fromKeys, toKeys] = [toKeys, fromKeys];
    [fromOffsets, toOffsets] = [toOffsets, fromOffsets];
  }
  // After an even number of passes the result stands in the arrays given.
}

/**
 * Which reviews of `list[from..to)`, a run of one time, repeat the comment of an earlier review of
 * the run (1 at their offset). A run may hold every review (one time shared by all, or none given,
 * which is one time too), so the check stays linear: the offsets are ordered by their comment's
 * hash, and only comments of one hash are compared. A 32-bit hash can be met by any number of
 * distinct comments written for it, and comparing each of those with all before it grows with the
 * square of their number; so a long stretch of one hash is ordered by the second hash, and a long
 * stretch of both (copies of one comment, above all) by the comment itself, the offset breaking
 * ties so that the first of each comment leads.
 */
function repeatsInRun(list: readonly ReviewRecord[], from: number, to: number): Uint8Array {
  const n = to - from;
  const repeats = new Uint8Array(n);
  const commentAt = (k: number) => list[from + k].comment ?? '';
  const offsets = new Int32Array(n);
  for (let k = 0; k < n; k += 1) offsets[k] = k;
  // `offsets[start..end)` stand in their order in the run and share the hashes before `level`.
  const mark = (start: number, end: number, level: number): void => {
    if (end - start <= SHORT_RUN) {
      for (let a = start + 1; a < end; a += 1) {
        const text = commentAt(offsets[a]);
        for (let b = start; b < a; b += 1) {
          if (!repeats[offsets[b]] && commentAt(offsets[b]) === text) {
            repeats[offsets[a]] = 1;
            break;
          }
        }
      }
    } else if (level < RUN_HASHES.length) {
      const hash = RUN_HASHES[level];
      const group = offsets.subarray(start, end);
      const keys = new Int32Array(group.length);
      for (let k = 0; k < group.length; k += 1) keys[k] = hash(commentAt(group[k]));
      radixOrder(keys, group);
      for (let s = 0; s < group.length; ) {
        let e = s + 1;
        while (e < group.length && keys[e] === keys[s]) e += 1;
        if (e - s > 1) mark(start + s, start + e, level + 1);
        s = e;
      }
    } else {
      const group = Array.from(offsets.subarray(start, end));
      group.sort((x, y) => {
        const cx = commentAt(x);
        const cy = commentAt(y);
        return cx < cy ? -1 : cx > cy ? 1 : x - y;
      });
      for (let k = 1; k < group.length; k += 1) {
        if (commentAt(group[k]) === commentAt(group[k - 1])) repeats[group[k]] = 1;
      }
    }
  };
  mark(0, n, 0);
  return repeats;
}

/**
 * The merge for a cache read as the database gives it, newest first by time text and so (for
 * times of one length) by number: the cached reviews stream straight into the result, with the
 * fetched ones slotted in before them. Two copies of one cached review are then neighbours, so
 * only the current run of equal times is remembered. Null when the cache is not in that order.
 */
function streamSortedCache<T extends ReviewRecord>(fresh: Timed<T>, cached: readonly T[], seen: SeenTimes): T[] | null {
  const out = resultList<T>(fresh.reviews.length + cached.length);
  let k = 0;
  let i = 0;
  let runTime: string | null = null;
  let runFirst = 0;
  // Only a time shared by several comments needs its repeats found.
  let runRepeats: Uint8Array | null = null;
  let last = Number.POSITIVE_INFINITY;
  for (let index = 0; index < cached.length; index += 1) {
    const review = cached[index];
    const time = timeKey(review);
    const comment = review.comment ?? '';
    if (time === runTime) {
      if (runRepeats === null) {
        if (comment === (cached[runFirst].comment ?? '')) continue;
        let runEnd = index + 1;
        while (runEnd < cached.length && timeKey(cached[runEnd]) === time) runEnd += 1;
        runRepeats = repeatsInRun(cached, runFirst, runEnd);
      }
      if (runRepeats[index - runFirst]) continue;
    } else {
      if (runTime !== null && time > runTime) return null;
      runTime = time;
      runFirst = index;
      runRepeats = null;
    }
    const held = seen.get(time);
    if (held !== undefined && (typeof held === 'string' ? held === comment : held.has(comment))) continue;
    const seconds = reviewSeconds(review);
    if (seconds > last) return null;
    last = seconds;
    while (i < fresh.reviews.length && fresh.seconds[i] >= seconds) out[k++] = fresh.reviews[i++];
    out[k++] = review;
  }
  while (i < fresh.reviews.length) out[k++] = fresh.reviews[i++];
  out.length = k;
  return out;
}

/**
 * One list of every review seen: the fetched ones first, so their copy wins, then the cached
 * ones; the first review of each identity is kept, newest first, equal times in that same order.
 */
export function mergeReviews<T extends ReviewRecord>(fetched: readonly T[], cached: readonly T[]): T[] {
  const seen: SeenTimes = new Map();
  const a = newestFirst(firstOfEach(fetched, seen));
  const streamed = streamSortedCache(a, cached, seen);
  if (streamed) return streamed;
  const b = newestFirst(firstOfEach(cached, seen));
  // A stable sort of the fetched-then-cached list, done as the merge of two sorted runs.
  const out = resultList<T>(a.reviews.length + b.reviews.length);
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < a.reviews.length && j < b.reviews.length) {
    out[k++] = a.seconds[i] >= b.seconds[j] ? a.reviews[i++] : b.reviews[j++];
  }
  while (i < a.reviews.length) out[k++] = a.reviews[i++];
  while (j < b.reviews.length) out[k++] = b.reviews[j++];
  return out;
}

export interface RatingBar {
  rating: 1 | 2 | 3 | 4 | 5;
  label: string;
  count: number;
}

export interface MonthPoint {
  /** Two-digit year, "-", two-digit month. */
  month: string;
  count: number;
  /** Mean of the month's rated reviews, one decimal; 0 when none was rated. */
  avgRating: number;
}

export interface ReviewStats<T> {
  distribution: RatingBar[];
  /** Mean over the reviews rated 1 to 5; 0 when none is. */
  average: number;
  ratedCount: number;
  /** The last 12 months with reviews, oldest first. */
  monthly: MonthPoint[];
  /** Reviews with a comment, newest first, at most 30. */
  recent: T[];
}

export const MONTHS_SHOWN = 12;
export const RECENT_SHOWN = 30;

const ratingOf = (review: ReviewRecord): number | null => {
  const r = review.starRating;
  return typeof r === 'number' && Number.isInteger(r) && r >= 1 && r <= 5 ? r : null;
};

export const hasComment = (review: ReviewRecord): boolean => (review.comment ?? '').trim() !== '';

/** The review's time as a decimal number of seconds, or null when it has none that reads. */
function timeOf(review: ReviewRecord): number | null {
  const value = review.lastModifiedSeconds;
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value !== 'string' || value.trim() === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

/** Milliseconds of local midnight on the first of a month (months past December roll over). */
function localMonthStart(year: number, month: number): number {
  const date = new Date(0);
  date.setFullYear(year, month, 1);
  date.setHours(0, 0, 0, 0);
  return date.getTime();
}

const oneDecimal = (n: number) => Math.round(n * 10) / 10;
const pad2 = (n: number) => formatWhole(n).padStart(2, '0');

/** Inserts into a list kept in descending key order, at most `limit` long; equal keys keep arrival order. */
function keepTop<T>(list: Array<{ key: number; value: T }>, key: number, value: T, limit: number): void {
  if (list.length === limit && key <= list[limit - 1].key) return;
  let at = list.length;
  while (at > 0 && list[at - 1].key < key) at -= 1;
  list.splice(at, 0, { key, value });
  if (list.length > limit) list.pop();
}

export function reviewStats<T extends ReviewRecord>(reviews: readonly T[]): ReviewStats<T> {
  const counts = [0, 0, 0, 0, 0];
  let ratedSum = 0;
  let ratedCount = 0;
  // Months keyed by year * 12 + month, so they order on the full year and never on the shown text.
  const months = new Map<number, { count: number; sum: number; rated: number }>();
  const recent: Array<{ key: number; value: T }> = [];
  // A local-time conversion is costly; reviews come newest first, so most fall into the month
  // of the one before, which a comparison with that month's bounds settles without one.
  let monthStart = Number.POSITIVE_INFINITY;
  let monthEnd = Number.NEGATIVE_INFINITY;
  let month = Number.NaN;

  for (const review of reviews) {
    const rating = ratingOf(review);
    if (rating !== null) {
      counts[rating - 1] += 1;
      ratedSum += rating;
      ratedCount += 1;
    }
    const time = timeOf(review);
    if (time !== null) {
      if (!(time >= monthStart && time < monthEnd)) {
        const date = new Date(time * 1000);
        if (Number.isNaN(date.getTime())) {
          month = Number.NaN;
          monthStart = Number.POSITIVE_INFINITY;
          monthEnd = Number.NEGATIVE_INFINITY;
        } else {
          const year = date.getFullYear();
          const m = date.getMonth();
          month = year * 12 + m;
          monthStart = localMonthStart(year, m) / 1000;
          monthEnd = localMonthStart(year, m + 1) / 1000;
        }
      }
      if (!Number.isNaN(month)) {
        const entry = months.get(month) ?? { count: 0, sum: 0, rated: 0 };
        entry.count += 1;
        if (rating !== null) {
          entry.sum += rating;
          entry.rated += 1;
        }
        months.set(month, entry);
      }
    }
    if (hasComment(review)) keepTop(recent, reviewSeconds(review), review, RECENT_SHOWN);
  }

  const latest: Array<{ key: number; value: number }> = [];
  for (const key of months.keys()) keepTop(latest, key, key, MONTHS_SHOWN);
  const monthly = latest.reverse().map(({ key }) => {
    const entry = months.get(key)!;
    const year = Math.floor(key / 12);
    return {
      month: `${pad2(((year % 100) + 100) % 100)}-${pad2((key % 12) + 1)}`,
      count: entry.count,
      avgRating: entry.rated === 0 ? 0 : oneDecimal(entry.sum / entry.rated),
    };
  });

  return {
    distribution: counts.map((count, i) => ({ rating: (i + 1) as RatingBar['rating'], label: `${i + 1}★`, count })),
    average: ratedCount === 0 ? 0 : ratedSum / ratedCount,
    ratedCount,
    monthly,
    recent: recent.map((r) => r.value),
  };
}
