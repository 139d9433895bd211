import { describe, expect, it } from 'vitest';
import {
  acceptExpansion,
  checkTopic,
  cleanDescriptionResult,
  cutShortDescription,
  descriptionParseError,
  descriptionPrompt,
  markdownOk,
  nameKeywords,
  needsExpansion,
  parseDescriptionReply,
  readTagReply,
  tagPrompt,
} from './descriptionPrompts';

describe('nameKeywords', () => {
  it.each([
    ['Kst Focus Timer Pro', ['focus', 'timer']],
    ['The Best Sleep-App for You!', ['sleep', 'you']],
    ['', []],
    ['Ö Café 24/7 Notes', ['caf', 'notes']],
  ])('%j gives %j', (name, expected) => {
    expect(nameKeywords(name)).toEqual(expected);
  });
});

describe('cutShortDescription', () => {
  it('keeps a description of 80 characters', () => {
    const text = 'q'.repeat(80);
    expect(cutShortDescription(text)).toBe(text);
  });

  it('cuts at the last separator past 30 and drops the trailing comma', () => {
    const text = 'a'.repeat(62) + ', ' + 'b'.repeat(31);
    expect(text).toHaveLength(95);
    expect(cutShortDescription(text)).toBe('a'.repeat(62));
  });

  it.each([
    ['a full stop', 'a'.repeat(40) + '. ' + 'b'.repeat(50), 'a'.repeat(40) + '.'],
    ['a dash', 'a'.repeat(40) + ' — ' + 'b'.repeat(50), 'a'.repeat(40)],
    ['a bar', 'a'.repeat(40) + ' | ' + 'b'.repeat(50), 'a'.repeat(40)],
    ['a colon', 'a'.repeat(40) + ': ' + 'b'.repeat(50), 'a'.repeat(40)],
  ])('cuts at %s', (_name, text, expected) => {
    expect(cutShortDescription(text)).toBe(expected);
  });

  it('uses the latest separator, whatever its kind', () => {
    const text = 'a'.repeat(35) + ', ' + 'b'.repeat(10) + ' - ' + 'c'.repeat(50);
    expect(cutShortDescription(text)).toBe('a'.repeat(35) + ', ' + 'b'.repeat(10));
  });

  it('falls back to the last blank past 30, then to 80 characters', () => {
    expect(cutShortDescription('a'.repeat(10) + ', ' + 'b'.repeat(40) + ' ' + 'c'.repeat(40))).toBe(
      'a'.repeat(10) + ', ' + 'b'.repeat(40),
    );
    expect(cutShortDescription('a'.repeat(95))).toBe('a'.repeat(80));
  });

  it('does not leave half an emoji at the cut', () => {
    expect(cutShortDescription('a'.repeat(79) + '🌙🌙')).toBe('a'.repeat(79));
  });
});

describe('parseDescriptionReply', () => {
  it('reads a fenced reply with prose around it', () => {
    const reply = 'Here you go:\n```json\n{"shortDescription": "S", "fullDescription": "F", "keywords": ["k"]}\n```\nEnjoy!';
    expect(parseDescriptionReply(reply)).toEqual({ shortDescription: 'S', fullDescription: 'F', keywords: ['k'] });
  });

  it('closes a reply cut off inside the full description', () => {
    const parsed = parseDescriptionReply('{"shortDescription": "Short one", "fullDescription": "Long text that sto');
    expect(parsed.shortDescription).toBe('Short one');
  });

  it('fails with its own text when there is no object', () => {
    expect(() => parseDescriptionReply('I cannot help with that.')).toThrow(descriptionParseError);
    expect(() => parseDescriptionReply('"just a string"')).toThrow(descriptionParseError);
  });
});

describe('cleanDescriptionResult', () => {
  it('strips markdown and cuts both halves to their limits', () => {
    const full = '## About\n**Great** app.\n' + 'x'.repeat(3000) + '. ' + 'y'.repeat(1100);
    const result = cleanDescriptionResult({
      shortDescription: '**Quorvelle**: ' + 'w '.repeat(50),
      fullDescription: full,
      keywords: ['a', 3, 'b'],
    });
    expect(result.fullDescription.startsWith('ABOUT\nGreat app.\n')).toBe(true);
    expect(result.fullDescription.length).toBeLessThanOrEqual(4000);
    expect(result.fullDescription.endsWith('x.')).toBe(true);
    expect(result.shortDescription.length).toBeLessThanOrEqual(80);
    expect(result.shortDescription.startsWith('Quorvelle: ')).toBe(true);
    expect(result.keywords).toEqual(['a', 'b']);
  });

  it('cuts a 4200-character description back to the sentence end at 3900', () => {
    const full = 'a'.repeat(3900) + '. ' + 'b'.repeat(298);
    expect(full).toHaveLength(4200);
    expect(cleanDescriptionResult({ fullDescription: full }).fullDescription).toHaveLength(3901);
  });

  it('answers empty texts for missing fields', () => {
    expect(cleanDescriptionResult({})).toEqual({ shortDescription: '', fullDescription: '', keywords: [] });
  });
});

describe('description checks', () => {
  const features = 'Track nicotine cravings daily. Nicotine patches reminders. Cravings journal with daily streaks and streaks badges.';

  it('finds topic drift when too few repeated feature words appear', () => {
    const onTopic = 'Beat nicotine cravings with a daily tracker. '.repeat(15);
    const drifted = 'Stay sober from alcohol with meetings and sponsors. '.repeat(15);
    expect(checkTopic(onTopic, features)).toMatchObject({ ok: true });
    const check = checkTopic(drifted, features);
    expect(check.ok).toBe(false);
    expect(check.terms).toEqual(['nicotine', 'cravings', 'streaks']);
    expect(check.found).toEqual([]);
  });

  it('fails a description under 500 characters and passes features without repeated words', () => {
    expect(checkTopic('short', features).ok).toBe(false);
    expect(checkTopic('z'.repeat(600), 'one two three four').ok).toBe(true);
  });

  it.each([
    ['Plain ★ text\nHEADER', true],
    ['Some **bold** text', false],
    ['### Header', false],
    ['#### Four is not caught', true],
    ['* item', false],
    ['- item', false],
    ['-not a bullet', true],
  ])('markdown check of %j is %s', (text, ok) => {
    expect(markdownOk(text)).toBe(ok);
  });

  it.each([
    ['2499 characters ending a sentence', 'x'.repeat(2498) + '.', true],
    ['2601 characters ending a sentence', 'x'.repeat(2600) + '.', false],
    ['2600 characters ending mid-sentence', 'x'.repeat(2600), true],
    ['3199 characters ending mid-sentence', 'x'.repeat(3199), true],
    ['3200 characters ending mid-sentence', 'x'.repeat(3200), false],
    ['2601 characters ending with a parenthesis', 'x'.repeat(2600) + ')', false],
    ['a quote followed by blanks', 'x'.repeat(2600) + '"  ', false],
  ])('expansion of %s: %s', (_name, text, expected) => {
    expect(needsExpansion(text)).toBe(expected);
  });

  it('accepts an expansion only when longer and at least 2000 characters', () => {
    expect(acceptExpansion('y'.repeat(1900), 1500)).toBeNull();
    expect(acceptExpansion('y'.repeat(2300), 2400)).toBeNull();
    expect(acceptExpansion('  **y**' + 'y'.repeat(2999) + '  ', 2400)).toBe('y'.repeat(3000));
    const long = 'y'.repeat(3800) + '\n' + 'z'.repeat(500);
    expect(acceptExpansion(long, 2400)).toBe('y'.repeat(3800));
  });
});

describe('descriptionPrompt', () => {
  const base = { features: 'Tracks nicotine cravings.', appName: 'Kst Focus Timer Pro', useEmoji: true };

  it('carries the rules, the features and the name keywords', () => {
    const prompt = descriptionPrompt(base);
    expect(prompt.startsWith('You are writing a Google Play Store listing. This is CRITICAL context:')).toBe(true);
    expect(prompt).toContain('#1 RULE: GOOGLE PLAY DOES NOT RENDER MARKDOWN');
    expect(prompt).toContain('#2 RULE: THE FEATURES TEXT DEFINES WHAT THIS APP DOES');
    expect(prompt).toContain('Now generate descriptions for "Kst Focus Timer Pro"');
    expect(prompt).toContain('Keywords from app name: [focus, timer]');
    expect(prompt).toContain('Tracks nicotine cravings.');
    expect(prompt).toContain('Download Kst Focus Timer Pro and [first action] today.');
    expect(prompt).not.toContain('Learn more at');
    expect(prompt).not.toContain('EMOJI USAGE: NO');
  });

  it('switches emojis off, adds the voice, the profile and the website line', () => {
    const prompt = descriptionPrompt({
      ...base,
      appName: '',
      useEmoji: false,
      brandVoice: 'casual',
      website: 'https://quorvelle.app',
      icp: { persona: 'Night-shift nurse', demographics: [], painPoints: [], motivations: [], searchBehavior: [], decisionFactors: [] },
    });
    expect(prompt).toContain('EMOJI USAGE: NO — Do not include any emojis anywhere in the output.');
    expect(prompt).toContain('BRAND VOICE: Casual');
    expect(prompt).toContain('Target user: "Night-shift nurse"');
    expect(prompt).toContain('"the app"');
    expect(prompt).toContain('★ [Benefit-led');
    expect(prompt).toContain('✦ [Benefit-led');
    expect(prompt.trimEnd().split('\n').pop()).toContain('Learn more at https://quorvelle.app');
  });

  it('draws its boxes 64 columns wide', () => {
    const lines = descriptionPrompt(base).split('\n').filter((l) => /^[╔║╚]/.test(l));
    expect(lines.length).toBe(6);
    expect(lines.every((l) => l.length === 64)).toBe(true);
  });
});

describe('tags', () => {
  it('puts the inputs into the prompt', () => {
    const prompt = tagPrompt('Quorvelle', '', 'Sleep better', 'd'.repeat(1200));
    expect(prompt).toContain('App: "Quorvelle"');
    expect(prompt).toContain('Category: Not set');
    expect(prompt).toContain('Short description: "Sleep better"');
    expect(prompt).toContain(`Description excerpt: "${'d'.repeat(1000)}"\n`);
  });

  it('keeps entries with a tag and a reason, in order', () => {
    const result = readTagReply({
      tags: [
        { tag: 'Sleep', reason: 'Core', relevance: 'high' },
        { tag: 'Calm' },
        { tag: '', reason: 'empty tag' },
        'junk',
        { tag: 'Noise', reason: 'Sounds', relevance: 'medium' },
      ],
    });
    expect(result.tags.map((t) => t.tag)).toEqual(['Sleep', 'Noise']);
    expect(result.consoleUrl).toBe('https://play.google.com/console/developers');
  });

  it.each([[{ tags: { a: 1 } }], [{}], [null], [['x']]])('answers no tags for %j', (reply) => {
    expect(readTagReply(reply)).toEqual({ tags: [], consoleUrl: '' });
  });
});
