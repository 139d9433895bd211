// Onboarding, the settings page and the Collaboration page in the real window.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { By, type WebElement } from 'selenium-webdriver';
import { App, answerFileDialog, bodyText, runSql, selectSql, waitFor } from './harness';

async function setting(app: App, key: string): Promise<string | undefined> {
  const rows = await selectSql<{ value: string }>(app, 'SELECT value FROM settings WHERE key = ?', [key]);
  return rows[0]?.value;
}

const xpathText = (text: string) => JSON.stringify(text);

function button(app: App, text: string): Promise<WebElement> {
  return waitFor(`button "${text}"`, async () => {
    const found = await app.driver.findElements(
      By.xpath(`//button[contains(normalize-space(.), ${xpathText(text)})]`),
    );
    for (const element of found) if (await element.isDisplayed()) return element;
    return undefined;
  });
}

async function click(app: App, text: string): Promise<void> {
  await (await button(app, text)).click();
}

function field(app: App, label: string): Promise<WebElement> {
  return waitFor(`field "${label}"`, async () => {
    const found = await app.driver.findElements(
      By.xpath(`//label[.//span[starts-with(normalize-space(.), ${xpathText(label)})]]//input | //input[@placeholder=${xpathText(label)}]`),
    );
    return found[0];
  });
}

async function type(app: App, label: string, text: string): Promise<void> {
  const input = await field(app, label);
  await input.clear();
  await input.sendKeys(text);
}

function showing(app: App, text: string): Promise<true> {
  return waitFor(`"${text}" on screen`, async () => (await bodyText(app)).includes(text) || undefined);
}

// Runs the full setup, fills its developer step as given and finishes it.
async function completeSetup(
  app: App,
  developer: { name: string; email: string; website: string; phone: string },
): Promise<void> {
  await click(app, 'Full Setup');
  for (let step = 0; step < 4; step += 1) await click(app, 'Continue');
  await showing(app, 'Developer Information');
  await type(app, 'Developer / Company Name', developer.name);
  await type(app, 'Contact Email', developer.email);
  await type(app, 'Website', developer.website);
  await type(app, 'Phone', developer.phone);
  await click(app, 'Finish Setup');
}

const sidebarShown = (app: App) =>
  app.js<boolean>('return document.querySelector(\'nav[aria-label="Main"]\') !== null');

describe('first start, onboarding and settings', () => {
  let app: App;

  beforeAll(async () => {
    app = await App.start();
  });

  afterAll(async () => {
    await app?.close();
  });

  it('shows onboarding without the sidebar on a fresh start', async () => {
    await showing(app, 'Welcome to Kestrava');
    expect(await sidebarShown(app)).toBe(false);
    await button(app, 'Full Setup');
    await button(app, 'Join a Team');
    await button(app, 'Skip for Now');
  });

  it('finishing the setup stores the trimmed fields and opens the dashboard with the sidebar', async () => {
    await completeSetup(app, {
      name: '  Morvaine LLC  ',
      email: ' dev@morvaine.test ',
      website: 'https://morvaine.test ',
      phone: ' +1 555-555-5555',
    });
    await showing(app, "You're All Set!");
    expect(await sidebarShown(app)).toBe(false);

    expect(await setting(app, 'developerName')).toBe('Morvaine LLC');
    expect(await setting(app, 'developerEmail')).toBe('dev@morvaine.test');
    expect(await setting(app, 'developerWebsite')).toBe('https://morvaine.test');
    expect(await setting(app, 'developerPhone')).toBe('+1 555-555-5555');
    expect(await setting(app, 'googlePlayServiceAccountPath')).toBe('');
    expect(await setting(app, 'onboardingComplete')).toBe('true');

    await click(app, 'Open Dashboard');
    await waitFor('the sidebar', () => sidebarShown(app));
    const current = await app.js<string>(
      'return document.querySelector(\'nav[aria-label="Main"] [aria-current="page"]\')?.innerText ?? ""',
    );
    expect(current.trim()).toBe('Dashboard');
  });

  it('saving the settings page shows "Saved!" and writes the audit entry', async () => {
    await click(app, 'Settings');
    await showing(app, 'Google Play Service Account');
    // The form fills from the stored settings just after the page appears.
    await waitFor('the Name field to show the stored name', async () =>
      (await (await field(app, 'Name')).getAttribute('value')) === 'Morvaine LLC' || undefined,
    );
    await type(app, 'Name', 'Morvaine Apps');
    await click(app, 'Save Settings');
    await button(app, 'Saved!');
    expect(await setting(app, 'developerName')).toBe('Morvaine Apps');
    const audit = await selectSql<{ action: string; details: string; actor: string }>(
      app,
      'SELECT action, details, actor FROM audit_log ORDER BY id',
    );
    expect(audit).toEqual([{ action: 'settings_changed', details: 'Developer info and API keys updated', actor: 'local' }]);
    // The label goes back after two seconds.
    await button(app, 'Save Settings');
  });

  it('shows the settings entry in the Collaboration audit log', async () => {
    await click(app, 'Collaboration');
    await click(app, 'Audit Log');
    await showing(app, '1 log entries');
    await showing(app, 'Settings Changed');
  });
});

describe('settings profiles between installations', () => {
  const folder = mkdtempSync(join(tmpdir(), 'kestrava-e2e-profile-'));
  const file = join(folder, 'kestrava-profile.json');

  afterAll(() => rmSync(folder, { recursive: true, force: true }));

  it('an exported profile imported on a fresh installation restores the developer fields and apps', async () => {
    const source = await App.start();
    try {
      await completeSetup(source, {
        name: 'Morvaine LLC',
        email: 'dev@morvaine.test',
        website: 'https://morvaine.test',
        phone: '+1 555-555-5555',
      });
      await click(source, 'Open Dashboard');
      // Saved apps, as the dashboard stores them.
      for (const [pkg, name, isNew] of [['com.morvaine.notes', 'Notes', 0], ['com.morvaine.timer', 'Timer', 1]]) {
        await runSql(source, 'INSERT INTO apps (package_name, app_name, is_new) VALUES (?, ?, ?)', [pkg, name, isNew]);
      }

      await click(source, 'Collaboration');
      await click(source, 'Export Profile');
      await answerFileDialog(source, 'Save File', file);
      await showing(source, 'Profile exported successfully.');
    } finally {
      await source.close();
    }

    const exported = JSON.parse(readFileSync(file, 'utf8')) as Record<string, unknown>;
    expect(exported).toMatchObject({ version: '1.3.0', developerName: 'Morvaine LLC' });
    expect(exported).not.toHaveProperty('geminiApiKey');

    const target = await App.start();
    try {
      await click(target, 'Skip for Now');
      await click(target, 'Collaboration');
      await click(target, 'Choose Profile File');
      await answerFileDialog(target, 'Open File', file);
      await showing(target, 'Developer info updated.');
      await showing(target, '2 app(s) imported.');

      expect(await setting(target, 'developerName')).toBe('Morvaine LLC');
      expect(await setting(target, 'developerEmail')).toBe('dev@morvaine.test');
      expect(await setting(target, 'developerWebsite')).toBe('https://morvaine.test');
      expect(await setting(target, 'developerPhone')).toBe('+1 555-555-5555');
      expect(await setting(target, 'onboardingComplete')).toBe('true');
      const apps = await selectSql<{ packageName: string; appName: string }>(
        target,
        'SELECT package_name AS packageName, app_name AS appName FROM apps ORDER BY package_name',
      );
      expect(apps).toEqual([
        { packageName: 'com.morvaine.notes', appName: 'Notes' },
        { packageName: 'com.morvaine.timer', appName: 'Timer' },
      ]);

      await click(target, 'Settings');
      expect(await (await field(target, 'Name')).getAttribute('value')).toBe('Morvaine LLC');
    } finally {
      await target.close();
    }
  });
});
