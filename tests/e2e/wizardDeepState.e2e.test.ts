// A stored wizard state nested 5,000 deep, in the real window: the listing editor says why it
// cannot read it, keeps the Setup Guide (its only writer of the state) shut, leaves the row as it
// was, and nothing reaches the window as an uncaught error.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, GoogleFakeProcess, bodyText, openAppCard, runSql, seedProfile, selectSql, waitFor } from './harness';

const pkg = 'com.morvaine.tessaly';
const deepState = JSON.stringify({
  currentStep: 'privacy-policy',
  appBasics: { appName: 'Tessaly', appType: 'app', pricingModel: 'free' },
  dataSafety: { collectsData: false, encryptsInTransit: true, dataTypes: [], future: 'DEEP' },
  completedSteps: ['app-basics'],
}).replace('"DEEP"', '['.repeat(5_000) + ']'.repeat(5_000));
const reason = `Could not load the stored wizard state for ${pkg}: the stored value is nested too deeply`;

const wizardRow = async (app: App) =>
  (await selectSql<{ value: string }>(app, 'SELECT value FROM settings WHERE key = ?', [`wizard_state_${pkg}`]))[0]?.value;

describe('a stored wizard state nested 5,000 deep', () => {
  let app: App;
  let google: GoogleFakeProcess;

  beforeAll(async () => {
    google = await GoogleFakeProcess.start();
    await google.control('app', { package: pkg, listing: { title: 'Tessaly', shortDescription: 'Short', fullDescription: 'Full' } });
    app = await App.start({ endpoints: { ...google.endpoints, storeBase: 'http://127.0.0.1:9' } });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    await seedProfile(app, { keyFile: google.keyFile, apps: [{ pkg, name: 'Tessaly', hasDraft: false }] });
    await runSql(app, 'INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', [`wizard_state_${pkg}`, deepState]);
    await app.driver.navigate().refresh();
    await app.waitForPage();
    await app.js(`window.__uncaught = []; window.addEventListener('error', (e) => window.__uncaught.push(String(e.message))); window.addEventListener('unhandledrejection', (e) => window.__uncaught.push(String(e.reason)));`);
  });

  afterAll(async () => {
    await app?.close();
    await google?.close();
  });

  it('is refused in the listing editor with the reason and Retry, and the row stays as stored', async () => {
    await openAppCard(app, pkg);
    await waitFor('the editor to load', async () => {
      const text = await bodyText(app);
      return text.includes('Basic Info') && !text.includes('Loading listing data');
    }, 30_000);
    await waitFor('the reason', async () => (await bodyText(app)).includes(reason), 30_000);
    const alert = await app.js<string>(`return [...document.querySelectorAll('[role="alert"]')].map((a) => a.textContent).join('|');`);
    expect(alert).toContain(reason);
    expect(alert).toContain('Retry');
    const buttons = await app.js<string[]>(`return [...document.querySelectorAll('button')].map((b) => b.textContent.trim());`);
    expect(buttons).not.toContain('Setup Guide');

    await app.js(`[...document.querySelectorAll('[role="alert"] button')].find((b) => b.textContent.trim() === 'Retry').click();`);
    await waitFor('the reason again', async () => (await bodyText(app)).includes(reason), 30_000);
    expect(await wizardRow(app)).toBe(deepState);
    expect(await app.js<string[]>('return window.__uncaught;')).toEqual([]);
  });
});
