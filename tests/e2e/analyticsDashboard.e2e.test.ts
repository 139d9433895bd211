// The alerts banner above the main dashboard and the Analytics dashboard tab in the real window,
// against the Google fake, on a database seeded with a snapshot, cached analyses and ranks.
import { writeFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, GoogleFakeProcess, bodyText, clickNav, openAppCard, runSql, seedProfile, selectSql, sleep, waitFor } from './harness';

const pkg = 'com.e2e.lumeria';
const shotDir = process.env.KESTRAVA_SHOT_DIR ?? '/tmp';

const draft = {
  packageName: pkg,
  appName: 'Lumeria Focus Timer',
  shortDescription: 'Focus timer with calm sounds and daily study goals',
  fullDescription: `${'Lumeria is a focus timer for deep work and study sessions. '.repeat(12)}\n\n• Pomodoro cycles\n• Calm sounds\n• Daily goals`,
  category: 'PRODUCTIVITY',
  contactEmail: 'dev@lumeria.example',
  privacyPolicyUrl: 'https://lumeria.example/privacy',
  savedAt: '2026-01-01T00:00:00.000Z',
};
const summary = (positive: number, negative: number, neutral: number) => ({ positive, negative, neutral, mixed: 0, topIssues: [] as unknown[] });

/** The banner's header text and rows, or false while it is not shown. */
const bannerOf = (app: App) =>
  app.js<{ header: string; rows: string[] } | false>(`
    const banner = document.querySelector('section[aria-label="Alerts since last session"]');
    if (!banner) return false;
    return {
      header: banner.querySelector('button[aria-expanded]').innerText.replace(/\\s+/g, ' ').trim(),
      rows: [...banner.querySelectorAll('li')].map((li) => li.innerText.replace(/\\s+/g, ' ').trim()),
    };`);

const snapshotRow = async (app: App) =>
  (await selectSql<{ data: string }>(app, 'SELECT data FROM session_snapshots WHERE package_name = ?', [pkg])).map((r) => JSON.parse(r.data) as Record<string, unknown>)[0];

async function shot(app: App, name: string): Promise<void> {
  // The window paints a moment after the page changed; on a busy machine the capture can lag.
  await sleep(500);
  writeFileSync(`${shotDir}/${name}`, await app.driver.takeScreenshot(), 'base64');
}

describe('alerts since the last session and the Analytics dashboard', () => {
  let app: App;
  let google: GoogleFakeProcess;

  beforeAll(async () => {
    google = await GoogleFakeProcess.start();
    await google.control('app', { package: pkg, listing: { title: 'Lumeria', shortDescription: 'Focus', fullDescription: 'Focus.' } });
    app = await App.start({ endpoints: google.endpoints });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    await seedProfile(app, { keyFile: google.keyFile, apps: [{ pkg, name: 'Lumeria Focus Timer', hasDraft: true }] });
    await runSql(app, "INSERT OR REPLACE INTO drafts (package_name, data, saved_at) VALUES (?, ?, datetime('now'))", [pkg, JSON.stringify(draft)]);
    // The visit before: ASO 40, 20 reviews of which 2 negative, brand 50, a draft.
    await runSql(app, "INSERT OR REPLACE INTO session_snapshots (package_name, data, saved_at) VALUES (?, ?, datetime('now', '-1 day'))", [
      pkg,
      JSON.stringify({ packageName: pkg, asoScore: 40, hasDraft: true, reviewSentiment: summary(10, 2, 8), brandScore: 50, savedAt: '2026-01-01T00:00:00.000Z' }),
    ]);
    const cache = (feature: string, value: unknown) =>
      runSql(app, 'INSERT OR REPLACE INTO ai_cache (cache_key, package_name, data) VALUES (?, ?, ?)', [
        `${pkg}::${feature}`,
        pkg,
        JSON.stringify({ ...(value as object), _cacheVersion: 2 }),
      ]);
    // Since then: 25 reviews of which 6 negative, brand 55, a War Zone market.
    await cache('reviewIntel', {
      analyses: [],
      summary: { ...summary(10, 6, 9), topIssues: [{ topic: 'sync fails', count: 4, sentiment: 'negative' }, { topic: 'sound choice', count: 2, sentiment: 'mixed' }] },
      themes: [],
      analyzedAt: '2026-01-02T00:00:00.000Z',
    });
    await cache('brand', { overallScore: 55, factors: [], summary: 'Solid', recommendations: [] });
    await cache('barrier', { categoryName: 'Productivity', appsAnalyzed: 8, difficulty: 'War Zone', difficultyScore: 2, assessment: 'Crowded.' });
    for (const [keyword, ranks] of [
      ['deep work timer', [12, 9]],
      ['focus timer', [14]],
      ['study timer', [9, null]],
    ] as Array<[string, Array<number | null>]>) {
      await runSql(app, 'INSERT INTO keyword_tracks (package_name, keyword) VALUES (?, ?)', [pkg, keyword]);
      for (const [i, rank] of ranks.entries()) {
        await runSql(
          app,
          `INSERT INTO keyword_rank_history (track_id, rank, checked_at)
             SELECT id, ?, datetime('now', ?) FROM keyword_tracks WHERE package_name = ? AND keyword = ?`,
          [rank, `-${(ranks.length - i) * 3} hours`, pkg, keyword],
        );
      }
    }
    await app.driver.navigate().refresh();
    await app.waitForPage();
  });

  afterAll(async () => {
    await app?.close();
    await google?.close();
  });

  let score = 0;

  it('lists the changes when the dashboard shows again after the app was opened', async () => {
    // No app is selected at start: no banner.
    await waitFor('the app list', async () => (await bodyText(app)).includes('Lumeria Focus Timer'), 30_000);
    expect(await bannerOf(app)).toBe(false);
    await google.control('reset');
    await openAppCard(app, pkg);
    await waitFor('the editor', async () => (await bodyText(app)).includes('Basic Info'), 30_000);
    // Loaded once the image lists are in and the temporary edit is deleted again.
    await waitFor(
      'the store images',
      async () => {
        const list = (await google.playRequests()).map((r) => `${r.method} ${r.target}`);
        return list.filter((s) => /\/(icon|featureGraphic|phoneScreenshots)$/.test(s)).length === 3 && list.some((s) => s.startsWith('DELETE'));
      },
      30_000,
    );
    await clickNav(app, 'Dashboard');
    const banner = await waitFor('the alerts banner', () => bannerOf(app), 30_000);
    await shot(app, 'h26b-alerts.png');

    const aso = banner.rows[0].match(/^ASO Score improved \+(\d+) 40 → (\d+)\/100/);
    expect(aso, banner.rows[0]).not.toBeNull();
    score = Number(aso![2]);
    expect(Number(aso![1])).toBe(score - 40);
    expect(banner.header).toBe('5 alerts since last session');
    expect(banner.rows.slice(1)).toEqual([
      'Unsaved draft detected You have unpublished changes — review and publish when ready',
      '5 new review(s) analyzed Total analyzed: 25 reviews',
      'Negative sentiment rising Negative reviews: 10% → 24%',
      'Brand Authority improved +5 50 → 55/100',
    ]);
  });

  it('saves the new snapshot on leaving and compares against it on the next visit', async () => {
    await clickNav(app, 'Settings');
    const saved = await waitFor('the new snapshot', async () => {
      const row = await snapshotRow(app);
      return row && row.asoScore !== 40 ? row : undefined;
    });
    expect(Object.keys(saved).sort()).toEqual(['asoScore', 'brandScore', 'hasDraft', 'packageName', 'reviewSentiment', 'savedAt']);
    expect(saved).toMatchObject({ packageName: pkg, asoScore: score, hasDraft: true, brandScore: 55 });
    expect(saved.reviewSentiment).toMatchObject({ positive: 10, negative: 6, neutral: 9, mixed: 0 });

    await clickNav(app, 'Dashboard');
    const banner = await waitFor('the banner of the next visit', () => bannerOf(app), 30_000);
    expect(banner).toEqual({ header: '1 alert since last session', rows: ['Unsaved draft detected You have unpublished changes — review and publish when ready'] });
  });

  it('sums up ranks, reviews and the market on the Analytics dashboard tab', async () => {
    await clickNav(app, 'Analytics');
    const page = `const page = document.querySelector('[data-kept-page="analytics"]');`;
    const tiles = await waitFor('the tiles', () =>
      app.js<Record<string, string> | false>(`${page}
        if (!page) return false;
        const tiles = [...page.querySelectorAll('[data-tile]')];
        if (tiles.length !== 4) return false;
        return Object.fromEntries(tiles.map((t) => [t.dataset.tile, t.innerText.replace(/\\s+/g, ' ').trim()]));`),
      30_000,
    ).catch(async (e) => {
      await shot(app, 'h26b-dashboard-failed.png');
      throw new Error(`${String(e)}: ${await bodyText(app)}`);
    });
    // The cached analyses arrive a moment after the tab shows.
    await waitFor('the cached brand result', () =>
      app.js<boolean>(`${page} return page.querySelector('[data-tile="Brand"]').innerText.includes('/100');`),
    ).catch(() => undefined);
    Object.assign(tiles, await app.js<Record<string, string>>(`${page}
      return Object.fromEntries([...page.querySelectorAll('[data-tile]')].map((t) => [t.dataset.tile, t.innerText.replace(/\\s+/g, ' ').trim()]));`));
    expect(tiles).toEqual({
      'ASO Score': `ASO SCORE ${score}/100 ${score >= 70 ? 'Strong' : 'Needs work'}`,
      Market: 'MARKET War Zone 2/10 difficulty',
      Breakout: 'BREAKOUT Run Market Intel first',
      Brand: 'BRAND 55/100 Authority score',
    });
    const rows = await waitFor('the ranking rows', () =>
      app.js<string[] | false>(`${page}
        const rows = [...page.querySelectorAll('li[data-keyword]')].map((li) => li.innerText.replace(/\\s+/g, ' ').trim());
        return rows.length === 3 ? rows : false;`),
    );
    expect(rows).toEqual(['deep work timer #9 +3', 'focus timer #14 NEW', 'study timer 50+ LOST']);
    expect(await app.js<number>(`${page} return page.querySelectorAll('li[data-keyword="deep work timer"] svg path').length;`)).toBeGreaterThan(0);

    const text = await app.js<string>(`${page} return page.innerText;`);
    expect(text).toContain('Lumeria Focus Timer — health overview from cached analyses');
    expect(text).toContain('sync fails ×4');
    const actions = await app.js<string[]>(`${page}
      return [...page.querySelectorAll('section[aria-label="Top Actions"] li')].map((li) => li.innerText.replace(/\\s+/g, ' ').trim());`);
    expect(actions).toEqual([
      '1 Address negative reviews 24% negative sentiment — reply to critical reviews',
      '2 Review market difficulty "War Zone" category — consider niche positioning',
    ]);
    await shot(app, 'h26b-dashboard.png');

    // An action switches to its tab.
    await app.js(`${page} [...page.querySelectorAll('section[aria-label="Top Actions"] button')][1].click();`);
    await waitFor('the Market Intel tab', () =>
      app.js<boolean>(`${page} return page.querySelector('[role="tab"][aria-selected="true"]').innerText.trim() === 'Market Intel';`),
    );
  });
});
