import { describe, expect, it } from 'vitest';
import type { PublicListing, SearchResults } from '../api/types';
import { publicListing } from '../test/listings';
import {
  bestNameMatch, descriptionPreview, formatRating, formatReviewCount, isPackageName, nameSimilarity, resolveCandidate,
  UNVERIFIED_COMPETITOR_ERROR, type StorePages,
} from './competitorIntel';

const search = (...names: Array<[string, string]>): SearchResults => ({
  results: names.map(([packageName, appName]) => ({ packageName, appName })),
  totalFound: names.length,
  htmlLength: 100,
  debugInfo: '',
});

describe('nameSimilarity', () => {
  it.each([
    ['exact after normalising', 'Focus Timer!', 'focus   timer'.replace(/\s+/g, ' '), 100],
    ['one contains the other', 'Focus', 'Focus Timer - Study', 80],
    ['two of three candidate words', 'Daily Focus Timer', 'Focus Timer - Study & Work', 40],
    ['a repeated word counts once', 'Focus Timer', 'Timer Timer Timer', 30],
    ['no shared word', 'Focus Timer', 'Water Reminder', 0],
    ['non-Latin candidate', 'フォーカス', 'フォーカス', 0],
    ['non-Latin result', 'Focus Timer', '专注计时器', 0],
    ['emoji only', '⏱️', 'Timer', 0],
  ])('%s', (_case, candidate, result, score) => {
    expect(nameSimilarity(candidate, result)).toBeCloseTo(score, 6);
  });

  it('never lets shared words reach a containing name', () => {
    expect(nameSimilarity('a b c', 'c b a c b a')).toBe(60);
    expect(nameSimilarity('a b c', 'c b a c b a')).toBeLessThan(nameSimilarity('a b', 'a b c'));
  });

  it('takes only the best result, and only from 30', () => {
    expect(bestNameMatch('Daily Focus Timer', search(['com.x', 'Water'], ['com.y', 'Focus Timer - Study & Work'], ['com.z', '']))).toEqual({
      packageName: 'com.y',
      score: 40,
    });
    // 1 of 3 words → 20: below the bar.
    expect(bestNameMatch('Daily Focus Timer', search(['com.y', 'Timer Pro']))).toBeNull();
    // A result without a name is never scored, even when its id would match.
    expect(bestNameMatch('Focus', search(['com.focus', '']))).toBeNull();
  });
});

describe('resolveCandidate', () => {
  const listings: Record<string, PublicListing> = {
    'com.hit': publicListing('com.hit', { appName: 'Hit App' }),
    'com.byname': publicListing('com.byname', { appName: 'Focus Timer - Study & Work' }),
    'com.gone': publicListing('com.gone', { fetchError: 'HTTP 404: App may not exist or page is unavailable' }),
  };
  const calls: string[] = [];
  const store: StorePages = {
    async fetchListing(p) {
      calls.push(`fetch ${p}`);
      if (p === 'com.throws') throw 'Network error: refused';
      return listings[p] ?? publicListing(p, { fetchError: 'HTTP 404: App may not exist or page is unavailable' });
    },
    async search(q) {
      calls.push(`search ${q}`);
      if (q === 'Broken Search') throw 'Network error: refused';
      return search(['com.other', 'Water Reminder'], ['com.byname', 'Focus Timer - Study & Work']);
    },
  };
  const candidate = (packageName: string, appName: string) => ({ packageName, appName, reason: 'same users' });

  it.each([
    ['its own package', candidate('com.hit', 'Hit'), 'com.hit', 'Hit', null, ['fetch com.hit']],
    ['a name search', candidate('unknown', 'Daily Focus Timer'), 'com.byname', 'Focus Timer - Study & Work', null, ['fetch unknown', 'search Daily Focus Timer', 'fetch com.byname']],
    ['a failing page, then the name', candidate('com.throws', 'Daily Focus Timer'), 'com.byname', 'Focus Timer - Study & Work', null, ['fetch com.throws', 'search Daily Focus Timer', 'fetch com.byname']],
    ['nothing: the placeholder', candidate('com.gone', 'Sleep Sounds'), 'com.gone', 'Sleep Sounds', UNVERIFIED_COMPETITOR_ERROR, ['fetch com.gone', 'search Sleep Sounds']],
    ['a failing search: the placeholder', candidate('unknown', 'Broken Search'), 'unknown', 'Broken Search', UNVERIFIED_COMPETITOR_ERROR, ['fetch unknown', 'search Broken Search']],
  ])('resolves by %s', async (_case, given, pkg, name, fetchError, expectedCalls) => {
    calls.length = 0;
    const { candidate: resolved, competitor } = await resolveCandidate(given, store);
    expect(resolved).toEqual({ ...given, packageName: pkg, appName: name });
    expect(competitor.packageName).toBe(pkg);
    expect(competitor.fetchError).toBe(fetchError);
    expect(calls).toEqual(expectedCalls);
  });
});

describe('comparison figures', () => {
  it.each([
    ['4.56', '4.6'],
    ['4', '4.0'],
    ['abc', 'abc'],
    ['', '—'],
    ['1e308', '—'],
    ['Infinity', '—'],
    ['-1', '—'],
    ['7.5', '—'],
  ])('rating %j → %j', (text, shown) => expect(formatRating(text)).toBe(shown));

  it.each([
    ['12,345', '12.3K'],
    ['2,500,000', '2.5M'],
    ['1,000,000', '1.0M'],
    ['1,000', '1.0K'],
    ['999', '999'],
    ['999,960', '1.0M'],
    ['many', 'many'],
    ['', '—'],
    ['9'.repeat(400), '—'],
    ['9,007,199,254,740,993', '—'],
  ])('reviews %j → %j', (text, shown) => expect(formatReviewCount(text)).toBe(shown));

  it('previews descriptions at 80 characters', () => {
    expect(descriptionPreview('x'.repeat(80))).toBe('x'.repeat(80));
    expect(descriptionPreview('x'.repeat(81))).toBe(`${'x'.repeat(80)}...`);
    expect(descriptionPreview('')).toBe('—');
  });
});

describe('isPackageName', () => {
  it.each([
    ['com.competitor.app', true],
    ['com.a_b.c2', true],
    ['Focus Timer', false],
    ['com', false],
    ['com..app', false],
    ['com.app/../../etc', false],
    ['https://play.google.com/store/apps/details?id=com.a', false],
    ['1com.app', false],
  ])('%j → %s', (text, ok) => expect(isPackageName(text)).toBe(ok));
});
