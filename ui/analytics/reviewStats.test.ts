import { describe, expect, it } from 'vitest';
import { collidingComments } from '../test/collidingComments';
import { fastestRuns } from '../test/fastestRuns';
import { mergeReviews, reviewIdentity, reviewStats, type ReviewRecord } from './reviewStats';

/** Seconds of a local calendar day, so month buckets do not depend on the machine's zone. */
const at = (year: number, month: number, day = 15) => String(Math.floor(new Date(year, month - 1, day, 12).getTime() / 1000));

const review = (comment: string | null, seconds: string | null, starRating: number | null = 5, authorName = 'A'): ReviewRecord => ({
  authorName,
  starRating,
  comment,
  lastModifiedSeconds: seconds,
});

/** Distinct comments of the length the colliding ones have. */
const others = (count: number) => Array.from({ length: count }, (_, i) => `Other comment ${i} `.padEnd(40, '.'));

describe('mergeReviews', () => {
  it.each([
    {
      name: 'same seconds and comment appear once, the fetched copy kept',
      fetched: [review('Great', '100', 5, 'fetched')],
      cached: [review('Great', '100', 4, 'cached')],
      expected: [['Great', '100', 'fetched']],
    },
    {
      name: 'same seconds with another comment appear twice',
      fetched: [review('Great', '100')],
      cached: [review('Awful', '100')],
      expected: [['Great', '100', 'A'], ['Awful', '100', 'A']],
    },
    {
      name: 'newest first by the number, not the text ("999" is older than "1000")',
      fetched: [],
      cached: [review('old', '999'), review('new', '1000')],
      expected: [['new', '1000', 'A'], ['old', '999', 'A']],
    },
    {
      name: 'fetched and cached interleave by time; missing or unreadable times sort last',
      fetched: [review('f300', '300'), review('f100', '100'), review('none', null)],
      cached: [review('c400', '400'), review('c200', '200'), review('bad', '12abc')],
      expected: [['c400', '400', 'A'], ['f300', '300', 'A'], ['c200', '200', 'A'], ['f100', '100', 'A'], ['none', null, 'A'], ['bad', '12abc', 'A']],
    },
    {
      name: 'a cache out of time order still drops a copy that is not next to its twin',
      fetched: [],
      cached: [review('x', '5'), review('y', '7'), review('x', '5'), review('y', '7')],
      expected: [['y', '7', 'A'], ['x', '5', 'A']],
    },
    {
      name: 'duplicates inside one list collapse as well',
      fetched: [review('x', '5'), review('x', '5')],
      cached: [review(null, null), review(null, null)],
      expected: [['x', '5', 'A'], [null, null, 'A']],
    },
    {
      name: 'one time shared by a run: a copy anywhere in the run is dropped, the fetched copy kept',
      fetched: [review('y', '5', 5, 'fetched')],
      cached: [review('x', '5'), review('y', '5'), review('x', '5'), review('z', '5'), review('y', '5'), review('z', '5'), review('w', '4')],
      expected: [['y', '5', 'fetched'], ['x', '5', 'A'], ['z', '5', 'A'], ['w', '4', 'A']],
    },
    {
      name: 'no times at all are one time: one review per comment, a missing and an empty comment alike',
      fetched: [],
      cached: [review('a', null), review('b', null), review('a', null), review(null, null), review('', null), review('b', null)],
      expected: [['a', null, 'A'], ['b', null, 'A'], [null, null, 'A']],
    },
  ])('$name', ({ fetched, cached, expected }) => {
    expect(mergeReviews(fetched, cached).map((r) => [r.comment, r.lastModifiedSeconds, r.authorName])).toEqual(expected);
  });

  it('keeps the first of each comment in a long run of one time, in order', () => {
    // Each comment twice, the copies far apart and the texts alike but for a few characters.
    const comments = Array.from({ length: 3000 }, (_, i) => `Same words, review number ${i % 1500}${i % 7 === 0 ? '!' : ''}`);
    const cached = comments.map((c) => review(c, '100'));
    const firsts = [...new Set(comments)];
    expect(firsts.length).toBeGreaterThan(1500);
    expect(mergeReviews([], cached).map((r) => r.comment)).toEqual(firsts);
  });

  it.each([
    { name: 'a few comments among others share one hash', comments: [...collidingComments(10), ...others(50)], copies: 2 },
    { name: 'hundreds of comments share one hash', comments: [...collidingComments(300), ...others(5)], copies: 2 },
    { name: 'two comments come fifty times each', comments: others(2), copies: 50 },
  ])('keeps the first of each comment in a run of one time when $name', ({ comments, copies }) => {
    // The copies come in turn, every other round in the opposite order, so they meet far apart.
    const rounds = Array.from({ length: copies }, (_, round) => (round % 2 === 0 ? comments : [...comments].reverse()));
    const cached = rounds.flat().map((c) => review(c, '100'));
    expect(mergeReviews([], cached).map((r) => r.comment)).toEqual(comments);
  });

  it('merges a long run of one time in time linear in its length, even when its comments share one hash', () => {
    // Against a run of ordinary comments measured alongside: comparing the comments of one hash
    // pair by pair made this some hundreds of times slower.
    const size = 40_000;
    const colliding = collidingComments(size).map((c) => review(c, '100'));
    const ordinary = others(size).map((c) => review(c, '100'));
    const kept: number[] = [];
    const [shared, baseline] = fastestRuns([colliding, ordinary].map((cached) => () => kept.push(mergeReviews([], cached).length)));
    expect(new Set(kept)).toEqual(new Set([size]));
    expect(shared).toBeLessThan(20 * baseline);
  });

  it('identity is time "_" comment, empty for missing parts', () => {
    expect(reviewIdentity(review('Nice', '42'))).toBe('42_Nice');
    expect(reviewIdentity(review(null, null))).toBe('_');
  });
});

describe('reviewStats', () => {
  it('counts reviews without a comment in the distribution only', () => {
    const stats = reviewStats([review(null, at(2026, 3), 1), review('   ', at(2026, 3), 2), review('ok', at(2026, 3), 5)]);
    expect(stats.distribution.map((b) => [b.label, b.count])).toEqual([['1★', 1], ['2★', 1], ['3★', 0], ['4★', 0], ['5★', 1]]);
    expect(stats.recent.map((r) => r.comment)).toEqual(['ok']);
    expect(stats.ratedCount).toBe(3);
    expect(stats.average).toBeCloseTo(8 / 3);
  });

  it('averages only ratings 1 to 5; none rated gives 0', () => {
    const stats = reviewStats([review('a', '1', 4), review('b', '2', null), review('c', '3', 0), review('d', '4', 6)]);
    expect([stats.average, stats.ratedCount]).toEqual([4, 1]);
    expect(reviewStats([review('a', '1', null)])).toMatchObject({ average: 0, ratedCount: 0 });
  });

  it.each([
    {
      name: 'a month of one 4★ and one unrated review averages 4.0',
      reviews: [review('a', at(2026, 2), 4), review('b', at(2026, 2), null)],
      months: [{ month: '26-02', count: 2, avgRating: 4 }],
    },
    {
      name: 'December comes before January',
      reviews: [review('jan', at(2026, 1), 2), review('dec', at(2025, 12), 5), review('dec2', at(2025, 12), 4)],
      months: [{ month: '25-12', count: 2, avgRating: 4.5 }, { month: '26-01', count: 1, avgRating: 2 }],
    },
    {
      name: 'ordered on the full year across a century ("99" before "00")',
      reviews: [review('new', at(2000, 1)), review('old', at(1999, 12))],
      months: [{ month: '99-12', count: 1, avgRating: 5 }, { month: '00-01', count: 1, avgRating: 5 }],
    },
    {
      name: 'a month with no rated review averages 0; unreadable times are left out',
      reviews: [review('a', at(2026, 4), null), review('b', 'soon'), review('c', null), review('d', '')],
      months: [{ month: '26-04', count: 1, avgRating: 0 }],
    },
    {
      name: 'means keep one decimal',
      reviews: [review('a', at(2026, 5), 5), review('b', at(2026, 5), 4), review('c', at(2026, 5), 4)],
      months: [{ month: '26-05', count: 3, avgRating: 4.3 }],
    },
  ])('$name', ({ reviews, months }) => {
    expect(reviewStats(reviews).monthly).toEqual(months);
  });

  it('keeps the 12 latest of 13 months, oldest first', () => {
    const reviews = Array.from({ length: 13 }, (_, i) => review(`m${i}`, at(2025, 1 + i)));
    const monthly = reviewStats(reviews.reverse()).monthly;
    expect(monthly.map((m) => m.month)).toEqual([
      '25-02', '25-03', '25-04', '25-05', '25-06', '25-07', '25-08', '25-09', '25-10', '25-11', '25-12', '26-01',
    ]);
  });

  it('lists the 30 newest commented reviews, newest first, whatever order they came in', () => {
    const reviews = Array.from({ length: 40 }, (_, i) => review(`r${i}`, String(1000 + i)));
    reviews.push(review(null, '5000'), review('no time', null));
    const shuffled = [...reviews].sort((a, b) => (reviewIdentity(a) < reviewIdentity(b) ? 1 : -1));
    const recent = reviewStats(shuffled).recent.map((r) => r.comment);
    expect(recent).toHaveLength(30);
    expect(recent[0]).toBe('r39');
    expect(recent[29]).toBe('r10');
    // Equal times keep their order in the list.
    expect(reviewStats([review('first', '7'), review('second', '7')]).recent.map((r) => r.comment)).toEqual(['first', 'second']);
  });
});
