import { describe, expect, it } from 'vitest';
import {
  benchmarkFor,
  categoryLabel,
  cpiPlaceholder,
  cpiRangeLine,
  marketLabel,
  nicheAdjustedCpi,
  nicheContext,
  parseAmount,
  projectVelocity,
  rankTierFor,
  startBudget,
  toneFor,
  type PlannerInput,
} from './budgetPlanner';
import { normalizeBarrier, type NicheBarrier } from './growthDocuments';

const barrier = (difficultyScore: number | null, extra: Partial<NicheBarrier> = {}): NicheBarrier => ({
  difficulty: 'Hard',
  difficultyScore,
  avgRating: 4.3,
  avgReviewCount: 12345.6,
  ...extra,
});

const plan = (extra: Partial<PlannerInput>) =>
  projectVelocity({ appName: 'Tally Forge', category: 'TOOLS', barrier: null, budget: '500', cpiOverride: '', ...extra });

describe('projectVelocity', () => {
  it('TOOLS with $500: cost 2.00, 250 / 58 / 8, "Top 500", a growing timeline and its tips', () => {
    const f = plan({})!;
    expect(f.cpi).toBe(2);
    expect([f.monthlyInstalls, f.weeklyInstalls, f.dailyInstalls]).toEqual([250, 58, 8]);
    expect(f.estimatedRank).toBe('Top 500');
    expect(f.timeline.map((w) => w.installs)).toEqual([58, 61, 64, 67, 70, 73, 75, 78]);
    expect(f.timeline.map((w) => w.cumulative)).toEqual([58, 119, 183, 250, 320, 393, 468, 546]);
    expect(f.timeline.map((w) => w.rank)).toEqual(['Top 500', 'Top 500', 'Top 500', 'Top 500', 'Top 500', 'Top 500', 'Top 500', 'Top 500']);
    expect(f.summary).toBe(
      'At $2.00 CPI (Tools), your $500 monthly budget for Tally Forge projects ~250 installs/month (~8/day). This pace should place you around Top 500 in your niche within 4-6 weeks.',
    );
    expect(f.recommendations).toEqual([
      'Consider concentrating budget into 1-2 weeks for a stronger launch burst rather than spreading thin',
      'Split budget: 60% paid acquisition + 40% ASO optimization for best long-term ROI',
      'Track CPI daily and pause underperforming campaigns within the first 3 days',
    ]);
  });

  it('$0: zeros, "500+", the organic summary and the three organic tips', () => {
    const f = plan({ budget: '0', appName: '', category: 'HEALTH_AND_FITNESS' })!;
    expect([f.monthlyInstalls, f.weeklyInstalls, f.dailyInstalls, f.estimatedRank]).toEqual([0, 0, 0, '500+']);
    expect(f.timeline.every((w) => w.installs === 0 && w.cumulative === 0 && w.rank === '500+')).toBe(true);
    expect(f.summary).toBe(
      'With $0 budget for your app, focus entirely on organic growth through ASO optimization. Expect slow but sustainable growth in the Health And Fitness market.',
    );
    expect(f.recommendations).toEqual([
      'Focus 100% on ASO — optimize title, description, and screenshots before spending any money on Health And Fitness ads',
      'Leverage cross-promotion from your other apps if you have any',
      'Build a presence on Reddit, social media, or niche communities related to health and fitness',
    ]);
  });

  it.each([
    { name: 'empty', budget: '' },
    { name: 'negative', budget: '-300' },
    { name: 'not a number', budget: 'abc' },
  ])('a budget that is $name counts as 0', ({ budget }) => {
    const f = plan({ budget })!;
    expect(f.monthlyInstalls).toBe(0);
    expect(f.summary).toMatch(/^With \$0 budget/);
  });

  it.each(['0', '-2', 'x'])('does nothing with a cost override of %s', (cpiOverride) => {
    expect(plan({ cpiOverride })).toBeNull();
  });

  it('uses a typed cost over the niche value, with the high-cost tip and good velocity', () => {
    const f = plan({ budget: '5000', cpiOverride: '4', barrier: barrier(10) })!;
    expect(f.cpi).toBe(4);
    expect([f.monthlyInstalls, f.weeklyInstalls]).toEqual([1250, 291]);
    expect(f.estimatedRank).toBe('Top 200');
    expect(f.recommendations).toEqual([
      'Your CPI is high for Tools — test different ad creatives and targeting to lower acquisition costs',
      'Good velocity — focus on converting installs to reviews (aim for 2-5% review rate)',
      'Split budget: 60% paid acquisition + 40% ASO optimization for best long-term ROI',
      'Track CPI daily and pause underperforming campaigns within the first 3 days',
      'Easier niche — move fast, strong ASO alone can drive meaningful organic traffic here',
    ]);
  });

  // 10 is the easiest market: the cheapest installs and the "Easier" tip; low scores are the hard ones.
  it.each([
    { d: 10, cpi: 0.8, tip: 'Easier niche' },
    { d: 7, cpi: 0.8 + (3 / 9) * 4.2, tip: 'Easier niche' },
    { d: 6, cpi: 0.8 + (4 / 9) * 4.2, tip: null },
    { d: 5, cpi: 0.8 + (5 / 9) * 4.2, tip: null },
    { d: 4, cpi: 0.8 + (6 / 9) * 4.2, tip: 'Competitive niche' },
    { d: 2.5, cpi: 0.8 + (7.5 / 9) * 4.2, tip: 'Competitive niche' },
    { d: 2, cpi: 0.8 + (8 / 9) * 4.2, tip: 'War Zone niche' },
    { d: 1, cpi: 5, tip: 'War Zone niche' },
    { d: 0, cpi: 5, tip: 'War Zone niche' },
  ])('barrier $d: cost $cpi and tip $tip', ({ d, cpi, tip }) => {
    const f = plan({ category: 'HEALTH_AND_FITNESS', barrier: barrier(d), budget: '0' })!;
    expect(f.cpi).toBeCloseTo(cpi, 10);
    const nicheTips = f.recommendations.filter((t) => / niche — /.test(t));
    expect(nicheTips.map((t) => t.split(' — ')[0])).toEqual(tip ? [tip] : []);
  });

  it('a hard niche at a high cost gives all five tips in order', () => {
    const f = plan({ budget: '100', barrier: barrier(1) })!;
    expect(f.cpi).toBe(4.5);
    expect(f.recommendations.map((t) => t.split(' ').slice(0, 2).join(' '))).toEqual([
      'Your CPI',
      'Consider concentrating',
      'Split budget:',
      'Track CPI',
      'War Zone',
    ]);
  });

  it.each([
    { name: 'without avgRating', value: { difficulty: 'Hard', difficultyScore: 4 } },
    { name: 'with difficultyScore "x"', value: { difficulty: 'Hard', difficultyScore: 'x', avgRating: 'n/a' } },
    { name: 'of an empty object', value: {} },
  ])('a cached barrier $name breaks nothing and yields no NaN', ({ value }) => {
    const b = normalizeBarrier(value)!;
    const f = plan({ barrier: b, category: 'HEALTH_AND_FITNESS' })!;
    const text = JSON.stringify(f) + nicheContext({ shortDescription: 'Track water', appName: 'A', barrier: b, competitorCount: 0 });
    expect(text).not.toMatch(/NaN|undefined/);
    expect(Number.isFinite(f.cpi)).toBe(true);
    expect(cpiRangeLine(benchmarkFor('HEALTH'), 'HEALTH', b)).not.toMatch(/NaN/);
  });
});

describe('benchmarks and labels', () => {
  it.each([
    { category: 'HEALTH_AND_FITNESS', row: [0.8, 2, 5] },
    { category: 'GAME_PUZZLE', row: [0.5, 1.5, 4] },
    { category: 'food_and_drink', row: [1, 2.5, 5.5] },
    // SOCIAL comes before COMMUNICATION in the lookup order.
    { category: 'SOCIAL_COMMUNICATION', row: [1, 2.5, 6] },
    { category: 'ART_AND_DESIGN', row: [0.8, 2, 5] },
    { category: '', row: [0.8, 2, 5] },
  ])('$category uses $row', ({ category, row }) => {
    const b = benchmarkFor(category);
    expect([b.low, b.mid, b.high]).toEqual(row);
  });

  it('HEALTH_AND_FITNESS: "Auto: $2.00" and its range; a barrier adds the niche value', () => {
    const bench = benchmarkFor('HEALTH_AND_FITNESS');
    expect(cpiPlaceholder(nicheAdjustedCpi(bench, null))).toBe('Auto: $2.00');
    expect(cpiRangeLine(bench, 'HEALTH_AND_FITNESS', null)).toBe('Range: $0.80 – $5.00 (Health And Fitness)');
    expect(cpiRangeLine(bench, 'HEALTH_AND_FITNESS', barrier(1))).toBe('Range: $0.80 – $5.00 (Health And Fitness) • Niche-adjusted: $5.00');
    expect(cpiPlaceholder(nicheAdjustedCpi(bench, barrier(10)))).toBe('Auto: $0.80');
  });

  it.each([
    [null, 'General'],
    ['', 'General'],
    ['HEALTH_AND_FITNESS', 'Health And Fitness'],
    ['tools', 'Tools'],
  ])('category %j is labelled %j', (category, label) => {
    expect(categoryLabel(category)).toBe(label);
  });

  it('the market label carries the difficulty when there is one', () => {
    expect(marketLabel('TOOLS', barrier(3))).toBe('Tools (difficulty 3/10, 10 = easiest)');
    expect(marketLabel('TOOLS', barrier(null))).toBe('Tools');
  });

  it.each([
    [5000, 'Top 10'],
    [4999, 'Top 25'],
    [2000, 'Top 25'],
    [1999, 'Top 50'],
    [1000, 'Top 50'],
    [500, 'Top 100'],
    [499, 'Top 200'],
    [200, 'Top 200'],
    [100, 'Top 300'],
    [99, 'Top 500'],
    [50, 'Top 500'],
    [49, '500+'],
    [0, '500+'],
  ])('%i weekly installs rank %s', (weekly, tier) => {
    expect(rankTierFor(weekly)).toBe(tier);
  });

  it.each([
    [9, 10, 50, 'red'],
    [10, 10, 50, 'amber'],
    [49, 10, 50, 'amber'],
    [50, 10, 50, 'green'],
  ] as const)('tile %i with thresholds %i/%i is %s', (value, low, high, tone) => {
    expect(toneFor(value, low, high)).toBe(tone);
  });

  it('the budget field starts at the held spend, else 500', () => {
    expect(startBudget(null)).toBe(500);
    expect(startBudget(plan({ budget: '1200' }))).toBe(1200);
    expect(parseAmount(' 12.5 ')).toBe(12.5);
  });
});

describe('nicheContext', () => {
  it('joins keywords, the barrier figures and the competitor count', () => {
    expect(
      nicheContext({ shortDescription: 'Track your daily water intake with gentle reminders', appName: 'Hydro', barrier: barrier(4), competitorCount: 3 }),
    ).toBe('Niche: track, daily, water, intake, gentle. Market difficulty: Hard (4/10, 10 = easiest). Avg competitor rating: 4.3, avg reviews: 12,346. 3 direct competitors tracked');
  });

  it('falls back to the app name and leaves out what is missing', () => {
    expect(nicheContext({ shortDescription: '  ', appName: 'Hydro Buddy', barrier: null, competitorCount: 0 })).toBe('Niche: hydro, buddy');
    expect(nicheContext({ shortDescription: '', appName: '', barrier: null, competitorCount: 0 })).toBe('');
  });
});
