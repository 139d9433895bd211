// The main road in the real window against the loopback Google fake: add apps on the dashboard,
// open them in the listing editor, and publish a draft in ten steps.
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, GoogleFakeProcess, bodyText, runSql, selectSql, waitFor } from './harness';

// Larger than the fake keeps in its log, so only its length and digest are compared.
const bundleBytes = Buffer.from(Array.from({ length: 96 * 1024 }, (_, i) => (i * 31) & 0xff));
const KNOWN = 'com.e2e.known';
const UNKNOWN = 'com.e2e.unknown';
const FRESH = 'com.e2e.fresh';
const DEVELOPER_EMAIL = 'dev@e2e.example';

// The smallest valid PNG (1×1), for the store images of the draft.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

describe('dashboard, listing editor and publish run', () => {
  let app: App;
  let fake: GoogleFakeProcess;
  let files: string;

  const sql = (query: string, values: unknown[] = []) => runSql(app, query, values);
  const select = <T>(query: string, values: unknown[] = []) => selectSql<T>(app, query, values);
  const pageText = () => bodyText(app);
  const waitText = (text: string, timeoutMs = 20_000) =>
    waitFor(`"${text}" on the page`, async () => (await pageText()).includes(text), timeoutMs);
  const click = async (xpath: string) => {
    const element = await waitFor(`element ${xpath}`, async () => {
      const found = await app.driver.findElements(By.xpath(xpath));
      return found.length > 0 ? found[0] : undefined;
    });
    await element.click();
  };
  const button = (label: string) => `//button[contains(normalize-space(.), ${JSON.stringify(label)})]`;
  const card = (pkg: string) => `//li[@data-package=${JSON.stringify(pkg)}]//div[@role='button']`;

  async function storeDraft(pkg: string, draft: Record<string, unknown>) {
    const doc = {
      packageName: pkg,
      appName: 'Quorvelle Planner',
      shortDescription: 'Plan your week in seconds.',
      fullDescription: 'Quorvelle turns a messy week into a clear plan. '.repeat(8).trim(),
      releaseNotes: 'Faster start-up.',
      category: 'PRODUCTIVITY',
      contactEmail: 'support@quorvelle.example',
      contactPhone: '+1 555 0100',
      contactWebsite: 'https://quorvelle.example',
      privacyPolicyUrl: 'https://quorvelle.example/privacy',
      assets: {
        iconPath: join(files, 'icon.png'),
        featureGraphicPath: join(files, 'feature.png'),
        screenshotPaths: [1, 2, 3, 4].map((n) => join(files, `shot${n}.png`)),
      },
      release: { aabPath: join(files, 'app.aab'), track: 'beta', rolloutPercentage: 100 },
      savedAt: new Date().toISOString(),
      ...draft,
    };
    await sql("INSERT OR REPLACE INTO drafts (package_name, data, saved_at) VALUES (?, ?, datetime('now'))", [pkg, JSON.stringify(doc)]);
    await sql('UPDATE apps SET has_draft = 1 WHERE package_name = ?', [pkg]);
    return doc;
  }

  async function showDashboard() {
    await app.js('location.reload()');
    await app.waitForPage();
    await waitText('Manage your Google Play apps');
  }

  /** The app's state on Google Play as a fresh edit sees it (what the last commit left). */
  async function playState(pkg: string) {
    const edit = (await app.invoke('create_edit', { packageName: pkg })) as { ok: { id: string } };
    const editId = edit.ok.id;
    const listing = await app.invoke('get_listing', { packageName: pkg, editId, language: 'en-US' });
    const details = await app.invoke('get_details', { packageName: pkg, editId });
    const track = await app.invoke('get_track', { packageName: pkg, editId, track: 'beta' });
    await app.invoke('delete_edit', { packageName: pkg, editId });
    return { listing, details, track };
  }

  beforeAll(async () => {
    files = mkdtempSync(join(tmpdir(), 'kestrava-e2e-files-'));
    for (const name of ['icon.png', 'feature.png', 'shot1.png', 'shot2.png', 'shot3.png', 'shot4.png']) {
      writeFileSync(join(files, name), PNG);
    }
    writeFileSync(join(files, 'app.aab'), bundleBytes);
    fake = await GoogleFakeProcess.start();
    await fake.control('app', {
      package: KNOWN,
      listing: { title: 'Known On Play', shortDescription: 'Old short', fullDescription: 'Old full description' },
      details: { contactEmail: 'old@known.example', defaultLanguage: 'en-US' },
    });
    await fake.control('forget-app', { package: UNKNOWN });
    await fake.control('forget-app', { package: FRESH });

    app = await App.start({
      endpoints: fake.endpoints,
    });
    // The settings table exists once the page has loaded its settings.
    await waitFor('the schema', async () => (await select('SELECT 1 FROM settings LIMIT 1').then(() => true, () => false)) || undefined);
    for (const [key, value] of [
      ['onboardingComplete', 'true'],
      ['googlePlayServiceAccountPath', fake.keyFile],
      ['developerEmail', DEVELOPER_EMAIL],
      ['geminiApiKey', 'e2e-key'],
      ['approvalRequired', 'false'],
    ]) {
      await sql('INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', [key, value]);
    }
    await showDashboard();
  });

  afterAll(async () => {
    await app?.close();
    await fake?.close();
    if (files) rmSync(files, { recursive: true, force: true });
  });

  /** What an element shows, as the page itself reads it. */
  const textOf = (xpath: string) =>
    app.js<string>(
      `return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.innerText ?? ''`,
      xpath,
    );

  async function addApp(pkg: string) {
    await click(button('Add App'));
    const input = await app.driver.findElement(By.css('input[placeholder="com.example.yourapp"]'));
    await input.sendKeys(pkg, Key.ENTER);
  }

  it('adds an app that exists on Google Play as a card with its store title', async () => {
    await addApp(KNOWN);
    await waitFor('the card', async () => (await app.driver.findElements(By.xpath(card(KNOWN)))).length > 0);
    const text = await textOf(`//li[@data-package='${KNOWN}']`);
    expect(text).toContain('Known On Play');
    expect(text).toContain('EXISTING');
    expect(await select('SELECT action, details FROM audit_log')).toEqual([
      { action: 'app_added', details: 'Existing app: Known On Play' },
    ]);
  });

  it('adds an app Google Play does not know as a NEW card', async () => {
    await addApp(UNKNOWN);
    await waitFor('the card', async () => (await app.driver.findElements(By.xpath(card(UNKNOWN)))).length > 0);
    const text = await textOf(`//li[@data-package='${UNKNOWN}']`);
    expect(text).toContain('NEW');
    expect(await select('SELECT app_name AS name, is_new AS isNew FROM apps WHERE package_name = ?', [UNKNOWN])).toEqual([
      { name: UNKNOWN, isNew: 1 },
    ]);
  });

  it('opens an app with a stored draft without an existence check, looking up its images once', async () => {
    await storeDraft(KNOWN, { appName: 'Drafted Name' });
    await showDashboard();
    await fake.control('reset');
    await click(card(KNOWN));
    await waitText('Drafted Name');
    const requests = await waitFor('the temporary edit to be deleted', async () => {
      const list = await fake.playRequests();
      return list.some((r) => r.method === 'DELETE') ? list : undefined;
    });
    const summary = requests.map((r) => `${r.method} ${r.target.replace(/^.*\/applications\/[^/]+/, '')}`);
    expect(summary.filter((s) => s === 'POST /edits')).toHaveLength(1);
    expect(summary.filter((s) => s.startsWith('GET ') && /\/listings\/en-US\/(icon|featureGraphic|phoneScreenshots)$/.test(s))).toHaveLength(3);
    expect(summary.filter((s) => s.startsWith('DELETE '))).toHaveLength(1);
    // check_app_exists would read the listing texts and the details.
    expect(summary.some((s) => s.endsWith('/listings/en-US') || s.endsWith('/details'))).toBe(false);
    expect(await pageText()).not.toContain('Unsaved changes');
  });

  it('opens an app that is not on Google Play with only its package and the developer contacts', async () => {
    await sql('INSERT INTO apps (package_name, app_name, is_new) VALUES (?, ?, 0)', [FRESH, FRESH]);
    await showDashboard();
    await click(card(FRESH));
    await waitFor('the editor', async () => (await app.driver.findElements(By.css('[role=tablist]'))).length > 0);
    expect(await textOf('//h1')).toBe(FRESH);
    const value = (label: string) =>
      app.js<string>(`return document.getElementById(arguments[0]).value`, label);
    expect(await value('basic-appName')).toBe('');
    expect(await value('basic-contactEmail')).toBe(DEVELOPER_EMAIL);
    expect(await value('basic-contactWebsite')).toBe('');
    expect(await pageText()).not.toContain('Unsaved changes');
  });

  async function publishFromEditor(pkg: string, beforePublish?: () => Promise<void>) {
    await showDashboard();
    await click(card(pkg));
    await waitFor('the editor', async () => (await app.driver.findElements(By.css('[role=tablist]'))).length > 0);
    await click(`//button[@role='tab' and normalize-space(.)='Review']`);
    await waitText('Ready to Publish');
    await beforePublish?.();
    await click(button('Publish to Google Play'));
  }

  it('publishes texts, details and the bundle in ten steps', async () => {
    const draft = await storeDraft(KNOWN, {});
    await fake.control('reset');
    await sql('DELETE FROM audit_log');
    await publishFromEditor(KNOWN);
    await waitText('Published Successfully!', 60_000);
    expect(await pageText()).toContain('10/10 steps');

    const state = await playState(KNOWN);
    expect(state.listing).toEqual({
      ok: { language: 'en-US', title: draft.appName, shortDescription: draft.shortDescription, fullDescription: draft.fullDescription },
    });
    expect(state.details).toEqual({
      ok: {
        defaultLanguage: 'en-US',
        contactEmail: draft.contactEmail,
        contactPhone: draft.contactPhone,
        contactWebsite: draft.contactWebsite,
      },
    });
    const track = (state.track as { ok: { track: string; releases: { versionCodes: string[] }[] } }).ok;
    expect(track.track).toBe('beta');
    const requests = await fake.playRequests();
    const uploads = requests.filter((r) => r.method === 'POST' && r.target.includes('/upload/') && r.target.includes('/bundles'));
    expect(uploads).toHaveLength(1);
    expect(uploads[0].bodyLength).toBe(bundleBytes.length);
    expect(uploads[0].bodySha256).toBe(createHash('sha256').update(bundleBytes).digest('hex'));
    expect(uploads[0].target).toMatch(/^\/upload\/androidpublisher\/v3\/applications\/.*\/bundles\?uploadType=media$/);
    // Every graphic went to the upload address with uploadType=media, in the pipeline's order.
    const graphics = requests.filter((r) => r.method === 'POST' && r.target.includes('/listings/en-US/'));
    expect(graphics.map((r) => r.target.replace(/^.*\/listings\/en-US\//, ''))).toEqual([
      'icon?uploadType=media',
      'featureGraphic?uploadType=media',
      ...Array(4).fill('phoneScreenshots?uploadType=media'),
    ]);
    expect(graphics.every((r) => r.target.startsWith('/upload/androidpublisher/v3/applications/'))).toBe(true);
    expect(graphics.every((r) => r.bodyLength === PNG.length)).toBe(true);
    // The committed track holds the version code Google Play gave this upload, and nothing else.
    const uploaded = (await fake.bundles()).at(-1)!;
    expect(uploaded.package).toBe(KNOWN);
    expect(uploaded.sha256).toBe(uploads[0].bodySha256);
    expect(track.releases.flatMap((r) => r.versionCodes)).toEqual([String(uploaded.versionCode)]);

    expect((await select<{ action: string }>('SELECT action FROM audit_log ORDER BY id')).map((r) => r.action)).toEqual([
      'publish_started',
      'publish_success',
    ]);
    expect(await select('SELECT package_name AS pkg, track, status FROM publish_logs')).toEqual([
      { pkg: KNOWN, track: 'beta', status: 'success' },
    ]);
    await waitFor('the draft to be deleted', async () => (await select('SELECT 1 FROM drafts WHERE package_name = ?', [KNOWN])).length === 0);
    await click(button('Done'));
  });

  it('stops at a refused listing and leaves Google Play unchanged', async () => {
    const before = await playState(KNOWN);
    await storeDraft(KNOWN, { appName: 'Refused Title' });
    await sql('DELETE FROM audit_log');
    await sql('DELETE FROM publish_logs');
    await fake.control('reset');
    await fake.control('script', {
      method: 'PUT',
      path: '/listings/en-US',
      status: 400,
      body: { error: { code: 400, message: 'Title is not allowed', status: 'INVALID_ARGUMENT' } },
    });
    await publishFromEditor(KNOWN);
    await waitText('Publish Failed', 60_000);
    expect(await pageText()).toContain('1/10 steps');
    const requests = await fake.playRequests();
    expect(requests.some((r) => r.target.includes(':commit'))).toBe(false);
    const failed = await select<{ details: string }>("SELECT details FROM audit_log WHERE action = 'publish_failed'");
    expect(failed).toHaveLength(1);
    expect(failed[0].details.startsWith('Step 1: Update listing failed: ')).toBe(true);
    expect(await select('SELECT * FROM publish_logs')).toEqual([]);
    expect(await playState(KNOWN)).toEqual(before);
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  });

  it('files an approval request instead of publishing when approvals are required', async () => {
    await sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('approvalRequired', 'true')");
    await storeDraft(KNOWN, {});
    await publishFromEditor(KNOWN, () => fake.control('reset'));
    await waitText('Approval Requested');
    expect(await select('SELECT package_name AS pkg, track, status FROM approval_requests')).toEqual([
      { pkg: KNOWN, track: 'beta', status: 'pending' },
    ]);
    expect(await fake.playRequests()).toEqual([]);
    expect(await pageText()).not.toContain('Publishing...');
  });
});
