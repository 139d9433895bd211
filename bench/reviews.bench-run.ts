// The Reviews tab's work after each fetch: 100 fetched reviews, a third of them already cached,
// merged into the cache and then counted, bucketed by month and cut to the 30 newest.
//   npx vitest run --config bench/vitest.bench.config.ts bench/reviews.bench-run.ts
// Medians after a warm-up; the target is 10,000 cached reviews under 10 ms and ten times the
// reviews at most twelve times the time. A second run merges 100,000 reviews that all share one
// time, or none of which has a time, or that share one time and comments written to share one
// hash: within twice the distinct-time case and under 50 ms.
import { it } from 'vitest';
import { mergeReviews, reviewStats } from '../ui/analytics/reviewStats';
import type { ReviewItem } from '../ui/api/types';
import { collidingComments } from '../ui/test/collidingComments';

const WORDS = ['great', 'crashes', 'love', 'slow', 'sync', 'battery', 'login', 'update', 'ads', 'dark mode'];
const NOW = 1_780_000_000;

/**
 * How the reviews' times are set: an hour apart, all one second, or missing everywhere; or all one
 * second with comments written to share one hash.
 */
type Times = 'distinct' | 'shared' | 'missing' | 'colliding';

/** The comments sharing one hash, for the cache and the fetched reviews (made once). */
let colliding: string[] = [];

function makeReview(i: number, times: Times = 'distinct'): ReviewItem {
  return {
    authorName: `User ${i}`,
    starRating: (i % 5) + 1,
    // One in ten reviews carries no comment, as star-only reviews do; every colliding one has one.
    comment:
      times === 'colliding'
        ? colliding[i]
        : i % 10 === 0
          ? null
          : `Review ${i}: ${WORDS[i % WORDS.length]} ${WORDS[(i * 7) % WORDS.length]} and more words here`,
    // An hour apart: 100,000 reviews span some eleven years of months.
    lastModifiedSeconds: times === 'missing' ? null : String(times === 'distinct' ? NOW - i * 3_600 : NOW),
  };
}

/**
 * Reviews as the page receives them, parsed from the JSON text of the command's or the database's
 * answer (so their texts are plain strings, not the joined pieces the template literal made).
 */
const received = (list: ReviewItem[]): ReviewItem[] => JSON.parse(JSON.stringify(list)) as ReviewItem[];

/** A cache as the database reads it back: newest first by the time text. */
function cacheOf(size: number, times: Times = 'distinct'): ReviewItem[] {
  const list = Array.from({ length: size }, (_, i) => makeReview(i + 67, times));
  // Sort is stable: reviews of one time keep the order they were made in.
  return received(list.sort((a, b) => (a.lastModifiedSeconds! < b.lastModifiedSeconds! ? 1 : a.lastModifiedSeconds! > b.lastModifiedSeconds! ? -1 : 0)));
}

/** 100 fetched: 67 new ones and the 33 newest cached ones. */
const fetchedOf = (times: Times = 'distinct') => received(Array.from({ length: 100 }, (_, i) => makeReview(i, times)));
const fetched = fetchedOf();

function median(samples: number[]): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function time(runs: number, work: () => unknown): number {
  for (let i = 0; i < Math.max(5, runs / 5); i += 1) work();
  const samples: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    work();
    samples.push(performance.now() - start);
  }
  return median(samples);
}

it('merge and statistics over growing caches', () => {
  const figures: Array<{ size: number; ms: number; floor: number }> = [];
  for (const [size, runs] of [[1_000, 400], [10_000, 100], [100_000, 20]] as const) {
    const cache = cacheOf(size);
    let shown = 0;
    const ms = time(runs, () => {
      const merged = mergeReviews(fetched, cache);
      const stats = reviewStats(merged);
      shown = merged.length + stats.recent.length;
    });
    if (shown !== size + 67 + 30) throw new Error(`unexpected result for ${size}: ${shown}`);
    // The floor: one pass that only reads each cached review's time and comment, which shows how
    // much of any growth is the memory the reviews take rather than the work done on them.
    let sink = 0;
    const floor = time(runs, () => {
      for (const r of cache) sink += (r.lastModifiedSeconds?.length ?? 0) + (r.comment?.length ?? 0);
    });
    if (sink === 0) throw new Error('no reviews read');
    figures.push({ size, ms, floor });
    console.log(`merge + stats, ${size.toLocaleString('en-US')} cached: median ${ms.toFixed(2)} ms (one reading pass: ${floor.toFixed(2)} ms)`);
  }
  const [a, b, c] = figures;
  console.log(`ratio 10,000 / 1,000: ${(b.ms / a.ms).toFixed(1)} x; 100,000 / 10,000: ${(c.ms / b.ms).toFixed(1)} x`);
  console.log(`reading pass ratio 10,000 / 1,000: ${(b.floor / a.floor).toFixed(1)} x; 100,000 / 10,000: ${(c.floor / b.floor).toFixed(1)} x`);
  console.log(`10,000 target (< 10 ms): ${b.ms < 10 ? 'met' : 'not met'}; growth target (<= 12 x): ${c.ms / b.ms <= 12 && b.ms / a.ms <= 12 ? 'met' : 'not met'}`);
});

it('merge and statistics when the reviews share one time or have none', () => {
  const size = 100_000;
  colliding = collidingComments(size + 67);
  const kinds = ['distinct', 'shared', 'missing', 'colliding'] as const;
  const inputs = kinds.map((times) => {
    const newer = fetchedOf(times);
    const cache = cacheOf(size, times);
    // With one time for all, the reviews without a comment are one identity.
    const expected = new Set([...newer, ...cache].map((r) => `${r.lastModifiedSeconds ?? ''}_${r.comment ?? ''}`)).size + 30;
    return { times, newer, cache, expected, samples: [] as number[] };
  });
  // The three kinds take turns, so a busier moment of the machine weighs on all of them alike.
  for (let round = 0; round < 45; round += 1) {
    for (const input of inputs) {
      const start = performance.now();
      const merged = mergeReviews(input.newer, input.cache);
      const shown = merged.length + reviewStats(merged).recent.length;
      const ms = performance.now() - start;
      if (shown !== input.expected) throw new Error(`unexpected result for ${input.times} times: ${shown}, not ${input.expected}`);
      // The first rounds warm up.
      if (round >= 5) input.samples.push(ms);
    }
  }
  const figures = new Map(inputs.map((input) => [input.times, median(input.samples)]));
  for (const [times, ms] of figures) console.log(`merge + stats, ${size.toLocaleString('en-US')} cached, ${times} times: median ${ms.toFixed(2)} ms`);
  const base = figures.get('distinct')!;
  for (const times of ['shared', 'missing', 'colliding'] as const) {
    const ms = figures.get(times)!;
    const met = ms <= 2 * base && ms < 50;
    console.log(`${times} / distinct: ${(ms / base).toFixed(1)} x; target (<= 2 x and < 50 ms): ${met ? 'met' : 'not met'}`);
  }
});
