import { describe, expect, it } from 'vitest';
import {
  barrierCandidates, barrierSearchPlan, breakoutBand, budgetStyle, categoryText, comparisonBarWidths,
  nicheWords, searchRefusal,
} from './marketIntel';

describe('barrier search plan', () => {
  it.each([
    ['GAME_PUZZLE', 'puzzle'],
    ['game_action', 'action'],
    ['HEALTH_AND_FITNESS', 'health and fitness'],
    ['', ''],
  ])('category %j → %j', (category, text) => expect(categoryText(category)).toBe(text));

  it('takes the first four telling words of the short description, then the name', () => {
    expect(nicheWords('Track your daily water intake', 'Hydro Buddy')).toEqual(['track', 'daily', 'water', 'intake']);
    expect(nicheWords('The best free app!', 'Go')).toEqual([]);
    expect(nicheWords('', 'Hydro-Buddy')).toEqual(['hydro', 'buddy']);
  });

  it.each([
    [
      'niche words and a category',
      ['HEALTH_AND_FITNESS', 'Track your daily water intake', 'Hydro Buddy'],
      { query: 'track daily water intake', categoryQuery: 'health and fitness', label: 'Niche: "track, daily, water, intake" within health and fitness' },
    ],
    ['no niche words: the app name, the category as label', ['GAME_PUZZLE', 'The best app', 'Go'], { query: 'Go', categoryQuery: 'puzzle', label: 'puzzle' }],
    ['a category equal to the query: one search', ['PUZZLE', '', 'Puzzle'], { query: 'puzzle', categoryQuery: null, label: 'Niche: "puzzle" within puzzle' }],
    ['no category', ['', 'Offline trail maps', 'Bravo'], { query: 'offline trail maps bravo', categoryQuery: null, label: 'Niche: "offline, trail, maps, bravo"' }],
    ['only a category', ['TOOLS', '', ''], { query: 'tools', categoryQuery: null, label: 'tools' }],
  ])('%s', (_case, [category, short, name], plan) => {
    expect(barrierSearchPlan(category, short, name)).toEqual(plan);
  });

  it('keeps each package once, first search first, at most ten', () => {
    const r = (...ids: string[]) => ids.map((packageName) => ({ packageName, appName: packageName }));
    expect(barrierCandidates(r('a.1', 'a.2', 'a.1'), r('a.2', 'b.1'))).toEqual(['a.1', 'a.2', 'b.1']);
    const many = Array.from({ length: 8 }, (_, i) => `p.${i}`);
    expect(barrierCandidates(r(...many), r('q.1', 'q.2', 'q.3'))).toEqual([...many, 'q.1', 'q.2']);
  });

  it('reads a store error status out of an empty search', () => {
    const answer = (debugInfo: string, n = 0) => ({ results: Array.from({ length: n }, () => ({ packageName: 'a.b', appName: '' })), totalFound: n, htmlLength: 0, debugInfo });
    expect(searchRefusal(answer('HTTP 503 — Play Store returned error'))).toBe('HTTP 503 — Play Store returned error');
    expect(searchRefusal(answer('No results extracted from 10 bytes of HTML (status 200). Play Store may be blocking scraping or returning JS-only content.'))).toBeNull();
    expect(searchRefusal(answer('Found 1 unique apps from 10 bytes (status 200)', 1))).toBeNull();
  });
});

describe('colours', () => {
  it.each([
    [8, 'green'],
    [7.9, 'amber'],
    [6, 'amber'],
    [4, 'orange'],
    [3.9, 'red'],
  ])('breakout score %d is %s', (score, band) => expect(breakoutBand(score)).toBe(band));

  it('labels an unknown budget verdict as recommended', () => {
    expect(budgetStyle('organic-possible').label).toBe('Organic Growth Viable');
    expect(budgetStyle('budget-heavy').label).toBe('Heavy Budget Required');
    expect(budgetStyle('whatever').label).toBe('Budget Recommended');
  });

  it('draws comparison bars on 1.2 × the larger value', () => {
    expect(comparisonBarWidths(600, 1200)).toEqual({ you: (600 / 1440) * 100, avg: (1200 / 1440) * 100 });
    expect(comparisonBarWidths(0, 0)).toEqual({ you: 0, avg: 0 });
  });
});
