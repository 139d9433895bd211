// The sidebar's updater widget against the loopback update server.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { manifestJson, minisignSigner, startUpdateServer, type UpdateServer } from '../fakes/updateServer';
import { App, bodyText, runSql, sleep, waitFor } from './harness';

const widgetText = (app: App) =>
  app.js<string>(`return document.querySelector('aside > div:nth-of-type(2)')?.innerText ?? ''`);

describe('updater widget', () => {
  let app: App;
  let server: UpdateServer;
  const manifestChecks = () => server.requests.filter((path) => path === '/latest.json').length;
  const offer = (version: string) =>
    server.setManifest(manifestJson(version, server.fileUrl('kestrava'), 'c2lnbmF0dXJl'));

  beforeAll(async () => {
    server = await startUpdateServer();
    app = await App.start({
      endpoints: { updateManifestUrl: server.manifestUrl, updatePublicKey: minisignSigner().publicKeyBase64 },
    });
    // The page creates the tables before it shows onboarding.
    await waitFor('onboarding', async () => (await bodyText(app)).includes('Welcome to Kestrava'));
    await runSql(app, 'INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', ['onboardingComplete', 'true']);
  });

  afterAll(async () => {
    await app?.close();
    await server?.close();
  });

  async function showSidebar() {
    await app.driver.navigate().refresh();
    await app.waitForPage();
    await waitFor('the sidebar', () => app.js<boolean>('return !!document.querySelector("aside")'));
  }

  it('says "Up to date" for the same version, then disappears', async () => {
    offer('1.4.2');
    await showSidebar();
    const before = manifestChecks();
    await sleep(3000);
    expect(await widgetText(app)).not.toContain('Up to date');
    await waitFor('"Up to date"', async () => (await widgetText(app)).includes('Up to date'), 60_000, 50);
    expect(manifestChecks() - before).toBe(1);
    await waitFor('the widget to go', async () => !(await widgetText(app)).includes('Up to date'), 60_000);
    await sleep(1000);
    expect(await widgetText(app)).not.toMatch(/Up to date|Update to|Checking/);
    expect(manifestChecks() - before).toBe(1);
  });

  it('offers a newer version', async () => {
    offer('1.5.0');
    await showSidebar();
    await waitFor('the offer', async () => (await widgetText(app)).includes('Update to v1.5.0'), 12_000);
  });

  it('explains a missing manifest', async () => {
    server.setManifest('Not Found', 404);
    await showSidebar();
    await waitFor(
      'the manifest text',
      async () => (await widgetText(app)).includes('Update manifest not found (latest.json missing from server)'),
      12_000,
    );
    expect(await widgetText(app)).toContain('Retry');
  });
});
