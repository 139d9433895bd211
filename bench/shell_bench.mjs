#!/usr/bin/env node
// Start-up, memory and IPC figures of the shell, side by side with a bare GTK + WebKitGTK window.
//   node bench/shell_bench.mjs [--app build/kestrava] [--launches 10]
// Each launch gets fresh XDG folders and its own Xvfb display server is shared by all. Cold start
// is the time from spawning the process to its "page ready" line (the page's DOMContentLoaded);
// memory is the resident set of the whole process tree (UI, web and network processes) two
// seconds after that. A measurement, never a test: it prints figures and always exits 0.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { argValue, root, sleep, startXvfb } from './benchKit.mjs';

const appBinary = resolve(argValue('--app', join(root, 'build', 'kestrava')));
const baselineBinary = join(root, 'build', 'bench', 'kestrava-baseline-window');
const ipcBinary = join(root, 'build', 'bench', 'kestrava-ipc-bench');
const launches = Number(argValue('--launches', '10'));

function profileEnv(display) {
  const home = mkdtempSync(join(tmpdir(), 'kestrava-bench-'));
  const env = { PATH: process.env.PATH, HOME: home, DISPLAY: display, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1' };
  for (const [key, name] of [['XDG_CONFIG_HOME', 'config'], ['XDG_DATA_HOME', 'data'], ['XDG_CACHE_HOME', 'cache'], ['XDG_RUNTIME_DIR', 'runtime']]) {
    env[key] = join(home, name);
    mkdirSync(env[key], { recursive: true, mode: 0o700 });
  }
  return { home, env };
}

// Resident kilobytes of `pid` and every descendant.
function treeRssKb(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(entry), ppid);
    } catch {}
  }
  const tree = new Set([pid]);
  for (let grown = true; grown; ) {
    grown = false;
    for (const [child, parent] of parents) {
      if (tree.has(parent) && !tree.has(child)) {
        tree.add(child);
        grown = true;
      }
    }
  }
  let total = 0;
  for (const member of tree) {
    try {
      const match = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${member}/status`, 'utf8'));
      if (match) total += Number(match[1]);
    } catch {}
  }
  return total;
}

async function launch(binary, display) {
  const { home, env } = profileEnv(display);
  const started = process.hrtime.bigint();
  const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const exited = new Promise((done) => child.once('exit', done));
  const readyMs = await new Promise((done, failed) => {
    let text = '';
    const timer = setTimeout(() => failed(new Error(`${binary}: no "page ready" within 30 s`)), 30_000);
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('page ready')) {
        clearTimeout(timer);
        done(Number(process.hrtime.bigint() - started) / 1e6);
        text = '';
      }
    });
    child.once('exit', () => failed(new Error(`${binary} exited before its page was ready`)));
  });
  await sleep(2000);
  const rssKb = treeRssKb(child.pid);
  child.kill('SIGTERM');
  await Promise.race([exited, sleep(5000)]);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  return { readyMs, rssKb };
}

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * q;
  const low = Math.floor(at);
  return sorted[low] + (sorted[Math.min(low + 1, sorted.length - 1)] - sorted[low]) * (at - low);
};
const median = (values) => quantile(values, 0.5);

async function ipcRoundTrip(display, binary = ipcBinary, args = []) {
  const { home, env } = profileEnv(display);
  const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let text = '';
  child.stdout.on('data', (chunk) => (text += chunk));
  await new Promise((done) => child.once('exit', done));
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  const match = /p50 ([\d.]+) us, p99 ([\d.]+) us/.exec(text);
  return match ? { p50: Number(match[1]), p99: Number(match[2]) } : null;
}

async function main() {
  const { display, xvfb } = await startXvfb();
  try {
    const runs = { baseline: [], kestrava: [] };
    await launch(baselineBinary, display);  // first launch pays for the disk cache; not counted
    await launch(appBinary, display);
    for (let i = 0; i < launches; i++) {
      // Alternate the order so neither side always runs on a warmer machine.
      const order = i % 2 ? ['kestrava', 'baseline'] : ['baseline', 'kestrava'];
      for (const name of order) runs[name].push(await launch(name === 'baseline' ? baselineBinary : appBinary, display));
    }
    // The engine's floor (a bare view answering a reply-carrying message at once) alternates
    // with the shell's full path.
    const ipc = [];
    const floor = [];
    for (let i = 0; i < 3; i++) {
      const result = await ipcRoundTrip(display);
      if (result) ipc.push(result);
      const bare = await ipcRoundTrip(display, baselineBinary, ['--ipc']);
      if (bare) floor.push(bare);
    }
    const summary = {};
    for (const name of ['baseline', 'kestrava']) {
      summary[name] = {
        coldStartMedianMs: Math.round(median(runs[name].map((r) => r.readyMs))),
        rssMedianMb: Math.round(median(runs[name].map((r) => r.rssKb)) / 1024),
      };
    }
    const ratio = (a, b) => (a / b).toFixed(2);
    // Each launch of Kestrava ran right next to one of the baseline, so the ratio within a pair
    // is less exposed to the machine's load changing during the run than the ratio of medians.
    const pairRatios = runs.kestrava.map((run, i) => run.readyMs / runs.baseline[i].readyMs);
    const spread = (name) => {
      const ms = runs[name].map((r) => r.readyMs);
      return `${Math.round(quantile(ms, 0.25))}–${Math.round(quantile(ms, 0.75))} ms`;
    };
    console.log(`launches: ${launches} each, ${process.env.HOSTNAME ?? ''} load ${(await import('node:os')).loadavg()[0].toFixed(1)}`);
    console.log('| | cold start to DOMContentLoaded (median) | resident memory of the process tree (median) |');
    console.log('|---|---|---|');
    console.log(`| baseline window | ${summary.baseline.coldStartMedianMs} ms | ${summary.baseline.rssMedianMb} MB |`);
    console.log(`| Kestrava | ${summary.kestrava.coldStartMedianMs} ms | ${summary.kestrava.rssMedianMb} MB |`);
    console.log(`| ratio | ${ratio(summary.kestrava.coldStartMedianMs, summary.baseline.coldStartMedianMs)} | ${ratio(summary.kestrava.rssMedianMb, summary.baseline.rssMedianMb)} |`);
    console.log(`cold start, middle half of the launches: baseline ${spread('baseline')}, Kestrava ${spread('kestrava')}; median of the paired ratios ${median(pairRatios).toFixed(2)}`);
    if (ipc.length) {
      console.log(`ipc round trip (get_track, 10,000 calls, median of ${ipc.length} runs): p50 ${median(ipc.map((r) => r.p50)).toFixed(0)} us, p99 ${median(ipc.map((r) => r.p99)).toFixed(0)} us`);
    } else {
      console.log('ipc round trip: no result');
    }
    if (floor.length) {
      console.log(`engine floor (bare view, reply at once, median of ${floor.length} runs): p50 ${median(floor.map((r) => r.p50)).toFixed(0)} us, p99 ${median(floor.map((r) => r.p99)).toFixed(0)} us`);
    }
    console.log(JSON.stringify({ runs, ipc, floor }));
  } finally {
    xvfb.kill('SIGTERM');
  }
}

main().catch((error) => {
  console.error(String(error));
}).finally(() => process.exit(0));
