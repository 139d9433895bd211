// End-to-end harness: the real build/kestrava under Xvfb, driven through WebKitWebDriver, with
// fresh XDG folders per run. Suites start one App, call its helpers and close it at the end.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { crc32, deflateSync } from 'node:zlib';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http';

export const repoRoot = resolve(__dirname, '../..');
export const appBinary = join(repoRoot, 'build', 'kestrava');
const webDriverBinary = '/usr/bin/WebKitWebDriver';
export const identifier = 'com.durmelin.kestrava';

export type InvokeAnswer = { ok: unknown } | { error: string };

export interface AppOptions {
  // Written to a file named by KESTRAVA_ENDPOINTS (service addresses of the fakes).
  endpoints?: Record<string, string>;
  env?: Record<string, string>;
  // The executable the driver starts (a copy of build/kestrava, for tests that replace it).
  binary?: string;
}

function freePort(): Promise<number> {
  return new Promise((done, failed) => {
    const server = createServer();
    server.once('error', failed);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => done(port));
    });
  });
}

export function sleep(ms: number): Promise<void> {
  return new Promise((done) => setTimeout(done, ms));
}

export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | undefined | false> | T | undefined | false,
  // A ceiling for a busy machine only: waits end as soon as their condition holds.
  timeoutMs = 60_000,
  intervalMs = 50,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value !== undefined && value !== false) return value as T;
    } catch (error) {
      lastError = error;
    }
    await sleep(intervalMs);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${String(lastError)}` : ''}`);
}

function exited(child: ChildProcess): Promise<number | null> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((done) => child.once('exit', (code) => done(code)));
}

function pidAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function startXvfb(): Promise<{ display: string; process: ChildProcess }> {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  xvfb.stderr?.on('data', (chunk) => (stderr += String(chunk)));
  const display = await new Promise<string>((done, failed) => {
    let text = '';
    const pipe = xvfb.stdio[3] as NodeJS.ReadableStream;
    pipe.on('data', (chunk) => {
      text += String(chunk);
      if (text.includes('\n')) done(`:${text.trim()}`);
    });
    xvfb.once('exit', (code) => failed(new Error(`Xvfb exited (${code}): ${stderr}`)));
  });
  return { display, process: xvfb };
}

// One Xvfb display, one WebKitWebDriver and one application profile (XDG folders). The app
// itself is started by the driver for each session; restart() ends it and starts a new one on
// the same profile.
export class App {
  driver!: WebDriver;
  readonly home: string;
  readonly env: Record<string, string>;
  private xvfb?: ChildProcess;
  private webDriver?: ChildProcess;
  private driverPort = 0;
  private appPid = 0;
  private output = '';
  readonly binary: string;

  private constructor(home: string, env: Record<string, string>, binary: string) {
    this.home = home;
    this.env = env;
    this.binary = binary;
  }

  static async start(options: AppOptions = {}): Promise<App> {
    if (!existsSync(appBinary)) throw new Error(`${appBinary} is missing; run scripts/build`);
    const home = mkdtempSync(join(tmpdir(), 'kestrava-e2e-'));
    const dirs = ['config', 'data', 'cache', 'runtime'].map((name) => join(home, name));
    dirs.forEach((dir) => mkdirSync(dir, { recursive: true, mode: 0o700 }));
    const env: Record<string, string> = {
      PATH: process.env.PATH ?? '/usr/bin:/bin',
      HOME: home,
      XDG_CONFIG_HOME: dirs[0],
      XDG_DATA_HOME: dirs[1],
      XDG_CACHE_HOME: dirs[2],
      XDG_RUNTIME_DIR: dirs[3],
      GDK_BACKEND: 'x11',
      NO_AT_BRIDGE: '1',
      LANG: 'C.UTF-8',
      ...options.env,
    };
    if (options.endpoints) {
      const file = join(home, 'endpoints.json');
      (await import('node:fs')).writeFileSync(file, JSON.stringify(options.endpoints));
      env.KESTRAVA_ENDPOINTS = file;
    }
    const app = new App(home, env, options.binary ?? appBinary);
    try {
      const xvfb = await startXvfb();
      app.xvfb = xvfb.process;
      env.DISPLAY = xvfb.display;
      await app.startDriver();
      await app.openSession();
    } catch (error) {
      await app.close();
      throw error;
    }
    return app;
  }

  get configDir(): string {
    return join(this.env.XDG_CONFIG_HOME, identifier);
  }
  get logDir(): string {
    return join(this.env.XDG_DATA_HOME, identifier, 'logs');
  }
  get pid(): number {
    return this.appPid;
  }
  // What the driver and the app wrote to standard output and error so far.
  get log(): string {
    return this.output;
  }

  private async startDriver(): Promise<void> {
    this.driverPort = await freePort();
    this.webDriver = spawn(webDriverBinary, [`--port=${this.driverPort}`], {
      env: this.env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.webDriver.stdout?.on('data', (chunk) => (this.output += String(chunk)));
    this.webDriver.stderr?.on('data', (chunk) => (this.output += String(chunk)));
    await waitFor('WebKitWebDriver', async () => {
      const response = await fetch(`http://127.0.0.1:${this.driverPort}/status`);
      return response.ok;
    });
  }

  private async openSession(): Promise<void> {
    const executor = new Executor(new HttpClient(`http://127.0.0.1:${this.driverPort}`));
    const capabilities = new Capabilities({
      'webkitgtk:browserOptions': { binary: this.binary, args: [] },
    });
    this.driver = WebDriver.createSession(executor, capabilities);
    await this.driver.getSession();
    this.appPid = await waitFor('the application process', () => this.findAppPid());
    await this.waitForPage();
  }

  // The application is the driver's child running the app's binary.
  private findAppPid(): number | undefined {
    const driverPid = this.webDriver?.pid;
    if (!driverPid) return undefined;
    for (const task of readdirSync(`/proc/${driverPid}/task`)) {
      const children = readFileSync(`/proc/${driverPid}/task/${task}/children`, 'utf8').trim();
      for (const child of children.split(/\s+/).filter(Boolean)) {
        try {
          const cmdline = readFileSync(`/proc/${child}/cmdline`, 'utf8');
          if (cmdline.split('\0')[0] === this.binary) return Number(child);
        } catch {
          // the child ended in between
        }
      }
    }
    return undefined;
  }

  async waitForPage(): Promise<void> {
    await waitFor('index.html to load', async () => {
      const state = await this.driver.executeScript<string>(
        'return location.protocol + "|" + document.readyState + "|" + typeof window.__KESTRAVA_IPC__',
      );
      return state === 'kestrava:|complete|object';
    });
  }

  // Runs `body` (a function body; `arguments` holds the values) in the page and returns its
  // result.
  js<T>(body: string, ...args: unknown[]): Promise<T> {
    return this.driver.executeScript<T>(body, ...args);
  }

  // Runs `body` with a `done` callback as its last argument and returns what it passed to done.
  jsAsync<T>(body: string, ...args: unknown[]): Promise<T> {
    return this.driver.executeAsyncScript<T>(body, ...args);
  }

  // Calls a command through the page's IPC bridge.
  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<InvokeAnswer> {
    return this.jsAsync<InvokeAnswer>(
      `const [cmd, args, done] = arguments;
       window.__KESTRAVA_IPC__.invoke(cmd, args).then(
         (ok) => done({ ok: ok === undefined ? null : ok }),
         (error) => done({ error: typeof error === 'string' ? error : 'not a text: ' + String(error) }));`,
      cmd,
      args,
    );
  }

  // Starts build/kestrava once more, outside the session, with the same profile and display.
  launchAgain(args: string[] = []): Promise<{ code: number | null; output: string }> {
    const child = spawn(appBinary, args, { env: this.env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout?.on('data', (chunk) => (output += String(chunk)));
    child.stderr?.on('data', (chunk) => (output += String(chunk)));
    const timer = setTimeout(() => child.kill('SIGKILL'), 20_000);
    return exited(child).then((code) => {
      clearTimeout(timer);
      return { code, output };
    });
  }

  // Ends the session (the application closes its window and exits) and waits for the process.
  async endSession(): Promise<void> {
    const pid = this.appPid;
    try {
      await this.driver?.quit();
    } catch {
      // the session may already be gone
    }
    if (pid) {
      await waitFor('the application to exit', () => !pidAlive(pid), 15_000).catch(() => {
        process.kill(pid, 'SIGKILL');
      });
    }
    this.appPid = 0;
  }

  async restart(): Promise<void> {
    await this.endSession();
    await this.openSession();
  }

  async close(): Promise<void> {
    await this.endSession();
    for (const child of [this.webDriver, this.xvfb]) {
      if (child && child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await Promise.race([exited(child), sleep(5000)]);
        if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      }
    }
    rmSync(this.home, { recursive: true, force: true });
  }
}

// The text the page shows.
export const bodyText = (app: App) => app.js<string>('return document.body.innerText');

// The page loads the database first; loading it again answers the same handle.
async function databaseHandle(app: App): Promise<unknown> {
  const loaded = await app.invoke('plugin:sql|load', { db: 'sqlite:kestrava.db' });
  if ('error' in loaded) throw new Error(loaded.error);
  return loaded.ok;
}

// The heading of the wizard step on screen, or null outside the wizard.
export const stepHeading = (app: App) => app.js<string | null>(`return document.querySelector('section[aria-label] h2')?.textContent ?? null;`);

// Clicks the card of `pkg` in the app list once it is there (and, given `badge`, once it shows it).
export function openAppCard(app: App, pkg: string, badge?: string): Promise<boolean> {
  return waitFor(`the ${badge ? `${badge} ` : ''}card of ${pkg}`, () =>
    app.js<boolean>(
      `const card = document.querySelector('li[data-package="' + arguments[0] + '"] [role="button"]');
       if (!card || (arguments[1] && !card.textContent.includes(arguments[1]))) return false;
       card.click();
       return true;`,
      pkg,
      badge ?? '',
    ),
  );
}

// Clicks the sidebar entry labelled `label`.
export const clickNav = (app: App, label: string) =>
  app.js(`[...document.querySelectorAll('nav button')].find((b) => b.textContent === arguments[0]).click();`, label);

export const waitForSidebar = (app: App, timeoutMs?: number) =>
  waitFor('the sidebar', () => app.js<boolean>(`return document.querySelectorAll('nav button').length > 0`), timeoutMs);

// Reloads the page (so it reads what a suite seeded) and waits until the sidebar is there.
export async function reloadToSidebar(app: App): Promise<void> {
  await app.driver.navigate().refresh();
  await app.waitForPage();
  await waitForSidebar(app);
}

// Picks `pkg` in the app switcher of the kept page `pageKey` ("analytics", "growth-intel"). The
// switcher only shows once the page has read the saved apps, so every step waits for its part.
export async function pickApp(app: App, pageKey: string, pkg: string, timeoutMs = 30_000): Promise<void> {
  const inPage = `const page = document.querySelector('[data-kept-page="' + arguments[0] + '"]');
    if (!page || page.getAttribute('aria-hidden') === 'true') return false;`;
  await waitFor(
    'the app switcher',
    () => app.js<boolean>(`${inPage} const b = page.querySelector('button[aria-haspopup="listbox"]'); if (!b) return false; b.click(); return true;`, pageKey),
    timeoutMs,
  );
  await waitFor(
    `${pkg} in the switcher`,
    () =>
      app.js<boolean>(
        `${inPage} const o = [...page.querySelectorAll('[role="option"]')].find((x) => x.innerText.includes(arguments[1]));
         if (!o) return false; o.click(); return true;`,
        pageKey,
        pkg,
      ),
    timeoutMs,
  );
}

export interface SeededApp {
  pkg: string;
  name: string;
  addedAt?: string;
  hasDraft?: boolean;
}

// A profile past onboarding: `onboardingComplete`, the service account key path (given a key
// file) and any further settings, then one apps row per app (none of them new).
export async function seedProfile(
  app: App,
  seed: { keyFile?: string; settings?: Record<string, string>; apps?: SeededApp[] },
): Promise<void> {
  const settings: Record<string, string> = { onboardingComplete: 'true' };
  if (seed.keyFile !== undefined) settings.googlePlayServiceAccountPath = seed.keyFile;
  Object.assign(settings, seed.settings);
  for (const [key, value] of Object.entries(settings)) {
    await runSql(app, 'INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', [key, value]);
  }
  for (const row of seed.apps ?? []) {
    const columns = ['package_name', 'app_name', 'is_new'];
    const values: unknown[] = [row.pkg, row.name, 0];
    if (row.hasDraft !== undefined) {
      columns.push('has_draft');
      values.push(row.hasDraft ? 1 : 0);
    }
    if (row.addedAt !== undefined) {
      columns.push('added_at');
      values.push(row.addedAt);
    }
    await runSql(app, `INSERT INTO apps (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`, values);
  }
}

// One statement on the app's database through the SQL facility; a refusal throws.
export async function runSql(app: App, query: string, values: unknown[] = []): Promise<void> {
  const done = await app.invoke('plugin:sql|execute', { db: await databaseHandle(app), query, values });
  if ('error' in done) throw new Error(done.error);
}

export async function selectSql<T = Record<string, unknown>>(app: App, query: string, values: unknown[] = []): Promise<T[]> {
  const answer = await app.invoke('plugin:sql|select', { db: await databaseHandle(app), query, values });
  if ('error' in answer) throw new Error(answer.error);
  return answer.ok as T[];
}

// What the standalone Google fake announces on its first line.
export interface GoogleFakeReady {
  base: string;
  tokenUri: string;
  keyFile: string;
  endpointsFile: string;
  playApiBase: string;
  playUploadBase: string;
}

// One request in the Google fake's log.
export interface FakeRequest {
  method: string;
  target: string;
  bodyLength: number;
  bodySha256: string;
  body?: string;
}

// build/kestrava-google-fake in a child process (Play API and OAuth on loopback), its key file
// and endpoints file in a fresh folder removed on close.
export class GoogleFakeProcess {
  private constructor(
    private readonly child: ChildProcess,
    private readonly dir: string,
    readonly ready: GoogleFakeReady,
    // The KESTRAVA_ENDPOINTS entries that aim the app at this fake.
    readonly endpoints: Record<string, string>,
  ) {}

  static async start(): Promise<GoogleFakeProcess> {
    const dir = mkdtempSync(join(tmpdir(), 'kestrava-google-'));
    const child = spawn(join(repoRoot, 'build', 'kestrava-google-fake'), [dir], { stdio: ['pipe', 'pipe', 'inherit'] });
    const line = await new Promise<string>((resolve, reject) => {
      const lines = createInterface({ input: child.stdout! });
      lines.once('line', resolve);
      child.once('error', reject);
      child.once('exit', (code) => reject(new Error(`kestrava-google-fake exited (${code})`)));
    });
    const ready = JSON.parse(line) as GoogleFakeReady;
    const endpoints = JSON.parse(readFileSync(ready.endpointsFile, 'utf8')) as Record<string, string>;
    return new GoogleFakeProcess(child, dir, ready, endpoints);
  }

  get keyFile(): string {
    return this.ready.keyFile;
  }

  async control(path: string, body: unknown = {}): Promise<void> {
    const response = await fetch(`${this.ready.base}/_fake/${path}`, { method: 'POST', body: JSON.stringify(body) });
    if (!response.ok) throw new Error(`fake control ${path}: ${response.status}`);
  }

  /** The Play requests since the last reset (token requests left out). */
  async playRequests(): Promise<FakeRequest[]> {
    const list = (await (await fetch(`${this.ready.base}/_fake/requests`)).json()) as FakeRequest[];
    return list.filter((r) => r.target.includes('/androidpublisher/'));
  }

  /** Every bundle the fake has received, with the version code it gave each. */
  async bundles(): Promise<{ package: string; editId: string; versionCode: number; length: number; sha256: string }[]> {
    return (await (await fetch(`${this.ready.base}/_fake/bundles`)).json()) as never;
  }

  // The fake serves until its standard input closes.
  async close(): Promise<void> {
    this.child.stdin?.end();
    await exited(this.child);
    rmSync(this.dir, { recursive: true, force: true });
  }
}

// A PNG of 8-bit samples; `scanlines` are the rows, each led by its filter byte (colour type 2 is
// RGB, 6 is RGBA).
export function pngImage(width: number, height: number, colorType: number, scanlines: Buffer): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = colorType;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(scanlines)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// True while something listens on the application's single-instance socket.
export function instanceListening(app: App): Promise<boolean> {
  return new Promise((done) => {
    const socket = connect(join(app.env.XDG_RUNTIME_DIR, `${identifier}.sock`));
    socket.once('connect', () => {
      socket.destroy();
      done(true);
    });
    socket.once('error', () => done(false));
  });
}

// The shell's file dialogs are real GTK dialogs on the Xvfb display; the user's part (typing a
// path and pressing Enter) is played with xdotool.
export function xdotool(app: App, ...args: string[]): string {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: app.env.DISPLAY }, encoding: 'utf8' });
}

export function visibleWindows(app: App, name: string): string[] {
  try {
    return xdotool(app, 'search', '--onlyvisible', '--name', name).trim().split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

export async function answerFileDialog(app: App, kind: 'Open File' | 'Save File', path: string): Promise<void> {
  const [dialog] = await waitFor(`the "${kind}" dialog`, () => {
    const found = visibleWindows(app, `^${kind}$`);
    return found.length > 0 ? found : undefined;
  });
  xdotool(app, 'windowfocus', '--sync', dialog);
  // Open: the location field; save: replace the suggested name. Both take a whole path.
  xdotool(app, 'key', '--window', dialog, kind === 'Open File' ? 'ctrl+l' : 'ctrl+a');
  await sleep(300);
  xdotool(app, 'type', '--window', dialog, path);
  await sleep(500);
  for (let attempt = 0; attempt < 3 && visibleWindows(app, `^${kind}$`).length > 0; attempt += 1) {
    // A first Enter may only accept the field's completion.
    try {
      xdotool(app, 'key', '--window', dialog, 'Return');
    } catch {
      // the dialog closed between the search and the key
    }
    await sleep(700);
  }
  if (visibleWindows(app, `^${kind}$`).length > 0) throw new Error(`the "${kind}" dialog stayed open`);
}
