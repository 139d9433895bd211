// One loopback Gemini fake for a whole test file, wired in as the page's Gemini address.

import { afterAll, afterEach, beforeAll, beforeEach } from 'vitest';
import { startGeminiFake, type GeminiFake } from '../../tests/fakes/gemini';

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
