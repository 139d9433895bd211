// The listing editor's Descriptions and Assets tabs and its store preview in the real window,
// against the Google fake (Play API and OAuth), the Gemini fake, a loopback store page and a
// loopback image host.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startGeminiFake, type GeminiFake } from '../fakes/gemini';
import { App, GoogleFakeProcess, bodyText, openAppCard, pngImage, runSql, waitFor } from './harness';

const pkg = 'com.morvaine.quorvelle';

// The store's public details page of the app (invented content) and its icon.
const storePage = `<!doctype html><html><head>
<meta property="og:title" content="Quorvelle">
<meta property="og:description" content="White noise for deeper sleep.">
<title>Quorvelle - Apps on Google Play</title></head><body>
<script type="application/ld+json">{"@type":"SoftwareApplication","name":"Quorvelle",
"author":{"name":"Morvaine Labs"},"applicationCategory":"HEALTH_AND_FITNESS",
"aggregateRating":{"@type":"AggregateRating","ratingValue":"4.5","ratingCount":"1234"},
"numDownloads":"100,000+"}</script></body></html>`;

async function startHost(): Promise<{ server: Server; base: string; hits: string[] }> {
  const hits: string[] = [];
  // 1 x 1, opaque RGB.
  const png = pngImage(1, 1, 2, Buffer.from([0, 0, 255, 170]));
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://host');
    hits.push(url.pathname + url.search);
    if (url.pathname === '/store/apps/details' && url.searchParams.get('id') === pkg) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(storePage);
    } else if (url.pathname === '/images/icon.png') {
      res.writeHead(200, { 'content-type': 'image/png' }).end(png);
    } else {
      res.writeHead(404, { 'content-type': 'text/plain' }).end('Not Found');
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, base: `http://127.0.0.1:${(server.address() as AddressInfo).port}`, hits };
}


const clickButton = (app: App, label: string | RegExp) =>
  waitFor(`the button ${String(label)}`, () =>
    app.js<boolean>(
      `const [source, flags] = arguments;
       const wanted = new RegExp(source, flags);
       const button = [...document.querySelectorAll('button')].find((b) => wanted.test(b.textContent.trim()) && !b.disabled);
       if (!button) return false;
       button.click();
       return true;`,
      typeof label === 'string' ? `^${label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$` : label.source,
      typeof label === 'string' ? '' : label.flags,
    ),
  );

function variantsReply() {
  const variant = (angle: string, label: string, shortDescription: string, fullDescription: string) => ({
    angle,
    label,
    shortDescription,
    fullDescription,
    keywords: ['white noise', 'sleep'],
  });
  return JSON.stringify({
    variants: [
      variant('feature-led', 'Features First', 'Quorvelle: 50 white noise sounds and a smart sleep timer', 'FEATURES\n★ Fifty sound environments.'),
      variant('emotion-led', 'Emotional Appeal', 'Quorvelle: fall asleep without staring at the ceiling', 'Lying awake at 2 AM again? Not tonight.'),
      variant('authority-led', 'Trust & Authority', 'Quorvelle: sleep sounds shaped with sleep researchers', 'Designed with sleep experts.'),
    ],
  });
}

describe('listing editor: descriptions, assets and preview', () => {
  let app: App;
  let google: GoogleFakeProcess;
  let gemini: GeminiFake;
  let host: Awaited<ReturnType<typeof startHost>>;

  beforeAll(async () => {
    [google, gemini, host] = await Promise.all([GoogleFakeProcess.start(), startGeminiFake(), startHost()]);
    await google.control('app', {
      package: pkg,
      listing: { title: 'Quorvelle', shortDescription: 'White noise for sleep', fullDescription: 'Sleep better.' },
      details: { contactEmail: 'dev@morvaine.example' },
    });
    // Google Play holds one icon, served by the loopback image host.
    await google.control('script', {
      method: 'GET',
      path: '/listings/en-US/icon',
      status: 200,
      body: { images: [{ id: 'i1', url: `${host.base}/images/icon.png` }] },
      times: -1,
    });
    app = await App.start({ endpoints: { ...google.endpoints, storeBase: host.base, geminiBase: gemini.base } });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    for (const [key, value] of [
      ['onboardingComplete', 'true'],
      ['googlePlayServiceAccountPath', google.keyFile],
      ['geminiApiKey', 'e2e-key'],
    ]) {
      await runSql(app, 'INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', [key, value]);
    }
    await runSql(app, 'INSERT OR REPLACE INTO apps (package_name, app_name, is_new, has_draft) VALUES (?, ?, 0, 0)', [pkg, 'Quorvelle']);
    await app.driver.navigate().refresh();
    await app.waitForPage();
    await openAppCard(app, pkg);
    await waitFor('the editor', async () => (await bodyText(app)).includes('Basic Info'), 30_000);
    await waitFor('the editor to load', async () => !(await bodyText(app)).includes('Loading listing data'), 30_000);
  });

  afterAll(async () => {
    await app?.close();
    await google?.close();
    await gemini?.close();
    await new Promise((resolve) => host?.server.close(resolve));
  });

  it("shows the store page's rating, review count and installs in the preview", async () => {
    const line = await waitFor('the rating line', () =>
      app.js<string | false>(`return document.querySelector('[data-testid="rating-line"]')?.innerText ?? false;`),
    );
    expect(line.replace(/\s+/g, ' ').trim()).toBe('4.5 | 1.2K reviews | 100,000+');
    expect(host.hits).toContain(`/store/apps/details?id=${pkg}&hl=en&gl=us`);
  });

  it('writes three description variants and applies the chosen one to the draft', async () => {
    await clickButton(app, 'Descriptions');
    await clickButton(app, /AI Mode OFF/);
    const features = await app.driver.findElement(By.css('#desc-features'));
    await features.sendKeys(
      'Quorvelle plays white noise for sleep: 50 sound environments, a sleep timer that fades out, offline mixes and bedtime reminders.',
    );
    gemini.script({ text: variantsReply() });
    await clickButton(app, 'Generate 3 Variants');
    await waitFor('three variants', async () => (await bodyText(app)).includes('Pick your angle'), 30_000);
    const text = await bodyText(app);
    for (const label of ['Features First', 'Emotional Appeal', 'Trust & Authority']) expect(text).toContain(label);
    expect(gemini.requests).toHaveLength(1);
    expect(gemini.requests[0].headers['x-goog-api-key']).toBe('e2e-key');

    await clickButton(app, /Emotional Appeal/);
    await clickButton(app, 'Apply This Variant');
    await waitFor('the applied short description', async () =>
      (await app.driver.findElement(By.css('#desc-short')).getAttribute('value')) ===
      'Quorvelle: fall asleep without staring at the ceiling',
    );
    expect(await app.driver.findElement(By.css('#desc-full')).getAttribute('value')).toBe('Lying awake at 2 AM again? Not tonight.');
    expect(await bodyText(app)).toContain('Unsaved changes');
  });

  it('shows the icon on Google Play through the image proxy, tagged LIVE', async () => {
    await clickButton(app, 'Assets');
    const src = await waitFor('the live icon', () =>
      app.js<string | false>(`return document.querySelector('img[alt="App icon on Google Play"]')?.getAttribute('src') ?? false;`),
    );
    expect(src.startsWith('data:image/png;base64,')).toBe(true);
    const text = await bodyText(app);
    expect(text).toContain('LIVE');
    expect(text).toContain('Existing assets on Google Play');
    expect(text).toContain('Upload New Icon');
    expect(host.hits).toContain('/images/icon.png');
  });
});
