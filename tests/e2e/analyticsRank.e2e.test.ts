// The keyword rank tracker in the real window: a check of three keywords against the loopback
// store host, its rows in the database, the store's request times and the trend chart.
import { writeFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startGeminiFake, type GeminiFake } from '../fakes/gemini';
import { StoreFakeProcess, storeSearchPage } from '../fakes/storePages';
import { App, GoogleFakeProcess, bodyText, clickNav, pickApp, runSql, seedProfile, selectSql, waitFor, waitForSidebar } from './harness';

const pkg = 'com.velmora.pomotide';
const keywords = ['focus timer', 'pomodoro study', 'deep work'];

describe('Analytics: rank tracker', () => {
  let app: App;
  let google: GoogleFakeProcess;
  let store: StoreFakeProcess;
  let gemini: GeminiFake;

  const js = <T>(body: string, ...args: unknown[]) => app.js<T>(body, ...args);

  const clickButton = (label: string) =>
    waitFor(`button ${label}`, () =>
      js<boolean>(
        `const b = [...document.querySelectorAll('button')].find((el) => !el.disabled && el.offsetParent !== null
           && (el.getAttribute('aria-label') || el.innerText || '').trim() === arguments[0]);
         if (!b) return false;
         b.click();
         return true;`,
        label,
      ),
    );

  beforeAll(async () => {
    google = await GoogleFakeProcess.start();
    store = await StoreFakeProcess.start();
    gemini = await startGeminiFake();
    await google.control('app', {
      package: pkg,
      listing: {
        title: 'Pomotide Focus Timer',
        shortDescription: 'Pomodoro study sessions and deep work blocks',
        fullDescription: 'Plan deep work, run pomodoro study sessions, track focus streaks and daily goals.',
      },
    });
    app = await App.start({ endpoints: { ...google.endpoints, storeBase: store.base, geminiBase: gemini.base } });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    await seedProfile(app, { keyFile: google.keyFile, apps: [{ pkg, name: 'Pomotide Focus Timer' }] });
    for (const keyword of keywords) {
      await runSql(app, 'INSERT INTO keyword_tracks (package_name, keyword) VALUES (?, ?)', [pkg, keyword]);
    }
    // Yesterday's check, so the run has something to compare with and the chart spans two days.
    await runSql(
      app,
      `INSERT INTO keyword_rank_history (track_id, rank, checked_at)
       SELECT id, CASE keyword WHEN 'focus timer' THEN 7 WHEN 'pomodoro study' THEN 12 ELSE NULL END, datetime('now', '-1 day')
         FROM keyword_tracks WHERE package_name = ?`,
      [pkg],
    );

    await store.setSearch('focus timer', [
      { status: 200, html: storeSearchPage([{ id: 'com.a.one', name: 'One' }, { id: 'com.a.two', name: 'Two' }, { id: pkg, name: 'Pomotide' }, { id: 'com.a.four', name: 'Four' }]) },
    ]);
    await store.setSearch('pomodoro study', [{ status: 200, html: storeSearchPage([{ id: 'com.b.one', name: 'One' }, { id: 'com.b.two', name: 'Two' }]) }]);
    await store.setSearch('deep work', [{ status: 503, html: '' }]);

    await app.driver.navigate().refresh();
    await app.waitForPage();
  });

  afterAll(async () => {
    await app?.close();
    await store?.close();
    await google?.close();
    await gemini?.close();
  });

  it('opens the tab of the selected app with its tracked keywords', async () => {
    await waitForSidebar(app);
    await clickNav(app, 'Analytics');
    await pickApp(app, 'analytics', pkg, 60_000);
    await js(`[...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === 'Rank Tracker').click();`);
    await waitFor('the rank tracker', () => js<boolean>(`return document.body.innerText.includes('Tracked Keywords (3/20)');`), 30_000);
  });

  it('checks three keywords: stores #3 and unranked, nothing for the refused search, 600 ms apart', async () => {
    await clickButton('Check Ranks');
    await waitFor('the end of the check', () => js<boolean>(`return document.body.innerText.includes('Search Results: 2/3 keywords returned results');`), 30_000);

    const rows = await selectSql<{ keyword: string; rank: number | null }>(
      app,
      `SELECT t.keyword AS keyword, h.rank AS rank FROM keyword_rank_history h JOIN keyword_tracks t ON t.id = h.track_id
        WHERE t.package_name = ? AND h.checked_at >= datetime('now', '-1 hour') ORDER BY h.id`,
      [pkg],
    );
    // In list order; the refused "deep work" search left no row.
    expect(rows).toEqual([
      { keyword: 'focus timer', rank: 3 },
      { keyword: 'pomodoro study', rank: null },
    ]);

    const searches = (await store.requests()).filter((r) => r.target.startsWith('/store/search'));
    expect(searches.map((r) => new URL(r.target, 'http://store').searchParams.get('q'))).toEqual(['deep work', 'focus timer', 'pomodoro study']);
    for (let i = 1; i < searches.length; i += 1) expect(searches[i].atMs - searches[i - 1].atMs).toBeGreaterThanOrEqual(600);

    const usage = await selectSql<{ tokens: number }>(app, "SELECT tokens_estimated AS tokens FROM gemini_usage WHERE feature = 'rank-check'");
    expect(usage).toEqual([{ tokens: 6 }]);

    const text = await bodyText(app);
    expect(text).toContain('improved from #7 to #3 (+4)');
    expect(text).toContain('no longer ranked (was #12)');

    // The chart: one line per keyword, and dots where a keyword was ranked.
    const chart = await waitFor('the trend chart', () =>
      js<{ lines: number; dots: number } | false>(`
        const chart = document.querySelector('[data-testid="rank-trend-chart"]');
        if (!chart || !chart.querySelector('svg')) return false;
        return { lines: chart.querySelectorAll('.recharts-line').length, dots: chart.querySelectorAll('.recharts-line-dots circle, .recharts-dot').length };`),
    );
    expect(chart.lines).toBe(3);
    expect(chart.dots).toBeGreaterThanOrEqual(3);

    await js(`[...document.querySelectorAll('button')].find((b) => b.innerText.startsWith('Search Results:')).click();`);
    await waitFor('the search rows', () => js<boolean>(`return document.body.innerText.includes('HTTP 503');`));
    writeFileSync('/tmp/h24b-rank-tracker-top.png', Buffer.from(await app.driver.takeScreenshot(), 'base64'));
    await js(`document.querySelector('[data-testid="rank-trend-chart"]').scrollIntoView({ block: 'center' });`);
    writeFileSync('/tmp/h24b-rank-tracker-chart.png', Buffer.from(await app.driver.takeScreenshot(), 'base64'));
  });

  it('removes every keyword with its history and offers the ones detected from the listing', async () => {
    for (let left = keywords.length; left > 0; left -= 1) {
      await clickButton('Remove keyword');
      await waitFor(`${left - 1} tracked keywords`, async () => {
        const [{ n }] = await selectSql<{ n: number }>(app, 'SELECT COUNT(*) AS n FROM keyword_tracks WHERE package_name = ?', [pkg]);
        return n === left - 1;
      });
    }
    const [{ n: history }] = await selectSql<{ n: number }>(app, 'SELECT COUNT(*) AS n FROM keyword_rank_history');
    expect(history).toBe(0);
    const offer = await waitFor('the detected keywords', () =>
      js<string | false>(`return [...document.querySelectorAll('button')].map((b) => b.innerText.trim()).find((t) => t.startsWith('Auto-Detect Keywords from Listing')) ?? false;`),
    );
    expect(offer).toMatch(/^Auto-Detect Keywords from Listing \((1[0-5]|[1-9])\)$/);
    expect(await bodyText(app)).toContain('Or add keywords manually:');
    writeFileSync('/tmp/h24b-rank-tracker-empty.png', Buffer.from(await app.driver.takeScreenshot(), 'base64'));
  });
});
