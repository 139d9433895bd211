// The Play Console Setup Guide in the real window, against the Google fake: data-safety changes
// made from the editor's Setup Guide and from the wizard's finish land in the app's wizard state
// row, every other key untouched; the modal's layout at the first and the smallest window size.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, GoogleFakeProcess, bodyText, openAppCard, repoRoot, runSql, selectSql, waitFor } from './harness';

const editorPkg = 'com.morvaine.lanterne';
const wizardPkg = 'com.morvaine.brisee';
const shotDir = join(repoRoot, 'build', 'e2e-screenshots');
const longUrl = `https://lanterne.example/legal/privacy-policy/${'very-long-segment-'.repeat(12)}end`;

const editorState = {
  currentStep: 'privacy-policy',
  appBasics: { appName: 'Lanterne', appType: 'app', packageName: editorPkg },
  targetAudience: { targetAgeGroups: ['13-15', '18+'], containsAds: true },
  dataSafety: { collectsData: false, encryptsInTransit: true, dataTypes: [], accountCreationMethods: [] },
  privacyPolicy: { method: 'existing_url', existingUrl: longUrl },
  completedSteps: ['app-basics', 'privacy-policy'],
  keptFromANewerVersion: { flag: true, list: [1, 'two'] },
};

const wizardState = {
  currentStep: 'privacy-policy',
  appBasics: { appName: 'Brisée', appType: 'game', pricingModel: 'free' },
  storeListing: { shortDescription: 'Sail the cold coast', fullDescription: 'A calm sailing game.' },
  dataSafety: { collectsData: false, dataTypes: [] },
  privacyPolicy: { method: 'existing_url', existingUrl: 'https://brisee.example/privacy' },
  completedSteps: ['app-basics', 'store-listing', 'content-rating', 'target-audience', 'data-safety', 'app-access', 'declarations'],
};

const clickButton = (app: App, label: string, within = 'document') =>
  waitFor(`the button ${label}`, () =>
    app.js<boolean>(
      `const root = ${within};
       const button = root && [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0] && !b.disabled);
       if (!button) return false;
       button.click();
       return true;`,
      label,
    ),
  );
const guideRoot = `document.querySelector('[role="dialog"][aria-label="Play Console Setup Guide"]')`;
const guideShown = (app: App) => app.js<boolean>(`return !!${guideRoot};`);

const storedState = async (app: App, pkg: string) => {
  const [row] = await selectSql<{ value: string }>(app, 'SELECT value FROM settings WHERE key = ?', [`wizard_state_${pkg}`]);
  return JSON.parse(row.value) as Record<string, any>;
};

async function editorLoaded(app: App) {
  await waitFor('the editor', async () => (await bodyText(app)).includes('Basic Info'), 30_000);
  await waitFor('the editor to load', async () => !(await bodyText(app)).includes('Loading listing data'), 30_000);
}

async function openEditorGuide(app: App) {
  await clickButton(app, 'Setup Guide');
  await waitFor('the Setup Guide', () => guideShown(app));
}

async function screenshot(app: App, name: string): Promise<void> {
  await app.jsAsync('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));');
  writeFileSync(join(shotDir, name), await app.driver.takeScreenshot(), 'base64');
}

interface GuideLayout {
  viewport: { w: number; h: number };
  dialog: { left: number; right: number; top: number; bottom: number; width: number };
  header: { top: number; bottom: number };
  footer: { top: number; bottom: number };
  middle: { scrollHeight: number; clientHeight: number; overflowY: string };
  overflowing: string[];
}

const guideLayout = (app: App) =>
  app.js<GuideLayout>(`
    const dialog = ${guideRoot};
    const box = (el) => el.getBoundingClientRect();
    const d = box(dialog);
    const middle = dialog.querySelector('header + div');
    const overflowing = [...dialog.querySelectorAll('*')]
      .filter((el) => {
        const r = box(el);
        return r.width > 0 && (r.right > d.right + 0.5 || r.left < d.left - 0.5);
      })
      .map((el) => el.tagName + ' ' + (el.textContent || '').slice(0, 40));
    return {
      viewport: { w: window.innerWidth, h: window.innerHeight },
      dialog: { left: d.left, right: d.right, top: d.top, bottom: d.bottom, width: d.width },
      header: { top: box(dialog.querySelector('header')).top, bottom: box(dialog.querySelector('header')).bottom },
      footer: { top: box(dialog.querySelector('footer')).top, bottom: box(dialog.querySelector('footer')).bottom },
      middle: { scrollHeight: middle.scrollHeight, clientHeight: middle.clientHeight, overflowY: getComputedStyle(middle).overflowY },
      overflowing,
    };`);

function expectSoundLayout(layout: GuideLayout, width: number, height: number) {
  expect(layout.viewport).toEqual({ w: width, h: height });
  expect(layout.dialog.width).toBeLessThanOrEqual(660.5);
  expect(layout.dialog.bottom - layout.dialog.top).toBeLessThanOrEqual(height * 0.88 + 1);
  expect(layout.header.top).toBeGreaterThanOrEqual(0);
  expect(layout.footer.bottom).toBeLessThanOrEqual(height);
  expect(layout.footer.bottom).toBeLessThanOrEqual(layout.dialog.bottom + 0.5);
  expect(layout.middle.overflowY).toBe('auto');
  expect(layout.middle.scrollHeight).toBeGreaterThan(layout.middle.clientHeight);
  expect(layout.overflowing).toEqual([]);
}

describe('Play Console Setup Guide', () => {
  let app: App;
  let google: GoogleFakeProcess;

  beforeAll(async () => {
    google = await GoogleFakeProcess.start();
    // No store page is reachable: the editor's preview fails fast on a closed loopback port.
    app = await App.start({ endpoints: { ...google.endpoints, storeBase: 'http://127.0.0.1:9' } });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    for (const [key, value] of [
      ['onboardingComplete', 'true'],
      ['googlePlayServiceAccountPath', google.keyFile],
      [`wizard_state_${editorPkg}`, JSON.stringify(editorState)],
      [`wizard_state_${wizardPkg}`, JSON.stringify(wizardState)],
    ]) {
      await runSql(app, 'INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', [key, value]);
    }
    await runSql(app, 'INSERT OR REPLACE INTO apps (package_name, app_name, is_new, has_draft) VALUES (?, ?, 0, 0)', [editorPkg, 'Lanterne']);
    await runSql(app, 'INSERT OR REPLACE INTO apps (package_name, app_name, is_new, has_draft) VALUES (?, ?, 1, 0)', [wizardPkg, 'Brisée']);
    await app.driver.navigate().refresh();
    await app.waitForPage();
    mkdirSync(shotDir, { recursive: true });
  });

  afterAll(async () => {
    await app?.close();
    await google?.close();
  });

  it('keeps header and footer in view, scrolls the middle and overflows nothing, at 1280×800 and 960×640', async () => {
    await openAppCard(app, editorPkg);
    await editorLoaded(app);
    await openEditorGuide(app);
    // Card 6 open (it starts expanded) and in view, the long privacy address shown in card 1.
    expect(await bodyText(app)).toContain(longUrl);
    await app.js(`[...${guideRoot}.querySelectorAll('section')].find((s) => s.getAttribute('aria-label') === '6. Data Safety').scrollIntoView();`);
    expectSoundLayout(await guideLayout(app), 1280, 800);
    await screenshot(app, 'setup-guide-1280x800.png');

    const before = await app.driver.manage().window().getRect();
    await app.driver.manage().window().setRect({ width: 960, height: 640 });
    await waitFor('the small window', () => app.js<boolean>('return window.innerWidth === 960 && window.innerHeight === 640;'));
    expectSoundLayout(await guideLayout(app), 960, 640);
    await screenshot(app, 'setup-guide-960x640.png');
    await app.js(`${guideRoot}.querySelector('section').scrollIntoView();`);
    expect((await guideLayout(app)).overflowing).toEqual([]);
    await screenshot(app, 'setup-guide-960x640-long-value.png');
    await app.driver.manage().window().setRect({ width: before.width, height: before.height });
    await waitFor('the first size again', () => app.js<boolean>('return window.innerWidth === 1280;'));
  });

  it('stores a data-safety change made from the editor and leaves every other key as seeded', async () => {
    await clickButton(app, 'Actually, my app does collect data — let me fill this out', guideRoot);
    await clickButton(app, '+ Crash reports & analytics', guideRoot);
    await clickButton(app, 'Done editing', guideRoot);
    const state = await waitFor('the stored change', async () => {
      const s = await storedState(app, editorPkg);
      return s.dataSafety.collectsData === true && s;
    });
    expect(state.dataSafety.dataTypes.map((e: { type: string }) => e.type)).toEqual(['Crash logs', 'Diagnostics', 'App interactions']);
    const { dataSafety, ...rest } = state;
    const { dataSafety: seededDataSafety, ...seededRest } = editorState;
    expect(rest).toEqual(seededRest);
    expect(dataSafety).toEqual({ ...seededDataSafety, collectsData: true, dataTypes: dataSafety.dataTypes });
    await clickButton(app, "I'll finish later", guideRoot);
    await waitFor('the guide to close', async () => !(await guideShown(app)));
  });

  it('saves a change made in the guide at the wizard’s finish and shows it in the editor’s guide', async () => {
    await app.js(`document.querySelector('button[aria-label="Back"]').click();`);
    await openAppCard(app, wizardPkg);
    await clickButton(app, 'Finish & Open Editor');
    await waitFor('the Setup Guide', () => guideShown(app), 30_000);
    await clickButton(app, 'Actually, my app does collect data — let me fill this out', guideRoot);
    await clickButton(app, '+ Device identifiers', guideRoot);
    await clickButton(app, 'Done editing', guideRoot);
    // Stored while the guide is still open.
    await waitFor('the stored change', async () => (await storedState(app, wizardPkg)).dataSafety.collectsData === true);
    await clickButton(app, 'Skip to Listing Editor →', guideRoot);
    await editorLoaded(app);

    await openEditorGuide(app);
    const card = await app.js<string>(
      `return [...${guideRoot}.querySelectorAll('section')].find((s) => s.getAttribute('aria-label') === '6. Data Safety').textContent;`,
    );
    expect(card).toContain('Step 3: Data types');
    expect(card).toMatch(/DEVICE OR OTHER IDS\s*1 type/);
    const state = await storedState(app, wizardPkg);
    expect(state.dataSafety).toMatchObject({ collectsData: true, dataTypes: [expect.objectContaining({ type: 'Device or other IDs' })] });
    expect(state.completedSteps).toEqual([...wizardState.completedSteps, 'privacy-policy']);
  });
});
