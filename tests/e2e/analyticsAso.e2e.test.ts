// The Analytics page's ASO Score and Keywords tabs in the real window, against the Google and
// Gemini fakes: the score trend drawn from stored daily snapshots, and the keyword strategy run
// with the density table's first words.
import { writeFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startGeminiFake, type GeminiFake } from '../fakes/gemini';
import { App, GoogleFakeProcess, bodyText, clickNav, pickApp, reloadToSidebar, runSql, seedProfile, selectSql, waitFor } from './harness';

const PKG = 'com.e2e.stillwater';
const NAME = 'Stillwater Sleep Sounds';

// Paragraphs and bullets over 2000 characters, the way a real listing reads.
const fullDescription = [
  'Stillwater helps you fall asleep with calm rain sounds, ocean waves and gentle guided meditation.',
  '',
  'WHY STILLWATER',
  '• Rain sounds recorded on a tin roof, in a forest and on a quiet city street',
  '• Ocean waves, slow surf and harbour sounds for deep sleep',
  '• White noise, pink noise and brown noise for babies, focus and study',
  '• Guided meditation and breathing sessions from five to thirty minutes',
  '• A sleep timer that fades the sounds out slowly',
  '• Mix up to four sounds and save your own sleep mixes',
  '',
  'SLEEP BETTER TONIGHT',
  'Most people who listen to rain sounds at night fall asleep faster. Stillwater plays every sound offline, so the ' +
    'sleep timer keeps working on a plane, in a tent or in a hotel with bad internet. The calm dark screen does not wake ' +
    'a partner, and the sounds loop without a gap so nothing breaks your sleep.',
  '',
  'FOCUS AND RELAX',
  'Use the same sounds by day: white noise hides office chatter, forest sounds help reading, and a short breathing ' +
    'session calms a stressful afternoon. Meditation streaks and a gentle reminder help you keep a calm evening routine.',
  '',
  'FOR BABIES AND PARENTS',
  'Soft white noise and heartbeat sounds help babies settle. Parents can start the sleep timer from the lock screen ' +
    'and let the sounds fade once the baby is asleep.',
  '',
  'PRIVACY',
  'Stillwater has no account, no ads in the sleep screen and no tracking of what you listen to. Your sleep mixes stay ' +
    'on your phone. Questions and ideas are always welcome at hello@stillwater.example — we read every message and ' +
    'answer within a day. Sleep well, and enjoy the rain.',
].join('\n');

const strategy = {
  overallGrade: 'C',
  summary: 'The listing leans on generic sound words and misses the phrases people type for sleep help.',
  actions: [
    { priority: 'high', action: 'Add "white noise for babies" to the short description', reason: 'Parents search it nightly' },
    { priority: 'medium', action: 'Name the rain sound in the title', reason: 'Strong intent' },
    { priority: 'low', action: 'Mention offline playback', reason: 'Common question' },
  ],
  missingKeywords: ['white noise for babies', 'sleep sounds offline', 'thunderstorm sounds'],
  titleSuggestion: 'Stillwater: Rain Sleep Sounds',
  shortDescSuggestion: 'Stillwater: fall asleep fast with rain, ocean and white noise for babies',
};

const js = <T>(app: App, body: string, ...args: unknown[]) => app.js<T>(body, ...args);
const clickButton = (app: App, label: string) =>
  js(app, `const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0]); if (!b) throw new Error('no button ' + arguments[0]); b.click();`, label);
const clickTab = (app: App, label: string) =>
  js(app, `[...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === arguments[0]).click();`, label);

/** Screenshots of the whole tab, one per window height, for looking at. */
async function screenshots(app: App, name: string): Promise<void> {
  const scroller = `const s = document.querySelector('[role="tabpanel"]').parentElement;`;
  const pages = await js<number>(app, `${scroller} return Math.ceil(s.scrollHeight / s.clientHeight);`);
  for (let i = 0; i < Math.min(pages, 6); i += 1) {
    await js(app, `${scroller} s.scrollTop = arguments[0] * s.clientHeight;`, i);
    // Two frames, so the picture shows the layout just scrolled to.
    await app.jsAsync('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));');
    writeFileSync(`/tmp/h24a-${name}-${i}.png`, Buffer.from(await app.driver.takeScreenshot(), 'base64'));
  }
  await js(app, `${scroller} s.scrollTop = 0;`);
}

describe('analytics: ASO Score and Keywords tabs', () => {
  let app: App;
  let google: GoogleFakeProcess;
  let gemini: GeminiFake;

  beforeAll(async () => {
    google = await GoogleFakeProcess.start();
    await google.control('app', { package: PKG, listing: { title: NAME, shortDescription: 'Rain and ocean sounds', fullDescription: 'Sleep.' } });
    gemini = await startGeminiFake();
    app = await App.start({ endpoints: { ...google.endpoints, geminiBase: gemini.base } });
    await waitFor('the schema', async () => (await bodyText(app)).length > 0);
    await seedProfile(app, { keyFile: google.keyFile, settings: { geminiApiKey: 'e2e-key' }, apps: [{ pkg: PKG, name: NAME, hasDraft: true }] });
    await runSql(app, 'INSERT OR REPLACE INTO drafts (package_name, data) VALUES (?, ?)', [
      PKG,
      JSON.stringify({
        packageName: PKG,
        appName: NAME,
        shortDescription: 'Fall asleep fast with rain sounds, ocean waves and calm meditation music',
        fullDescription,
        category: 'HEALTH_AND_FITNESS',
        contactEmail: 'hello@stillwater.example',
        privacyPolicyUrl: 'https://stillwater.example/privacy',
      }),
    ]);
    // Three earlier UTC days; today's point is the live score.
    for (const [days, score] of [[3, 40], [2, 48], [1, 55]]) {
      await runSql(app, `INSERT INTO aso_snapshots (package_name, score, max_score, snapshot_at) VALUES (?, ?, 100, datetime('now', ?))`, [PKG, score, `-${days} days`]);
    }
    // The Gemini fake answers every request with the strategy; the automatic competitor
    // discovery gets it too and finds nothing in it.
    gemini.setDefault({ text: JSON.stringify(strategy) });
    await reloadToSidebar(app);
    await clickNav(app, 'Analytics');
    await waitFor('the analytics page', () => js<boolean>(app, `return document.body.innerText.includes('Analytics & Intelligence')`), 30_000);
    await pickApp(app, 'analytics', PKG);
  });

  afterAll(async () => {
    await app?.close();
    await gemini?.close();
    await google?.close();
  });

  it('draws the score trend of three stored days and today with its change badge', async () => {
    await clickTab(app, 'ASO Score');
    await waitFor('the score of the loaded draft', () => js<boolean>(app, `return document.body.innerText.includes('Keyword in Title') && document.body.innerText.includes('Current: ')`), 30_000);
    const dots = await waitFor(
      'the four points of the trend',
      () => js<number | false>(app, `const n = document.querySelectorAll('[data-testid="score-trend-chart"] .recharts-line-dots circle, [data-testid="score-trend-chart"] .recharts-dot').length; return n === 4 ? n : false;`),
      30_000,
    );
    expect(dots).toBe(4);
    const text = await bodyText(app);
    expect(text).toContain('Score Trend');
    expect(text).toContain('4 data points');
    const percentage = await js<string>(app, `return document.querySelector('[data-testid="aso-percentage"]').textContent`);
    const current = Number(/Current: (\d+)\/100/.exec(text)?.[1]);
    expect(current).toBeGreaterThan(40);
    expect(percentage).toBe(`${current}%`);
    expect(await js<string>(app, `return document.querySelector('[data-testid="score-change"]').textContent`)).toBe(` +${current - 40} pts`);
    const labels = await js<string[]>(app, `return [...document.querySelectorAll('[data-testid="score-trend-chart"] .recharts-xAxis-tick-labels .recharts-cartesian-axis-tick-value')].map((t) => t.textContent)`);
    expect(labels.at(-1)).toBe('Now');
    await screenshots(app, 'aso');
  });

  it('runs the keyword strategy with the first 15 table words, shows the plan and caches it', async () => {
    await clickTab(app, 'Keywords');
    await waitFor('the density table', () => js<boolean>(app, `return document.querySelectorAll('table tbody tr').length >= 15`), 30_000);
    const tableWords = await js<string[]>(app, `return [...document.querySelectorAll('table tbody tr')].map((r) => r.cells[0].textContent)`);
    const before = gemini.requests.length;
    await clickButton(app, 'Generate Strategy');
    await waitFor('the action plan', () => js<boolean>(app, `return document.body.textContent.includes('Action Plan')`), 30_000);

    const prompts = gemini.requests.slice(before).map((r) => (r.body as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text);
    const sent = prompts.find((p) => p.includes('ASO strategist'));
    expect(sent).toContain(`Top keywords by frequency: ${tableWords.slice(0, 15).join(', ')}\n`);
    const text = await bodyText(app);
    expect(text).toContain('Name the rain sound in the title');
    expect(text).toContain('white noise for babies');
    expect(text).toContain(`${strategy.titleSuggestion.length}/30 chars`);
    const rows = await waitFor('the cached strategy', async () => {
      const found = await selectSql<{ data: string }>(app, 'SELECT data FROM ai_cache WHERE cache_key = ?', [`${PKG}::kwStrategy`]);
      return found.length > 0 ? found : undefined;
    });
    expect(JSON.parse(rows[0].data)).toMatchObject({ overallGrade: 'C', titleSuggestion: strategy.titleSuggestion });
    await screenshots(app, 'keywords');
  });

  it('shows a conversion analysis with its categories and its PDF button', async () => {
    await clickTab(app, 'ASO Score');
    gemini.script({
      text: JSON.stringify({
        overallScore: 58,
        summary: 'Clear benefits, but no proof that the sounds help anyone sleep.',
        categories: [
          { name: 'Benefit Language', score: 70, maxScore: 100, assessment: 'Says "fall asleep faster".', rewrite: '' },
          { name: 'Social Proof', score: 20, maxScore: 100, assessment: 'No reviews or numbers.', rewrite: 'Loved by 50,000 light sleepers' },
          { name: 'Value Proposition', score: 60, maxScore: 100, assessment: 'Offline play stands out.', rewrite: '' },
          { name: 'Call to Action', score: 45, maxScore: 100, assessment: 'Ends without an invitation.', rewrite: 'Start tonight' },
        ],
        topRewrite: { original: 'Stillwater helps you fall asleep', improved: 'Fall asleep in minutes with rain on a tin roof', reason: 'Concrete and sensory' },
      }),
    });
    await clickButton(app, 'Analyze Persuasion');
    await waitFor('the persuasion score', () => js<boolean>(app, `return document.body.textContent.includes('Persuasion Score')`), 30_000);
    await js(app, `[...document.querySelectorAll('button[aria-expanded]')].find((b) => b.textContent.includes('Social Proof')).click();`);
    const text = await js<string>(app, 'return document.body.textContent');
    expect(text).toContain('Suggested Improvement');
    expect(text).toContain('Highest-Impact Rewrite');
    expect(await js<boolean>(app, `return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Export PDF')`)).toBe(true);
    await js(app, `document.querySelector('[aria-label="Conversion Psychology"]').scrollIntoView()`);
    await app.jsAsync('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));');
    writeFileSync('/tmp/h24a-conversion.png', Buffer.from(await app.driver.takeScreenshot(), 'base64'));
  });
});
