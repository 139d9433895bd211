import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { badRequest, startGeminiFake, type GeminiFake, type GeminiReply } from '../../tests/fakes/gemini';
import { geminiUsageLabels, sentGeminiRequests } from '../test/geminiFake';
import { installSqliteShell, type SqliteShell } from '../test/sqliteShell';

type Generators = typeof import('./listingGenerators');

let fake: GeminiFake;
let shell: SqliteShell | undefined;
let gen: Generators;

beforeAll(async () => {
  fake = await startGeminiFake();
});
afterAll(() => fake.close());

beforeEach(async () => {
  fake.reset();
  window.__KESTRAVA_GEMINI_BASE__ = fake.base;
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  shell = installSqliteShell();
  vi.resetModules();
  const db = await import('../db');
  await db.setSetting('geminiApiKey', 'test-key');
  gen = await import('./listingGenerators');
});
afterEach(() => {
  shell?.close();
  shell = undefined;
  delete window.__KESTRAVA_GEMINI_BASE__;
  vi.restoreAllMocks();
});

const features =
  'Quorvelle tracks nicotine cravings and logs every craving. Nicotine-free streaks grow daily; ' +
  'streaks unlock badges. Breathing exercises calm cravings.';

/** An on-topic description of about `length` characters ending with a sentence. */
function onTopic(length: number): string {
  const sentence = 'Beat nicotine cravings and grow your streaks with calm breathing. ';
  let text = sentence.repeat(Math.ceil(length / sentence.length)).slice(0, length - 1);
  if (text.endsWith(' ')) text = text.slice(0, -1) + 's';
  return text + '.';
}

function reply(full: string, short = 'Quorvelle: Beat nicotine cravings with daily streaks and calm breathing', keywords = ['nicotine']): GeminiReply {
  return { text: JSON.stringify({ shortDescription: short, fullDescription: full, keywords }) };
}

interface Sent {
  prompt: string;
  config: { temperature?: number; maxOutputTokens: number; responseMimeType?: string };
}

const sent = (): Sent[] => sentGeminiRequests<Sent['config']>(fake);
const usageLabels = (count: number) => geminiUsageLabels(shell!, count);

describe('generateListingDescriptions', () => {
  it('writes a good description in one call', async () => {
    fake.script(reply(onTopic(3200)));
    const result = await gen.generateListingDescriptions(features, 'Quorvelle');
    expect(result.fullDescription).toBe(onTopic(3200));
    expect(result.shortDescription).toBe('Quorvelle: Beat nicotine cravings with daily streaks and calm breathing');
    expect(result.keywords).toEqual(['nicotine']);
    const [main] = sent();
    expect(sent()).toHaveLength(1);
    expect(main.config).toEqual({ temperature: 0.85, maxOutputTokens: 16384 });
    expect(main.prompt).toContain(features);
    expect(await usageLabels(1)).toEqual(['descriptions']);
  });

  it('uses a features text of 1800 characters as it is', async () => {
    const text = (features + ' ').repeat(20).slice(0, 1800);
    fake.script(reply(onTopic(3200)));
    await gen.generateListingDescriptions(text, 'Quorvelle');
    expect(sent()).toHaveLength(1);
    expect(sent()[0].prompt).toContain(text);
  });

  it('condenses 2100 characters first, and ignores a summary of 80 characters', async () => {
    const text = (features + ' ').repeat(20).slice(0, 2100);
    fake.script({ text: 's'.repeat(80) }, reply(onTopic(3200)));
    await gen.generateListingDescriptions(text, 'Quorvelle');
    const [summary, main] = sent();
    expect(summary.config).toEqual({ temperature: 0.7, maxOutputTokens: 2048 });
    expect(summary.prompt).toContain(text);
    expect(main.prompt).toContain(text);
    expect(await usageLabels(2)).toEqual(['descriptions-summarize', 'descriptions']);
  });

  it('writes from a longer summary and keeps going when condensing fails', async () => {
    const text = (features + ' ').repeat(20).slice(0, 2100);
    const summary = '• Tracks nicotine cravings, streaks and breathing. '.repeat(4);
    fake.script({ text: `  ${summary}  ` }, reply(onTopic(3200)));
    await gen.generateListingDescriptions(text, 'Quorvelle');
    expect(sent()[1].prompt).toContain(summary.trim());
    expect(sent()[1].prompt).not.toContain(text);

    fake.reset();
    fake.script(badRequest(), reply(onTopic(3200)));
    const result = await gen.generateListingDescriptions(text, 'Quorvelle');
    expect(result.fullDescription).toBe(onTopic(3200));
    expect(sent()[1].prompt).toContain(text);
  });

  it('retries a description that drifts off topic and takes the retry that stays on it', async () => {
    const drifted = 'Stay sober from alcohol with sponsors and meetings every week. '.repeat(55).trimEnd();
    fake.script(reply(drifted), reply(onTopic(3100)));
    const result = await gen.generateListingDescriptions(features, 'Quorvelle');
    expect(result.fullDescription).toBe(onTopic(3100));
    expect(sent()[1].config).toEqual({ temperature: 0.7, maxOutputTokens: 16384 });
    expect(sent()[1].prompt).toBe(sent()[0].prompt);
    expect(await usageLabels(2)).toEqual(['descriptions', 'descriptions-retry']);
    expect(console.warn).toHaveBeenCalledWith(expect.stringMatching(/^\[Kestrava\] Topic drift detected: only 0\/\d+ domain terms found \(0%\)/));
  });

  it('keeps the first result when the retry fails or is worse', async () => {
    const drifted = 'Stay sober from alcohol with sponsors and meetings every week. '.repeat(55).trimEnd();
    fake.script(reply(drifted), badRequest());
    expect((await gen.generateListingDescriptions(features, 'Quorvelle')).fullDescription).toBe(drifted);

    fake.reset();
    fake.script(reply(drifted), reply(drifted.slice(0, 3000) + '.'));
    expect((await gen.generateListingDescriptions(features, 'Quorvelle')).fullDescription).toBe(drifted);
  });

  it('expands a description of 2400 characters, and ignores an expansion of 1900', async () => {
    fake.script(reply(onTopic(2400)), { text: onTopic(1900) });
    expect((await gen.generateListingDescriptions(features, 'Quorvelle', null, false)).fullDescription).toBe(onTopic(2400));
    const expansion = sent()[1];
    expect(expansion.config).toEqual({ temperature: 0.7, maxOutputTokens: 16384 });
    expect(expansion.prompt).toContain(`---\n${JSON.stringify(onTopic(2400))}\n---`);
    expect(expansion.prompt).toContain('It is 2400 characters long');
    expect(expansion.prompt).toContain('Do not include any emojis.');
    expect(await usageLabels(2)).toEqual(['descriptions', 'descriptions-expand']);

    fake.reset();
    fake.script(reply(onTopic(2400)), { text: '## More\n' + onTopic(3300) });
    expect((await gen.generateListingDescriptions(features, 'Quorvelle')).fullDescription).toBe('MORE\n' + onTopic(3300));
  });

  it('expands a description that stops mid-sentence, and survives a failed expansion', async () => {
    const unfinished = onTopic(3000).slice(0, -1) + ' and then';
    fake.script(reply(unfinished), badRequest());
    expect((await gen.generateListingDescriptions(features, 'Quorvelle')).fullDescription).toBe(unfinished);
    expect(sent()).toHaveLength(2);
  });

  it('cuts the returned texts to the store limits', async () => {
    const long = onTopic(3900) + ' ' + onTopic(300);
    const short = 'Quorvelle: beat nicotine cravings, ' + 'grow calm streaks every day with breathing and badges';
    fake.script(reply(long, `**${short}**`));
    const result = await gen.generateListingDescriptions(features, 'Quorvelle');
    expect(result.fullDescription.length).toBeLessThanOrEqual(4000);
    expect(result.fullDescription.endsWith('.')).toBe(true);
    expect(result.shortDescription).toBe('Quorvelle: beat nicotine cravings');
  });

  it('fails with the client error or its own text when the main call gives nothing usable', async () => {
    fake.script({ status: 500, body: 'boom' });
    await expect(gen.generateListingDescriptions(features, 'Quorvelle')).rejects.toThrow('Gemini API error (500): boom');
    fake.script({ text: 'Sorry, I cannot write that.' });
    await expect(gen.generateListingDescriptions(features, 'Quorvelle')).rejects.toThrow('Failed to parse description response');
  });
});

describe('suggestPlayTags', () => {
  it('asks for JSON and keeps the complete tags', async () => {
    fake.script({
      text: JSON.stringify({
        tags: [
          { tag: 'Quit smoking', reason: 'Core purpose', relevance: 'high' },
          { tag: 'Habits' },
          { tag: 'Health', reason: 'Wellbeing', relevance: 'medium' },
        ],
      }),
    });
    const result = await gen.suggestPlayTags('Quorvelle', 'HEALTH_AND_FITNESS', 'Quit nicotine', onTopic(1500));
    expect(result).toEqual({
      tags: [
        { tag: 'Quit smoking', reason: 'Core purpose', relevance: 'high' },
        { tag: 'Health', reason: 'Wellbeing', relevance: 'medium' },
      ],
      consoleUrl: 'https://play.google.com/console/developers',
    });
    expect(sent()[0].config).toEqual({ temperature: 0.3, maxOutputTokens: 4096, responseMimeType: 'application/json' });
    expect(sent()[0].prompt).toContain('Category: HEALTH_AND_FITNESS');
    expect(await usageLabels(1)).toEqual(['tag-suggest']);
  });

  it('answers no tags and no console address when the reply has no tag list', async () => {
    fake.script({ text: '{"tags": {"a": 1}}' });
    expect(await gen.suggestPlayTags('Q', '', '', '')).toEqual({ tags: [], consoleUrl: '' });
  });
});
