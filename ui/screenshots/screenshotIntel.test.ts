import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sharedTestDatabase } from '../test/fileDatabase';
import { sharedGeminiFake } from '../test/geminiFake';
import { setSetting } from '../db/index';
import {
  analyzeScreenshotCopy,
  auditPrompt,
  correctAudit,
  isPlaceholderHeadline,
  suggestScreenshotHeadlines,
  suggestScreenshotSubtitles,
  topKeywords,
} from './screenshotIntel';
import { patiently } from '../test/patience';

const shell = sharedTestDatabase({ emptyBeforeEach: ['gemini_usage'] });
const fake = sharedGeminiFake();

beforeEach(async () => {
  await setSetting('geminiApiKey', 'test-key');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
// Usage rows are written after the reply; they land before the next test empties the table.
afterEach(() => shell.ipc.settled());

const sent = () =>
  fake.requests.map((r) => {
    const body = r.body as { contents: [{ parts: [{ text: string }] }]; generationConfig: { temperature: number; responseMimeType: string } };
    return { prompt: body.contents[0].parts[0].text, temperature: body.generationConfig.temperature, mime: body.generationConfig.responseMimeType };
  });

async function usageFeatures(count: number): Promise<string[]> {
  await shell.ipc.settled();
  await vi.waitFor(() => expect(shell.raw.prepare('SELECT COUNT(*) AS n FROM gemini_usage').get()).toEqual({ n: count }), patiently);
  return (shell.raw.prepare('SELECT feature FROM gemini_usage ORDER BY id').all() as Array<{ feature: string }>).map((r) => r.feature);
}

const heads = ['Sleep Better Tonight', '', '', '', '', '', '', ''];

describe('copy helpers', () => {
  it.each([
    ['Sleep sounds & better sleep: try it!', ['sleep', 'sounds', 'better', 'try']],
    ['constructor constructor toString valueOf', ['constructor', 'tostring', 'valueof']],
    ['Über-app: 24/7 café', ['ber', 'app', 'caf']],
  ])('keywords of %s', (text, expected) => {
    expect(topKeywords(text)).toEqual(expected);
  });

  it('keeps the fifteen most frequent words', () => {
    const words = Array.from({ length: 20 }, (_, i) => `word${String.fromCharCode(97 + i)}`);
    expect(topKeywords(`${words.join(' ')} wordt wordt`)).toEqual(['wordt', ...words.slice(0, 19).filter((w) => w !== 'wordt').slice(0, 14)]);
  });

  it.each([
    ['Your Headline', true],
    ['YOUR HEADLINE', true],
    ['Add a compelling subtitle', true],
    ['Screen 12', true],
    ['Screen', false],
    ['Screen 1a', false],
    ['Screens 1', false],
    ['Get Started', false],
  ])('%s is a placeholder: %s', (text, expected) => {
    expect(isPlaceholderHeadline(text)).toBe(expected);
  });
});

describe('audit corrections', () => {
  const shots = (...scores: unknown[]) => scores.map((score) => ({ headline: 'h', hasKeyword: true, hasValueProp: false, hasEmotionalHook: true, score, suggestion: 's' }));
  it.each([
    ['80 off by 15', { screenshots: shots(90, 40), overallScore: 80 }, 65],
    ['75 off by exactly 10', { screenshots: shots(90, 40), overallScore: 75 }, 75],
    ['missing', { screenshots: shots(90, 40) }, 65],
    ['a text', { screenshots: shots(90, 40), overallScore: 'high' }, 65],
    ['out of range but near', { screenshots: shots(100, 100), overallScore: 105 }, 100],
  ])('overall score %s', (_label, reply, expected) => {
    expect(correctAudit(reply).overallScore).toBe(expected);
  });

  it('averages headline and subtitle scores before clamping them, and reads wrong types as empty', () => {
    const audit = correctAudit({
      screenshots: [{ headline: 7, hasKeyword: 'yes', score: 140, suggestion: null }, 'junk'],
      subtitles: [{ subtitle: 'S', reinforcesHeadline: true, score: -20 }],
      overallScore: 0,
      summary: ['x'],
      topSuggestions: ['a', 2, { no: 1 }],
    });
    // Mean of 140, 0 (missing) and -20 is 40; 0 is off by more than 10.
    expect(audit.overallScore).toBe(40);
    expect(audit.screenshots).toEqual([
      { headline: '', hasKeyword: false, hasValueProp: false, hasEmotionalHook: false, score: 100, suggestion: '' },
      { headline: '', hasKeyword: false, hasValueProp: false, hasEmotionalHook: false, score: 0, suggestion: '' },
    ]);
    expect(audit.subtitles?.[0]).toMatchObject({ subtitle: 'S', reinforcesHeadline: true, score: 0 });
    expect(audit.summary).toBe('');
    expect(audit.topSuggestions).toEqual(['a', '2']);
  });

  it('asks for subtitles only when they are sent', () => {
    const without = auditPrompt('Quorvelle', '', ['A'], ['sleep'], null, 'Desc');
    expect(without).toContain('1. Headline: "A"');
    expect(without).not.toContain('"subtitles"');
    expect(without).toContain('Category: Not set');
    const withSubs = auditPrompt('Quorvelle', 'Health', ['A', 'B'], ['sleep'], ['Sub A', ''], 'Desc');
    expect(withSubs).toContain('1. Headline: "A" | Subtitle: "Sub A"\n2. Headline: "B"\n');
    expect(withSubs).toContain('"subtitles"');
  });

  it('runs the audit under its label at 0.7 in JSON mode', async () => {
    fake.script({ text: JSON.stringify({ screenshots: [{ score: 90 }, { score: 40 }], overallScore: 80 }) });
    const audit = await analyzeScreenshotCopy('Quorvelle', 'Health', ['A', 'B'], ['sleep'], null, 'White noise for sleep.');
    expect(audit.overallScore).toBe(65);
    expect(sent()[0]).toMatchObject({ temperature: 0.7, mime: 'application/json' });
    expect(sent()[0].prompt).toContain('(base your analysis on this, NOT the app name):\n"White noise for sleep."\n');
    expect(await usageFeatures(1)).toEqual(['screenshot-intel']);
  });
});

describe('suggestions', () => {
  it('pads, cuts and shortens headlines of a first reply', async () => {
    const nine = 'one two three four five six seven eight nine';
    const eight = 'one two three four five six seven eight';
    fake.script({ text: JSON.stringify({ suggestions: [nine, eight, 3, null, 'Fifth'] }) });
    const result = await suggestScreenshotHeadlines('Quorvelle', 'Health', 'Short', heads, '', 'professional', null);
    expect(result).toEqual(['one two three four five six', eight, '3', '', 'Fifth', 'Discover Quorvelle', 'Discover Quorvelle', 'Discover Quorvelle']);
    expect(sent()[0]).toMatchObject({ temperature: 0.85 });
    expect(sent()[0].prompt).toContain('Short description: "Short"');
    expect(sent()[0].prompt).toContain('1. "Sleep Better Tonight"\n2. (empty — needs a new headline)');
  });

  it('retries a reply without a list once at 0.8 and uses the retry as it is', async () => {
    fake.script({ text: '{}' }, { text: JSON.stringify({ suggestions: [1, null] }) });
    const subs = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'];
    const result = await suggestScreenshotSubtitles('Quorvelle', '', '', heads, subs, 'Full text', 'casual', null);
    expect(result).toEqual(['1', '']);
    expect(sent().map((s) => s.temperature)).toEqual([0.85, 0.8]);
    expect(sent()[0].prompt).toContain('1. Headline: "Sleep Better Tonight" | Subtitle: "a"\n2. Headline: (empty) | Subtitle: "b"');
    expect(await usageFeatures(2)).toEqual(['subtitle-suggest', 'subtitle-suggest-retry']);
  });

  it('falls back to the texts sent when the retry has no list either', async () => {
    fake.script({ text: '{}' }, { text: '{"suggestions": "no"}' });
    const result = await suggestScreenshotHeadlines('Quorvelle', '', '', heads, 'Full', 'professional', null);
    expect(result).toEqual(heads);
    expect(await usageFeatures(2)).toEqual(['headline-suggest', 'headline-suggest-retry']);
  });

  it('cuts subtitles of more than twelve words to eight', async () => {
    const thirteen = Array.from({ length: 13 }, (_, i) => `w${i}`).join(' ');
    const twelve = Array.from({ length: 12 }, (_, i) => `w${i}`).join(' ');
    fake.script({ text: JSON.stringify({ suggestions: [thirteen, twelve] }) });
    const result = await suggestScreenshotSubtitles('Q', '', '', heads, heads, 'Full', 'professional', null);
    expect(result[0]).toBe('w0 w1 w2 w3 w4 w5 w6 w7');
    expect(result[1]).toBe(twelve);
    expect(result.slice(2)).toEqual(['', '', '', '', '', '']);
  });
});
