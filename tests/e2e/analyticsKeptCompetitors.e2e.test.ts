// A stored competitor list cut off mid-text, in the real window against the store fake: the
// Competitors tab says it could not be read and where its text was kept, Re-analyze stays off,
// and a manual add saves the new list while the cut-off text stays in the database.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { By } from 'selenium-webdriver';
import { StoreFakeProcess, storeDetailsPage } from '../fakes/storePages';
import { App, GoogleFakeProcess, bodyText, clickNav, pickApp, reloadToSidebar, runSql, seedProfile, selectSql, waitFor } from './harness';

const pkg = 'com.e2e.kestrel';
const page = `const page = document.querySelector('[data-kept-page="analytics"]') ?? document;`;
const panelText = (app: App) => app.js<string>(`${page} return page.querySelector('[role="tabpanel"]')?.innerText ?? '';`);
const buttonState = (app: App, label: string) =>
  app.js<'enabled' | 'disabled' | 'missing'>(
    `${page} const b = [...page.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0]);
     return b ? (b.disabled ? 'disabled' : 'enabled') : 'missing';`,
    label,
  );
const clickButton = (app: App, label: string) =>
  waitFor(`the button ${label}`, () =>
    app.js<boolean>(
      `${page} const b = [...page.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0] && !x.disabled);
       if (!b) return false; b.click(); return true;`,
      label,
    ),
  );

const full = JSON.stringify([
  { packageName: 'com.kept.rival', appName: 'Kept Rival', developer: '', description: 'Rival.', rating: '4.0', ratingCount: '10', installs: '', category: 'Tools', lastUpdated: '', iconUrl: '', fetchError: null },
]);
const cut = full.slice(0, Math.floor(full.length / 2));

describe('analytics: a stored competitor list that is cut off', () => {
  let app: App;
  let google: GoogleFakeProcess;
  let store: StoreFakeProcess;

  beforeAll(async () => {
    google = await GoogleFakeProcess.start();
    store = await StoreFakeProcess.start();
    app = await App.start({ endpoints: { ...google.endpoints, storeBase: store.base } });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    await seedProfile(app, { keyFile: google.keyFile, apps: [{ pkg, name: 'Kestrel', hasDraft: true }] });
    // No app name in the draft: no automatic discovery, the list shown is only the manual add.
    await runSql(app, "INSERT INTO drafts (package_name, data, saved_at) VALUES (?, ?, datetime('now'))", [pkg, JSON.stringify({ packageName: pkg, fullDescription: 'Birds.' })]);
    await runSql(app, 'INSERT INTO ai_cache (cache_key, package_name, data) VALUES (?, ?, ?)', [`${pkg}::competitors`, pkg, cut]);
    await store.setDetails('com.manual.rival', [{ status: 200, html: storeDetailsPage({ id: 'com.manual.rival', name: 'Manual Rival', developer: 'Dev', rating: '4.3', ratingCount: '1,200', installs: '10,000+', category: 'Tools', description: 'A rival.' }) }]);
    await reloadToSidebar(app);
  });

  afterAll(async () => {
    await app?.close();
    await store?.close();
    await google?.close();
  });

  it('says where the row was kept, keeps Re-analyze off, and a manual add leaves the kept text in the database', async () => {
    await clickNav(app, 'Analytics');
    await waitFor('the analytics tabs', () => app.js<boolean>(`${page} return page !== document && page.querySelectorAll('[role="tab"]').length > 0;`), 20_000);
    await pickApp(app, 'analytics', pkg);
    await app.js(`${page} [...page.querySelectorAll('[role="tab"]')].find((b) => b.textContent.trim() === 'Competitors').click();`);
    const alert = await waitFor('the failure', async () => {
      const t = await panelText(app);
      return t.includes('The saved competitor list could not be loaded') ? t : false;
    }, 30_000);
    // The stored row's own reason, not the advice for a failed network call.
    const kept = /The saved competitor list could not be loaded: the stored text is not valid JSON; it was kept as kept row (\d+)/.exec(alert);
    expect(kept, alert).not.toBeNull();
    expect(alert).not.toContain('Something Went Wrong');
    expect(alert).toContain('Retry');
    expect(await buttonState(app, 'Re-analyze')).toBe('disabled');
    const keptRow = await selectSql<{ data: string; source: string }>(app, 'SELECT source, data FROM kept_rows WHERE id = ?', [Number(kept![1])]);
    expect(keptRow).toEqual([{ source: 'ai_cache', data: cut }]);

    await clickButton(app, 'Add competitor manually');
    const input = await app.driver.findElement(By.css('input[aria-label="Competitor package name"]'));
    await input.sendKeys('com.manual.rival');
    await clickButton(app, 'Fetch');
    await waitFor('the added competitor', async () => (await panelText(app)).includes('Manual Rival'), 30_000);
    const saved = await waitFor('the saved list', async () => {
      const rows = await selectSql<{ data: string }>(app, 'SELECT data FROM ai_cache WHERE cache_key = ?', [`${pkg}::competitors`]);
      return rows[0] && rows[0].data !== cut ? rows[0].data : false;
    }, 20_000);
    expect((JSON.parse(saved) as Array<{ packageName: string }>).map((c) => c.packageName)).toEqual(['com.manual.rival']);
    expect(await selectSql(app, 'SELECT data FROM kept_rows WHERE id = ?', [Number(kept![1])])).toEqual([{ data: cut }]);
  });
});
