// The sidebar's connection indicator at start, in the real window against the Google fake: a
// stored key-file path must be pushed before the first check, or the core answers "unconfigured".
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, GoogleFakeProcess, runSql, selectSql, sleep, waitFor, type FakeRequest } from './harness';

// The indicator is the sidebar footer's button; its label is the state the user sees.
const indicatorLabel = (app: App) =>
  app.js<string | null>(
    `const labels = ['API Connected', 'Not configured', 'Connection error'];
     const button = [...document.querySelectorAll('button')].find((b) => labels.includes(b.textContent.trim()));
     return button ? button.textContent.trim() : null;`,
  );

describe('connection indicator at start', () => {
  let app: App;
  let fake: GoogleFakeProcess;

  const tokenRequests = async () => {
    const list = (await (await fetch(`${fake.ready.base}/_fake/requests`)).json()) as FakeRequest[];
    return list.filter((r) => r.target.split('?')[0] === '/token');
  };

  beforeAll(async () => {
    fake = await GoogleFakeProcess.start();
    app = await App.start({ endpoints: fake.endpoints });
    // The settings table exists once the page has loaded its settings.
    await waitFor('the schema', async () =>
      (await selectSql(app, 'SELECT 1 FROM settings LIMIT 1').then(() => true, () => false)) || undefined,
    );
    for (const [key, value] of [
      ['onboardingComplete', 'true'],
      ['googlePlayServiceAccountPath', fake.keyFile],
    ]) {
      await runSql(app, 'INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)', [key, value]);
    }
  });

  afterAll(async () => {
    await app?.close();
    await fake?.close();
  });

  it('shows a stored valid key as connected within seconds, after one token request', async () => {
    await app.endSession();
    await fake.control('reset');
    await app.restart();
    const started = Date.now();

    // Every state the indicator shows on the way; "Not configured" would be the lost race.
    const seen: string[] = [];
    await waitFor(
      'the indicator to show the connection',
      async () => {
        const label = await indicatorLabel(app);
        if (label && seen[seen.length - 1] !== label) seen.push(label);
        return label === 'API Connected';
      },
      60_000,
      25,
    );
    const elapsed = Date.now() - started;
    expect(seen).toEqual(['API Connected']);
    // About a second on a quiet machine; a check that sat out the 30 s connect limit (or any
    // wait of that kind) would take longer than this, however busy the machine is.
    expect(elapsed).toBeLessThan(30_000);

    // Nothing else at start asks for a token: the check's one request is all.
    await sleep(1_500);
    expect(await tokenRequests()).toHaveLength(1);
    expect(await indicatorLabel(app)).toBe('API Connected');
  });
});
