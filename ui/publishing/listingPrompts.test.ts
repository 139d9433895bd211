import { describe, expect, it } from 'vitest';
import {
  competitorPrompt,
  cutVariantShort,
  featuresContext,
  icpPrompt,
  invalidPersonaError,
  notEnoughVariantsError,
  readCachedIcp,
  readCompetitorReply,
  readIcpReply,
  readVariantsReply,
  usableCompetitors,
  variantsPrompt,
  type CompetitorAnalysis,
} from './listingPrompts';

describe('readIcpReply', () => {
  const now = new Date('2025-03-04T05:06:07.089Z');

  it('keeps text entries longer than two characters, at most eight per list', () => {
    const icp = readIcpReply(
      {
        persona: ' Night-shift nurse ',
        demographics: ['25-40', 'ok', 7, 'Urban'],
        painPoints: Array.from({ length: 9 }, (_, i) => `pain ${i + 1}`),
        motivations: 'not a list',
      },
      now,
    );
    expect(icp).toEqual({
      persona: 'Night-shift nurse',
      demographics: ['25-40', 'Urban'],
      painPoints: ['pain 1', 'pain 2', 'pain 3', 'pain 4', 'pain 5', 'pain 6', 'pain 7', 'pain 8'],
      motivations: [],
      searchBehavior: [],
      decisionFactors: [],
      extractedAt: '2025-03-04T05:06:07.089Z',
    });
  });

  it.each([[{}], [{ persona: '' }], [{ persona: 3 }], [null], [['persona']]])('refuses %j', (reply) => {
    expect(() => readIcpReply(reply)).toThrow(invalidPersonaError);
  });

  it('reads a cached profile leniently and rejects other shapes', () => {
    expect(readCachedIcp({ persona: 'P', painPoints: ['a', 1] })).toMatchObject({ persona: 'P', painPoints: ['a'], demographics: [] });
    expect(readCachedIcp('text')).toBeNull();
    expect(readCachedIcp({ persona: '' })).toBeNull();
  });
});

describe('icpPrompt', () => {
  it('gives name, category and the first 2000 characters of the features', () => {
    const prompt = icpPrompt('f'.repeat(2500), '', '');
    expect(prompt.startsWith('You are a mobile app product strategist. Extract the Ideal Customer Profile (ICP) for this app.')).toBe(true);
    expect(prompt).toContain('App name: the app');
    expect(prompt).toContain('Category: Not specified');
    expect(prompt).toContain(`"${'f'.repeat(2000)}"\n`);
    expect(prompt).not.toContain('f'.repeat(2001));
    expect(prompt).toContain('NOT from the app name');
  });
});

describe('competitors', () => {
  const long = (c: string) => c.repeat(700);

  it('uses cached competitors with a description over 50 characters and no fetch error', () => {
    expect(
      usableCompetitors([
        { appName: 'A', description: long('a') },
        { appName: 'B', description: 'b'.repeat(50) },
        { appName: 'C', description: long('c'), fetchError: 'HTTP 404: App may not exist or page is unavailable' },
        { appName: 'D' },
        'junk',
        { appName: 'E', description: long('e'), fetchError: null },
      ]),
    ).toEqual([
      { appName: 'A', description: long('a') },
      { appName: 'E', description: long('e') },
    ]);
    expect(usableCompetitors(null)).toEqual([]);
    expect(usableCompetitors({ appName: 'A' })).toEqual([]);
  });

  it('writes the first three competitors, 600 characters each', () => {
    const prompt = competitorPrompt(
      ['a', 'b', 'c', 'd'].map((c) => ({ appName: c.toUpperCase(), description: long(c) })),
      'features',
      'Quorvelle',
    );
    expect(prompt).toContain(`COMPETITOR 1: "A"\n"${'a'.repeat(600)}"\n\nCOMPETITOR 2: "B"`);
    expect(prompt).toContain('COMPETITOR 3: "C"');
    expect(prompt).not.toContain('COMPETITOR 4');
    expect(prompt).not.toContain('a'.repeat(601));
    expect(prompt).toContain('YOUR APP: "Quorvelle"');
    expect(prompt.endsWith('Return raw JSON only, no markdown.')).toBe(true);
  });

  it('reads the analysis with empty defaults', () => {
    expect(readCompetitorReply({ gaps: ['g', 2], positioningStatement: 5 })).toEqual({
      commonThemes: [],
      gaps: ['g'],
      differentiators: [],
      positioningStatement: '',
    });
  });
});

describe('featuresContext', () => {
  const analysis: CompetitorAnalysis = {
    commonThemes: ['t1', 't2'],
    gaps: ['g1'],
    differentiators: [],
    positioningStatement: 'Unlike others, we do Y',
  };

  it('appends the insights only when used', () => {
    expect(featuresContext('F', analysis, false)).toBe('F');
    expect(featuresContext('F', null, true)).toBe('F');
    expect(featuresContext('F', analysis, true)).toBe(
      [
        'F',
        '',
        '--- COMPETITIVE DIFFERENTIATION (use these insights to stand out) ---',
        'Positioning: Unlike others, we do Y',
        'Gaps competitors miss (EMPHASIZE THESE): g1',
        "Common competitor themes (cover these but don't lead with them): t1; t2",
      ].join('\n'),
    );
  });
});

describe('variants', () => {
  const variant = (angle: string, extra: Record<string, unknown> = {}) => ({
    angle,
    label: angle,
    shortDescription: 'Quorvelle: calm nights',
    fullDescription: 'Full text.',
    keywords: ['k'],
    ...extra,
  });

  it('fails with fewer than two variants and accepts two', () => {
    expect(() => readVariantsReply({ variants: [variant('feature-led')] })).toThrow(notEnoughVariantsError);
    expect(() => readVariantsReply({ variants: 'x' })).toThrow(notEnoughVariantsError);
    expect(() => readVariantsReply({})).toThrow(notEnoughVariantsError);
    expect(readVariantsReply({ variants: [variant('feature-led'), variant('emotion-led')] })).toHaveLength(2);
  });

  it('strips markdown and cuts each text', () => {
    const [v] = readVariantsReply({
      variants: [
        variant('feature-led', {
          shortDescription: '**Quorvelle**: ' + 'x'.repeat(90),
          fullDescription: '## Sleep\n' + 'y'.repeat(3500) + '\n' + 'z'.repeat(700),
        }),
        variant('emotion-led'),
      ],
    });
    expect(v.shortDescription).toBe(('Quorvelle: ' + 'x'.repeat(90)).slice(0, 78));
    expect(v.fullDescription).toBe('SLEEP\n' + 'y'.repeat(3500));
  });

  it.each([
    ['no blank after 30 cuts to 78', 'a'.repeat(95), 'a'.repeat(78)],
    ['a blank after 30 cuts before it', 'a'.repeat(40) + ' ' + 'b'.repeat(54), 'a'.repeat(40)],
    ['a blank only before 30 cuts to 78', 'a'.repeat(20) + ' ' + 'b'.repeat(74), ('a'.repeat(20) + ' ' + 'b'.repeat(74)).slice(0, 78)],
    ['80 characters stay', 'c'.repeat(80), 'c'.repeat(80)],
    ['an emoji at 78 is not split', 'a'.repeat(77) + '😀'.repeat(5), 'a'.repeat(77)],
  ])('short: %s', (_name, text, expected) => {
    expect(cutVariantShort(text)).toBe(expected);
  });

  it('builds the prompt with its rules and options', () => {
    const plain = variantsPrompt({ features: 'F', appName: 'Quorvelle', useEmoji: false });
    expect(plain.startsWith('You are a world-class Google Play Store copywriter.')).toBe(true);
    expect(plain).toContain('"Quorvelle"');
    expect(plain).toContain('Do NOT include any emojis.');
    expect(plain).toContain('CRITICAL: Determine what this app does from the features above. Do NOT guess from the app name.');
    expect(plain).not.toContain('Learn more at');
    for (const label of ['"Features First"', '"Emotional Appeal"', '"Trust & Authority"']) expect(plain).toContain(label);
    const rich = variantsPrompt({ features: 'F', appName: 'Q', useEmoji: true, website: 'https://q.app' });
    expect(rich).toContain('Use emojis before section headers and bullet lines.');
    expect(rich).toContain('"Learn more at https://q.app"');
  });
});
