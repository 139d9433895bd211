import { afterEach, describe, expect, it } from 'vitest';
import type { RankEntryWithKeyword, TrackedKeyword } from '../db/index';
import {
  TITLE_PHRASE_WEIGHT, detectRankKeywords, rankChange, rankChangeText, rankChartPoints, rankKeywordCandidates, rankSeriesKey,
  rankSummary, readRankSearch, recheckWarningMinutes, relativeCheckTime,
} from './rankTracker';

describe('detectRankKeywords', () => {
  it.each([
    {
      name: 'a three-word title with a short first word gives the title without it and the whole title',
      title: 'Zen Focus Timer',
      full: '',
      expected: ['focus timer', 'zen focus timer', 'zen focus'],
    },
    { name: 'a first word of five letters adds only the whole title', title: 'Habit Focus Timer', full: '', expected: ['habit focus timer', 'habit focus', 'focus timer'] },
    { name: 'a two-word title is taken whole', title: 'Zen Timer', full: '', expected: ['zen timer'] },
    {
      name: 'a pair hides its words unless one occurs three times',
      title: '',
      full: 'focus timer, sleep timer, study timer',
      expected: ['focus timer', 'timer sleep', 'sleep timer', 'timer study', 'study timer', 'timer'],
    },
    { name: 'a word inside a pair is hidden even as a part of a longer word', title: '', full: 'focus timer time', expected: ['focus timer', 'timer time'] },
    { name: 'words of two characters or fewer never count', title: '', full: 'ui ux go kanban', expected: ['kanban'] },
    { name: 'stop words break pairs and never count alone', title: '', full: 'the best kanban for your team', expected: ['kanban', 'team'] },
    { name: 'accented letters are blanked, hyphens stay inside words', title: '', full: 'café, the to-do', expected: ['caf', 'to-do'] },
  ])('$name', ({ title, full, expected }) => {
    expect(detectRankKeywords(title, '', full)).toEqual(expected);
  });

  it('weighs title phrases at 100, ahead of any pair', () => {
    const candidates = rankKeywordCandidates('Zen Focus Timer', 'zen focus '.repeat(20), '');
    expect(candidates.slice(0, 2)).toEqual([
      { keyword: 'focus timer', weight: TITLE_PHRASE_WEIGHT },
      { keyword: 'zen focus timer', weight: TITLE_PHRASE_WEIGHT },
    ]);
    expect(candidates[2]).toEqual({ keyword: 'zen focus', weight: 3 * 21 });
  });

  it('takes at most 15, the heaviest first', () => {
    const full = Array.from({ length: 40 }, (_, i) => `kw${String.fromCharCode(97 + (i % 26))}${i}`).join(' and ');
    const picked = detectRankKeywords('', 'kwz99 and kwz99 and kwz99 and', full);
    expect(picked).toHaveLength(15);
    expect(picked[0]).toBe('kwz99');
  });
});

describe('rank changes', () => {
  it.each([
    { previous: 12, current: 9, change: 'improved', positions: 3, text: 'improved from #12 to #9 (+3)' },
    { previous: 5, current: 8, change: 'declined', positions: 3, text: 'dropped from #5 to #8 (-3)' },
    { previous: 9, current: null, change: 'lost', positions: 0, text: 'no longer ranked (was #9)' },
    { previous: null, current: 40, change: 'new', positions: 0, text: 'now appears at #40' },
    { previous: 7, current: 7, change: 'stable', positions: 0, text: null },
  ])('$previous → $current: $change', ({ previous, current, change, positions, text }) => {
    const found = rankChange('focus timer', previous, current);
    expect(found).toEqual({ keyword: 'focus timer', previousRank: previous, currentRank: current, change, positions });
    expect(rankChangeText(found!)).toBe(text);
  });

  it('has no change when the keyword was unranked both times', () => {
    expect(rankChange('focus timer', null, null)).toBeNull();
  });
});

describe('readRankSearch', () => {
  const reply = (ids: string[], debugInfo = 'Found') => ({
    results: ids.map((packageName) => ({ packageName, appName: '' })),
    totalFound: ids.length,
    htmlLength: 100,
    debugInfo,
  });

  it.each([
    { name: 'the app first', ids: ['com.me', 'com.b'], rank: 1, count: 2, failed: false },
    { name: 'the app third', ids: ['com.a', 'com.b', 'com.me'], rank: 3, count: 3, failed: false },
    { name: 'the app absent', ids: ['com.a', 'com.b'], rank: null, count: 2, failed: false },
  ])('$name → $rank', ({ ids, rank, count, failed }) => {
    expect(readRankSearch('kw', reply(ids), 'com.me')).toMatchObject({ keyword: 'kw', rank, searchResultCount: count, failed });
  });

  it.each([
    { name: 'an error-status reply', debug: 'HTTP 503 — Play Store returned error' },
    { name: 'a page without results', debug: 'No results extracted from 120 bytes of HTML (status 200).' },
  ])('$name is a failed search with its debug text', ({ debug }) => {
    expect(readRankSearch('kw', reply([], debug), 'com.me')).toEqual({ keyword: 'kw', rank: null, searchResultCount: 0, debugInfo: debug, failed: true });
  });
});

describe('times', () => {
  const now = Date.parse('2026-12-16T12:00:00Z');

  it.each([
    { name: '9.5 minutes ago as database text', last: '2026-12-16 11:50:30', minutes: 10 },
    { name: '9.5 minutes ago as ISO text', last: '2026-12-16T11:50:30.000Z', minutes: 10 },
    { name: 'seconds ago', last: '2026-12-16 11:59:58', minutes: 1 },
    { name: '31 minutes ago', last: '2026-12-16 11:29:00', minutes: null },
    { name: 'never checked', last: null, minutes: null },
  ])('re-check warning: $name → $minutes', ({ last, minutes }) => {
    expect(recheckWarningMinutes(last, now)).toBe(minutes);
  });

  it.each([
    ['2026-12-16 11:59:30', 'just now'],
    ['2026-12-16 11:15:00', '45m ago'],
    ['2026-12-16T09:00:00.000Z', '3h ago'],
    ['2026-12-13 12:00:00', '3d ago'],
    ['not a time', ''],
  ])('relative time of %s is "%s"', (text, label) => {
    expect(relativeCheckTime(text, now)).toBe(label);
  });
});

describe('rankChartPoints', () => {
  const originalTz = process.env.TZ;
  afterEach(() => {
    process.env.TZ = originalTz;
  });

  const tracks: TrackedKeyword[] = [
    { id: 4, packageName: 'com.me', keyword: 'date' },
    { id: 7, packageName: 'com.me', keyword: 'a.b' },
  ];
  let nextId = 1;
  const row = (trackId: number, rank: number | null, checkedAt: string): RankEntryWithKeyword => ({
    id: nextId++,
    trackId,
    rank,
    checkedAt,
    keyword: tracks.find((t) => t.id === trackId)!.keyword,
  });
  const [date, dotted] = [rankSeriesKey(4), rankSeriesKey(7)];

  it('labels the checks of one day with their local time, one point per minute', () => {
    process.env.TZ = 'America/New_York';
    const points = rankChartPoints(
      [row(4, 3, '2026-12-16 15:05:10'), row(7, 12, '2026-12-16 15:05:11'), row(4, 2, '2026-12-16 17:30:00')],
      tracks,
    );
    expect(points).toEqual([
      { date: '10:05 AM', [date]: 3, [dotted]: 12 },
      { date: '12:30 PM', [date]: 2, [dotted]: null },
    ]);
  });

  it('gives one point per day over several days, holding the day’s last rank', () => {
    process.env.TZ = 'America/New_York';
    const points = rankChartPoints(
      [row(4, 9, '2026-12-15 08:00:00'), row(4, 6, '2026-12-15 20:00:00'), row(7, null, '2026-12-15 20:00:01'), row(7, 30, '2026-12-16 01:00:00')],
      tracks,
    );
    expect(points).toEqual([
      { date: '12/15', [date]: 6, [dotted]: null },
      { date: '12/16', [date]: null, [dotted]: 30 },
    ]);
  });

  it('keeps the label and every series apart whatever the keywords are called', () => {
    const [point] = rankChartPoints([row(4, 5, '2026-12-16 10:00:00'), row(7, 8, '2026-12-16 10:00:01')], tracks);
    expect(point.date).toMatch(/^\d{1,2}:00 (AM|PM)$/);
    expect(Object.keys(point).sort()).toEqual(['date', date, dotted].sort());
  });

  it('has no points without rows', () => {
    expect(rankChartPoints([], tracks)).toEqual([]);
  });
});

describe('rankSummary', () => {
  it.each([
    { ranks: [null, null], summary: { ranked: 0, best: null, average: null } },
    { ranks: [4, null, 9, 10], summary: { ranked: 3, best: 4, average: 8 } },
  ])('$ranks', ({ ranks, summary }) => {
    expect(rankSummary(ranks)).toEqual(summary);
  });
});
