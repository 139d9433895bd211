#!/usr/bin/env node
// Screenshot Studio export figures in the real window.
//   node bench/studio_export_bench.mjs [--app build/kestrava] [--sets phone,tablet-10] [--timeline]
// Eight slides, each with a 1080×2400 screenshot, exported with "All (8)"; the save dialogs are
// answered with xdotool and their time is left out. The page's User Timing measures
// (studio-export:render / encode / dialog / write) give the time of each stage; the web process's
// resident memory is sampled during the run. A measurement, never a test: it prints figures and
// always exits 0.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { argValue, root, sleep, startXvfb } from './benchKit.mjs';
import { deflateSync, crc32 } from 'node:zlib';
import { createHash } from 'node:crypto';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

const appBinary = resolve(argValue('--app', join(root, 'build', 'kestrava')));
const sets = argValue('--sets', 'phone,tablet-10').split(',');
const timeline = process.argv.includes('--timeline');

function png(width, height) {
  // A busy picture (gradients and noise), so the encoder has real work, as with app screenshots.
  const rows = [];
  let seed = 1;
  for (let y = 0; y < height; y += 1) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x += 1) {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      row[1 + x * 3] = (x * 255) / width;
      row[2 + x * 3] = (y * 255) / height;
      row[3 + x * 3] = seed & 0x3f;
    }
    rows.push(row);
  }
  const chunk = (type, data) => {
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
  header[8] = 8;
  header[9] = 2;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function freePort() {
  return new Promise((done) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

function children(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) out.push(Number(entry));
    } catch {}
  }
  return out;
}

function findWebProcess(rootPid) {
  const queue = [rootPid];
  while (queue.length) {
    const pid = queue.shift();
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess')) return pid;
    } catch {}
    queue.push(...children(pid));
  }
  return 0;
}

function rssMb(pid) {
  try {
    const kb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
    return kb / 1024;
  } catch {
    return 0;
  }
}

function xdotool(display, ...args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
}

function saveDialogs(display) {
  try {
    return xdotool(display, 'search', '--onlyvisible', '--name', '^Save File$').trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

// The next slide's dialog can open right after one closes, so each answer waits for a window
// not answered before and watches only that one.
const answered = new Set();

async function answerSave(display, path) {
  // The next dialog now opens a moment after the one before it closes; a window found while it
  // is still being mapped or torn down can vanish under xdotool, so such a window is passed over.
  for (let tries = 0; tries < 5; tries += 1) {
    let dialog;
    for (let i = 0; i < 600 && !dialog; i += 1) {
      dialog = saveDialogs(display).find((id) => !answered.has(id));
      if (!dialog) await sleep(50);
    }
    if (!dialog) throw new Error('no save dialog');
    answered.add(dialog);
    try {
      xdotool(display, 'windowfocus', '--sync', dialog);
      xdotool(display, 'key', '--window', dialog, 'ctrl+a');
      await sleep(200);
      xdotool(display, 'type', '--window', dialog, path);
    } catch {
      if (saveDialogs(display).includes(dialog)) throw new Error(`the save dialog ${dialog} took no input`);
      continue;
    }
    await sleep(300);
    for (let attempt = 0; attempt < 3 && saveDialogs(display).includes(dialog); attempt += 1) {
      try {
        xdotool(display, 'key', '--window', dialog, 'Return');
      } catch {
        // the dialog closed between the search and the key
      }
      await sleep(500);
    }
    return;
  }
  throw new Error('no save dialog stayed open');
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const { display, xvfb } = await startXvfb();
  const home = mkdtempSync(join(tmpdir(), 'kestrava-studio-bench-'));
  const env = { PATH: process.env.PATH, HOME: home, DISPLAY: display, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1', LANG: 'C.UTF-8' };
  for (const [key, name] of [['XDG_CONFIG_HOME', 'config'], ['XDG_DATA_HOME', 'data'], ['XDG_CACHE_HOME', 'cache'], ['XDG_RUNTIME_DIR', 'runtime']]) {
    env[key] = join(home, name);
    mkdirSync(env[key], { recursive: true, mode: 0o700 });
  }
  const shots = join(home, 'shots');
  mkdirSync(shots);
  const paths = [];
  const picture = png(1080, 2400);
  for (let i = 0; i < 8; i += 1) {
    paths.push(join(shots, `shot-${i + 1}.png`));
    writeFileSync(paths[i], picture);
  }
  const port = await freePort();
  const driverProcess = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  for (let i = 0; i < 100; i += 1) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
    } catch {}
    await sleep(100);
  }
  const driver = WebDriver.createSession(
    new Executor(new HttpClient(`http://127.0.0.1:${port}`)),
    new Capabilities({ 'webkitgtk:browserOptions': { binary: appBinary, args: [] } }),
  );
  try {
    await driver.getSession();
    const js = (body, ...args) => driver.executeScript(body, ...args);
    const jsAsync = (body, ...args) => driver.executeAsyncScript(body, ...args);
    const invoke = (cmd, args) =>
      jsAsync(
        `const [cmd, args, done] = arguments;
         window.__KESTRAVA_IPC__.invoke(cmd, args).then((ok) => done({ ok }), (error) => done({ error: String(error) }));`,
        cmd,
        args,
      );
    for (let i = 0; i < 200; i += 1) {
      if ((await js('return typeof window.__KESTRAVA_IPC__ + document.readyState')) === 'objectcomplete') break;
      await sleep(100);
    }
    await sleep(1500);
    const db = (await invoke('plugin:sql|load', { db: 'sqlite:kestrava.db' })).ok;
    await invoke('plugin:sql|execute', { db, query: "INSERT OR REPLACE INTO settings (key, value) VALUES ('onboardingComplete', 'true')", values: [] });
    await driver.navigate().refresh();
    await sleep(2000);
    const click = (text) =>
      js(
        `const b = [...document.querySelectorAll('button, [role="button"]')].find((el) => !el.disabled && (el.getAttribute('aria-label') || el.innerText || '').trim() === arguments[0]);
         if (b) b.click();
         return !!b;`,
        text,
      );
    for (let i = 0; i < 100 && !(await click('Screenshot Studio')); i += 1) await sleep(200);
    await sleep(2000);
    await invoke('plugin:event|emit', { event: 'drag-drop', payload: { type: 'drop', paths, position: { x: 1, y: 1 } } });
    await sleep(1000);
    await click('Auto-assign 8 to empty slots');
    await sleep(1500);
    const webPid = findWebProcess(driverProcess.pid);

    const labels = { phone: 'Phone', 'tablet-7': '7" Tablet', 'tablet-10': '10" Tablet' };
    for (const set of sets) {
      await click(labels[set]);
      await sleep(1000);
      await js('performance.clearMeasures();');
      const before = rssMb(webPid);
      let peak = before;
      const sampler = setInterval(() => (peak = Math.max(peak, rssMb(webPid))), 50);
      const out = join(home, `out-${set}`);
      mkdirSync(out);
      await click('All (8)');
      for (let m = 1; m <= 8; m += 1) await answerSave(display, join(out, `screenshot_${m}.png`));
      for (let i = 0; i < 600; i += 1) {
        const status = await js(`return document.querySelector('[data-export-status]')?.innerText ?? ''`);
        if (status === 'Done!' || status === 'Failed') break;
        await sleep(50);
      }
      clearInterval(sampler);
      await sleep(300); // the last write's measure lands after the status changes
      const measures = await js(
        `return performance.getEntriesByType('measure').filter((m) => m.name.startsWith('studio-export:')).map((m) => [m.name.slice(14), m.startTime, m.duration]);`,
      );
      const encoder = await js(
        `return performance.getEntriesByType('mark').some((m) => m.name === 'studio-export:encoder-workers') ? 'worker pool' : 'page thread';`,
      );
      const of = (stage) => measures.filter(([name]) => name === stage);
      const sum = (stage) => of(stage).reduce((a, [, , d]) => a + d, 0);
      const render = sum('render');
      const encode = sum('encode');
      const write = sum('write');
      // The stages overlap (a file is written while the next slide renders; slides encode while
      // later dialogs wait), so the figure is the time during which any of render, encode or
      // write was under way and no dialog was open: what the user waits for once the dialogs
      // are left out. `busyWithDialogs` also counts the work done while a dialog waited.
      const union = (names) => {
        const merged = [];
        for (const [start, end] of measures
          .filter(([name]) => names.includes(name))
          .map(([, start, d]) => [start, start + d])
          .sort((a, b) => a[0] - b[0])) {
          const last = merged[merged.length - 1];
          if (last && start <= last[1]) last[1] = Math.max(last[1], end);
          else merged.push([start, end]);
        }
        return merged;
      };
      const work = union(['render', 'encode', 'write']);
      const dialogs = union(['dialog']);
      const length = (spans) => spans.reduce((a, [s, e]) => a + e - s, 0);
      const busyWithDialogs = length(work);
      let overlap = 0;
      for (const [ws, we] of work) for (const [ds, de] of dialogs) overlap += Math.max(0, Math.min(we, de) - Math.max(ws, ds));
      const total = busyWithDialogs - overlap;
      const prepare = of('prepare').map(([, , d]) => d);
      const digest = createHash('sha256');
      let written = 0;
      for (let m = 1; m <= 8; m += 1) {
        const file = readFileSync(join(out, `screenshot_${m}.png`));
        written += file.length;
        digest.update(file);
      }
      console.log(`${set} (encoder: ${encoder}): 8 slides, dialogs excluded: ${(total / 1000).toFixed(2)} s ` +
        `(busy counting the work under dialogs ${(busyWithDialogs / 1000).toFixed(2)} s) ` +
        `(stage sums: render ${(render / 1000).toFixed(2)} s, PNG encoding ${(encode / 1000).toFixed(2)} s, write ${(write / 1000).toFixed(2)} s); ` +
        `total / encoding ${(total / encode).toFixed(2)}; ` +
        `median render per slide ${median(of('render').map(([, , d]) => d)).toFixed(0)} ms` +
        (prepare.length ? `, median decode ahead ${median(prepare).toFixed(0)} ms` : '') + '; ' +
        `web process ${before.toFixed(0)} MB before, peak +${(peak - before).toFixed(0)} MB; ` +
        `${(written / 1e6).toFixed(1)} MB written, files sha256 ${digest.digest('hex').slice(0, 16)}`);
      if (timeline) {
        const origin = Math.min(...measures.map(([, start]) => start));
        for (const [name, start, d] of [...measures].sort((a, b) => a[1] - b[1]))
          console.log(`  ${name.padEnd(8)} ${(start - origin).toFixed(0).padStart(6)} ms +${d.toFixed(0)} ms`);
      }
    }
    console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  } catch (error) {
    console.log('benchmark stopped:', error);
    try {
      const status = await driver.executeScript(`return document.querySelector('[data-export-status]')?.innerText ?? ''`);
      console.log(`export status when it stopped: "${status}"`);
    } catch {}
  } finally {
    try {
      await driver.quit();
    } catch {}
    driverProcess.kill('SIGTERM');
    xvfb.kill('SIGTERM');
    await sleep(500);
    rmSync(home, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0));
