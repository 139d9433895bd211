// The shell facilities in the real window: SQL, files and their scope, the opener and its link
// script, the clipboard, local images through the asset protocol, and the signed self-update
// against a loopback update server.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, appBinary, pngImage, waitFor } from './harness';
import { manifestJson, minisignSigner, startUpdateServer, type UpdateServer } from '../fakes/updateServer';

describe('shell facilities', () => {
  let app: App;

  beforeAll(async () => {
    app = await App.start();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('round-trips SQL with bound values and typed rows', async () => {
    expect(await app.invoke('plugin:sql|load', { db: 'sqlite:kestrava.db' })).toEqual({ ok: 'sqlite:kestrava.db' });
    const db = 'sqlite:kestrava.db';
    expect(
      await app.invoke('plugin:sql|execute', {
        db,
        query: 'CREATE TABLE IF NOT EXISTS e2e (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, score REAL, flag INTEGER, note TEXT)',
        values: [],
      }),
    ).toEqual({ ok: [0, 0] });
    expect(
      await app.invoke('plugin:sql|execute', {
        db,
        query: 'INSERT INTO e2e (name, score, flag, note) VALUES (?, ?, ?, ?)',
        values: ["O'Brien; DROP TABLE e2e", 4.5, 1, null],
      }),
    ).toEqual({ ok: [1, 1] });
    expect(await app.invoke('plugin:sql|select', { db, query: 'SELECT * FROM e2e WHERE flag = ?', values: [1] })).toEqual({
      ok: [{ id: 1, name: "O'Brien; DROP TABLE e2e", score: 4.5, flag: 1, note: null }],
    });
    const refused = await app.invoke('plugin:sql|execute', { db, query: 'INSERT INTO e2e (name) VALUES (?)', values: [{ a: 1 }] });
    expect(refused).toEqual({ error: expect.stringContaining('arrays and objects are not supported') });
    expect(await app.invoke('plugin:sql|select', { db, query: 'SELECT * FROM nowhere', values: [] })).toEqual({
      error: 'no such table: nowhere',
    });
    expect(existsSync(join(app.configDir, 'kestrava.db'))).toBe(true);
  });

  it('refuses what the permission set does not allow and paths nobody picked', async () => {
    const file = join(app.home, 'picked-nowhere.txt');
    writeFileSync(file, 'plain text');
    expect(await app.invoke('plugin:fs|remove', { path: file })).toEqual({
      error: 'Command plugin:fs|remove not allowed by ACL',
    });
    expect(await app.invoke('plugin:fs|read_file', { path: file })).toEqual({ error: `forbidden path: ${file}` });
    expect(await app.invoke('plugin:fs|read_text_file', { path: file })).toEqual({ ok: 'plain text' });
    const out = join(app.home, 'written.bin');
    expect(await app.invoke('plugin:fs|write_file', { path: out, data: Buffer.from([0, 1, 2, 255]).toString('base64') })).toEqual({
      ok: null,
    });
    expect(Array.from(readFileSync(out))).toEqual([0, 1, 2, 255]);
    expect(existsSync(file)).toBe(true);
  });

  it('opens web links through the desktop handler and refuses other addresses', async () => {
    // A desktop handler of this profile's own that records what it is given.
    const opened = join(app.home, 'opened.txt');
    const script = join(app.home, 'record-url.sh');
    writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
    chmodSync(script, 0o755);
    const applications = join(app.env.XDG_DATA_HOME, 'applications');
    mkdirSync(applications, { recursive: true });
    writeFileSync(
      join(applications, 'kestrava-e2e-browser.desktop'),
      `[Desktop Entry]\nType=Application\nName=E2E Browser\nExec=${script} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n`,
    );
    writeFileSync(
      join(app.env.XDG_CONFIG_HOME, 'mimeapps.list'),
      '[Default Applications]\nx-scheme-handler/https=kestrava-e2e-browser.desktop\nx-scheme-handler/http=kestrava-e2e-browser.desktop\n',
    );

    expect(await app.invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' })).toEqual({
      error: 'Not allowed to open url file:///etc/passwd',
    });
    expect(await app.invoke('plugin:opener|open_url', { url: 'https://example.com/direct' })).toEqual({ ok: null });
    await waitFor('the handler to record the address', () => existsSync(opened) && readFileSync(opened, 'utf8').includes('direct'));

    // The link script: target _blank goes to the handler; a plain in-app link is left alone.
    const result = await app.js<{ blank: boolean; plain: boolean }>(`
      const make = (href, target) => {
        const a = document.createElement('a');
        a.href = href;
        if (target) a.target = target;
        a.textContent = 'link';
        document.body.appendChild(a);
        return a;
      };
      const blank = make('https://example.com/from-link', '_blank');
      const plain = make('#in-app');
      const click = (a) => {
        const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
        a.dispatchEvent(event);
        a.remove();
        return event.defaultPrevented;
      };
      return { blank: click(blank), plain: click(plain) };`);
    expect(result).toEqual({ blank: true, plain: false });
    await waitFor('the link to reach the handler', () => readFileSync(opened, 'utf8').includes('from-link'));
  });

  it('writes and reads the clipboard, and refuses clearing it', async () => {
    expect(await app.invoke('plugin:clipboard-manager|write_text', { text: 'Kestrava ✓ clipboard' })).toEqual({ ok: null });
    expect(await app.invoke('plugin:clipboard-manager|read_text', {})).toEqual({ ok: 'Kestrava ✓ clipboard' });
    expect(await app.invoke('plugin:clipboard-manager|clear', {})).toEqual({
      error: 'Command plugin:clipboard-manager|clear not allowed by ACL',
    });
  });

  it('shows local images through the asset protocol without tainting a canvas', async () => {
    const dir = join(app.home, 'My Shots');
    mkdirSync(dir, { recursive: true });
    const png = join(dir, 'shot #1.png');
    // 2 x 1 RGBA: one red pixel, one green pixel.
    writeFileSync(png, pngImage(2, 1, 6, Buffer.from([0, 255, 0, 0, 255, 0, 255, 0, 255])));
    const drawn = await app.jsAsync<{ data?: string; pixels?: number[]; error?: string }>(
      `const [path, done] = arguments;
       const img = new Image();
       img.crossOrigin = 'anonymous';
       img.onload = () => {
         try {
           const canvas = document.createElement('canvas');
           canvas.width = img.naturalWidth;
           canvas.height = img.naturalHeight;
           const ctx = canvas.getContext('2d');
           ctx.drawImage(img, 0, 0);
           const pixels = Array.from(ctx.getImageData(0, 0, 2, 1).data);
           done({ data: canvas.toDataURL('image/png').slice(0, 22), pixels });
         } catch (e) { done({ error: String(e) }); }
       };
       img.onerror = () => done({ error: 'image did not load' });
       img.src = 'asset://localhost/' + encodeURIComponent(path);`,
      png,
    );
    expect(drawn).toEqual({ data: 'data:image/png;base64,', pixels: [255, 0, 0, 255, 0, 255, 0, 255] });
    const missing = await app.jsAsync<string>(
      `const [done] = arguments;
       const img = new Image();
       img.onload = () => done('loaded');
       img.onerror = () => done('error');
       img.src = 'asset://localhost/' + encodeURIComponent('/no/such/file.png');`,
    );
    expect(missing).toBe('error');
  });

  it('refuses a FIFO, a device and a folder at an asset path at once, and still serves images', async () => {
    const fifo = join(app.home, 'shot-fifo.png');
    execFileSync('mkfifo', [fifo]);
    const fifoLink = join(app.home, 'shot-fifo-link.png');
    symlinkSync(fifo, fifoLink);
    const zero = join(app.home, 'shot-zero.png');
    symlinkSync('/dev/zero', zero);
    const folder = join(app.home, 'shot-folder.png');
    mkdirSync(folder);
    const load = (path: string) =>
      app.jsAsync<{ result: string; ms: number }>(
        `const [path, done] = arguments;
         const started = performance.now();
         const img = new Image();
         img.onload = () => done({ result: 'loaded', ms: performance.now() - started });
         img.onerror = () => done({ result: 'error', ms: performance.now() - started });
         img.src = 'asset://localhost/' + encodeURIComponent(path) + '?' + Math.random();`,
        path,
      );
    for (const path of [fifo, fifoLink, zero, folder]) {
      // A FIFO's open would wait for a writer that never comes; the answer is an error at once
      // (well inside the script time-out, which ends a call that hangs).
      expect(await load(path)).toMatchObject({ result: 'error' });
    }
    const png = join(app.home, 'after.png');
    writeFileSync(png, pngImage(2, 1, 6, Buffer.from([0, 255, 0, 0, 255, 0, 255, 0, 255])));
    expect(await load(png)).toMatchObject({ result: 'loaded' });
    expect(lstatSync(fifo).isFIFO()).toBe(true);
  });

  it('refuses a number where a text is due and answers every call after it', async () => {
    // The smallest subnormal once ended the application from the file-system worker.
    const refused = (key: string, cmd: string, number: string) => ({
      error: `invalid args \`${key}\` for command \`${cmd}\`: invalid type: floating point \`${number}\`, expected a string`,
    });
    const file = join(app.home, 'still-answering.txt');
    writeFileSync(file, 'still here');
    const cases: Array<[string, Record<string, unknown>, string, string]> = [
      ['plugin:fs|exists', { path: 5e-324 }, 'path', '5e-324'],
      ['plugin:fs|read_text_file', { path: -5e-324 }, 'path', '-5e-324'],
      ['plugin:path|normalize', { path: 5e-324 }, 'path', '5e-324'],
      ['plugin:sql|load', { db: 5e-324 }, 'db', '5e-324'],
      ['check_app_exists', { packageName: 5e-324 }, 'packageName', '5e-324'],
    ];
    for (const [cmd, args, key, number] of cases) {
      expect(await app.invoke(cmd, args), cmd).toEqual(refused(key, cmd, number));
      expect(await app.invoke('plugin:fs|read_text_file', { path: file }), `after ${cmd}`).toEqual({ ok: 'still here' });
    }
  });

  it('answers the app queries and refuses unused facilities clearly', async () => {
    expect(await app.invoke('plugin:app|version', {})).toEqual({ ok: '1.4.2' });
    expect(await app.invoke('plugin:window|title', {})).toEqual({ ok: 'Kestrava' });
    expect(await app.invoke('plugin:menu|new', {})).toEqual({ error: 'Kestrava has no menus: plugin:menu|new is not available' });
    expect(await app.invoke('plugin:window-state|filename', {})).toEqual({ ok: '.window-state.json' });
  });

  it('makes window.alert return at once and window.confirm answer a promise', async () => {
    // Last: the dialogs stay open, unanswered, until the window closes.
    expect(await app.js<string>('return typeof window.alert("Saved")')).toBe('undefined');
    expect(await app.js<boolean>('return window.confirm("Continue?") instanceof Promise')).toBe(true);
  });
});

describe('signed self-update', () => {
  let app: App;
  let server: UpdateServer;
  let installDir: string;
  let installed: string;
  const signer = minisignSigner();
  const stranger = minisignSigner(0x1111n);
  const sha = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex');

  beforeAll(async () => {
    server = await startUpdateServer();
    // The update replaces the running executable: run a copy so the build stays as it is.
    installDir = mkdtempSync(join(tmpdir(), 'kestrava-install-'));
    installed = join(installDir, 'kestrava');
    copyFileSync(appBinary, installed);
    chmodSync(installed, 0o755);
    app = await App.start({
      binary: installed,
      endpoints: { updateManifestUrl: server.manifestUrl, updatePublicKey: signer.publicKeyBase64 },
    });
  });
  afterAll(async () => {
    await app?.close();
    await server?.close();
    if (installDir) rmSync(installDir, { recursive: true, force: true });
  });

  const publish = (version: string, bytes: Buffer, signature: string) => {
    server.setFile(`kestrava-${version}`, bytes);
    server.setManifest(manifestJson(version, server.fileUrl(`kestrava-${version}`), signature));
  };

  it('offers nothing for the installed version', async () => {
    publish('1.4.2', Buffer.from('same'), signer.signBase64(Buffer.from('same')));
    expect(await app.invoke('plugin:updater|check', {})).toEqual({ ok: null });
  });

  it('offers a newer version', async () => {
    const program = Buffer.from('#!/bin/sh\necho kestrava 1.5.0\n');
    publish('1.5.0', program, signer.signBase64(program));
    expect(await app.invoke('plugin:updater|check', {})).toEqual({
      ok: { version: '1.5.0', currentVersion: '1.4.2', date: '2026-12-01T12:00:00Z', body: 'Kestrava 1.5.0' },
    });
  });

  it('refuses a tampered installer and installs nothing', async () => {
    const before = sha(readFileSync(installed));
    const genuine = Buffer.from('#!/bin/sh\necho genuine\n');
    publish('1.5.0', Buffer.from('#!/bin/sh\necho tampered\n'), signer.signBase64(genuine));
    expect((await app.invoke('plugin:updater|check', {})) as { ok: { version: string } }).toMatchObject({ ok: { version: '1.5.0' } });
    const answer = await app.invoke('plugin:updater|download_and_install', {});
    expect(answer).toEqual({ error: expect.stringContaining('signature') });
    // Signed by a key this build does not trust.
    const other = Buffer.from('#!/bin/sh\necho other\n');
    publish('1.5.0', other, stranger.signBase64(other));
    await app.invoke('plugin:updater|check', {});
    expect(await app.invoke('plugin:updater|download_and_install', {})).toEqual({ error: expect.stringContaining('signature') });
    expect(sha(readFileSync(installed))).toBe(before);
    expect(readdirSync(installDir)).toEqual(['kestrava']);
  });

  it('installs a verified update in place, reporting progress', async () => {
    const program = Buffer.concat([Buffer.from('#!/bin/sh\necho kestrava 1.5.0\n#'), Buffer.alloc(300_000, 0x41), Buffer.from('\n')]);
    publish('1.5.0', program, signer.signBase64(program));
    await app.invoke('plugin:updater|check', {});
    const result = await app.jsAsync<{ answer: unknown; events: Array<{ event: string; data?: Record<string, number> }> }>(
      `const [done] = arguments;
       const ipc = window.__KESTRAVA_IPC__;
       const events = [];
       ipc.listen('updater://e2e', (e) => events.push(e.payload)).then((unlisten) =>
         ipc.invoke('plugin:updater|download_and_install', { event: 'updater://e2e' }).then(
           (ok) => { unlisten(); done({ answer: { ok }, events }); },
           (error) => { unlisten(); done({ answer: { error }, events }); }));`,
    );
    expect(result.answer).toEqual({ ok: null });
    expect(result.events[0]).toEqual({ event: 'Started', data: { contentLength: program.length } });
    expect(result.events.at(-1)).toEqual({ event: 'Finished' });
    const received = result.events.filter((e) => e.event === 'Progress').reduce((sum, e) => sum + (e.data?.chunkLength ?? 0), 0);
    expect(received).toBe(program.length);
    expect(sha(readFileSync(installed))).toBe(sha(program));
    expect(readdirSync(installDir)).toEqual(['kestrava']);
  });
});
