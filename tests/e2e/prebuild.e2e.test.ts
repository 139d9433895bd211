// Prebuild Discovery in the real window, against the store fake and the Gemini fake: a market
// analysis of an idea gathers its competitors from the store in order, Gemini hears about them,
// the verdict shows, the report is saved, survives a restart and exports as a PDF through the real
// save dialog in both themes.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startGeminiFake, type GeminiFake } from '../fakes/gemini';
import { StoreFakeProcess, storeDetailsPage, storeSearchPage, type StoreFakeApp } from '../fakes/storePages';
import { App, answerFileDialog, bodyText, clickNav, seedProfile, selectSql, waitFor, waitForSidebar } from './harness';

const idea = 'A simple app to track my sourdough starter feeding schedule';
const query = 'track sourdough starter feeding schedule';

// Ten results for the idea; the details of the fourth are missing from the store (404).
const ideaApps: StoreFakeApp[] = [
  'Leaven Log', 'Starter Keeper', 'Crumbwell', 'Missing Dough', 'Hoochly', 'Feedmate', 'Rise Ledger', 'Levain Diary', 'Bread Nine', 'Bread Ten',
].map((name, i) => ({
  id: `com.leaven.app${i}`,
  name,
  developer: `Oventide Studio ${i}`,
  rating: (3.9 + i / 10).toFixed(1),
  ratingCount: String(120 * (i + 1)),
  installs: '10,000+',
  category: 'FOOD_AND_DRINK',
  description: `${name} keeps your starter happy.`,
}));
// The category's search: two results already listed, two new ones, and a fifth never read.
const fitnessApps: StoreFakeApp[] = [
  ideaApps[1],
  { id: 'com.fitbake.one', name: 'Baker Stretch', developer: 'Fitbake', rating: '4.1', ratingCount: '5400', category: 'HEALTH_AND_FITNESS' },
  { id: 'com.fitbake.two', name: 'Knead Workout', developer: 'Fitbake', rating: '3.8', ratingCount: '880', category: 'HEALTH_AND_FITNESS' },
  ideaApps[5],
  { id: 'com.fitbake.five', name: 'Fifth Result', developer: 'Fitbake' },
];
const found = [...ideaApps.slice(0, 8).filter((_, i) => i !== 3), fitnessApps[1], fitnessApps[2]];

const marketReply = {
  verdict: 'proceed-with-caution',
  verdictScore: 7,
  verdictSummary: 'A small, loyal niche of home bakers with weak, dated competitors.',
  marketSize: 'small',
  saturation: 'moderate',
  topCompetitors: found.slice(0, 3).map((a) => ({
    appName: a.name,
    packageName: a.id,
    rating: String(a.rating),
    ratingCount: String(a.ratingCount),
    strengths: ['Simple logging', 'Reminders'],
  })),
  barriers: [
    { factor: 'Low willingness to pay', severity: 'high', detail: 'Hobby bakers expect free tools.' },
    { factor: 'Seasonal interest', severity: 'medium', detail: 'Interest peaks in winter.' },
  ],
  opportunities: [
    { opportunity: 'Hydration calculator', impact: 'high', detail: 'No competitor pairs feeding with hydration maths.' },
    { opportunity: 'Community recipes', impact: 'low', detail: 'Shared starter lineages.' },
  ],
  monetizationPotential: { model: 'subscription', estimate: '$300-900/month', reasoning: 'A small premium tier.' },
  budgetToCompete: { minimum: '$200', recommended: '$1,500', reasoning: 'Mostly store assets and a little advertising.' },
  timeToTraction: '4-6 months',
  differentiatorSuggestions: ['Feeding reminders tied to room temperature', 'A rise photo timeline'],
  finalAdvice: 'Build a tight MVP around reminders and temperature, then test a premium tier.',
};

const shots = process.env.KESTRAVA_E2E_SHOTS ?? join(tmpdir(), 'kestrava-prebuild-shots');

const clickButton = (app: App, label: string) =>
  waitFor(`the button ${label}`, () =>
    app.js<boolean>(
      `const [label] = arguments;
       const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label && !b.disabled && b.offsetParent);
       if (!button) return false;
       button.click();
       return true;`,
      label,
    ),
  );

const clickTab = (app: App, label: string) =>
  waitFor(`the ${label} tab`, () =>
    app.js<boolean>(
      `const [label] = arguments;
       const tab = [...document.querySelectorAll('[role="tab"]')].find((b) => b.textContent.trim().startsWith(label));
       if (!tab) return false;
       tab.click();
       return true;`,
      label,
    ),
  );

const verdictCard = (app: App) =>
  waitFor(
    'the verdict card',
    () => app.js<string | false>(`return document.querySelector('[data-testid="verdict-card"]')?.innerText.replace(/\\s+/g, ' ').trim() ?? false;`),
    60_000,
  );

async function openPrebuild(app: App): Promise<void> {
  await app.waitForPage();
  await waitForSidebar(app);
  await clickNav(app, 'Prebuild Discovery');
  await waitFor('the page', async () => (await bodyText(app)).includes('Validate your app idea before writing a single line of code.'), 30_000);
}

function pdfText(path: string): string {
  return execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
}

// Page 1 as a PNG, kept for looking at.
function renderFirstPage(path: string, name: string): string {
  const prefix = join(shots, name);
  execFileSync('pdftoppm', ['-f', '1', '-l', '1', '-r', '60', '-png', '-singlefile', path, prefix]);
  return `${prefix}.png`;
}

describe('Prebuild Discovery: market analysis against the store', () => {
  let app: App;
  let store: StoreFakeProcess;
  let gemini: GeminiFake;
  let out: string;

  beforeAll(async () => {
    out = mkdtempSync(join(tmpdir(), 'kestrava-prebuild-'));
    mkdirSync(shots, { recursive: true });
    [store, gemini] = await Promise.all([StoreFakeProcess.start(), startGeminiFake()]);
    await store.setSearch(query, [{ status: 200, html: storeSearchPage(ideaApps) }]);
    await store.setSearch('health and fitness', [{ status: 200, html: storeSearchPage(fitnessApps) }]);
    for (const a of [...ideaApps, ...fitnessApps.slice(1)]) {
      if (a.id !== 'com.leaven.app3') await store.setDetails(a.id, [{ status: 200, html: storeDetailsPage(a) }]);
    }
    app = await App.start({ endpoints: { storeBase: store.base, geminiBase: gemini.base } });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    await seedProfile(app, { settings: { geminiApiKey: 'e2e-key' } });
    await app.driver.navigate().refresh();
    await openPrebuild(app);
  });

  afterAll(async () => {
    await app?.close();
    await store?.close();
    await gemini?.close();
    if (out) rmSync(out, { recursive: true, force: true });
  });

  it('gathers the competitors in order, asks Gemini about them and shows the verdict', async () => {
    await app.driver.findElement(By.css('textarea[aria-label="App idea"]')).sendKeys(idea);
    await app.js(
      `const select = [...document.querySelectorAll('select')].find((s) => s.querySelector('option[value="HEALTH_AND_FITNESS"]'));
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, 'HEALTH_AND_FITNESS');
       select.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    gemini.script({ text: JSON.stringify(marketReply) });
    await clickButton(app, 'Analyze Market');
    const card = await verdictCard(app);
    expect(card).toContain('Proceed with Caution');
    expect(card).toMatch(/\b7 \/10\b/);
    expect(card).toContain('small market');

    const details = (id: string) => `/store/apps/details?id=${id}&hl=en&gl=us`;
    expect((await store.requests()).map((r) => r.target)).toEqual([
      `/store/search?q=track%20sourdough%20starter%20feeding%20schedule&c=apps&hl=en&gl=us`,
      ...ideaApps.slice(0, 8).map((a) => details(a.id)),
      '/store/search?q=health%20and%20fitness&c=apps&hl=en&gl=us',
      details('com.fitbake.one'),
      details('com.fitbake.two'),
    ]);

    expect(gemini.requests).toHaveLength(1);
    const prompt = (gemini.requests[0].body as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text;
    const listed = prompt.split('\n').filter((line) => line.startsWith('- '));
    for (const a of found) {
      expect(listed).toContain(`- "${a.name}" (pkg: ${a.id}, rating: ${a.rating}, reviews: ${a.ratingCount}, dev: "${a.developer}")`);
    }
    expect(prompt).toContain(`Market stats: ${found.length} competitors found`);
    expect(prompt).not.toContain('Missing Dough');
    expect(prompt).toContain(`NICHE SEARCH QUERY USED: "${query}"`);

    await app.driver.executeScript('window.scrollTo(0, 0)');
    writeScreenshot(await app.driver.takeScreenshot(), 'prebuild-result.png');
  });

  it('saves the report with the idea and its category', async () => {
    await clickButton(app, 'Save Report');
    await waitFor('the saved message', async () => (await bodyText(app)).includes('Market analysis saved!'));
    const rows = await selectSql<{ title: string; description: string; category: string; reportType: string; data: string }>(
      app,
      'SELECT title, description, category, report_type AS reportType, data FROM prebuild_reports',
    );
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({
      title: 'Market: A simple app to track my sourdough starter...',
      description: idea,
      category: 'HEALTH_AND_FITNESS',
      reportType: 'market',
    });
    expect(JSON.parse(rows[0].data)).toMatchObject({ verdict: 'proceed-with-caution', verdictScore: 7 });
  });

  it('exports the PDF through the save dialog, in the dark and the light theme', async () => {
    for (const theme of ['dark', 'light'] as const) {
      if (theme === 'light') await clickButton(app, 'Dark Export');
      const path = join(out, `market-${theme}.pdf`);
      await clickButton(app, 'Export PDF');
      await answerFileDialog(app, 'Save File', path);
      await waitFor(`the ${theme} PDF`, () => existsSync(path) && statSync(path).size > 0, 30_000);
      await waitFor('the exported message', async () => (await bodyText(app)).includes('PDF exported!'));
      const text = pdfText(path);
      expect(text).toContain('Market Analysis');
      expect(text).toContain('PROCEED WITH CAUTION');
      expect(text).toContain('7/10');
      expect(text).toContain('Category: HEALTH_AND_FITNESS');
      expect(text).toContain(found[0].name);
      expect(readFileSync(renderFirstPage(path, `prebuild-${theme}`)).length).toBeGreaterThan(0);
    }
  });

  it('lists the saved report after a restart and expands it to the same verdict', async () => {
    await app.restart();
    await openPrebuild(app);
    await clickTab(app, 'Saved');
    const row = await waitFor('the saved row', () =>
      app.js<string | false>(`return document.querySelector('[data-testid="saved-row"]')?.innerText.replace(/\\s+/g, ' ').trim() ?? false;`),
    );
    expect(row).toContain(`Market: ${idea.slice(0, 50).trim()}…`);
    expect(row).toContain('Market Analysis • Saved');
    await app.js(`document.querySelector('[data-testid="saved-row"] [role="button"]').click();`);
    const card = await verdictCard(app);
    expect(card).toContain('Proceed with Caution');
    expect(card).toMatch(/\b7 \/10\b/);
    expect(await bodyText(app)).toContain('Re-run this analysis with fresh data');
    writeScreenshot(await app.driver.takeScreenshot(), 'prebuild-saved.png');
  });
});

function writeScreenshot(base64: string, name: string): void {
  writeFileSync(join(shots, name), Buffer.from(base64, 'base64'));
}
