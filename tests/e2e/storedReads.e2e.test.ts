// Stored documents that cannot be read, in the real window against the Google fake: the page says
// why and offers Retry, offers no save meanwhile, and once the row reads again shows it as stored.
// The rows are cut off mid-text, as a write interrupted by a crash or a full disk leaves them.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, GoogleFakeProcess, bodyText, openAppCard, runSql, seedProfile, selectSql, sleep, stepHeading, waitFor } from './harness';

const draftPkg = 'com.morvaine.ostrel';
const wizardPkg = 'com.morvaine.vantry';

const storedDraft = JSON.stringify({
  packageName: draftPkg,
  appName: 'Ostrel Drafted',
  shortDescription: 'Bird calls, offline',
  fullDescription: 'Identify birds by their song.',
  releaseNotes: '',
  category: 'EDUCATION',
  contactEmail: 'birds@morvaine.example',
  contactPhone: '',
  contactWebsite: '',
  privacyPolicyUrl: '',
  assets: { iconPath: '', featureGraphicPath: '', screenshotPaths: [] },
  release: { aabPath: '', track: 'internal', rolloutPercentage: 100 },
  savedAt: '2026-03-01T09:30:00.000Z',
});
const storedWizard = JSON.stringify({
  currentStep: 'declarations',
  appBasics: { appName: 'Vantry', appType: 'app', pricingModel: 'free' },
  completedSteps: ['app-basics', 'store-listing'],
});
const cut = (text: string) => text.slice(0, Math.floor(text.length / 2));

const buttons = (app: App) => app.js<string[]>(`return [...document.querySelectorAll('button')].map((b) => b.textContent.trim());`);
const clickRetry = (app: App) =>
  app.js<boolean>(`const b = [...document.querySelectorAll('[role="alert"] button')].find((x) => x.textContent.trim() === 'Retry'); if (!b) return false; b.click(); return true;`);
const draftRow = async (app: App) => (await selectSql<{ data: string }>(app, 'SELECT data FROM drafts WHERE package_name = ?', [draftPkg]))[0]?.data;
const wizardRow = async (app: App) =>
  (await selectSql<{ value: string }>(app, 'SELECT value FROM settings WHERE key = ?', [`wizard_state_${wizardPkg}`]))[0]?.value;

describe('stored documents that cannot be read', () => {
  let app: App;
  let google: GoogleFakeProcess;

  beforeAll(async () => {
    google = await GoogleFakeProcess.start();
    await google.control('app', {
      package: draftPkg,
      listing: { title: 'Ostrel Live', shortDescription: 'Live short', fullDescription: 'Live full' },
      details: { contactEmail: 'live@morvaine.example' },
    });
    app = await App.start({ endpoints: google.endpoints });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    await seedProfile(app, { keyFile: google.keyFile, apps: [{ pkg: draftPkg, name: 'Ostrel', hasDraft: true }] });
    await runSql(app, 'INSERT INTO apps (package_name, app_name, is_new, has_draft) VALUES (?, ?, 1, 0)', [wizardPkg, 'Vantry']);
    await runSql(app, 'INSERT INTO drafts (package_name, data) VALUES (?, ?)', [draftPkg, cut(storedDraft)]);
    await runSql(app, 'INSERT INTO settings (key, value) VALUES (?, ?)', [`wizard_state_${wizardPkg}`, cut(storedWizard)]);
    await app.driver.navigate().refresh();
    await app.waitForPage();
  });

  afterAll(async () => {
    await app?.close();
    await google?.close();
  });

  it('shows a draft that cannot be read with Retry and no save, then the stored draft unchanged', async () => {
    await google.control('reset');
    await openAppCard(app, draftPkg);
    const alert = await waitFor('the failure', () =>
      app.js<string | false>(`return document.querySelector('[role="alert"]')?.innerText ?? false;`),
    30_000);
    expect(alert).toContain(`Could not load the stored draft for ${draftPkg}: `);
    expect(await buttons(app)).not.toContain('Save Draft');
    // The live listing does not stand in for the draft, and nothing was written over the row.
    expect(await bodyText(app)).not.toContain('Ostrel Live');
    expect((await google.playRequests()).map((r) => r.target).join('\n')).not.toMatch(/listings/);
    await app.driver.actions().keyDown('\uE009').sendKeys('s').keyUp('\uE009').perform();
    await sleep(500);
    expect(await draftRow(app)).toBe(cut(storedDraft));

    // The row reads again (restored from elsewhere); Retry shows it as it is stored.
    await runSql(app, 'UPDATE drafts SET data = ? WHERE package_name = ?', [storedDraft, draftPkg]);
    expect(await clickRetry(app)).toBe(true);
    await waitFor('the editor', async () => (await buttons(app)).includes('Save Draft'), 30_000);
    await waitFor('the stored name', () => app.js<boolean>(`return document.querySelector('#basic-appName')?.value === 'Ostrel Drafted';`));
    // The heading comes with the editor's header, which may render a moment after the fields.
    await waitFor('the heading', () =>
      app.js<boolean>(`return document.querySelector('h1')?.textContent.includes('Ostrel Drafted') ?? false;`),
    30_000);
    expect(await bodyText(app)).not.toContain('Could not load the stored draft');
    expect(await draftRow(app)).toBe(storedDraft);
  });

  it('shows a wizard state that cannot be read with Retry and no save, then the stored step', async () => {
    await app.driver.navigate().refresh();
    await app.waitForPage();
    await openAppCard(app, wizardPkg, 'NEW');
    const alert = await waitFor('the failure', () =>
      app.js<string | false>(`return document.querySelector('[role="alert"]')?.innerText ?? false;`),
    30_000);
    expect(alert).toContain(`Could not load the stored wizard state for ${wizardPkg}: `);
    expect(await buttons(app)).not.toContain('Save');
    expect(await stepHeading(app)).toBeNull();
    expect(await wizardRow(app)).toBe(cut(storedWizard));

    await runSql(app, 'UPDATE settings SET value = ? WHERE key = ?', [storedWizard, `wizard_state_${wizardPkg}`]);
    expect(await clickRetry(app)).toBe(true);
    await waitFor('the stored step', async () => (await stepHeading(app)) === 'Declarations', 30_000);
    expect(await wizardRow(app)).toBe(storedWizard);
  });
});
