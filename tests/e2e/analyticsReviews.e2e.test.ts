// The Reviews tab of the Analytics page in the real window, against the Google fake (which serves
// the reviews) and the Gemini fake: fetched reviews merged with a cache that shares one of them,
// the charts, the sentiment analysis and its cache entry, and a refused fetch falling back to the
// cached reviews with the error shown.
import { writeFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startGeminiFake, type GeminiFake } from '../fakes/gemini';
import { App, GoogleFakeProcess, bodyText, clickNav, pickApp, reloadToSidebar, runSql, seedProfile, selectSql, sleep, waitFor } from './harness';

const PKG = 'com.e2e.reviews';
const NAME = 'Review Fixture';

/** Unix seconds of the 15th of a month, some months back from now. */
const monthsAgo = (n: number) => {
  const d = new Date();
  d.setDate(15);
  d.setMonth(d.getMonth() - n);
  return String(Math.floor(d.getTime() / 1000));
};

const fetched = [
  { author: 'Ana', stars: 5, text: 'Love the offline maps', seconds: monthsAgo(0) },
  { author: 'Ben', stars: 1, text: 'Crashes every time I open it', seconds: monthsAgo(0) },
  { author: 'Cid', stars: 3, text: 'Decent but slow to sync', seconds: monthsAgo(1) },
  { author: 'Dee', stars: 4, text: 'Good, wish it had dark mode', seconds: monthsAgo(1) },
];
// The cache holds an older review and a copy of one the store answers again.
const cached = [
  { author: 'Ben', stars: 1, text: 'Crashes every time I open it', seconds: monthsAgo(0) },
  { author: 'Eve', stars: 2, text: 'Ads everywhere <b>no</b>', seconds: monthsAgo(2) },
];

const reviewsReply = {
  reviews: fetched.map((r) => ({
    reviewId: `id-${r.author}`,
    authorName: r.author,
    comments: [{ userComment: { text: r.text, starRating: r.stars, lastModified: { seconds: r.seconds, nanos: 0 } } }],
  })),
};

const analysis = {
  analyses: [
    { index: 0, sentiment: 'positive', topics: ['maps'], urgency: 'normal' },
    { index: 1, sentiment: 'negative', topics: ['crash'], urgency: 'critical' },
  ],
  summary: { positive: 2, neutral: 1, negative: 2, mixed: 0, topIssues: [{ topic: 'Crashes', count: 2, sentiment: 'negative' }] },
  themes: [{ keyword: 'stability', count: 2, sentiment: 'negative', examples: ['Crashes every time I open it'] }],
};

const inPage = `const page = document.querySelector('[data-kept-page="analytics"]') ?? document;`;

/** Clicks the first button of the Analytics page whose text contains `text`; false when none. */
const clickButton = (app: App, text: string) =>
  app.js<boolean>(
    `${inPage} const b = [...page.querySelectorAll('button')].find((x) => x.textContent.includes(arguments[0]));
     if (!b) return false; b.click(); return true;`,
    text,
  );

const tabText = (app: App) => app.js<string>(`${inPage} return page.querySelector('[role="tabpanel"]')?.innerText ?? '';`);

/** Scrolls `selector` of the Analytics page into view, lets the view paint, and saves a screenshot. */
async function screenshot(app: App, name: string, selector = '[role="tabpanel"]'): Promise<void> {
  await app.js(`${inPage} page.querySelector(arguments[0])?.scrollIntoView({ block: 'start' });`, selector);
  await app.driver.executeAsyncScript('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  await sleep(300);
  writeFileSync(`/tmp/kestrava-reviews-${name}.png`, Buffer.from(await app.driver.takeScreenshot(), 'base64'));
}

describe('Analytics: Reviews tab', () => {
  let app: App;
  let google: GoogleFakeProcess;
  let gemini: GeminiFake;

  beforeAll(async () => {
    [google, gemini] = await Promise.all([GoogleFakeProcess.start(), startGeminiFake()]);
    await google.control('reviews', reviewsReply);
    gemini.setDefault({ text: JSON.stringify(analysis) });
    app = await App.start({ endpoints: { ...google.endpoints, geminiBase: gemini.base } });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    await seedProfile(app, { keyFile: google.keyFile, settings: { geminiApiKey: 'e2e-key' }, apps: [{ pkg: PKG, name: NAME }] });
    for (const r of cached) {
      await runSql(
        app,
        'INSERT INTO review_cache (package_name, author_name, star_rating, comment, last_modified_seconds) VALUES (?, ?, ?, ?, ?)',
        [PKG, r.author, r.stars, r.text, r.seconds],
      );
    }
    await reloadToSidebar(app);
    await clickNav(app, 'Analytics');
    await pickApp(app, 'analytics', PKG);
    await waitFor('the Reviews tab', () =>
      app.js<boolean>(
        `${inPage} const t = [...page.querySelectorAll('[role="tab"]')].find((x) => x.textContent === 'Reviews');
         if (!t) return false; t.click(); return true;`,
      ),
    );
  });

  afterAll(async () => {
    await app?.close();
    await Promise.all([google?.close(), gemini?.close()]);
  });

  it('merges the fetched reviews with the cache, draws the charts and caches the union', async () => {
    const text = await waitFor('the merged reviews', async () => {
      const t = await tabText(app);
      return t.includes('5 total') ? t : undefined;
    });
    expect(text).toContain('5 rated reviews');
    expect(text).not.toContain('from cache');
    expect(text).toContain('Reviews (5)');
    // The comment's markup is shown as text, never as markup.
    expect(text).toContain('Ads everywhere <b>no</b>');
    expect(await app.js<number>(`${inPage} return page.querySelectorAll('[data-testid="review-entry"] b').length;`)).toBe(0);

    const requests = await google.playRequests();
    expect(requests.filter((r) => r.target.includes(`/applications/${PKG}/reviews?maxResults=100`))).toHaveLength(1);

    const bars = await waitFor('the rating bars', () =>
      app.js<string[] | false>(
        `${inPage} const bars = [...page.querySelectorAll('[data-testid="rating-chart"] .recharts-bar-rectangle path')];
         return bars.length === 5 ? bars.map((b) => b.getAttribute('fill')) : false;`,
      ),
    );
    expect(bars).toEqual(['#ef4444', '#f97316', '#eab308', '#84cc16', '#22c55e']);
    const months = await app.js<number>(`${inPage} return page.querySelectorAll('[data-testid="monthly-chart"] .recharts-bar-rectangle').length;`);
    expect(months).toBe(3);
    expect(text).toContain('Review count');
    expect(text).toContain('Avg rating');

    const rows = await waitFor('the union in the cache', async () => {
      const list = await selectSql<{ comment: string }>(app, 'SELECT comment FROM review_cache WHERE package_name = ? ORDER BY comment', [PKG]);
      return list.length === 5 ? list : undefined;
    });
    expect(rows.map((r) => r.comment)).toEqual([...new Set([...fetched, ...cached].map((r) => r.text))].sort());
    await screenshot(app, 'merged');
    await screenshot(app, 'charts', '[data-testid="rating-chart"]');
    await screenshot(app, 'list', '[aria-label="Review list"]');
  });

  it('analyses the sentiment into tiles and the reviewIntel cache entry', async () => {
    expect(await clickButton(app, 'Analyze Sentiment')).toBe(true);
    const text = await waitFor('the sentiment tiles', async () => {
      const t = await tabText(app);
      return t.includes('Sentiment Analysis') ? t : undefined;
    });
    expect(text).toContain('Top Issues Requiring Attention');
    expect(text).toContain('Review Themes');
    const tiles = await app.js<string[]>(
      `${inPage} return ['positive', 'negative', 'neutral', 'mixed'].map((s) => page.querySelector('[data-testid="tile-' + s + '"]').innerText.replace(/\\s+/g, ' ').trim());`,
    );
    expect(tiles).toEqual(['Positive 2 40%', 'Negative 2 40%', 'Neutral 1 20%', 'Mixed 0 0%']);
    const badges = await app.js<string[]>(
      `${inPage} return [...page.querySelectorAll('[data-testid="sentiment-badge"]')].map((b) => b.textContent);`,
    );
    expect(badges).toEqual(['Positive', 'Negative']);

    const entry = await waitFor('the reviewIntel entry', async () => {
      const list = await selectSql<{ data: string }>(app, 'SELECT data FROM ai_cache WHERE cache_key = ?', [`${PKG}::reviewIntel`]);
      return list[0];
    });
    const stored = JSON.parse(entry.data) as { analyses: Array<{ reviewId: string; sentiment: string }>; summary: { positive: number } };
    expect(stored.summary.positive).toBe(2);
    expect(stored.analyses.map((a) => a.reviewId)).toEqual([`${fetched[0].seconds}_${fetched[0].text}`, `${fetched[1].seconds}_${fetched[1].text}`]);
    expect(gemini.requests).toHaveLength(1);
    await screenshot(app, 'analysed');
    // A reply draft in the list, in the default tone.
    gemini.setDefault({ text: 'Thanks for the feedback, Ana! Offline maps are our favourite too.' });
    expect(await app.js<boolean>(`${inPage} const b = [...page.querySelectorAll('[data-testid="review-entry"] button')].find((x) => x.textContent.includes('Draft Reply')); b.click(); return true;`)).toBe(true);
    await waitFor('the drafted reply', () =>
      app.js<boolean>(`${inPage} return page.querySelector('[data-testid="reply-box"] textarea')?.value.startsWith('Thanks for the feedback') ?? false;`),
    );
    await screenshot(app, 'reply', '[data-testid="reply-box"]');
    gemini.setDefault({ text: JSON.stringify(analysis) });
  });

  it('falls back to the cached reviews on a refused fetch and shows the error', async () => {
    await google.control('script', {
      method: 'GET',
      path: '/reviews',
      status: 403,
      body: JSON.stringify({ error: { code: 403, message: 'The caller does not have permission', status: 'PERMISSION_DENIED' } }),
    });
    expect(await clickButton(app, 'Refresh')).toBe(true);
    const text = await waitFor('the cached list with the error', async () => {
      const t = await tabText(app);
      return t.includes('(from cache') && t.includes('Try Again') ? t : undefined;
    });
    expect(text).toContain('5 total (from cache — Google API only returns last ~7 days)');
    const alert = await app.js<string>(`${inPage} return page.querySelector('[role="alert"]')?.innerText ?? '';`);
    expect(alert.length).toBeGreaterThan(0);
    // The analysis stays with the cached reviews.
    expect(text).toContain('Sentiment Analysis');
    await screenshot(app, 'refused');
  });
});
