// The sidebar's updater widget against a loopback update server.
import { generateKeyPairSync, randomBytes } from 'node:crypto';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, sleep, waitFor } from './harness';

/** A minisign public key file (Base64 of its two lines), as the updater is configured with. */
function minisignPublicKey(): string {
  const { publicKey } = generateKeyPairSync('ed25519');
  const raw = publicKey.export({ format: 'der', type: 'spki' }).subarray(-32);
  const keyId = randomBytes(8);
  const line = Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64');
  const file = `untrusted comment: minisign public key ${Buffer.from(keyId).reverse().toString('hex').toUpperCase()}\n${line}\n`;
  return Buffer.from(file).toString('base64');
}

interface ManifestReply {
  status: number;
  body: string;
}

function manifest(version: string): ManifestReply {
  return {
    status: 200,
    body: JSON.stringify({
      version,
      notes: 'Fixes',
      pub_date: '2024-06-01T12:00:00Z',
      platforms: {
        'linux-x86_64': { url: 'http://127.0.0.1:9/kestrava.bin', signature: 'c2ln' },
        'linux-aarch64': { url: 'http://127.0.0.1:9/kestrava.bin', signature: 'c2ln' },
      },
    }),
  };
}

const widgetText = (app: App) =>
  app.js<string>(`return document.querySelector('aside > div:nth-of-type(2)')?.innerText ?? ''`);

describe('updater widget', () => {
  let app: App;
  let server: Server;
  let reply: ManifestReply = { status: 404, body: 'Not Found' };
  let hits = 0;

  beforeAll(async () => {
    server = createServer((req, res) => {
      if (req.url === '/kestrava/downloads/latest.json') hits++;
      res.writeHead(reply.status, { 'content-type': 'application/json' }).end(reply.body);
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address() as AddressInfo;
    app = await App.start({
      endpoints: {
        updateManifestUrl: `http://127.0.0.1:${port}/kestrava/downloads/latest.json`,
        updatePublicKey: minisignPublicKey(),
      },
    });
    const loaded = await app.invoke('plugin:sql|load', { db: 'sqlite:kestrava.db' });
    if ('error' in loaded) throw new Error(loaded.error);
    await app.invoke('plugin:sql|execute', {
      db: loaded.ok,
      query: 'INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)',
      values: ['onboardingComplete', 'true'],
    });
  });

  afterAll(async () => {
    await app?.close();
    await new Promise((resolve) => server?.close(resolve));
  });

  async function showSidebar() {
    await app.driver.navigate().refresh();
    await app.waitForPage();
    await waitFor('the sidebar', () => app.js<boolean>('return !!document.querySelector("aside")'));
  }

  it('says "Up to date" for the same version, then disappears', async () => {
    reply = manifest('1.4.2');
    hits = 0;
    await showSidebar();
    await sleep(3000);
    expect(await widgetText(app)).not.toContain('Up to date');
    await waitFor('"Up to date"', async () => (await widgetText(app)).includes('Up to date'), 10_000, 50);
    expect(hits).toBe(1);
    await waitFor('the widget to go', async () => !(await widgetText(app)).includes('Up to date'), 6000);
    await sleep(1000);
    expect(await widgetText(app)).not.toMatch(/Up to date|Update to|Checking/);
    expect(hits).toBe(1);
  });

  it('offers a newer version', async () => {
    reply = manifest('1.5.0');
    await showSidebar();
    await waitFor('the offer', async () => (await widgetText(app)).includes('Update to v1.5.0'), 12_000);
  });

  it('explains a missing manifest', async () => {
    reply = { status: 404, body: 'Not Found' };
    await showSidebar();
    await waitFor(
      'the manifest text',
      async () => (await widgetText(app)).includes('Update manifest not found (latest.json missing from server)'),
      12_000,
    );
    expect(await widgetText(app)).toContain('Retry');
  });
});
