// The Competitors and Market Intel tabs in the real window, against the Google, store and Gemini
// fakes: discovery checks each candidate on the store pages, keeps each app's list to itself across
// a switch, and the market tab judges the niche from the listings the store serves.
import { writeFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startGeminiFake, type GeminiFake } from '../fakes/gemini';
import { StoreFakeProcess, storeDetailsPage, storeSearchPage } from '../fakes/storePages';
import { App, GoogleFakeProcess, bodyText, clickNav, pickApp as pickIn, reloadToSidebar, runSql, seedProfile, selectSql, sleep, waitFor } from './harness';

const A = 'com.e2e.focus';
const B = 'com.e2e.hydro';

const page = `const page = document.querySelector('[data-kept-page="analytics"]') ?? document;`;

const clickTab = (app: App, label: string) =>
  app.js(`${page} [...page.querySelectorAll('[role="tab"]')].find((b) => b.textContent.trim() === arguments[0]).click();`, label);
const clickButton = (app: App, label: string) =>
  waitFor(`the button ${label}`, () =>
    app.js<boolean>(
      `${page} const b = [...page.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0] && !x.disabled);
       if (!b) return false; b.click(); return true;`,
      label,
    ),
  );
const panelText = (app: App) => app.js<string>(`${page} return page.querySelector('[role="tabpanel"]')?.innerText ?? '';`);

const pickApp = (app: App, pkg: string) => pickIn(app, 'analytics', pkg);

const cachedList = async (app: App, pkg: string) => {
  const rows = await selectSql<{ data: string }>(app, 'SELECT data FROM ai_cache WHERE cache_key = ?', [`${pkg}::competitors`]);
  return rows.length ? (JSON.parse(rows[0].data) as Array<{ packageName: string; fetchError: string | null }>) : null;
};

async function screenshot(app: App, name: string, target = '[role="tabpanel"]') {
  await app.js(`${page} page.querySelector(arguments[0])?.scrollIntoView();`, target);
  // Let the window paint what the script just changed.
  await sleep(600);
  writeFileSync(`/tmp/h25a-${name}.png`, Buffer.from(await app.driver.takeScreenshot(), 'base64'));
}

const candidates = (list: Array<[string, string]>, delayMs?: number) => ({
  text: JSON.stringify(list.map(([packageName, appName]) => ({ packageName, appName, reason: `Competes with ${appName}` }))),
  delayMs,
});

describe('analytics: competitors and market intel', () => {
  let app: App;
  let google: GoogleFakeProcess;
  let store: StoreFakeProcess;
  let gemini: GeminiFake;

  beforeAll(async () => {
    google = await GoogleFakeProcess.start();
    store = await StoreFakeProcess.start();
    gemini = await startGeminiFake();
    app = await App.start({ endpoints: { ...google.endpoints, storeBase: store.base, geminiBase: gemini.base } });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    const drafts: Array<[string, string, Record<string, string>]> = [
      [A, 'Focus Mine', { appName: 'Focus Mine', shortDescription: 'Deep work sessions with a timer', fullDescription: 'Plan focused sessions. '.repeat(20), category: 'PRODUCTIVITY' }],
      [B, 'Hydro Buddy', { appName: 'Hydro Buddy', shortDescription: 'Track your daily water intake', fullDescription: 'Drink more water every day.', category: 'HEALTH_AND_FITNESS' }],
    ];
    await seedProfile(app, {
      keyFile: google.keyFile,
      settings: { geminiApiKey: 'e2e-key' },
      apps: drafts.map(([pkg, name]) => ({ pkg, name, hasDraft: true })),
    });
    for (const [pkg, , draft] of drafts) {
      await runSql(app, "INSERT INTO drafts (package_name, data, saved_at) VALUES (?, ?, datetime('now'))", [pkg, JSON.stringify({ packageName: pkg, ...draft })]);
    }
    // B already knows its competitors: nothing of A's discovery may reach them.
    await runSql(app, 'INSERT INTO ai_cache (cache_key, package_name, data) VALUES (?, ?, ?)', [
      `${B}::competitors`,
      B,
      JSON.stringify([{ packageName: 'com.water.rival', appName: 'Water Rival', developer: '', description: 'Hydration.', rating: '4.2', ratingCount: '900', installs: '', category: 'Health', lastUpdated: '', iconUrl: '', fetchError: null }]),
    ]);

    await store.setDetails('com.rival.hit', [{ status: 200, html: storeDetailsPage({ id: 'com.rival.hit', name: 'Hit Focus', developer: 'Hit Labs', rating: '4.56', ratingCount: '12,345', installs: '1,000,000+', category: 'Productivity', description: 'Stay focused with Hit Focus.' }) }]);
    await store.setDetails('com.rival.byname', [{ status: 200, html: storeDetailsPage({ id: 'com.rival.byname', name: 'Focus Timer - Study & Work', developer: 'Study Co', rating: '4.1', ratingCount: '2,500,000', installs: '10,000,000+', category: 'Productivity', description: 'A study timer.' }) }]);
    await store.setSearch('Daily Focus Timer', [{ status: 200, html: storeSearchPage([{ id: 'com.other.water', name: 'Water Reminder' }, { id: 'com.rival.byname', name: 'Focus Timer - Study & Work' }]) }]);

    await reloadToSidebar(app);
  });

  afterAll(async () => {
    await app?.close();
    await store?.close();
    await gemini?.close();
    await google?.close();
  });

  it('verifies four candidates on the store: one by package, one by name, one not at all, one twice', async () => {
    gemini.script(
      candidates([
        ['com.rival.hit', 'Hit Focus'],
        ['unknown', 'Daily Focus Timer'],
        ['com.invented.app', 'Invented Timer'],
        ['com.rival.hit', 'Hit Focus'],
      ]),
    );
    await clickNav(app, 'Analytics');
    await waitFor('the analytics tabs', () => app.js<boolean>(`${page} return page !== document && page.querySelectorAll('[role="tab"]').length > 0;`), 20_000);
    await pickApp(app, A);
    await clickTab(app, 'Competitors');
    const text = await waitFor('the verified discovery', async () => {
      const t = await panelText(app);
      return t.includes('Discovered 4 Competitors (1 could not be verified on Play Store)') && t.includes('Not found — try adding manually') ? t : false;
    });
    expect(text.match(/✓ verified/g)).toHaveLength(3);
    const headers = await app.js<string[]>(`${page} return [...page.querySelectorAll('table thead th')].map((h) => h.innerText.trim());`);
    expect(headers).toHaveLength(4);
    expect(headers[1]).toContain('You');
    expect(headers.slice(2).map((h) => h.split(/\s/)[0])).toEqual(['com.rival.hit', 'com.rival.byname']);
    const reviews = await app.js<string>(`${page} return [...page.querySelectorAll('table tbody tr')].find((r) => r.innerText.startsWith('Reviews')).innerText;`);
    expect(reviews.split('\t').map((c) => c.trim())).toEqual(['Reviews', '—', '12.3K', '2.5M']);

    await sleep(1500);
    const saved = await waitFor('the saved list', async () => (await cachedList(app, A)) ?? false);
    expect(saved.map((c) => [c.packageName, c.fetchError === null])).toEqual([
      ['com.rival.hit', true],
      ['com.rival.byname', true],
      ['com.invented.app', false],
    ]);
    await screenshot(app, 'competitors');
    await screenshot(app, 'competitors-table', 'table');
  });

  it('keeps a discovery finishing after a switch to its own app', async () => {
    gemini.script(candidates([['com.rival.hit', 'Hit Focus'], ['com.late.one', 'Late Timer']], 2500));
    await clickButton(app, 'Re-analyze');
    await waitFor('the running discovery', async () => (await panelText(app)).includes('Analyzing market...'));
    await pickApp(app, B);
    await waitFor('B on screen', async () => (await panelText(app)).includes('Water Rival'));
    await sleep(4000);
    expect((await cachedList(app, B))!.map((c) => c.packageName)).toEqual(['com.water.rival']);
    const shown = await panelText(app);
    expect(shown).not.toContain('Hit Focus');
    expect(shown).not.toContain('Late Timer');
    await waitFor('A saved under its own app', async () => {
      const list = await cachedList(app, A);
      return list && list.map((c) => c.packageName).join() === 'com.rival.hit,com.late.one';
    });
  });

  it('judges the niche from the clean listings the store serves, then predicts the breakout', async () => {
    const niche = ['com.w.one', 'com.w.two', 'com.w.three', 'com.w.gone'];
    await store.setSearch('track daily water intake', [{ status: 200, html: storeSearchPage(niche.map((id, i) => ({ id, name: `Water ${i}` }))) }]);
    await store.setSearch('health and fitness', [{ status: 200, html: storeSearchPage([{ id: 'com.w.two', name: 'Water 1' }, { id: 'com.h.gym', name: 'Gym' }]) }]);
    for (const [id, name] of [['com.w.one', 'Water One'], ['com.w.two', 'Water Two'], ['com.w.three', 'Water Three'], ['com.h.gym', 'Gym Log']]) {
      await store.setDetails(id, [{ status: 200, html: storeDetailsPage({ id, name, developer: 'Dev', rating: '4.4', ratingCount: '50,000', installs: '1,000,000+', category: 'Health & Fitness', description: `${name} tracks water.` }) }]);
    }
    await store.setDetails('com.w.gone', [{ status: 404, html: '' }]);
    gemini.script({ text: JSON.stringify({ difficulty: 'Hard', difficultyScore: 7, assessment: 'Water One and Water Two own the niche.', budgetVerdict: 'budget-required', budgetEstimate: '$500-2000/mo', budgetReasoning: 'Paid installs needed.' }) });

    await clickTab(app, 'Market Intel');
    await clickButton(app, 'Analyze Category');
    const text = await waitFor('the barrier result', async () => {
      const t = await panelText(app);
      return t.includes('apps analyzed') ? t : false;
    });
    expect(text).toMatch(/5\s*\/10\s*Hard/);
    expect(text).toContain('4 apps analyzed');
    expect(text).toContain('Budget Required');
    const barrier = await selectSql<{ data: string }>(app, 'SELECT data FROM ai_cache WHERE cache_key = ?', [`${B}::barrier`]);
    expect(JSON.parse(barrier[0].data)).toMatchObject({ difficulty: 'Hard', difficultyScore: 5, appsAnalyzed: 4 });

    gemini.script({
      text: JSON.stringify({
        difficultyScore: 3,
        estimatedInstalls: 800,
        timeframeDays: 60,
        targetRank: '250',
        organicOnly: { realisticInstalls: 40, timeframeDays: 90, verdict: 'Slow but free.' },
        withBudget: { recommendedMonthly: 1000, realisticInstalls: 700, timeframeDays: 60, verdict: 'Realistic.' },
        factors: [{ label: 'Social Proof Gap', score: 2, weight: 'high', detail: 'No reviews yet.' }],
        summary: 'A steep climb with paid help.',
        recommendations: ['Post short videos'],
      }),
    });
    await clickButton(app, 'Predict Breakout');
    const breakout = await waitFor('the breakout result', async () => {
      const t = await panelText(app);
      return t.includes('Breakout Potential') ? t : false;
    });
    expect(breakout).toContain('~800 installs in 60 days');
    expect(breakout).toContain('Estimated to reach Top 250 in this category');
    expect(await app.js<number>(`${page} return [...page.querySelectorAll('button')].filter((b) => b.innerText.includes('Export PDF')).length;`)).toBe(2);
    await screenshot(app, 'market');
    await screenshot(app, 'breakout', '[aria-label="Breakout Probability Engine"]');
  });
});
