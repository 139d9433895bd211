import { describe, expect, it } from 'vitest';
import {
  analysisKeywords, coverageLook, densityBarClass, firstTen, isQuickWin, keywordDensity, seasonBadges, stuffingList, titleOpportunities,
} from './keywordDensity';

// 25 distinct filler words, none a stop word, each used once.
const filler = Array.from({ length: 25 }, (_, i) => `filler${String.fromCharCode(97 + i)}x`).join(' ');

describe('keywordDensity', () => {
  it.each([
    { name: 'every word once: no rows', title: 'Zen', short: 'calm mind', full: 'breathing meditation timer journal', words: [] },
    { name: 'short words and stop words are not counted', title: '', short: '', full: 'go go go the the the app app timer timer', words: ['timer'] },
    { name: 'accented letters split the word', title: '', short: '', full: 'café café', words: ['caf'] },
    { name: 'equal counts keep first-seen order', title: '', short: '', full: 'zebra apple zebra apple mango mango mango', words: ['mango', 'zebra', 'apple'] },
    { name: 'title and short description count too', title: 'Focus', short: 'focus better', full: 'Focus sessions.', words: ['focus'] },
  ])('$name', ({ title, short, full, words }) => {
    expect(keywordDensity(title, short, full).map((r) => r.word)).toEqual(words);
  });

  it('gives density in percent of all counted words and the title and short description membership', () => {
    // 50 counted words with the title's: "timer" twice is 4 %; "timers" in the title holds it.
    const full = `timer timer ${Array.from({ length: 47 }, (_, i) => `word${String.fromCharCode(97 + (i % 26))}${i}`).join(' ')}`;
    const [row] = keywordDensity('Timers', 'to go', full);
    expect(row).toEqual({ word: 'timer', count: 2, density: 4, inTitle: true, inShortDesc: false });
    expect(stuffingList([row])).toBe('"timer" (4.0%)');
  });

  it('warns above 3 % only', () => {
    // "timer" three times among 100 counted words is exactly 3 %.
    const words = Array.from({ length: 97 }, (_, i) => `w${String.fromCharCode(97 + (i % 26))}${String.fromCharCode(97 + Math.floor(i / 26))}q`);
    const rows = keywordDensity('', '', `timer timer timer ${words.join(' ')}`);
    expect(rows).toEqual([expect.objectContaining({ word: 'timer', density: 3 })]);
    expect(stuffingList(rows)).toBeNull();
  });

  it('keeps the 30 most frequent words', () => {
    const words = Array.from({ length: 31 }, (_, i) => `kw${String.fromCharCode(97 + (i % 26))}${String.fromCharCode(97 + Math.floor(i / 26))}`);
    const rows = keywordDensity('', '', [...words, ...words, words[30]].join(' '));
    expect(rows).toHaveLength(30);
    expect(rows[0].word).toBe(words[30]);
    expect(analysisKeywords(rows)).toEqual([words[30], ...words.slice(0, 14)]);
  });

  it('lists at most five frequent words the title lacks', () => {
    const words = ['alpha', 'bravo', 'delta', 'echo', 'golf', 'hotel', 'india'];
    const full = `${words.map((w) => `${w} ${w} ${w}`).join(' ')} kilo kilo ${filler}`;
    expect(titleOpportunities(keywordDensity('Alpha Tracker', '', full)).map((r) => r.word)).toEqual(['bravo', 'delta', 'echo', 'golf', 'hotel']);
  });
});

describe('keyword card decisions', () => {
  it.each([
    [4, 'bg-red-400'],
    [3.01, 'bg-red-400'],
    [3, 'bg-amber-400'],
    [1.6, 'bg-amber-400'],
    [1.5, 'bg-green-400'],
  ])('a density of %s draws its bar %s', (density, bar) => {
    expect(densityBarClass(density)).toBe(bar);
  });

  it.each([
    ['low', 8, true],
    ['medium', 6, false],
    ['high', 1, true],
    ['medium', 7, true],
    ['low', null, false],
  ] as const)('a gap of volume %s and difficulty %s is a quick win: %s', (volume, difficulty, quick) => {
    expect(isQuickWin({ volume, difficulty })).toBe(quick);
  });

  it.each([
    ['strong', 'Strong', '100%'],
    ['moderate', 'Moderate', '65%'],
    ['weak', 'Weak', '30%'],
    ['missing', 'Missing', '5%'],
    ['sideways', 'Weak', '5%'],
  ])('coverage %s shows as %s with a %s bar', (coverage, label, width) => {
    expect(coverageLook(coverage)).toMatchObject({ label, width });
  });

  it('matches season hints written with capitals to the lower-case table word', () => {
    const badges = seasonBadges({ summary: '', hints: [{ keyword: 'Christmas', peakMonths: 'Nov-Dec', trend: 'seasonal', badge: '🎄 Holiday' }] });
    expect(badges.get('christmas')).toBe('🎄 Holiday');
  });

  it('shows ten chips and counts the rest', () => {
    expect(firstTen(Array.from({ length: 13 }, (_, i) => i))).toEqual({ shown: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], more: 3 });
    expect(firstTen([1, 2])).toEqual({ shown: [1, 2], more: 0 });
  });
});
