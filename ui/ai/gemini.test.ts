import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { badRequest, GEMINI_PATH, rateLimited, startGeminiFake, type GeminiFake } from '../../tests/fakes/gemini';
import { installSqliteShell, type SqliteShell } from '../test/sqliteShell';
import { patiently } from '../test/patience';

type Gemini = typeof import('./gemini');

let fake: GeminiFake;
let shell: SqliteShell | undefined;
let gemini: Gemini;

beforeAll(async () => {
  fake = await startGeminiFake();
});
afterAll(() => fake.close());

async function setUp(options: Parameters<typeof installSqliteShell>[0] = {}, key: string | null = 'test-key') {
  shell?.close();
  shell = installSqliteShell(options);
  vi.resetModules();
  const db = await import('../db');
  await (await import('../db/connection')).getDb();
  if (key !== null) await db.setSetting('geminiApiKey', key);
  gemini = await import('./gemini');
}

beforeEach(() => {
  fake.reset();
  window.__KESTRAVA_GEMINI_BASE__ = fake.base;
});
afterEach(() => {
  shell?.close();
  shell = undefined;
  delete window.__KESTRAVA_GEMINI_BASE__;
  vi.restoreAllMocks();
});

function usageRows(): Array<{ feature: string; tokens_estimated: number }> {
  return shell!.raw.prepare('SELECT feature, tokens_estimated FROM gemini_usage ORDER BY id').all() as Array<{
    feature: string;
    tokens_estimated: number;
  }>;
}

describe('generateText and generateJson', () => {
  it('generateJson posts the prompt with the key in a header and parses the answer', async () => {
    await setUp();
    fake.script({ text: '{"tags": ["focus", "habits"]}' });
    const result = await gemini.generateJson('Suggest tags', 2048, 'tag-suggest', 0.2);
    expect(result).toEqual({ tags: ['focus', 'habits'] });

    expect(fake.requests).toHaveLength(1);
    const [request] = fake.requests;
    expect(request.method).toBe('POST');
    expect(request.path).toBe(GEMINI_PATH);
    expect([...request.query.keys()]).toEqual([]);
    expect(request.headers['x-goog-api-key']).toBe('test-key');
    expect(request.headers['content-type']).toBe('application/json');
    expect(request.body).toStrictEqual({
      contents: [{ parts: [{ text: 'Suggest tags' }] }],
      generationConfig: { temperature: 0.2, maxOutputTokens: 2048, responseMimeType: 'application/json' },
    });
    await vi.waitFor(() => expect(usageRows()).toEqual([{ feature: 'tag-suggest', tokens_estimated: 10 }]), patiently);
  });

  it('generateText uses the defaults, sends no MIME type and estimates round(characters / 4) tokens', async () => {
    await setUp();
    fake.script({ text: 'a'.repeat(1002) });
    const prompt = 'p'.repeat(3000);
    expect(await gemini.generateText(prompt)).toBe('a'.repeat(1002));
    expect((fake.requests[0].body as { generationConfig: unknown }).generationConfig).toStrictEqual({
      temperature: 0.7,
      maxOutputTokens: 8192,
    });
    await vi.waitFor(() => expect(usageRows()).toEqual([{ feature: 'unknown', tokens_estimated: 1001 }]), patiently);
  });

  it.each([
    ['a 429', rateLimited(), 429],
    ['a 400', badRequest('Invalid JSON payload received.'), 400],
  ])('%s rejects with the status and body and records no usage', async (_name, reply, status) => {
    await setUp();
    fake.script(reply);
    const body = 'body' in reply ? reply.body : '';
    await expect(gemini.generateText('hi', 100, 'descriptions')).rejects.toThrow(
      `Gemini API error (${status}): ${body}`,
    );
    // Give a stray usage write the chance to land before looking.
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(usageRows()).toEqual([]);
  });

  it('returns a truncated answer with a warning', async () => {
    await setUp();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    fake.script({ text: 'cut sho', finishReason: 'MAX_TOKENS' });
    expect(await gemini.generateText('write', 10, 'brand')).toBe('cut sho');
    expect(warn).toHaveBeenCalledWith('[Kestrava] Gemini response truncated (MAX_TOKENS) for feature: brand');
    await vi.waitFor(() => expect(usageRows()).toHaveLength(1), patiently);
  });

  it('answers "" when the reply holds no candidate text', async () => {
    await setUp();
    fake.script({ rawBody: '{"candidates": [{"finishReason": "SAFETY"}]}' }, { rawBody: '{}' });
    expect(await gemini.generateText('one')).toBe('');
    expect(await gemini.generateText('two')).toBe('');
  });

  it('fails before any request without a saved key', async () => {
    await setUp({}, null);
    await expect(gemini.generateText('hi')).rejects.toThrow('Gemini API key not configured. Go to Settings.');
    await setUp({}, '   ');
    await expect(gemini.generateJson('hi')).rejects.toThrow('Gemini API key not configured. Go to Settings.');
    expect(fake.requests).toHaveLength(0);
  });

  it('repairs a fenced, truncated JSON answer', async () => {
    await setUp();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    fake.script({ text: '```json\n{"competitors": [{"name": "A"}, {"name": "B", "why": "fast and', finishReason: 'MAX_TOKENS' });
    expect(await gemini.generateJson('x')).toEqual({ competitors: [{ name: 'A' }, { name: 'B' }] });
  });

  it('says what could not be parsed, with the first 500 characters of the answer', async () => {
    await setUp();
    const answer = `{"a": ${'x'.repeat(600)}}`;
    fake.script({ text: answer });
    const failure = await gemini.generateJson('x').then(() => '', (err: Error) => err.message);
    expect(failure).toMatch(/^Failed to parse Gemini JSON response: .+\n\nRaw \(first 500 chars\): /);
    expect(failure.endsWith(`Raw (first 500 chars): ${answer.slice(0, 500)}`)).toBe(true);
  });

  it('a failed usage write does not fail the call', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await setUp({ failWith: (query) => (query.includes('INSERT INTO gemini_usage') ? 'disk I/O error' : undefined) });
    fake.script({ text: 'fine' });
    expect(await gemini.generateText('x')).toBe('fine');
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('[Kestrava] Could not record Gemini usage:', 'disk I/O error'), patiently);
  });
});

describe('testGeminiKey', () => {
  it('answers whether Gemini accepts the key, with a minimal request and no usage row', async () => {
    await setUp({}, null);
    fake.acceptKeys(['good-key']);
    expect(await gemini.testGeminiKey('good-key')).toBe(true);
    expect(await gemini.testGeminiKey('bad-key')).toBe(false);
    expect(fake.requests[0].headers['x-goog-api-key']).toBe('good-key');
    expect(fake.requests[0].body).toStrictEqual({
      contents: [{ parts: [{ text: 'Say "ok"' }] }],
      generationConfig: { maxOutputTokens: 10 },
    });
    expect(usageRows()).toEqual([]);
  });

  it('answers false when Gemini cannot be reached', async () => {
    await setUp({}, null);
    window.__KESTRAVA_GEMINI_BASE__ = 'http://127.0.0.1:9';
    expect(await gemini.testGeminiKey('any')).toBe(false);
  });
});

describe('geminiBase', () => {
  it('uses the production host unless the core provides another', async () => {
    await setUp({}, null);
    delete window.__KESTRAVA_GEMINI_BASE__;
    expect(gemini.geminiEndpoint()).toBe(
      'https://generativelanguage.googleapis.com/v1beta/models/gemini-2.5-flash:generateContent',
    );
    window.__KESTRAVA_GEMINI_BASE__ = 'http://127.0.0.1:4100/';
    expect(gemini.geminiEndpoint()).toBe(`http://127.0.0.1:4100${GEMINI_PATH}`);
  });
});
