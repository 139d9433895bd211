// What the window benchmarks share: the repository root, their command-line options and a
// private Xvfb display server.
import { spawn } from 'node:child_process';
import { resolve } from 'node:path';

export const root = resolve(new URL('..', import.meta.url).pathname);

/** The word after `name` on the command line, or `fallback` when the option is not given. */
export const argValue = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** Starts Xvfb on a display it picks itself; resolves with that display (":N") and the process. */
export function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  return new Promise((done, failed) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) done({ display: `:${text.trim()}`, xvfb });
    });
    xvfb.once('exit', (code) => failed(new Error(`Xvfb exited with ${code}`)));
  });
}
