import { describe, expect, it } from 'vitest';
import type { LatestRank, RankEntryWithKeyword } from '../db/index';
import { easeTileClass, rankingRows, sparklines, topActions, type ActionInput } from './growthDashboard';

let nextId = 1;
const check = (keyword: string, rank: number | null, checkedAt: string): RankEntryWithKeyword => ({ id: nextId++, trackId: 0, rank, checkedAt, keyword });
const latestOf = (history: RankEntryWithKeyword[], keywords: string[]): LatestRank[] =>
  keywords.map((keyword) => {
    const last = history.filter((h) => h.keyword === keyword).pop();
    return { trackId: 0, keyword, rank: last?.rank ?? null, checkedAt: last?.checkedAt ?? null };
  });

describe('rankingRows', () => {
  it.each([
    ['one check at 14', [check('k', 14, '2026-01-01 10:00:00')], { rank: 14, trend: 'new', change: 0 }],
    ['never found', [check('k', null, '2026-01-01 10:00:00')], { rank: null, trend: 'new', change: 0 }],
    ['never checked', [], { rank: null, trend: 'new', change: 0 }],
    ['12 then 9', [check('k', 12, '2026-01-01 10:00:00'), check('k', 9, '2026-01-02 10:00:00')], { rank: 9, trend: 'up', change: 3 }],
    ['9 then 12', [check('k', 9, '2026-01-01 10:00:00'), check('k', 12, '2026-01-02 10:00:00')], { rank: 12, trend: 'down', change: 3 }],
    ['7 twice', [check('k', 7, '2026-01-01 10:00:00'), check('k', 7, '2026-01-02 10:00:00')], { rank: 7, trend: 'stable', change: 0 }],
    ['ranked, now not', [check('k', 9, '2026-01-01 10:00:00'), check('k', null, '2026-01-02 10:00:00')], { rank: null, trend: 'lost', change: 0 }],
    ['12, then unranked twice', [check('k', 12, '2026-01-01 10:00:00'), check('k', null, '2026-01-02 10:00:00'), check('k', null, '2026-01-03 10:00:00')],
      { rank: null, trend: 'lost', change: 0 }],
    ['unranked at every check', [check('k', null, '2026-01-01 10:00:00'), check('k', null, '2026-01-02 10:00:00')], { rank: null, trend: 'new', change: 0 }],
    ['unranked, now 40', [check('k', null, '2026-01-01 10:00:00'), check('k', 40, '2026-01-02 10:00:00')], { rank: 40, trend: 'new', change: 0 }],
    ['only the last two checks count', [check('k', 3, '2026-01-01 10:00:00'), check('k', 20, '2026-01-02 10:00:00'), check('k', 18, '2026-01-03 10:00:00')],
      { rank: 18, trend: 'up', change: 2 }],
  ])('%s', (_name, history, expected) => {
    expect(rankingRows(latestOf(history, ['k']), history)).toEqual([{ keyword: 'k', ...expected }]);
  });

  it('keeps five keywords in alphabetical order, one row each', () => {
    const keywords = ['zeta', 'alpha', 'mu', 'beta', 'omega', 'gamma'];
    const history = keywords.map((k, i) => check(k, i + 1, '2026-01-01 10:00:00'));
    // Two checks of one keyword in the same second both come back as its latest.
    const latest = [...latestOf(history, keywords), { trackId: 0, keyword: 'beta', rank: 33, checkedAt: '2026-01-01 10:00:00' }];
    const rows = rankingRows(latest, history);
    expect(rows.map((r) => r.keyword)).toEqual(['alpha', 'beta', 'gamma', 'mu', 'omega']);
    expect(rows[1].rank).toBe(33);
  });

  it('draws the ranked checks of the first five keywords', () => {
    const history = [check('b', 5, 'd1'), check('a', null, 'd1'), check('a', 8, 'd2'), check('b', 4, 'd2')];
    const lines = sparklines(['f', 'e', 'd', 'c', 'b', 'a'], history);
    expect([...lines.keys()]).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(lines.get('a')).toEqual([{ date: 'd2', rank: 8 }]);
    expect(lines.get('b')).toEqual([{ date: 'd1', rank: 5 }, { date: 'd2', rank: 4 }]);
  });
});

const nothing: ActionInput = { asoScore: 80, barrier: null, breakout: null, conversion: null, brand: null, reviews: null, ranksKnown: true, rankingRows: 0 };
const analysed: Partial<ActionInput> = { conversion: { overallScore: 90 }, rankingRows: 2 };
const reviews = (positive: number, negative: number) => ({ positive, negative, neutral: 0, mixed: 0, topIssues: [] });
const actionsOf = (change: Partial<ActionInput>) => topActions({ ...nothing, ...change }).map((a) => [a.label, a.priority, a.tab]);

describe('topActions', () => {
  it.each([
    ['no analyses, no keywords, ASO 45', { asoScore: 45 },
      [['Run your first analysis', 90, 'aso'], ['Improve ASO Score', 55, 'aso'], ['Start tracking keywords', 40, 'ranks']]],
    ['a War Zone market at 2', { ...analysed, barrier: { difficulty: 'War Zone', difficultyScore: 2 } }, [['Review market difficulty', 16, 'market']]],
    ['a Moderate market', { ...analysed, barrier: { difficulty: 'Moderate', difficultyScore: 6 } }, []],
    ['3 positive and 1 negative review', { ...analysed, reviews: reviews(3, 1) }, [['Address negative reviews', 25, 'trends']]],
    ['negatives at exactly 20 %', { ...analysed, reviews: reviews(4, 1) }, []],
    ['an analysis of no reviews', { ...analysed, reviews: reviews(0, 0) }, []],
    ['weak conversion and brand', { ...analysed, conversion: { overallScore: 45 }, brand: { overallScore: 30 } },
      [['Build brand authority', 70, 'aso'], ['Boost conversion copy', 55, 'aso']]],
    ['ranks not read yet', { ...analysed, rankingRows: 0, ranksKnown: false }, []],
    ['no score while the draft is not loaded', { ...analysed, asoScore: null }, []],
    ['a breakout result alone counts as an analysis', { breakout: { estimatedInstalls: '' } as ActionInput['breakout'], rankingRows: 1 }, []],
  ])('%s', (_name, change, expected) => {
    expect(actionsOf(change as Partial<ActionInput>)).toEqual(expected);
  });

  it('shows the three highest, equal priorities in collection order', () => {
    const actions = topActions({ ...nothing, asoScore: 40, conversion: { overallScore: 40 }, brand: { overallScore: 40 }, reviews: reviews(1, 1), rankingRows: 1 });
    expect(actions.map((a) => a.label)).toEqual(['Improve ASO Score', 'Boost conversion copy', 'Build brand authority']);
    expect(actions[0].detail).toBe('Score is 40/100 — strengthen title, description, and keywords');
  });
});

describe('tile helpers', () => {
  it.each([
    [9, 'green'],
    [5, 'amber'],
    [2, 'red'],
    [undefined, 'amber'],
  ])('a market score of %s (10 = easiest) shows %s', (score, colour) => expect(easeTileClass(score)).toContain(colour));
});
