import { describe, expect, it } from 'vitest';
import { fitToLimit, hasMarkdown, headOf, stripMarkdown } from './listingText';

/** A text of `length` code units with `mark` placed at `at`, filler elsewhere. */
function textWith(length: number, mark: string, at: number): string {
  return 'a'.repeat(at) + mark + 'b'.repeat(length - at - mark.length);
}

describe('fitToLimit', () => {
  it('returns a text within the limit unchanged, trailing blanks included', () => {
    expect(fitToLimit('short text  ', 80)).toBe('short text  ');
    expect(fitToLimit('x'.repeat(4000), 4000)).toHaveLength(4000);
  });

  it.each([
    ['a line break past 75 % cuts there', textWith(4100, '\n', 3500), 3500],
    ['a sentence end past 75 % cuts after the full stop', textWith(4100, '. ', 3500), 3501],
    ['a line break before 75 % cuts at the limit', textWith(4100, '\n', 2900), 4000],
    ['a break exactly at 75 % is not past it', textWith(4100, '\n', 3000), 4000],
  ])('%s', (_name, text, expected) => {
    expect(fitToLimit(text, 4000)).toHaveLength(expected);
  });

  it('takes the later of the last line break and the last sentence end', () => {
    const text = 'a'.repeat(3200) + '\n' + 'a'.repeat(400) + '. ' + 'b'.repeat(600);
    expect(fitToLimit(text, 4000)).toBe(text.slice(0, 3602));
  });

  it('removes the blanks before the cut', () => {
    const text = 'a'.repeat(3990) + '          ' + 'b'.repeat(200);
    expect(fitToLimit(text, 4000)).toBe('a'.repeat(3990));
  });

  it('never splits a surrogate pair at the limit', () => {
    const text = 'a'.repeat(79) + '😀' + 'tail';
    expect(fitToLimit(text, 80)).toBe('a'.repeat(79));
    const fits = 'a'.repeat(78) + '😀' + 'tail';
    expect(fitToLimit(fits, 80)).toBe(fits.slice(0, 80));
  });
});

describe('headOf', () => {
  it('keeps whole characters only', () => {
    expect(headOf('ab😀', 3)).toBe('ab');
    expect(headOf('ab😀', 4)).toBe('ab😀');
    expect(headOf('😀😀', 1)).toBe('');
    expect(headOf('abc', 0)).toBe('');
  });
});

describe('stripMarkdown', () => {
  it.each([
    ['bold', 'Sleep **deeper** tonight', 'Sleep deeper tonight'],
    ['double underscores', 'Sleep __deeper__ tonight', 'Sleep deeper tonight'],
    ['italic after a blank', 'Sleep *deeper*, tonight', 'Sleep deeper, tonight'],
    ['italic glued to a word keeps its marks', 'a*b*c', 'a*b*c'],
    ['single underscores', 'Sleep _deeper_ tonight', 'Sleep deeper tonight'],
    ['snake_case words are left alone', 'use snake_case_name here', 'use snake_case_name here'],
    ['headers become capitals', '## Key features\nText', 'KEY FEATURES\nText'],
    ['seven hashes are not a header', '####### x', '####### x'],
    ['asterisk bullets', '* Offline mode\n* Sync', '★ Offline mode\n★ Sync'],
    ['dash bullets', '- Offline mode', '★ Offline mode'],
    ['a bullet with emphasis inside', '* Fast *and* free', '★ Fast and free'],
    ['quotes', '> Loved by users', 'Loved by users'],
    ['inline code', 'Press `Start` now', 'Press Start now'],
    ['plain text', 'Nothing ★ to change — at all.', 'Nothing ★ to change — at all.'],
  ])('%s', (_name, input, expected) => {
    expect(stripMarkdown(input)).toBe(expected);
  });

  it('leaves nothing the markdown check would catch', () => {
    const text = '# Title\n**Bold** start\n* one\n- two\n### Sub';
    expect(hasMarkdown(text)).toBe(true);
    expect(hasMarkdown(stripMarkdown(text))).toBe(false);
  });
});
