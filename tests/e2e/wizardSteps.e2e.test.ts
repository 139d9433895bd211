// The wizard's step forms in the real window, against the Google, Gemini and Notion fakes: a new
// app is named and its descriptions generated, a bundle scan maps its permissions, the
// account-deletion page and the privacy policy are published, and the finish hands the answers to
// the editor. Store Listing and Data Safety are laid out at two window sizes.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32 } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startGeminiFake, type GeminiFake } from '../fakes/gemini';
import { startNotionFake, type NotionFake } from '../fakes/notion';
import { App, GoogleFakeProcess, bodyText, openAppCard, repoRoot, runSql, selectSql, sleep, stepHeading, waitFor } from './harness';

const pkg = 'com.morvaine.brindle';
const appName = 'Brindle Tides';
const shotDir = join(repoRoot, 'build', 'e2e-screenshots');

// A bundle whose entries are stored, not deflated, with a text manifest of two permissions.
function storedZip(entries: { name: string; data: Buffer }[]): Buffer {
  const locals: Buffer[] = [];
  const centrals: Buffer[] = [];
  let offset = 0;
  for (const { name, data } of entries) {
    const nameBytes = Buffer.from(name, 'utf8');
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

const manifest = [
  '<?xml version="1.0" encoding="utf-8"?>',
  `<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="${pkg}" android:versionCode="7" android:versionName="1.2">`,
  '  <uses-permission android:name="android.permission.CAMERA" />',
  '  <uses-permission android:name="android.permission.INTERNET" />',
  '</manifest>',
  '',
].join('\n');

const features = 'Tide tables for every harbour\nMoon phase calendar\nOffline charts';
const shortDescription = 'Tide tables, moon phases and offline charts for sailors';
const fullDescription = ('Brindle Tides shows tide tables for every harbour, a moon phase calendar and offline charts. ').repeat(32).trim();

// The shell's file dialogs are real GTK dialogs on the Xvfb display; typing the path and
// pressing Enter is played with xdotool.
function xdotool(app: App, ...args: string[]): string {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: app.env.DISPLAY }, encoding: 'utf8' });
}

function visibleWindows(app: App, name: string): string[] {
  try {
    return xdotool(app, 'search', '--onlyvisible', '--name', name).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

async function answerOpenDialog(app: App, path: string): Promise<void> {
  const [dialog] = await waitFor('the "Open File" dialog', () => {
    const found = visibleWindows(app, '^Open File$');
    return found.length > 0 ? found : undefined;
  });
  xdotool(app, 'windowfocus', '--sync', dialog);
  xdotool(app, 'key', '--window', dialog, 'ctrl+l');
  await sleep(300);
  xdotool(app, 'type', '--window', dialog, path);
  await sleep(500);
  for (let attempt = 0; attempt < 3 && visibleWindows(app, '^Open File$').length > 0; attempt += 1) {
    xdotool(app, 'key', '--window', dialog, 'Return');
    await sleep(700);
  }
  expect(visibleWindows(app, '^Open File$')).toEqual([]);
}

const clickButton = (app: App, label: string | RegExp) =>
  waitFor(`the button ${label}`, () =>
    app.js<boolean>(
      `const [source, flags, exact] = arguments;
       const match = source === null ? (t) => t === exact : (t) => new RegExp(source, flags).test(t);
       const button = [...document.querySelectorAll('button')].find((b) => match(b.textContent.trim()) && !b.disabled);
       if (!button) return false;
       button.click();
       return true;`,
      typeof label === 'string' ? null : label.source,
      typeof label === 'string' ? '' : label.flags,
      typeof label === 'string' ? label : '',
    ),
  );

// Types into a field the way React sees it: the native value setter, then an input event.
const setField = (app: App, selector: string, value: string) =>
  waitFor(`the field ${selector}`, () =>
    app.js<boolean>(
      `const [selector, value] = arguments;
       const el = document.querySelector(selector);
       if (!el) return false;
       const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
       Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
       el.dispatchEvent(new Event('input', { bubbles: true }));
       return true;`,
      selector,
      value,
    ),
  );

const atStep = (app: App, title: string) => waitFor(`the step ${title}`, async () => (await stepHeading(app)) === title, 30_000);
const showing = (app: App, text: string, timeoutMs = 30_000) =>
  waitFor(`"${text}" on screen`, async () => (await bodyText(app)).includes(text) || undefined, timeoutMs);

type Box = { name: string; left: number; top: number; right: number; bottom: number };

// The step's own regions and the guide panel; two of them sharing any pixel is an overlap. Also
// every element of the step that is wider than the step (an address that does not wrap).
const layout = (app: App) =>
  app.js<{ boxes: Box[]; overflowing: string[]; width: number; height: number }>(`
    const pick = (name, el) => {
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return { name, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const step = document.querySelector('section[aria-label]');
    const scroller = step.parentElement;
    const limit = scroller.getBoundingClientRect().right + 0.5;
    const overflowing = [...step.querySelectorAll('*')]
      .filter((el) => el.getBoundingClientRect().right > limit && el.getClientRects().length > 0)
      .map((el) => el.tagName + ':' + (el.textContent || '').slice(0, 40));
    if (scroller.scrollWidth > scroller.clientWidth + 1) overflowing.push('the step scrolls sideways');
    return {
      boxes: [
        pick('step sidebar', document.querySelector('aside[aria-label="Wizard Steps"]')),
        pick('step area', scroller),
        pick('guide panel', document.querySelector('aside[aria-label="Play Console Guide"]')),
      ].filter(Boolean),
      overflowing,
      width: window.innerWidth,
      height: window.innerHeight,
    };`);

function overlaps(boxes: Box[]): string[] {
  const found: string[] = [];
  for (let i = 0; i < boxes.length; i += 1) {
    for (let j = i + 1; j < boxes.length; j += 1) {
      const a = boxes[i];
      const b = boxes[j];
      const x = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const y = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (x > 0.5 && y > 0.5) found.push(`${a.name} × ${b.name}`);
    }
  }
  return found;
}

async function screenshot(app: App, name: string): Promise<void> {
  await app.jsAsync('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));');
  writeFileSync(join(shotDir, name), await app.driver.takeScreenshot(), 'base64');
}

// Both window sizes: nothing covers the step, and nothing in it runs past its right edge.
async function checkLayout(app: App, name: string): Promise<void> {
  for (const [width, height] of [
    [1280, 800],
    [960, 640],
  ]) {
    await app.driver.manage().window().setRect({ width, height });
    await waitFor(`the window at ${width}×${height}`, async () => {
      const rect = await app.driver.manage().window().getRect();
      return rect.width === width && rect.height === height;
    });
    await sleep(200);
    const found = await layout(app);
    expect(found.boxes.map((b) => b.name)).toEqual(['step sidebar', 'step area', 'guide panel']);
    expect(overlaps(found.boxes), `${name} at ${width}×${height}`).toEqual([]);
    expect(found.overflowing, `${name} at ${width}×${height}`).toEqual([]);
    await screenshot(app, `wizard-${name}-${width}x${height}.png`);
  }
  await app.driver.manage().window().setRect({ width: 1280, height: 800 });
}

describe('wizard steps end to end', () => {
  let app: App;
  let google: GoogleFakeProcess;
  let gemini: GeminiFake;
  let notion: NotionFake;
  let workDir: string;

  beforeAll(async () => {
    workDir = mkdtempSync(join(tmpdir(), 'kestrava-wizard-steps-'));
    mkdirSync(shotDir, { recursive: true });
    [google, gemini, notion] = await Promise.all([GoogleFakeProcess.start(), startGeminiFake(), startNotionFake()]);
    notion.acceptToken('notion-test-token');
    app = await App.start({ endpoints: { ...google.endpoints, geminiBase: gemini.base, notionBase: notion.base } });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    for (const [key, value] of [
      ['onboardingComplete', 'true'],
      ['googlePlayServiceAccountPath', google.keyFile],
      ['geminiApiKey', 'gemini-test-key'],
      ['notionToken', 'notion-test-token'],
      ['notionPageId', 'parent-page-id'],
      ['developerName', 'Morvaine Labs'],
      ['developerEmail', 'dev@morvaine.example'],
    ]) {
      await runSql(app, 'INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', [key, value]);
    }
    await runSql(app, 'INSERT OR REPLACE INTO apps (package_name, app_name, is_new, has_draft) VALUES (?, ?, 1, 0)', [pkg, pkg]);
    await app.driver.navigate().refresh();
    await app.waitForPage();
  });

  afterAll(async () => {
    await app?.close();
    await Promise.all([google?.close(), gemini?.close(), notion?.close()]);
    if (workDir) rmSync(workDir, { recursive: true, force: true });
  });

  it('names a new app and generates its descriptions', async () => {
    await openAppCard(app, pkg, 'NEW');
    await atStep(app, 'App Basics');
    await setField(app, 'input[placeholder="My Awesome App"]', appName);
    await clickButton(app, 'Continue to Store Listing →');
    await atStep(app, 'Store Listing');

    gemini.script({ text: JSON.stringify({ shortDescription, fullDescription, keywords: ['tides'] }) });
    await app.js(`[...document.querySelectorAll('label')].find((l) => l.textContent.includes('Use AI to generate descriptions')).querySelector('input').click();`);
    await setField(app, 'textarea[aria-label="Feature list"]', features);
    await clickButton(app, 'Generate');
    await waitFor('the descriptions', () =>
      app.js<boolean>(`return document.querySelector('textarea[placeholder="A short, punchy description"]').value === arguments[0];`, shortDescription),
    );
    expect(gemini.requests).toHaveLength(1);
    await checkLayout(app, 'store-listing');
  });

  it('scans a bundle, publishes the deletion page, and lays Data Safety out at both sizes', async () => {
    await clickButton(app, 'Continue →');
    await atStep(app, 'Content Rating');
    await clickButton(app, 'Continue →');
    await atStep(app, 'Target Audience');
    await clickButton(app, 'Continue →');
    await atStep(app, 'Data Safety');

    const aab = join(workDir, 'brindle.aab');
    writeFileSync(aab, storedZip([{ name: 'base/manifest/AndroidManifest.xml', data: Buffer.from(manifest, 'utf8') }]));
    await clickButton(app, 'Upload AAB');
    await answerOpenDialog(app, aab);
    await showing(app, '2 permissions • 2 types mapped');

    await app.js(`document.querySelector('button[role="switch"][aria-label="Can users request data deletion?"]').click();`);
    await clickButton(app, 'Generate & Publish to Notion');
    gemini.script({ text: `How to delete your ${appName} account\n\n1. Open Settings.\n2. Tap Delete account.` });
    await clickButton(app, 'Generate Page');
    await showing(app, 'Content generated — review below:');
    await clickButton(app, 'Publish to Notion');
    await showing(app, 'Published successfully!');
    await clickButton(app, 'Done');
    const deletionPage = notion.pages.find((p) => p.title === `Account Deletion — ${appName}`);
    expect(deletionPage?.parentPageId).toBe('parent-page-id');
    expect(deletionPage?.paragraphs.join('\n')).toContain('Tap Delete account.');
    await showing(app, deletionPage!.url);
    await checkLayout(app, 'data-safety');
  });

  it('auto-publishes the privacy policy and finishes into the editor with the answers', async () => {
    for (const step of ['App Access', 'Declarations', 'Privacy Policy']) {
      await clickButton(app, 'Continue →');
      await atStep(app, step);
    }
    await clickButton(app, /^Auto-publish/);
    await setField(app, 'input[placeholder="Your App Name"]', appName);
    gemini.script({ text: 'Privacy Policy\n\nContact us at [YOUR EMAIL]. Published by [DEVELOPER NAME].' });
    await clickButton(app, 'Generate Privacy Policy');
    await showing(app, 'Privacy Policy Generated');
    await clickButton(app, 'Publish to Notion');
    await showing(app, 'Policy Published');
    const policyPage = notion.pages.find((p) => p.title === `Privacy Policy — ${appName}`);
    expect(policyPage).toBeDefined();
    expect(policyPage!.paragraphs.join('\n')).toContain('Contact us at dev@morvaine.example. Published by Morvaine Labs.');
    const policyPrompt = (gemini.requests.at(-1)!.body as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text;
    expect(policyPrompt).toContain('Data collected: "Photos", "App interactions"');
    expect(notion.requests.every((r) => r.authorized)).toBe(true);

    await clickButton(app, 'Finish & Open Editor');
    await waitFor('the Setup Guide', () => app.js<boolean>(`return !!document.querySelector('[role="dialog"][aria-label="Play Console Setup Guide"]');`), 30_000);
    const [state] = await selectSql<{ value: string }>(app, 'SELECT value FROM settings WHERE key = ?', [`wizard_state_${pkg}`]);
    const stored = JSON.parse(state.value);
    expect(stored.dataSafety.dataTypes.map((e: { type: string }) => e.type)).toEqual(['Photos', 'App interactions']);
    expect(stored.dataSafety.deletionUrl).toBe(notion.pages[0].url);
    expect(stored.privacyPolicy).toMatchObject({ method: 'notion_auto', notionUrl: policyPage!.url, existingUrl: policyPage!.url });

    await clickButton(app, 'Skip to Listing Editor →');
    await waitFor('the editor', async () => (await bodyText(app)).includes('Basic Info'), 30_000);
    await waitFor('the editor to load', async () => !(await bodyText(app)).includes('Loading listing data'), 30_000);
    const basicValues = await app.js<string[]>(`return [...document.querySelectorAll('input, textarea')].map((e) => e.value);`);
    expect(basicValues).toContain(policyPage!.url);
    await clickButton(app, 'Descriptions');
    await waitFor('the descriptions in the editor', async () => {
      const values = await app.js<string[]>(`return [...document.querySelectorAll('input, textarea')].map((e) => e.value);`);
      return values.includes(shortDescription) && values.includes(fullDescription);
    });
  });
});
