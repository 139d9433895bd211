// One loopback Gemini fake for a whole test file, wired in as the page's Gemini address.

import { afterAll, afterEach, beforeAll, beforeEach, expect, vi } from 'vitest';
import { startGeminiFake, type GeminiFake } from '../../tests/fakes/gemini';
import type { SqliteShell } from './sqliteShell';
import { patiently } from './patience';

/**
 * Registers the file's hooks: the fake starts before the first test and stops after the last;
 * every test starts with nothing scripted and nothing recorded, and the page pointed at it. The
 * returned fake is usable from the tests and from hooks registered after this call.
 */
export function sharedGeminiFake(): GeminiFake {
  let fake: GeminiFake | undefined;
  const current = (): GeminiFake => {
    if (!fake) throw new Error('The Gemini fake starts in beforeAll');
    return fake;
  };

  beforeAll(async () => {
    fake = await startGeminiFake();
  });
  afterAll(() => fake?.close());
  beforeEach(() => {
    current().reset();
    window.__KESTRAVA_GEMINI_BASE__ = current().base;
  });
  afterEach(() => {
    delete window.__KESTRAVA_GEMINI_BASE__;
  });

  return {
    get base() {
      return current().base;
    },
    get requests() {
      return current().requests;
    },
    script: (...replies) => current().script(...replies),
    setDefault: (reply) => current().setDefault(reply),
    acceptKeys: (keys) => current().acceptKeys(keys),
    reset: () => current().reset(),
    close: () => current().close(),
  };
}

/** What a test sees of one request the page sent: the prompt text and the generation settings. */
export interface SentGeminiRequest<Config = Record<string, unknown>> {
  prompt: string;
  config: Config;
}

/** Every request the fake has recorded, reduced to its prompt and generation settings, in order. */
export function sentGeminiRequests<Config = Record<string, unknown>>(fake: GeminiFake): SentGeminiRequest<Config>[] {
  return fake.requests.map((r) => {
    const body = r.body as { contents: [{ parts: [{ text: string }] }]; generationConfig: Config };
    return { prompt: body.contents[0].parts[0].text, config: body.generationConfig };
  });
}

/**
 * Waits until `count` usage rows are written (the page records usage without awaiting it),
 * then returns their feature labels in the order they were written.
 */
export async function geminiUsageLabels(shell: SqliteShell, count: number): Promise<string[]> {
  const read = () => (shell.raw.prepare('SELECT feature FROM gemini_usage ORDER BY id').all() as { feature: string }[]).map((r) => r.feature);
  await vi.waitFor(() => expect(read()).toHaveLength(count), patiently);
  return read();
}

/** The prompt text of a Gemini request body, or '' for any other body. */
export function promptOfBody(body: unknown): string {
  try {
    return (JSON.parse(String(body)) as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text;
  } catch {
    return '';
  }
}

/**
 * Holds back the page's Gemini requests by prompt, so a test can finish runs in the order it
 * chooses. `hold(needle)` keeps every request whose prompt contains `needle` waiting until the
 * returned release is called; `clear()` forgets the holds (call it after each test).
 */
export function geminiRequestGates(): { hold: (needle: string) => () => void; clear: () => void } {
  const gates = new Map<string, Promise<void>>();
  const realFetch = window.fetch.bind(window);
  return {
    hold(needle) {
      let release!: () => void;
      gates.set(needle, new Promise<void>((r) => (release = r)));
      if (!vi.isMockFunction(window.fetch)) {
        vi.spyOn(window, 'fetch').mockImplementation(async (input, init) => {
          const prompt = promptOfBody(init?.body);
          for (const [text, gate] of gates) if (prompt.includes(text)) await gate;
          return realFetch(input, init);
        });
      }
      return release;
    },
    clear: () => gates.clear(),
  };
}
