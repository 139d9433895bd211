import { describe, expect, it } from 'vitest';
import { asoBreakdown, computeAsoScore, countTokens, keywordTokens, stopWords, type AsoDraftInput } from './aso';

const check = (draft: AsoDraftInput, label: string) => {
  const found = asoBreakdown(draft).find((c) => c.label === label);
  if (!found) throw new Error(`no check ${label}`);
  return found;
};


describe('keywords', () => {
  it('keeps the 121 stop words in their order', () => {
    expect(stopWords.size).toBe(121);
    const words = [...stopWords];
    expect(words.slice(0, 5)).toEqual(['the', 'a', 'an', 'and', 'or']);
    expect(words.slice(-3)).toEqual(['want', 'way', 'well']);
    expect(words.indexOf('app')).toBe(words.indexOf('your') + 1);
  });

  it.each([
    ['Photo-Editor The App ok Café', ['photo', 'editor', 'caf']],
    ['  MAPS maps\tmaps\n42 420 ', ['maps', 'maps', 'maps', '420']],
    ['naïve résumé', ['sum']],
    ['', []],
  ])('tokenizes %j', (input, tokens) => {
    expect(keywordTokens(input)).toEqual(tokens);
  });

  it('counts tokens in order of first occurrence', () => {
    const counts = countTokens(['trail', 'map', 'trail', 'hike', 'map', 'trail']);
    expect([...counts]).toEqual([
      ['trail', 3],
      ['map', 2],
      ['hike', 1],
    ]);
  });
});

describe('score', () => {
  it('gives an empty draft 3, all from keyword variety', () => {
    for (const draft of [{}, null, { appName: 42, assets: 'x', remoteAssets: { loaded: true, screenshotUrls: 'no' } }]) {
      const checks = asoBreakdown(draft as AsoDraftInput);
      expect(checks.map((c) => c.label)).toEqual([
        'App Name',
        'Short Description',
        'Full Description',
        'Keyword in Title',
        'Keywords in Short Desc',
        'Keyword Density',
        'Category',
        'Privacy Policy',
        'Contact Email',
        'App Icon',
        'Feature Graphic',
        'Screenshots',
      ]);
      expect(checks.map((c) => c.maxScore)).toEqual([15, 15, 15, 10, 5, 5, 5, 5, 3, 7, 5, 10]);
      expect(computeAsoScore(draft as AsoDraftInput)).toEqual({ score: 3, max: 100 });
      expect(checks[3].tip).toBe('Add your primary keyword to the app name.');
      expect(checks[5]).toMatchObject({ score: 3, tip: 'Expand keyword variety — use more diverse search terms.' });
      expect(checks[11].tip).toBe('0 screenshots. Upload 4-8 for best results.');
    }
  });

  it.each([
    [0, 0],
    [9, 5],
    [10, 10],
    [19, 10],
    [20, 15],
    [30, 15],
    [31, 8],
  ])('scores a %i-character name %i', (n, points) => {
    expect(check({ appName: `  ${'n'.repeat(n)}  ` }, 'App Name').score).toBe(points);
  });

  it.each([
    [39, 5],
    [40, 10],
    [59, 10],
    [60, 15],
  ])('scores a %i-character short description %i', (n, points) => {
    expect(check({ shortDescription: 's'.repeat(n) + '\n' }, 'Short Description').score).toBe(points);
  });

  it.each([
    ['1999 formatted', 'Intro\n\n' + 'x'.repeat(1992), 12, 'Good formatting — expand to 2000+ characters for better keyword coverage.'],
    ['2000 unformatted', 'y'.repeat(2000), 11, 'Add bullet points or section breaks to improve readability.'],
    ['2000 formatted', 'Intro\n• ' + 'x'.repeat(1992), 15, 'Well-structured description with good length.'],
    ['499 formatted', 'a\n★b' + 'x'.repeat(495), 4, 'Description is too short. Aim for 2000-4000 characters with formatted sections.'],
    ['padding not counted', ' '.repeat(600) + 'x'.repeat(499), 0, 'Description is too short. Aim for 2000-4000 characters with formatted sections.'],
  ])('scores a full description (%s)', (_name, fullDescription, points, tip) => {
    expect(check({ fullDescription }, 'Full Description')).toMatchObject({ score: points, tip });
  });

  it('marks a word of exactly 3 % as fine and one above as overstuffed', () => {
    // 100 distinct tokens, one repeated: 3 of 100 is not above 3 %, 4 of 101 is.
    const words = (n: number) => Array.from({ length: n }, (_, i) => `word${i}`);
    const exact = [...words(97), 'trail', 'trail', 'trail'].join(' ');
    expect(check({ fullDescription: exact }, 'Keyword Density')).toMatchObject({
      score: 5,
      tip: 'Healthy keyword distribution across your description.',
    });
    const above = [...words(97), 'trail', 'trail', 'trail', 'trail', 'maps', 'maps', 'maps', 'maps'].join(' ');
    expect(check({ fullDescription: above }, 'Keyword Density')).toMatchObject({
      score: 1,
      tip: 'Keywords "trail", "maps" are overstuffed (>3% density). Reduce repetition.',
    });
  });

  it.each([
    ['3 local + 3 remote loaded', ['/1', '/2', '/3'], { loaded: true, screenshotUrls: ['a', 'b', 'c'] }, 10, '6 screenshots — good coverage.'],
    ['3 local + 3 remote not loaded', ['/1', '/2', '/3'], { loaded: false, screenshotUrls: ['a', 'b', 'c'] }, 4, '3 screenshots. Upload 4-8 for best results.'],
    ['4 local', ['/1', '/2', '/3', '/4'], undefined, 7, '4 screenshots — good coverage.'],
    ['1 local', ['/1'], undefined, 0, '1 screenshots. Upload 4-8 for best results.'],
  ])('counts screenshots (%s)', (_name, screenshotPaths, remoteAssets, points, tip) => {
    expect(check({ assets: { screenshotPaths }, remoteAssets }, 'Screenshots')).toMatchObject({ score: points, tip });
  });

  it('takes the icon and feature graphic from a local path or a loaded remote address', () => {
    expect(check({ assets: { iconPath: '/i.png' } }, 'App Icon').score).toBe(7);
    expect(check({ remoteAssets: { loaded: true, iconUrls: ['u'] } }, 'App Icon').score).toBe(7);
    expect(check({ remoteAssets: { loaded: false, iconUrls: ['u'] } }, 'App Icon').score).toBe(0);
    expect(check({ remoteAssets: { loaded: true, featureGraphicUrls: ['u'] } }, 'Feature Graphic')).toMatchObject({
      score: 5,
      tip: 'Feature graphic uploaded.',
    });
  });

  it('scores a hiking planner 53 with its top keywords in the title', () => {
    const draft = {
      appName: 'Hiking Trail Planner',
      shortDescription: 'Plan hiking routes, trail maps and elevation offline',
      fullDescription: 'Hiking trail planner with offline maps.\n\n• Trail maps\n• Elevation profiles\n• Route planner for hiking',
      category: 'TRAVEL_AND_LOCAL',
      contactEmail: 'a@b.c',
    };
    expect(computeAsoScore(draft)).toEqual({ score: 53, max: 100 });
    expect(check(draft, 'Keyword in Title')).toMatchObject({
      score: 10,
      tip: 'Title includes 3 top keywords: hiking, trail, planner.',
    });
    expect(check(draft, 'Keywords in Short Desc')).toMatchObject({ score: 5, tip: 'Short description includes 5 relevant keywords.' });
  });

  it('gives partial keyword matches their tips', () => {
    const full = 'trail maps offline trail';
    expect(check({ appName: 'Trail Buddy', fullDescription: full }, 'Keyword in Title')).toMatchObject({
      score: 5,
      tip: 'Title has "trail" but is missing other top keywords. See Keywords tab for suggestions.',
    });
    expect(check({ appName: 'Buddy', fullDescription: full }, 'Keyword in Title')).toMatchObject({
      score: 2,
      tip: 'None of your top keywords appear in the title. See Keywords tab → Generate Strategy for optimized title suggestions.',
    });
    expect(check({ shortDescription: 'Offline buddy', fullDescription: full }, 'Keywords in Short Desc')).toMatchObject({
      score: 3,
      tip: 'Short description is missing important keywords. See Keywords tab for analysis.',
    });
    expect(check({ shortDescription: 'the app', fullDescription: full }, 'Keywords in Short Desc')).toMatchObject({
      score: 0,
      tip: 'Add keywords to your short description.',
    });
  });

  it('never goes above 100', () => {
    const full = 'Intro\n\n' + Array.from({ length: 400 }, (_, i) => `term${i}`).join(' ');
    const top = 'term0 term1 term2';
    const draft = {
      appName: `${top} planner xx`,
      shortDescription: `${top} ` + 's'.repeat(60),
      fullDescription: full.slice(0, 3000),
      category: 'TOOLS',
      privacyPolicyUrl: 'https://p',
      contactEmail: 'a@b.c',
      assets: { iconPath: '/i', featureGraphicPath: '/f', screenshotPaths: ['1', '2', '3', '4', '5', '6', '7'] },
    };
    expect(computeAsoScore(draft)).toEqual({ score: 100, max: 100 });
  });
});
