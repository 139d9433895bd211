// The root view in the real window: start-up, onboarding gate, sidebar, kept pages, the error
// screen and the key-file push, on fresh application folders.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { GEMINI_PATH, startGeminiFake, type GeminiFake } from '../fakes/gemini';
import { App, bodyText, clickNav, runSql, waitFor } from './harness';

const navLabels = (app: App) =>
  app.js<string[]>(
    `const nav = document.querySelector('nav[aria-label="Main"]');
     return nav ? [...nav.querySelectorAll('button')].map((b) => b.textContent) : [];`,
  );
const activeItem = (app: App) =>
  app.js<string | null>(`return document.querySelector('nav [aria-current="page"]')?.textContent ?? null;`);
const mainHeading = (app: App) =>
  app.js<string | null>(`return document.querySelector('main h1, #root h1')?.textContent ?? null;`);
async function reload(app: App) {
  await app.driver.navigate().refresh();
  await app.waitForPage();
}

describe('root view', () => {
  let app: App;
  let gemini: GeminiFake;

  beforeAll(async () => {
    gemini = await startGeminiFake();
    app = await App.start({ endpoints: { geminiBase: gemini.base } });
  });

  afterAll(async () => {
    await app?.close();
    await gemini?.close();
  });

  // The loading screen itself lasts only until the settings load, too briefly to catch reliably
  // from the driver; App.test.tsx shows it before the load resolves.
  it('shows onboarding alone on a fresh profile', async () => {
    const onboarding = await waitFor('the onboarding page', async () =>
      (await bodyText(app)).includes('Welcome to Kestrava'),
    );
    expect(onboarding).toBe(true);
    expect(await navLabels(app)).toEqual([]);
  });

  it('with onboarding complete shows the sidebar in order and the dashboard', async () => {
    await runSql(app, 'INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', ['onboardingComplete', 'true']);
    await reload(app);
    await waitFor('the sidebar', async () => (await navLabels(app)).length > 0);
    expect(await navLabels(app)).toEqual([
      'Dashboard',
      'Screenshot Studio',
      'Analytics',
      'Growth Intel',
      'Prebuild Discovery',
      'Collaboration',
      'Settings',
      'Help',
    ]);
    expect(await activeItem(app)).toBe('Dashboard');
    expect(await mainHeading(app)).toBe('Dashboard');
    const text = await bodyText(app);
    expect(text).toContain('v1.4.2');
    expect(text).toContain('Durmelin');
  });

  it('keeps a visited Analytics page mounted across a visit to Help', async () => {
    await clickNav(app, 'Analytics');
    await waitFor('the Analytics page', async () => (await mainHeading(app)) === 'Analytics & Intelligence');
    // Mark the page's own DOM: it survives only if the page stays mounted.
    await app.js(`document.querySelector('[data-kept-page="analytics"] h1').dataset.visit = 'first';`);
    await clickNav(app, 'Help');
    await waitFor('the Help page', async () => (await bodyText(app)).includes('Keyboard Shortcuts'));
    expect(await activeItem(app)).toBe('Help');
    expect(
      await app.js(`return getComputedStyle(document.querySelector('[data-kept-page="analytics"]')).visibility`),
    ).toBe('hidden');
    await clickNav(app, 'Analytics');
    expect(await app.js(`return document.querySelector('[data-kept-page="analytics"] h1').dataset.visit`)).toBe(
      'first',
    );
  });

  it('an error thrown inside a page replaces the window with the error screen', async () => {
    // Break a method the Help page calls while rendering, then open it.
    await app.js(`
      const map = Array.prototype.map;
      Array.prototype.map = function (...args) {
        if (this.length === 4 && this[0] && this[0].keys === 'Ctrl + S') throw new Error('help page exploded');
        return map.apply(this, args);
      };`);
    await clickNav(app, 'Help');
    await waitFor('the error screen', async () => (await bodyText(app)).includes('Kestrava — Something went wrong'));
    const text = await bodyText(app);
    expect(text).toContain('help page exploded');
    expect(text).toContain('Reload App');
    expect(await navLabels(app)).toEqual([]);
    await app.js(`[...document.querySelectorAll('button')].find((b) => b.textContent === 'Reload App').click();`);
    await app.waitForPage();
    await waitFor('the dashboard again', async () => (await mainHeading(app)) === 'Dashboard');
  });

  it('pushes a stored key-file path to the core at start', async () => {
    const keyFile = join(app.home, 'service-account.json');
    writeFileSync(
      keyFile,
      JSON.stringify({ client_email: 'publisher@example.iam.gserviceaccount.com', project_id: 'focus-app' }),
    );
    await runSql(app, 'INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', [
      'googlePlayServiceAccountPath',
      keyFile,
    ]);
    await app.restart();
    const info = await waitFor('the core to know the key file', async () => {
      const answer = await app.invoke('read_service_account_info');
      return 'ok' in answer && answer.ok;
    });
    expect(info).toEqual({ clientEmail: 'publisher@example.iam.gserviceaccount.com', projectId: 'focus-app' });
  });

  it('lets the page reach the Gemini base the core provides', async () => {
    gemini.script({ text: 'pong' });
    const base = await app.js<string>('return window.__KESTRAVA_GEMINI_BASE__');
    expect(base).toBe(gemini.base);
    const answer = await app.jsAsync<string>(
      `const [url, done] = arguments;
       fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json', 'x-goog-api-key': 'k' },
                    body: JSON.stringify({ contents: [{ parts: [{ text: 'ping' }] }] }) })
         .then((r) => r.json()).then((j) => done(j.candidates[0].content.parts[0].text), (e) => done(String(e)));`,
      base + GEMINI_PATH,
    );
    expect(answer).toBe('pong');
  });
});
