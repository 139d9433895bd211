// The app switcher of the research pages in the real window, against the Google fake: it lists
// the saved apps, loads the picked one through Google Play and steps between them.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, GoogleFakeProcess, bodyText, clickNav, reloadToSidebar, seedProfile, waitFor, type FakeRequest } from './harness';

const A = 'com.e2e.alpha';
const B = 'com.e2e.bravo';
const C = 'com.e2e.charlie';

/** The switcher inside the visible Growth Intel page. */
const inSwitcher = `const page = document.querySelector('[data-kept-page="growth-intel"]') ?? document;`;

const summary = (requests: FakeRequest[], pkg: string) =>
  requests
    .filter((r) => r.target.includes(`/applications/${pkg}/`))
    .map((r) => `${r.method} ${r.target.replace(/^.*\/applications\/[^/]+/, '').replace(/\/edits\/[^/:]+/, '/edits/ID')}`);

describe('research pages: app switcher', () => {
  let app: App;
  let google: GoogleFakeProcess;

  beforeAll(async () => {
    google = await GoogleFakeProcess.start();
    await google.control('app', {
      package: B,
      listing: { title: 'Bravo Trails', shortDescription: 'Trail maps offline', fullDescription: 'Plan hikes.' },
      details: { contactEmail: 'bravo@e2e.example' },
    });
    app = await App.start({ endpoints: google.endpoints });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    await seedProfile(app, {
      keyFile: google.keyFile,
      apps: [
        { pkg: A, name: 'Alpha', addedAt: '2026-01-01 10:00:00' },
        { pkg: B, name: 'Bravo Trails', addedAt: '2026-01-02 10:00:00' },
        { pkg: C, name: 'Charlie', addedAt: '2026-01-03 10:00:00' },
      ],
    });
    await reloadToSidebar(app);
    await clickNav(app, 'Growth Intel');
    await waitFor('the switcher', () =>
      app.js<boolean>(`${inSwitcher} return [...page.querySelectorAll('button')].some((b) => b.textContent.includes('No app selected'));`),
    );
  });

  afterAll(async () => {
    await app?.close();
    await google?.close();
  });

  it('lists the saved apps newest first', async () => {
    await app.js(`${inSwitcher} [...page.querySelectorAll('button')].find((b) => b.textContent.includes('No app selected')).click();`);
    const rows = await waitFor('the drop-down', () =>
      app.js<string[] | false>(`${inSwitcher}
        const rows = [...page.querySelectorAll('[role="option"]')].map((o) => o.innerText.replace(/\\s+/g, ' ').trim());
        return rows.length ? rows : false;`),
    );
    expect(rows).toEqual([`Charlie ${C}`, `Bravo Trails ${B}`, `Alpha ${A}`]);
  });

  it('loads a picked app without a saved draft through Google Play', async () => {
    await google.control('reset');
    await app.js(`${inSwitcher} [...page.querySelectorAll('[role="option"]')].find((o) => o.innerText.includes('${B}')).click();`);
    const images = (list: string[]) =>
      list.filter((s) => /^GET \/edits\/ID\/listings\/en-US\/(icon|featureGraphic|phoneScreenshots)$/.test(s));
    const count = (list: string[], pattern: RegExp) => list.filter((s) => pattern.test(s)).length;
    // Done when the three image lists are in and every edit opened has been deleted again.
    const requests = await waitFor(
      'the image lists and the deleted edits',
      async () => {
        const list = summary(await google.playRequests(), B);
        const posts = count(list, /^POST \/edits$/);
        return images(list).length === 3 && posts > 0 && count(list, /^DELETE \/edits\/ID$/) === posts ? list : undefined;
      },
      30_000,
    );
    // The existence check reads the listing texts and the details; the image lists use an edit
    // of their own, deleted after them.
    expect(count(requests, /^GET \/edits\/ID\/listings\/en-US$|^GET \/edits\/ID\/details$/)).toBeGreaterThan(0);
    expect(images(requests).map((s) => s.split('/').pop())).toEqual(expect.arrayContaining(['icon', 'featureGraphic', 'phoneScreenshots']));
    expect(requests.lastIndexOf('DELETE /edits/ID')).toBeGreaterThan(requests.lastIndexOf(images(requests)[2]));
    expect(await app.js<boolean>(`${inSwitcher} return !page.querySelector('[role="listbox"]');`)).toBe(true);
    const label = await app.js<string>(`${inSwitcher} return page.querySelector('button[aria-haspopup="listbox"]').innerText.trim();`);
    expect(label).toBe('Bravo Trails');
  });

  it('steps to the next app and wraps from the last to the first', async () => {
    const next = `${inSwitcher} page.querySelector('button[title="Next app"]').click();`;
    const label = () => app.js<string>(`${inSwitcher} return page.querySelector('button[aria-haspopup="listbox"]').innerText.trim();`);
    await app.js(next);
    await waitFor('Alpha', async () => (await label()) === 'Alpha');
    await app.js(next);
    await waitFor('the wrap to Charlie', async () => (await label()) === 'Charlie');
  });
});
