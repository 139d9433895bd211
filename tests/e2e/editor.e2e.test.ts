// The listing editor's Descriptions and Assets tabs and its store preview in the real window,
// against the Google fake (Play API and OAuth), the Gemini fake and the store fake, which also
// serves the icon Google Play names.
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startGeminiFake, type GeminiFake } from '../fakes/gemini';
import { StoreFakeProcess, storeDetailsPage } from '../fakes/storePages';
import { App, GoogleFakeProcess, bodyText, openAppCard, pngImage, seedProfile, waitFor } from './harness';

const pkg = 'com.morvaine.quorvelle';

// The store's public details page of the app (invented content).
const storePage = storeDetailsPage({
  id: pkg,
  name: 'Quorvelle',
  developer: 'Morvaine Labs',
  description: 'White noise for deeper sleep.',
  category: 'HEALTH_AND_FITNESS',
  rating: '4.5',
  ratingCount: '1234',
  installs: '100,000+',
});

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
  let store: StoreFakeProcess;
  const storeTargets = async () => (await store.requests()).map((r) => r.target);

  beforeAll(async () => {
    [google, gemini, store] = await Promise.all([GoogleFakeProcess.start(), startGeminiFake(), StoreFakeProcess.start()]);
    await store.setDetails(pkg, [{ status: 200, html: storePage }]);
    // 1 x 1, opaque RGB.
    await store.setFile('/images/icon.png', [
      { status: 200, body: pngImage(1, 1, 2, Buffer.from([0, 0, 255, 170])), contentType: 'image/png' },
    ]);
    await google.control('app', {
      package: pkg,
      listing: { title: 'Quorvelle', shortDescription: 'White noise for sleep', fullDescription: 'Sleep better.' },
      details: { contactEmail: 'dev@morvaine.example' },
    });
    // Google Play holds one icon, served by the store fake.
    await google.control('script', {
      method: 'GET',
      path: '/listings/en-US/icon',
      status: 200,
      body: { images: [{ id: 'i1', url: `${store.base}/images/icon.png` }] },
      times: -1,
    });
    app = await App.start({ endpoints: { ...google.endpoints, storeBase: store.base, geminiBase: gemini.base } });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    await seedProfile(app, { keyFile: google.keyFile, settings: { geminiApiKey: 'e2e-key' }, apps: [{ pkg, name: 'Quorvelle', hasDraft: false }] });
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
    await store?.close();
  });

  it("shows the store page's rating, review count and installs in the preview", async () => {
    const line = await waitFor('the rating line', () =>
      app.js<string | false>(`return document.querySelector('[data-testid="rating-line"]')?.innerText ?? false;`),
    );
    expect(line.replace(/\s+/g, ' ').trim()).toBe('4.5 | 1.2K reviews | 100,000+');
    expect(await storeTargets()).toContain(`/store/apps/details?id=${pkg}&hl=en&gl=us`);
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
    expect(await storeTargets()).toContain('/images/icon.png');
  });
});
