import { execFileSync } from 'node:child_process';
import { lstatSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, instanceListening, sleep, waitFor } from './harness';

type Fetched = { status: number; type: string | null; csp: string | null; text: string };

const fetchInPage = (app: App, path: string) =>
  app.jsAsync<Fetched>(
    `const [path, done] = arguments;
     fetch(path).then(async (r) => done({ status: r.status, type: r.headers.get('content-type'),
       csp: r.headers.get('content-security-policy'), text: await r.text() }),
       (e) => done({ status: -1, type: null, csp: null, text: String(e) }));`,
    path,
  );

describe('application shell', () => {
  let app: App;

  beforeAll(async () => {
    app = await App.start();
  });

  afterAll(async () => {
    await app?.close();
  });

  it('opens the window "main" on the embedded index.html', async () => {
    expect(await app.driver.getCurrentUrl()).toBe('kestrava://app/index.html');
    expect(await app.driver.getTitle()).toBe('Kestrava');
    // The loading screen is gone as soon as the settings load; what matters here is that the
    // embedded front end rendered at all.
    await waitFor('the front end to render', async () =>
      (await app.js<number>("return document.getElementById('root')?.childElementCount ?? 0")) > 0,
    );
    const handles = await app.driver.getAllWindowHandles();
    expect(handles).toHaveLength(1);
  });

  it('serves HTML with the Content-Security-Policy and unknown routes with index.html', async () => {
    const index = await fetchInPage(app, '/index.html');
    expect(index.status).toBe(200);
    expect(index.type).toContain('text/html');
    const csp = index.csp ?? '';
    const directives = csp.split('; ').map((d) => d.split(' ')[0]);
    expect(directives).toEqual(['default-src', 'img-src', 'style-src', 'font-src', 'connect-src', 'script-src']);
    expect(csp).toContain("default-src 'self'");
    expect(csp).toContain('https://generativelanguage.googleapis.com');
    expect(csp).toMatch(/script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')+$/);

    for (const route of ['/dashboard', '/settings/profile', '/no/such/file.txt']) {
      const page = await fetchInPage(app, route);
      expect(page.status, route).toBe(200);
      expect(page.text, route).toBe(index.text);
      expect(page.csp, route).toBe(index.csp);
    }
    const script = await app.js<string>(
      "return document.querySelector('script[type=module]').getAttribute('src')",
    );
    const asset = await fetchInPage(app, script);
    expect(asset.type).toContain('text/javascript');
    expect(asset.csp).toBeNull();
    // Dot segments are resolved by the view itself; what could still name a file outside the
    // table is refused.
    const escaped = await fetchInPage(app, '/assets%5c..%5cindex.html');
    expect(escaped.status).not.toBe(200);
  });

  it('round-trips own commands through the page', async () => {
    expect(await app.invoke('get_track', {})).toEqual({
      error: 'command get_track missing required key packageName',
    });
    expect(await app.invoke('get_tracks', {})).toEqual({ error: 'Command get_tracks not found' });
    expect(await app.invoke('plugin:nothing|here', {})).toEqual({
      error: 'Command plugin:nothing|here not allowed by ACL',
    });
    // Several calls in flight at once each get their own answer.
    const answers = await app.jsAsync<unknown[]>(
      `const done = arguments[0];
       Promise.allSettled(['get_track', 'fetch_reviews', 'get_detail'].map((c) =>
         window.__KESTRAVA_IPC__.invoke(c, {}))).then((r) => done(r.map((x) => x.reason)));`,
    );
    expect(answers).toEqual([
      'command get_track missing required key packageName',
      'command fetch_reviews missing required key packageName',
      'Command get_detail not found',
    ]);
  });

  it('gives no IPC to frames without the bridge and keeps the view on the app', async () => {
    const refused = await app.jsAsync<string>(
      `const done = arguments[0];
       const frame = document.createElement('iframe');
       frame.srcdoc = '<p>inner</p>';
       frame.onload = () => frame.contentWindow.webkit.messageHandlers.kestrava
         .postMessage(JSON.stringify({ key: 'guess', cmd: 'get_track', args: {} }))
         .then((t) => done(t), (e) => done('rejected ' + e));
       document.body.appendChild(frame);`,
    );
    expect(JSON.parse(refused)).toEqual({ error: 'IPC is not available to this page' });
    expect(await app.js('return typeof document.querySelector("iframe").contentWindow.__KESTRAVA_IPC__')).toBe(
      'undefined',
    );
    await app.js("location.href = 'https://example.invalid/'; return null");
    await sleep(500);
    expect(await app.driver.getCurrentUrl()).toMatch(/^kestrava:\/\/app\//);
    expect(await app.js('return typeof window.__KESTRAVA_IPC__')).toBe('object');
  });

  it('hands a second launch over to the running window', async () => {
    const second = await app.launchAgain(['--some', 'argument']);
    expect(second.code).toBe(0);
    expect(await app.driver.getAllWindowHandles()).toHaveLength(1);
    const log = await waitFor('the hand-over in the log', () => {
      const text = readFileSync(join(app.logDir, 'Kestrava.log'), 'utf8');
      return text.includes('second launch: focusing the main window') && text;
    });
    expect(readFileSync(join(app.logDir, 'kestrava.log'), 'utf8')).toBe(log);
  });

  it('hands over a launch with 1.2 MB of arguments, cut to fit, and opens no second window', async () => {
    const focused = () =>
      readFileSync(join(app.logDir, 'Kestrava.log'), 'utf8').split('second launch: focusing the main window').length - 1;
    const before = focused();
    const long = Array.from({ length: 10 }, (_, i) => String.fromCharCode(97 + i).repeat(120_000));
    const second = await app.launchAgain(long);
    expect(second.code).toBe(0);
    expect(second.output).toContain(
      'single instance: the arguments are too long to hand over whole; the first 9 of 11 are handed over',
    );
    expect(await app.driver.getAllWindowHandles()).toHaveLength(1);
    await waitFor('the hand-over in the log', () => focused() === before + 1);
  });

  it('opens centred at 1280 x 800 first and reopens where it was left', async () => {
    const first = await app.driver.manage().window().getRect();
    expect(first).toMatchObject({ width: 1280, height: 800, x: (1920 - 1280) / 2, y: (1080 - 800) / 2 });
    await app.driver.manage().window().setRect({ x: 70, y: 60, width: 1100, height: 700 });
    await waitFor('the new geometry', async () => {
      const rect = await app.driver.manage().window().getRect();
      return rect.width === 1100 && rect.x === 70;
    });
    await app.restart();
    expect(await instanceListening(app)).toBe(true);
    const reopened = await app.driver.manage().window().getRect();
    expect(reopened).toMatchObject({ x: 70, y: 60, width: 1100, height: 700 });
    const saved = JSON.parse(readFileSync(join(app.configDir, '.window-state.json'), 'utf8'));
    expect(saved.main).toMatchObject({
      x: 70, y: 60, width: 1100, height: 700, maximized: false, visible: true, decorated: true, fullscreen: false,
    });
  });
});

// A FIFO at the log file once held the main thread in open() with no window, and a second launch
// then handed itself over to that hung instance and exited.
describe('a FIFO at the log file', () => {
  let app: App;
  let dataHome: string;
  let fifo: string;
  let startedInMs = 0;

  beforeAll(async () => {
    dataHome = mkdtempSync(join(tmpdir(), 'kestrava-e2e-fifo-'));
    const logs = join(dataHome, 'com.durmelin.kestrava', 'logs');
    mkdirSync(logs, { recursive: true });
    fifo = join(logs, 'Kestrava.log');
    execFileSync('mkfifo', [fifo]);
    const started = Date.now();
    // A start that waited on the FIFO would never show the page: App.start fails after its minute.
    app = await App.start({ env: { XDG_DATA_HOME: dataHome } });
    startedInMs = Date.now() - started;
  });

  afterAll(async () => {
    await app?.close();
    if (dataHome) rmSync(dataHome, { recursive: true, force: true });
  });

  it('opens the window and says why the file is not written', async () => {
    expect(await app.driver.getCurrentUrl()).toBe('kestrava://app/index.html');
    expect(await app.invoke('plugin:app|version', {})).toEqual({ ok: '1.4.2' });
    expect(lstatSync(fifo).isFIFO()).toBe(true);
    const other = join(app.logDir, 'kestrava.log');
    expect(readFileSync(other, 'utf8')).toContain(`[WARN] log file not written: ${fifo} is not a regular file`);
    expect(startedInMs).toBeLessThan(120_000);
  });

  it('hands a second launch over to a window that answers', async () => {
    const other = join(app.logDir, 'kestrava.log');
    const focused = () => readFileSync(other, 'utf8').split('second launch: focusing the main window').length - 1;
    const before = focused();
    const second = await app.launchAgain(['--again']);
    expect(second.code).toBe(0);
    // The running instance took the hand-over on its main thread: it focused its window.
    await waitFor('the hand-over in the log', () => focused() === before + 1);
    expect(await app.driver.getAllWindowHandles()).toHaveLength(1);
    expect(await app.invoke('plugin:app|version', {})).toEqual({ ok: '1.4.2' });
  });
});
