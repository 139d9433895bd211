// The Growth Intel page in the real window against the Gemini fake: the three tabs give results,
// each report goes through the real save dialog and reads back, and after a restart the cached
// results come back without a Gemini request.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startGeminiFake, type GeminiFake } from '../fakes/gemini';
import { pdfPageTexts, renderPages, savePngPages } from '../../ui/reports/testing/pdfReadback';
import { App, answerFileDialog, bodyText, clickNav, pickApp as pickIn, reloadToSidebar, runSql, seedProfile, selectSql, sleep, visibleWindows, waitFor, waitForSidebar, xdotool } from './harness';

const pkg = 'com.e2e.tallyforge';
const appName = 'Tally Forge';

const page = `const page = document.querySelector('[data-kept-page="growth-intel"]') ?? document;`;

const strategyReply = {
  title: '30-Day Plan for Tally Forge',
  totalBudget: 500,
  estimatedInstalls: 600,
  weeks: ['ASO Foundation', 'Initial Traction', 'Paid + Organic Mix', 'Optimization'].map((focus, i) => ({
    week: i + 1,
    title: `${focus} week`,
    focus,
    actions: [`Action ${i + 1}a`, `Action ${i + 1}b`, `Action ${i + 1}c`],
    budget: 125,
    expectedInstalls: (i + 1) * 50,
    milestone: `Milestone ${i + 1}`,
  })),
  asoFixes: ['Put "counter" in the title', 'Show the widget first', 'Answer reviews'],
  marketingChannels: [{ channel: 'Google Ads app campaigns', budget: 400, expectedRoi: '3x' }],
  summary: 'List well first, then buy a launch burst.',
  keyRisks: ['Few reviews', 'High CPI'],
};

const retentionReply = {
  sustainabilityScore: 62,
  retentionCurve: [0, 1, 3, 7, 14, 30, 60, 90].map((day, i) => ({ day, retention: [100, 35, 24, 15, 11, 7, 5, 4][i] })),
  activeUsers30d: 35,
  activeUsers90d: 20,
  reviewVelocity: '2-4 reviews/week',
  rankingImpact: 'Sustainable',
  summary: 'Average retention for a tools app.',
  recommendations: ['Add a home-screen widget', 'Remind on day 2'],
};

describe('Growth Intel page', () => {
  let app: App;
  let gemini: GeminiFake;
  let dir: string;
  let exports = 0;

  const js = <T>(body: string, ...args: unknown[]) => app.js<T>(`${page} ${body}`, ...args);
  // textContent: the section headings are upper-cased by style, which innerText would show.
  const pageText = () => js<string>('return page.textContent;');

  const clickButton = (label: RegExp | string) =>
    waitFor(`the button ${label}`, () =>
      js<boolean>(
        `const [source, flags] = arguments;
         const match = new RegExp(source, flags);
         const b = [...page.querySelectorAll('button')].find((el) => match.test(el.textContent.trim()) && !el.disabled);
         if (!b) return false;
         b.click();
         return true;`,
        typeof label === 'string' ? `^${label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$` : label.source,
        typeof label === 'string' ? '' : label.flags,
      ),
    );

  const openTab = async (name: string) => {
    await js(`[...page.querySelectorAll('[role="tab"]')].find((t) => t.textContent === arguments[0]).click();`, name);
    await waitFor(`the ${name} tab`, () => js<boolean>(`return page.querySelector('[role="tab"][aria-selected="true"]').textContent === arguments[0];`, name));
  };

  async function pickApp(): Promise<void> {
    await pickIn(app, 'growth-intel', pkg);
    await waitFor('the loaded draft', async () => {
      const text = await pageText();
      return text.includes(`reach for ${appName}`) && !/Loading /.test(text);
    });
  }

  /** Answers the save dialog; on a loaded machine the dialog can need more than the harness's Enter presses. */
  async function saveAs(out: string): Promise<void> {
    try {
      await answerFileDialog(app, 'Save File', out);
    } catch (error) {
      if (!String(error).includes('stayed open')) throw error;
      await waitFor(
        'the save dialog to close',
        async () => {
          const [dialog] = visibleWindows(app, '^Save File$');
          if (!dialog) return true;
          try {
            xdotool(app, 'key', '--window', dialog, 'Return');
          } catch {
            // closed in between
          }
          await sleep(1500);
          return false;
        },
        30_000,
      );
    }
  }

  /** Exports the shown report in the chosen theme through the save dialog; returns its bytes. */
  async function exportPdf(theme: 'dark' | 'light'): Promise<Uint8Array> {
    const shown = await js<string>(`return [...page.querySelectorAll('button')].find((b) => /(Dark|Light) Export/.test(b.textContent)).textContent;`);
    if (!shown.toLowerCase().startsWith(theme)) await clickButton(/(Dark|Light) Export/);
    exports += 1;
    const out = join(dir, `report-${exports}.pdf`);
    await clickButton(/Export PDF/);
    await saveAs(out);
    await waitFor('"PDF exported!"', async () => (await pageText()).includes('PDF exported!'), 30_000);
    // The message of an export before may still show: the whole file is what counts.
    await waitFor('the written file', () => existsSync(out) && readFileSync(out).toString('latin1').trimEnd().endsWith('%%EOF'));
    return new Uint8Array(readFileSync(out));
  }

  async function screenshot(name: string): Promise<void> {
    // The view paints a moment after the change; a shot taken at once can show the empty panel.
    await app.jsAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
    await sleep(1000);
    writeFileSync(join('/tmp', `growth-intel-${name}.png`), Buffer.from(await app.driver.takeScreenshot(), 'base64'));
  }

  /** Checks a report's text and background, and keeps its pages as PNG files to look at. */
  function checkReport(bytes: Uint8Array, name: string, theme: 'dark' | 'light', expected: string[]): void {
    const text = pdfPageTexts(bytes).join('\n').replace(/\s+/g, ' ');
    for (const part of expected) expect(text).toContain(part);
    const [first] = renderPages(bytes);
    const bg = first.pixelAt(5, 200);
    expect(theme === 'light' ? bg.every((v) => v > 240) : bg.every((v) => v < 30)).toBe(true);
    savePngPages(bytes, '/tmp', `growth-intel-${name}-${theme}`, 60);
  }

  beforeAll(async () => {
    gemini = await startGeminiFake();
    app = await App.start({ endpoints: { geminiBase: gemini.base } });
    dir = join(app.home, 'reports');
    mkdirSync(dir);
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    await seedProfile(app, { settings: { geminiApiKey: 'e2e-key' }, apps: [{ pkg, name: appName, hasDraft: true }] });
    await runSql(app, 'INSERT INTO drafts (package_name, data) VALUES (?, ?)', [
      pkg,
      JSON.stringify({
        packageName: pkg,
        appName,
        shortDescription: 'Count anything fast with big buttons',
        fullDescription: 'Tally Forge counts laps, stitches, people and anything else with one tap.',
        category: 'TOOLS',
      }),
    ]);
    // The Analytics page's results the page reads for the niche (10 = easiest market).
    await runSql(app, 'INSERT INTO ai_cache (cache_key, package_name, data) VALUES (?, ?, ?)', [
      `${pkg}::barrier`,
      pkg,
      JSON.stringify({ difficulty: 'Hard', difficultyScore: 4, avgRating: 4.4, avgReviewCount: 25000, categoryName: 'tools' }),
    ]);
    await runSql(app, 'INSERT INTO ai_cache (cache_key, package_name, data) VALUES (?, ?, ?)', [
      `${pkg}::competitors`,
      pkg,
      JSON.stringify([{ packageName: 'com.rival.one', appName: 'Rival' }, { packageName: 'com.rival.two', fetchError: 'HTTP 404' }]),
    ]);
    await reloadToSidebar(app);
    await clickNav(app, 'Growth Intel');
    await waitFor('the page', async () => (await bodyText(app)).includes('Growth Intelligence'), 30_000);
    await pickApp();
  });

  afterAll(async () => {
    await app?.close();
    await gemini?.close();
  });

  it('plans a budget for the niche and exports the velocity report in both themes', async () => {
    expect(await pageText()).toContain('Range: $0.80 – $4.50 (Tools) • Niche-adjusted: $3.27');
    await clickButton('Calculate Projections');
    // 500 / 3.2667 = 153 a month, 36 a week, 5 a day.
    await waitFor('the forecast', async () => (await pageText()).includes('8-Week Projection'));
    const text = await pageText();
    expect(text).toContain('At $3.27 CPI (Tools (difficulty 4/10, 10 = easiest)), your $500 monthly budget for Tally Forge projects ~153 installs/month (~5/day).');
    expect(text).toContain('Competitive niche');
    await screenshot('planner');
    const rows = await selectSql<{ data: string }>(app, 'SELECT data FROM ai_cache WHERE cache_key = ?', [`${pkg}::velocity`]);
    expect(JSON.parse(rows[0].data)).toMatchObject({ monthlyInstalls: 153, weeklyInstalls: 36, dailyInstalls: 5, estimatedRank: '500+' });

    for (const theme of ['dark', 'light'] as const) {
      checkReport(await exportPdf(theme), 'velocity', theme, [
        'Install Velocity Report',
        appName,
        'Cost Per Install',
        '$3.27',
        'Monthly Installs',
        '153',
        '8-Week Timeline',
        'Week 1',
      ]);
    }
  });

  it('generates the 30-day strategy on the Gemini fake and exports it', async () => {
    await openTab('30-Day Strategy');
    gemini.script({ text: JSON.stringify(strategyReply) });
    await clickButton('Generate Strategy');
    await waitFor('the strategy', async () => (await pageText()).includes('30-Day Plan for Tally Forge'), 30_000);
    const prompt = (gemini.requests[0].body as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text;
    expect(prompt).toContain('Difficulty: 4/10 (10 = easiest) | Competitors tracked: 1');
    expect(prompt).toContain('Market difficulty: Hard (4/10, 10 = easiest)');
    // Open the first week so the screenshot shows its actions.
    await clickButton(/ASO Foundation week/);
    await waitFor('the opened week', async () => (await pageText()).includes('🎯 Milestone: Milestone 1'));
    await screenshot('strategy');
    for (const theme of ['dark', 'light'] as const) {
      checkReport(await exportPdf(theme), 'strategy', theme, [
        '30-Day Strategy Report',
        '30-Day Plan for Tally Forge',
        'Tally Forge — Budget: $500/month — Est. 600 installs',
        'Week 1: ASO Foundation week',
        'Action 1a',
      ]);
    }
  });

  it('estimates the retention impact and exports it', async () => {
    await openTab('Retention Impact');
    gemini.script({ text: JSON.stringify(retentionReply) });
    await clickButton('Estimate Impact');
    await waitFor('the estimate', async () => (await pageText()).includes('Ranking Trajectory: Sustainable'), 30_000);
    expect(await pageText()).toContain('62/100');
    await screenshot('retention');
    for (const theme of ['dark', 'light'] as const) {
      checkReport(await exportPdf(theme), 'retention', theme, ['Retention Impact Report', '62', '/ 100 sustainability', 'Ranking Impact', 'Sustainable', 'Day 0', '100%']);
    }
  });

  it('after a restart shows the cached results without a Gemini request', async () => {
    const before = gemini.requests.length;
    await app.restart();
    await waitForSidebar(app, 30_000);
    await clickNav(app, 'Growth Intel');
    await waitFor('the page', async () => (await bodyText(app)).includes('Growth Intelligence'), 30_000);
    await pickApp();
    await waitFor('the cached forecast', async () => (await pageText()).includes('8-Week Projection'));
    expect(await js<string>(`return page.querySelector('#growth-budget').value;`)).toBe('500');
    await openTab('30-Day Strategy');
    await waitFor('the cached strategy', async () => (await pageText()).includes('30-Day Plan for Tally Forge'));
    await openTab('Retention Impact');
    await waitFor('the cached estimate', async () => (await pageText()).includes('Ranking Trajectory: Sustainable'));
    expect(gemini.requests.length).toBe(before);
  });
});
