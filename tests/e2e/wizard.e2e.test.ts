// The pre-flight wizard in the real window, against the Google fake: a new app opens the wizard
// at its saved step, the finish writes the listing draft and hands the app to the editor; the
// layout at the window's own size, with the guide panel shown and hidden.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, GoogleFakeProcess, bodyText, openAppCard, repoRoot, runSql, selectSql, stepHeading, waitFor } from './harness';

const pkg = 'com.morvaine.tessaly';
const shotDir = join(repoRoot, 'build', 'e2e-screenshots');

const savedState = {
  currentStep: 'declarations',
  appBasics: { appName: 'Tessaly', appType: 'app', pricingModel: 'free' },
  storeListing: { shortDescription: 'Tide tables for sailors', fullDescription: 'Tides, currents and moon phases.' },
  privacyPolicy: { method: 'existing_url', existingUrl: 'https://tessaly.example/privacy' },
  completedSteps: ['app-basics', 'store-listing', 'content-rating', 'target-audience', 'data-safety', 'app-access'],
};

const clickButton = (app: App, label: string) =>
  waitFor(`the button ${label}`, () =>
    app.js<boolean>(
      `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0] && !b.disabled);
       if (!button) return false;
       button.click();
       return true;`,
      label,
    ),
  );


// Saved for a look by eye; taken after two frames so the picture shows the layout just measured.
async function screenshot(app: App, name: string): Promise<void> {
  await app.jsAsync('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));');
  writeFileSync(join(shotDir, name), await app.driver.takeScreenshot(), 'base64');
}

type Box = { name: string; left: number; top: number; right: number; bottom: number };

// The wizard's regions as laid out; two of them sharing any pixel is an overlap.
const layoutBoxes = (app: App) =>
  app.js<Box[]>(`
    const pick = (name, el) => {
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return { name, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    return [
      pick('app sidebar', document.querySelector('nav, aside')),
      pick('step sidebar', document.querySelector('aside[aria-label="Wizard Steps"]')),
      pick('header', [...document.querySelectorAll('header')].find((h) => h.textContent.includes('Pre-Flight Wizard'))),
      pick('step', document.querySelector('section[aria-label]')),
      pick('guide panel', document.querySelector('aside[aria-label="Play Console Guide"]')),
      pick('show guide button', document.querySelector('button[title="Show Guide Panel"]')),
    ].filter(Boolean);`);

function overlaps(boxes: Box[]): string[] {
  const found: string[] = [];
  for (let i = 0; i < boxes.length; i += 1) {
    for (let j = i + 1; j < boxes.length; j += 1) {
      const a = boxes[i];
      const b = boxes[j];
      if (a.name === 'app sidebar' && (b.name === 'step sidebar' || a.right <= b.left)) continue;
      const x = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const y = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (x > 0.5 && y > 0.5) found.push(`${a.name} × ${b.name}`);
    }
  }
  return found;
}

describe('pre-flight wizard', () => {
  let app: App;
  let google: GoogleFakeProcess;

  beforeAll(async () => {
    google = await GoogleFakeProcess.start();
    app = await App.start({ endpoints: google.endpoints });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    for (const [key, value] of [
      ['onboardingComplete', 'true'],
      ['googlePlayServiceAccountPath', google.keyFile],
      [`wizard_state_${pkg}`, JSON.stringify(savedState)],
    ]) {
      await runSql(app, 'INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', [key, value]);
    }
    await runSql(app, 'INSERT OR REPLACE INTO apps (package_name, app_name, is_new, has_draft) VALUES (?, ?, 1, 0)', [pkg, 'Tessaly']);
    await app.driver.navigate().refresh();
    await app.waitForPage();
  });

  afterAll(async () => {
    await app?.close();
    await google?.close();
  });

  it('opens a NEW app in the wizard at its saved step', async () => {
    await openAppCard(app, pkg, 'NEW');
    await waitFor('the wizard', async () => (await stepHeading(app)) === 'Declarations', 30_000);
    const text = await bodyText(app);
    expect(text).toContain('Pre-Flight Wizard');
    expect(text).toContain('Tessaly');
    expect(text).toMatch(/Progress\s*6\/8/);
  });

  it('lays out sidebar, header, step and guide panel without overlaps, the panel shown and hidden', async () => {
    mkdirSync(shotDir, { recursive: true });
    const size = await app.js<{ w: number; h: number }>('return { w: window.innerWidth, h: window.innerHeight };');
    expect(size).toEqual({ w: 1280, h: 800 });
    const shown = await layoutBoxes(app);
    expect(shown.map((b) => b.name)).toContain('guide panel');
    expect(overlaps(shown)).toEqual([]);
    for (const b of shown) expect(b.right).toBeLessThanOrEqual(1280);
    await screenshot(app, 'wizard-guide-shown.png');

    await app.js(`document.querySelector('button[title="Hide Guide Panel"]').click();`);
    await waitFor('the panel to hide', () => app.js<boolean>(`return !document.querySelector('aside[aria-label="Play Console Guide"]');`));
    const hidden = await layoutBoxes(app);
    expect(hidden.map((b) => b.name)).toContain('show guide button');
    expect(overlaps(hidden)).toEqual([]);
    await screenshot(app, 'wizard-guide-hidden.png');
    await app.js(`document.querySelector('button[title="Show Guide Panel"]').click();`);
  });

  it('finishes: stores the draft, clears the new flag, logs the completion and opens the editor with the draft', async () => {
    await clickButton(app, 'Continue →');
    await waitFor('the privacy step', async () => (await stepHeading(app)) === 'Privacy Policy');
    await clickButton(app, 'Finish & Open Editor');
    await waitFor('the Setup Guide', () => app.js<boolean>(`return !!document.querySelector('[role="dialog"][aria-label="Play Console Setup Guide"]');`), 30_000);

    const [draftRow] = await selectSql<{ data: string }>(app, 'SELECT data FROM drafts WHERE package_name = ?', [pkg]);
    const draft = JSON.parse(draftRow.data);
    expect(draft).toMatchObject({
      packageName: pkg,
      appName: 'Tessaly',
      shortDescription: 'Tide tables for sailors',
      privacyPolicyUrl: 'https://tessaly.example/privacy',
      release: { aabPath: '', track: 'internal', rolloutPercentage: 100 },
    });
    expect(await selectSql(app, 'SELECT is_new, has_draft FROM apps WHERE package_name = ?', [pkg])).toEqual([{ is_new: 0, has_draft: 1 }]);
    await waitFor('the audit entry', async () =>
      (await selectSql<{ action: string }>(app, "SELECT action FROM audit_log WHERE action = 'wizard_completed'")).length === 1,
    );
    const [state] = await selectSql<{ value: string }>(app, 'SELECT value FROM settings WHERE key = ?', [`wizard_state_${pkg}`]);
    expect(JSON.parse(state.value).completedSteps).toEqual([...savedState.completedSteps, 'declarations', 'privacy-policy']);

    await clickButton(app, 'Skip to Listing Editor →');
    await waitFor('the editor', async () => (await bodyText(app)).includes('Basic Info'), 30_000);
    await waitFor('the editor to load', async () => !(await bodyText(app)).includes('Loading listing data'), 30_000);
    const values = await app.js<string[]>(`return [...document.querySelectorAll('input, textarea')].map((e) => e.value);`);
    expect(values).toContain('Tessaly');
  });
});
