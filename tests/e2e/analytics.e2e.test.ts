// The Analytics page in the real window, against the Google fake: its seven tabs, the app switcher
// in its header loading the picked app's draft (and recording that app's own ASO score), and the
// page keeping its tab while the user is elsewhere.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, GoogleFakeProcess, bodyText, clickNav, pickApp as pickIn, reloadToSidebar, repoRoot, seedProfile, selectSql, sleep, waitFor } from './harness';

const shotDir = join(repoRoot, 'build', 'e2e-screenshots');

const A = 'com.e2e.analytics.alpha';
const B = 'com.e2e.analytics.bravo';

const inPage = `const page = document.querySelector('[data-kept-page="analytics"]') ?? document;`;

const switcherLabel = (app: App) =>
  app.js<string | null>(`${inPage} return page.querySelector('button[aria-haspopup="listbox"]')?.innerText.trim() ?? null;`);

const pickApp = (app: App, pkg: string) => pickIn(app, 'analytics', pkg);

const snapshots = (app: App, pkg: string) =>
  selectSql<{ score: number; max_score: number }>(app, 'SELECT score, max_score FROM aso_snapshots WHERE package_name = ?', [pkg]);

describe('analytics page', () => {
  let app: App;
  let google: GoogleFakeProcess;

  beforeAll(async () => {
    google = await GoogleFakeProcess.start();
    // Two listings of very different quality, so each app's score is its own.
    await google.control('app', {
      package: A,
      listing: { title: 'Alpha', shortDescription: 'Notes', fullDescription: 'Notes.' },
      details: { contactEmail: 'alpha@e2e.example' },
    });
    await google.control('app', {
      package: B,
      listing: {
        title: 'Bravo Trails: Offline Hiking Maps',
        shortDescription: 'Offline hiking maps, trail routes and elevation profiles for every hike',
        fullDescription: Array.from({ length: 12 }, (_, i) =>
          `Plan offline hiking routes with trail maps, elevation profiles and waypoints (${i + 1}). Hiking maps work without signal.`,
        ).join('\n\n'),
      },
      details: { contactEmail: 'bravo@e2e.example', contactWebsite: 'https://bravo.e2e.example' },
    });
    app = await App.start({ endpoints: google.endpoints });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    await seedProfile(app, {
      keyFile: google.keyFile,
      apps: [
        { pkg: A, name: 'Alpha', addedAt: '2026-01-01 10:00:00' },
        { pkg: B, name: 'Bravo Trails', addedAt: '2026-01-02 10:00:00' },
      ],
    });
    await reloadToSidebar(app);
    await clickNav(app, 'Analytics');
    await waitFor('the analytics tabs', () => app.js<boolean>(`${inPage} return page !== document && page.querySelectorAll('[role="tab"]').length > 0;`), 20_000);
  });

  afterAll(async () => {
    await app?.close();
    await google?.close();
  });

  it('shows the seven tabs in order, the first selected', async () => {
    const tabs = await app.js<{ label: string; selected: boolean }[]>(
      `${inPage} return [...page.querySelectorAll('[role="tab"]')].map((t) => ({ label: t.innerText.trim(), selected: t.getAttribute('aria-selected') === 'true' }));`,
    );
    expect(tabs.map((t) => t.label)).toEqual(['Dashboard', 'ASO Score', 'Keywords', 'Competitors', 'Reviews', 'Market Intel', 'Rank Tracker']);
    expect(tabs.filter((t) => t.selected).map((t) => t.label)).toEqual(['Dashboard']);
  });

  it("loads each picked app's draft and records that app's own ASO score once", async () => {
    await pickApp(app, A);
    const [alpha] = await waitFor('the first snapshot', async () => {
      const rows = await snapshots(app, A);
      return rows.length ? rows : undefined;
    });
    expect(await switcherLabel(app)).toBe('Alpha');

    await pickApp(app, B);
    await waitFor('the second app in the switcher', async () => (await switcherLabel(app)) === 'Bravo Trails');
    const bravo = await waitFor('the second snapshot', async () => {
      const rows = await snapshots(app, B);
      return rows.length ? rows : undefined;
    });
    // Its draft was fetched from Google Play: the listing it was scored on is its own.
    const listingReads = (await google.playRequests()).filter((r) => r.target.includes(`/applications/${B}/edits/`) && r.target.endsWith('/listings/en-US'));
    expect(listingReads.length).toBeGreaterThan(0);
    expect(bravo).toHaveLength(1);
    expect(bravo[0].score).toBeGreaterThan(alpha.score);
    expect(bravo[0].max_score).toBeGreaterThan(0);
    // Settled: no second row for the same day, none for the first app under the second's score.
    await sleep(1500);
    expect(await snapshots(app, B)).toHaveLength(1);
    expect((await snapshots(app, A)).map((r) => r.score)).toEqual([alpha.score]);
  });

  it('keeps its tab while the user is on another page', async () => {
    await app.js(`${inPage} [...page.querySelectorAll('[role="tab"]')].find((t) => t.innerText.trim() === 'Market Intel').click();`);
    await waitFor('the Market Intel tab', () =>
      app.js<boolean>(`${inPage} return page.querySelector('[role="tabpanel"]')?.getAttribute('aria-label') === 'Market Intel';`),
    );
    await clickNav(app, 'Dashboard');
    await waitFor('the dashboard', async () => (await app.js<boolean>(`${inPage} return page.getAttribute('aria-hidden') === 'true';`)) === true);
    await clickNav(app, 'Analytics');
    await waitFor('the analytics page again', () =>
      app.js<boolean>(`${inPage} return page.getAttribute('aria-hidden') === 'false' && getComputedStyle(page).visibility === 'visible';`),
    );
    const selected = await app.js<string[]>(
      `${inPage} return [...page.querySelectorAll('[role="tab"][aria-selected="true"]')].map((t) => t.textContent.trim());`,
    );
    expect(selected).toEqual(['Market Intel']);
    expect(await switcherLabel(app)).toBe('Bravo Trails');
    mkdirSync(shotDir, { recursive: true });
    writeFileSync(join(shotDir, 'analytics-kept-tab.png'), await app.driver.takeScreenshot(), 'base64');
  });
});
