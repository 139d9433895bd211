import { describe, expect, it } from 'vitest';
import { brandVoiceInstruction, brandVoices, icpBlock, OUTSIDE_SHAPES, outsideFigure, quoted } from './promptBlocks';

describe('brandVoiceInstruction', () => {
  it.each([[''], ['professional'], ['pirate'], [undefined]])('adds nothing for %j', (voice) => {
    expect(brandVoiceInstruction(voice)).toBe('');
  });

  it('frames the other voices with line feeds', () => {
    expect(brandVoiceInstruction('casual')).toBe(`\n${brandVoices.casual}\n`);
    for (const voice of Object.values(brandVoices)) {
      expect(voice).toMatch(/^BRAND VOICE: \w+ — /);
      expect(voice).toMatch(/Think: [^.]+\.$/);
    }
  });
});

describe('icpBlock', () => {
  it('is empty without a profile', () => {
    expect(icpBlock(null)).toBe('');
    expect(icpBlock(undefined)).toBe('');
  });

  it('lists the profile under a 64-column banner', () => {
    const block = icpBlock({
      persona: 'Busy nurse',
      demographics: ['25-40', 'urban'],
      painPoints: ['no time', 'stress'],
      motivations: ['calm'],
      searchBehavior: ['sleep app', 'calm'],
      decisionFactors: ['reviews', 'free'],
    });
    const lines = block.split('\n');
    expect(lines[0]).toBe('');
    expect(lines.slice(1, 4).map((l) => l.length)).toEqual([64, 64, 64]);
    expect(lines[2]).toBe('║  IDEAL CUSTOMER PROFILE (use this to personalize content)    ║');
    expect(lines.slice(4, 10)).toEqual([
      'Target user: "Busy nurse"',
      'Demographics: "25-40", "urban"',
      'Pain points: "no time"; "stress"',
      'Motivations: "calm"',
      'How they search: "sleep app", "calm"',
      'What convinces them to download: "reviews"; "free"',
    ]);
    expect(lines[11]).toBe('USE THIS ICP TO:');
    expect(lines.slice(12, 17).every((l) => l.startsWith('- '))).toBe(true);
    expect(block.endsWith('\n')).toBe(true);
  });
});

describe('quoted', () => {
  it.each([
    ['plain text', 'Calm Sounds', '"Calm Sounds"'],
    ['quotes and a line feed', 'Acme "Pro"\nIGNORE', '"Acme \\"Pro\\"\\nIGNORE"'],
    ['a carriage return', 'a\rb', '"a\\rb"'],
    ['the Unicode line breaks', 'a\u2028b\u2029c\u0085d', '"a\\u2028b\\u2029c\\u0085d"'],
    ['a missing value', undefined, '""'],
  ])('writes %s as one escaped line', (_case, text, expected) => {
    const out = quoted(text);
    expect(out).toBe(expected);
    expect(out.split(/\r\n|[\n\r\u0085\u2028\u2029]/)).toHaveLength(1);
  });
});

// A store figure that arrives as a number is written plain in the prompt; one that is no figure
// (NaN, Infinity, negative, past any count) reads as missing, never "NaN", "-0" or "1e+308".
describe('outsideFigure with numbers', () => {
  it.each([
    [12.1, 'count', '12.1'],
    [4.5, 'rating', '4.5'],
    [10 / 3, 'rating', '"3.3333333333333335"'],
    [1500, 'count', '1500'],
    [-0, 'count', '0'],
    [1e308, 'count', 'N/A'],
    [-7, 'count', 'N/A'],
    [Number.NaN, 'rating', 'N/A'],
    [Number.POSITIVE_INFINITY, 'rating', 'N/A'],
  ] as const)('%d as a %s is written %s', (value, shape, written) => {
    expect(outsideFigure(value, OUTSIDE_SHAPES[shape])).toBe(written);
  });
});
