import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { sharedTestDatabase } from '../test/fileDatabase';
import { sharedGeminiFake } from '../test/geminiFake';
import { publicListing } from '../test/listings';
import { setSetting } from '../db/index';
import { useSettingsStore } from '../stores/settingsStore';
import type { InvokeArgs } from '../shell/invoke';
import { base64ToBytes } from '../shell/fs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { setFontFileReader } from '../reports/reportFonts';
import { pdfPageTexts, renderPages } from '../reports/testing/pdfReadback';
import { lightPalette } from '../reports/reportKit';
import PrebuildDiscoveryPage from './PrebuildDiscoveryPage';

type StoreHandler = (cmd: string, args: InvokeArgs) => unknown;
let store: StoreHandler = () => ({ results: [], totalFound: 0, htmlLength: 0, debugInfo: '' });

// Statements starting with this text are refused with "database is locked" while it is set.
let refusing: string | undefined;
const shell = sharedTestDatabase({
  emptyBeforeEach: ['prebuild_reports', 'gemini_usage'],
  otherCommands: (cmd, args) => store(cmd, args),
  failWith: (query) => (refusing !== undefined && query.trimStart().startsWith(refusing) ? 'database is locked' : undefined),
});
const fake = sharedGeminiFake();

const sourdough = 'A simple app to track my sourdough starter feeding schedule';

const listing = (packageName: string) =>
  publicListing(packageName, { appName: `Leaven ${packageName}`, developer: 'Crumb Labs', rating: '4.2', ratingCount: '3,100' });

function storeOf(searches: Record<string, string[]>): StoreHandler {
  return (cmd, args) => {
    if (cmd === 'search_play_store') {
      const ids = searches[String(args.query)] ?? [];
      return { results: ids.map((packageName) => ({ packageName, appName: '' })), totalFound: ids.length, htmlLength: 1, debugInfo: '' };
    }
    if (cmd === 'fetch_public_listing') return listing(String(args.packageName));
    return null;
  };
}

const market = (extra: Record<string, unknown> = {}) => ({
  text: JSON.stringify({
    verdict: 'green-light',
    verdictScore: 9,
    verdictSummary: 'Few direct rivals.',
    marketSize: 'niche',
    saturation: 'underserved',
    topCompetitors: [{ appName: 'Leaven a', packageName: 'a', rating: '4.2', ratingCount: '3,100', strengths: ['timers'] }],
    barriers: [{ factor: 'Discovery', severity: 'medium', detail: 'Small search volume' }],
    opportunities: [{ opportunity: 'Reminders', impact: 'high', detail: 'No app reminds' }],
    monetizationPotential: { model: 'subscription', estimate: '$200-$800/month', reasoning: 'Bakers pay' },
    budgetToCompete: { minimum: '$50/month', recommended: '$300/month', reasoning: 'ASO' },
    timeToTraction: '3-6 months',
    differentiatorSuggestions: ['Hydration calculator'],
    finalAdvice: 'Build it.',
    ...extra,
  }),
});

const ideasReply = {
  text: JSON.stringify({
    reasoning: 'Hobby niches.',
    ideas: [
      {
        name: 'Kiln Log',
        tagline: 'Firing logs for potters',
        category: 'ART_AND_DESIGN',
        targetAudience: 'Studio potters',
        problemSolved: 'Lost firing notes',
        marketOpportunity: 'No dedicated tool',
        verdict: 'proceed-with-caution',
        verdictScore: 7,
        whyNow: 'Pottery boom',
        monetization: '$3/month',
        competitiveEdge: 'Too small for big firms',
      },
    ],
  }),
};

const ideaBox = () => screen.getByLabelText('App idea') as HTMLTextAreaElement;
const analyze = () => screen.getByRole('button', { name: /Analyze Market|Scanning market/ }) as HTMLButtonElement;
const savedRows = () => shell.raw.prepare('SELECT title, description, category, report_type AS reportType, data FROM prebuild_reports ORDER BY id').all() as Record<string, string>[];
const prompts = () => fake.requests.map((r) => (r.body as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text);

beforeEach(async () => {
  await setSetting('geminiApiKey', 'test-key');
  store = storeOf({});
  useSettingsStore.setState({ loaded: true, prebuildInterests: '', prebuildSkills: [], prebuildAvoidCategories: [], kept: [] });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  refusing = undefined;
  cleanup();
  vi.restoreAllMocks();
});

function renderPage() {
  return render(<PrebuildDiscoveryPage onBack={() => {}} />);
}

describe('market analysis', () => {
  it('needs 20 characters before it runs', () => {
    renderPage();
    fireEvent.change(ideaBox(), { target: { value: 'x'.repeat(19) } });
    expect(analyze().disabled).toBe(true);
    expect(screen.getByText('Add more detail — at least 20 characters for a meaningful analysis.')).toBeTruthy();
    fireEvent.change(ideaBox(), { target: { value: 'x'.repeat(20) } });
    expect(analyze().disabled).toBe(false);
    expect(screen.queryByText(/Add more detail/)).toBeNull();
  });

  it('analyses against the store, shows the verdict and saves what it analysed', async () => {
    store = storeOf({ 'track sourdough starter feeding schedule': ['a', 'b'], 'health and fitness': ['b', 'c'] });
    fake.script(market());
    renderPage();
    fireEvent.change(ideaBox(), { target: { value: sourdough } });
    fireEvent.change(screen.getByLabelText('Category (optional)'), { target: { value: 'HEALTH_AND_FITNESS' } });
    fireEvent.click(analyze());
    const card = await screen.findByTestId('verdict-card');
    expect(within(card).getByText('Green Light')).toBeTruthy();
    expect(within(card).getByText('9')).toBeTruthy();
    expect(prompts()[0]).toContain('- "Leaven c" (pkg: c,');
    expect(prompts()[0]).toContain('Market stats: 3 competitors found');

    fireEvent.click(screen.getByRole('button', { name: 'Save Report' }));
    await screen.findByText('Market analysis saved!');
    expect(savedRows()).toMatchObject([
      { title: 'Market: A simple app to track my sourdough starter...', description: sourdough, category: 'HEALTH_AND_FITNESS', reportType: 'market' },
    ]);
    await waitFor(() => expect(within(screen.getByRole('tab', { name: /Saved/ })).getByText('1')).toBeTruthy());
  });

  it('renders a malformed reply and keeps it when the next reply is no object', async () => {
    fake.script(market({ barriers: 'none', topCompetitors: null, opportunities: { a: 1 }, budgetToCompete: 'cheap' }), { text: '[1, 2]' });
    renderPage();
    fireEvent.change(ideaBox(), { target: { value: sourdough } });
    fireEvent.click(analyze());
    await screen.findByTestId('verdict-card');
    expect(screen.getByText('Entry Barriers')).toBeTruthy();
    fireEvent.click(analyze());
    await screen.findByRole('alert');
    expect(screen.getByText('Check your Gemini API key and internet connection.')).toBeTruthy();
    expect(screen.getByTestId('verdict-card')).toBeTruthy();
  });
});

describe('ideas and Deep-Dive', () => {
  it('takes the profile once, gates on 3 characters and saves it to the settings', async () => {
    useSettingsStore.setState({ prebuildInterests: 'ab', prebuildSkills: ['AI / ML', 'Falconry'], prebuildAvoidCategories: ['SOCIAL'] });
    renderPage();
    fireEvent.click(screen.getByRole('tab', { name: 'Idea Generator' }));
    const input = screen.getByPlaceholderText(/woodworking/) as HTMLInputElement;
    expect(input.value).toBe('ab');
    const generate = () => screen.getByRole('button', { name: 'Generate Ideas' }) as HTMLButtonElement;
    expect(generate().disabled).toBe(true);
    expect(screen.getByText('2 skills selected')).toBeTruthy();
    expect(screen.getByText('✕ Social')).toBeTruthy();
    fireEvent.change(input, { target: { value: 'abc' } });
    expect(generate().disabled).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: 'Save to Settings' }));
    await screen.findByText('Saved!');
    const setting = (key: string) => (shell.raw.prepare('SELECT value FROM settings WHERE key = ?').get(key) as { value: string } | undefined)?.value;
    expect([setting('prebuildInterests'), setting('prebuildSkills'), setting('prebuildAvoidCategories')]).toEqual([
      'abc',
      '["AI / ML","Falconry"]',
      '["SOCIAL"]',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'AI / ML' }));
    expect(screen.queryByText('Saved!')).toBeNull();
  });

  it.each([
    { key: 'prebuildSkills', text: '{"skills":["Kotlin"]}', line: 'Your stored skills could not be read; they were kept under prebuildSkills.unreadable.' },
    { key: 'prebuildAvoidCategories', text: '["SOCIAL", "GA', line: 'Your stored categories to avoid could not be read; they were kept under prebuildAvoidCategories.unreadable.' },
  ])('the profile save keeps an unreadable stored $key under its backup key and says so', async ({ key, text, line }) => {
    const setting = (k: string) => (shell.raw.prepare('SELECT value FROM settings WHERE key = ?').get(k) as { value: string } | undefined)?.value;
    shell.raw.prepare('DELETE FROM settings WHERE key LIKE ?').run(`${key}%`);
    await setSetting(key, text);
    await useSettingsStore.getState().load();
    renderPage();
    fireEvent.click(screen.getByRole('tab', { name: 'Idea Generator' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save to Settings' }));
    expect((await screen.findByRole('status')).textContent).toBe(line);
    expect([setting(`${key}.unreadable`), setting(key)]).toEqual([text, '[]']);
  });

  it('Deep-Dive analyses the idea, leaves the form alone and Save stores the analysed idea', async () => {
    store = storeOf({});
    fake.script(ideasReply, market());
    renderPage();
    fireEvent.change(ideaBox(), { target: { value: 'my own form text' } });
    fireEvent.click(screen.getByRole('tab', { name: 'Idea Generator' }));
    fireEvent.change(screen.getByPlaceholderText(/woodworking/), { target: { value: 'pottery' } });
    fireEvent.click(screen.getByRole('button', { name: 'Generate Ideas' }));
    fireEvent.click(await screen.findByRole('button', { name: 'More details' }));
    fireEvent.click(screen.getByRole('button', { name: 'Deep-Dive Market Analysis' }));
    await screen.findByTestId('verdict-card');
    expect(ideaBox().value).toBe('my own form text');
    const analysed = 'Kiln Log: Firing logs for potters. Lost firing notes. Target audience: Studio potters. No dedicated tool';
    expect(prompts()[1]).toContain(`"${analysed}"`);
    expect(shell.ipc.callsOf('search_play_store').map((c) => c.args.query)).toEqual(['kiln log firing logs potters', 'art and design']);
    fireEvent.click(screen.getByRole('button', { name: 'Save Report' }));
    await waitFor(() => expect(savedRows()).toMatchObject([{ description: analysed, category: 'ART_AND_DESIGN' }]));
  });

  it('lands only the newest run when a Deep-Dive starts during an analysis', async () => {
    let release: () => void = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    const plain = storeOf({});
    store = async (cmd, args) => {
      if (cmd === 'search_play_store' && args.query === 'track sourdough starter feeding schedule') await gate;
      return plain(cmd, args);
    };
    fake.script(ideasReply, market({ verdict: 'red-flag', verdictScore: 2 }));
    renderPage();
    fireEvent.change(ideaBox(), { target: { value: sourdough } });
    fireEvent.click(analyze());
    fireEvent.click(screen.getByRole('tab', { name: 'Idea Generator' }));
    fireEvent.change(screen.getByPlaceholderText(/woodworking/), { target: { value: 'pottery' } });
    fireEvent.click(screen.getByRole('button', { name: 'Generate Ideas' }));
    fireEvent.click(await screen.findByRole('button', { name: 'More details' }));
    fireEvent.click(screen.getByRole('button', { name: 'Deep-Dive Market Analysis' }));
    await screen.findByText('Red Flag');
    await act(async () => {
      release();
      await shell.ipc.settled();
    });
    expect(fake.requests).toHaveLength(2);
    expect(screen.getByText('Red Flag')).toBeTruthy();
  });
});

describe('export', () => {
  it('exports the analysed idea under its own name in the chosen theme', async () => {
    // The page's own module reads the faces; in this document environment they come from the build's copies.
    setFontFileReader(async ({ file }) => new Uint8Array(await readFile(join(process.cwd(), 'ui/reports/fonts', file))));
    const plain = storeOf({});
    store = (cmd, args) => {
      if (cmd === 'plugin:dialog|save') return '/home/u/report.pdf';
      if (cmd === 'plugin:fs|write_file') return null;
      return plain(cmd, args);
    };
    fake.script(market());
    renderPage();
    fireEvent.change(ideaBox(), { target: { value: sourdough } });
    fireEvent.click(analyze());
    await screen.findByTestId('verdict-card');
    fireEvent.change(ideaBox(), { target: { value: 'the form moved on to something else' } });
    fireEvent.click(screen.getByTitle(/click to switch to light/));
    expect(screen.getByText('Light Export')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Export PDF' }));
    await screen.findByText('PDF exported!');
    const date = new Date().toISOString().slice(0, 10);
    const [dialog] = shell.ipc.callsOf('plugin:dialog|save');
    expect(dialog.args.options).toEqual({
      defaultPath: `A simple app to track my sourdough start - Market Analysis - ${date}.pdf`,
      filters: [{ name: 'PDF', extensions: ['pdf'] }],
    });
    const [write] = shell.ipc.callsOf('plugin:fs|write_file');
    const pdf = base64ToBytes(String(write.args.data));
    const text = pdfPageTexts(pdf).join('\n');
    // The header band in the light palette.
    expect(renderPages(pdf)[0].pixelAt(100, 3).every((v, i) => Math.abs(v - lightPalette.surface[i]) <= 18)).toBe(true);
    expect(text).toContain('Market Analysis');
    expect(text).toContain('GREEN LIGHT');
    expect(text).toContain(sourdough);
  });
});

describe('export failures', () => {
  it.each([
    [
      'a fresh analysis',
      async () => {
        fake.script(market());
        renderPage();
        fireEvent.change(ideaBox(), { target: { value: sourdough } });
        fireEvent.click(analyze());
        await screen.findByTestId('verdict-card');
        fireEvent.click(screen.getByRole('button', { name: 'Export PDF' }));
      },
    ],
    [
      'a saved report',
      async () => {
        shell.raw
          .prepare("INSERT INTO prebuild_reports (title, description, category, report_type, data, saved_at) VALUES (?, ?, '', 'market', ?, datetime('now'))")
          .run('Market: old', sourdough, market().text);
        renderPage();
        fireEvent.click(screen.getByRole('tab', { name: /Saved/ }));
        fireEvent.click(await screen.findByTitle('Export PDF'));
      },
    ],
  ])('says why the export of %s failed, as the shared export button does', async (_name, startExport) => {
    setFontFileReader(async ({ file }) => new Uint8Array(await readFile(join(process.cwd(), 'ui/reports/fonts', file))));
    const plain = storeOf({});
    store = (cmd, args) => {
      if (cmd === 'plugin:dialog|save') return '/home/u/report.pdf';
      if (cmd === 'plugin:fs|write_file') throw 'No space left on device';
      return plain(cmd, args);
    };
    await startExport();
    const status = await screen.findByText('Export failed: No space left on device');
    expect(status.getAttribute('role')).toBe('status');
    expect(screen.queryByText('PDF exported!')).toBeNull();
    expect(shell.ipc.callsOf('plugin:fs|write_file')).toHaveLength(1);
  });
});

describe('exports of saved reports whose data does not parse', () => {
  it.each([
    ['market', '{not json'],
    ['market', JSON.stringify({ verdict: 'green-light' }).slice(0, 12)],
    ['ideas', '{"ideas": [{"name": "Cut'],
    ['ideas', '[1, 2]'],
  ])('a %s report stored as %s says why, and opens no save dialog', async (type, data) => {
    shell.raw
      .prepare("INSERT INTO prebuild_reports (title, description, category, report_type, data, saved_at) VALUES (?, ?, '', ?, ?, datetime('now'))")
      .run('Broken', sourdough, type, data);
    store = storeOf({});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    renderPage();
    fireEvent.click(screen.getByRole('tab', { name: /Saved/ }));
    fireEvent.click(await screen.findByTitle('Export PDF'));
    const status = await screen.findByText(/^Export failed: \S/, undefined, { timeout: 15000 });
    expect(status.getAttribute('role')).toBe('status');
    expect(shell.ipc.callsOf('plugin:dialog|save')).toHaveLength(0);
    expect(shell.ipc.callsOf('plugin:fs|write_file')).toHaveLength(0);
  }, 30000);
});

describe('saved reports', () => {
  function insert(title: string, description: string, category: string, type: string, data: string) {
    shell.raw
      .prepare("INSERT INTO prebuild_reports (title, description, category, report_type, data, saved_at) VALUES (?, ?, ?, ?, ?, datetime('now'))")
      .run(title, description, category, type, data);
  }

  it('lists, expands one at a time, survives broken rows, deletes at once and re-runs', async () => {
    const long = 'w'.repeat(51);
    insert('Market: old', long, 'TOOLS', 'market', market({ barriers: 7 }).text);
    insert('Broken', 'unparsable row', '', 'market', '{not json');
    insert('Ideas: Odd', 'pottery', '', 'ideas', JSON.stringify({ ideas: { name: 'x' }, reasoning: 'R' }));
    store = storeOf({});
    fake.script(market({ verdict: 'high-risk', verdictScore: 5 }));
    renderPage();
    fireEvent.click(screen.getByRole('tab', { name: /Saved/ }));
    await screen.findByText(`Market: ${'w'.repeat(50)}…`);
    expect(screen.getByText('Ideas: Odd')).toBeTruthy();

    fireEvent.click(screen.getByText('Market: unparsable row'));
    expect(screen.queryByText(/Re-run this analysis/)).toBeNull();
    fireEvent.click(screen.getByText('Ideas: Odd'));
    expect(screen.getByText('R')).toBeTruthy();
    fireEvent.click(screen.getByText(`Market: ${'w'.repeat(50)}…`));
    expect(screen.queryByText('R')).toBeNull();
    expect(screen.getByTestId('verdict-card')).toBeTruthy();

    const broken = screen.getByText('Market: unparsable row').closest('[data-testid="saved-row"]') as HTMLElement;
    fireEvent.click(within(broken).getByTitle('Delete'));
    await waitFor(() => expect(screen.getAllByTestId('saved-row')).toHaveLength(2));
    expect(savedRows().map((r) => r.title)).toEqual(['Market: old', 'Ideas: Odd']);

    fireEvent.click(screen.getByRole('button', { name: 'Re-run this analysis with fresh data' }));
    await screen.findByText('High Risk');
    expect(ideaBox().value).toBe(long);
    expect((screen.getByLabelText('Category (optional)') as HTMLSelectElement).value).toBe('TOOLS');
    expect(shell.ipc.callsOf('search_play_store').map((c) => c.args.query)).toEqual([long, 'tools']);
  });
});

describe('a saved report whose data cannot be read', () => {
  it.each([
    { name: 'cut off', type: 'market', data: JSON.stringify({ verdict: 'green-light' }).slice(0, 12), reason: 'the stored text is not valid JSON' },
    { name: 'nested 5,000 deep', type: 'ideas', data: `{"ideas":${'['.repeat(5000)}${']'.repeat(5000)}}`, reason: 'the stored value is nested too deeply' },
    { name: 'not a document', type: 'market', data: '[1, 2]', reason: 'The market analysis reply was not a JSON object' },
  ])('$name: opening it says why and where it was kept, with Retry', async ({ type, data, reason }) => {
    const { lastInsertRowid } = shell.raw
      .prepare("INSERT INTO prebuild_reports (title, description, category, report_type, data, saved_at) VALUES ('Broken', 'broken row', '', ?, ?, datetime('now'))")
      .run(type, data);
    store = storeOf({});
    renderPage();
    fireEvent.click(screen.getByRole('tab', { name: /Saved/ }));
    const [row] = await screen.findAllByTestId('saved-row');
    fireEvent.click(within(row).getAllByRole('button')[0]);
    const line = await screen.findByText((text) => text.startsWith(`Could not load this saved report: ${reason}; it was kept as kept row `));
    expect(within(line.closest('[role="alert"]') as HTMLElement).getByRole('button', { name: 'Retry' })).toBeTruthy();
    const kept = shell.raw
      .prepare("SELECT id FROM kept_rows WHERE source = 'prebuild_reports' AND row_key = ? AND data = ?")
      .all(String(lastInsertRowid), data) as { id: number }[];
    expect(kept).toHaveLength(1);
    expect(line.textContent).toBe(`Could not load this saved report: ${reason}; it was kept as kept row ${kept[0].id}`);
    expect(screen.queryByText(/Re-run this analysis/)).toBeNull();
  });
});

describe('a refused save or delete says so', () => {
  const unhandled: unknown[] = [];
  const onUnhandled = (reason: unknown) => unhandled.push(reason);
  beforeEach(() => {
    unhandled.length = 0;
    process.on('unhandledRejection', onUnhandled);
  });
  afterEach(() => {
    process.off('unhandledRejection', onUnhandled);
  });

  it.each([
    { name: 'market analysis', save: 'Save Report', run: async () => {
      fake.script(market());
      fireEvent.change(ideaBox(), { target: { value: sourdough } });
      fireEvent.click(analyze());
      await screen.findByTestId('verdict-card');
    } },
    { name: 'ideas', save: 'Save Ideas', run: async () => {
      fake.script(ideasReply);
      fireEvent.click(screen.getByRole('tab', { name: 'Idea Generator' }));
      fireEvent.change(screen.getByPlaceholderText(/woodworking/), { target: { value: 'pottery' } });
      fireEvent.click(screen.getByRole('button', { name: 'Generate Ideas' }));
      await screen.findByText('Kiln Log');
    } },
  ])('$name: a refused insert shows its reason, stores nothing and leaves no rejection', async ({ save, run }) => {
    renderPage();
    await run();
    refusing = 'INSERT INTO prebuild_reports';
    fireEvent.click(screen.getByRole('button', { name: save }));
    await screen.findByText('Could not save the report: database is locked');
    expect(screen.queryByText(/saved!$/)).toBeNull();
    expect(savedRows()).toEqual([]);
    await new Promise((r) => setTimeout(r, 0));
    expect(unhandled).toEqual([]);
  });

  it('a refused save of the idea profile says why and does not say saved', async () => {
    useSettingsStore.setState({ prebuildInterests: 'pottery' });
    renderPage();
    fireEvent.click(screen.getByRole('tab', { name: 'Idea Generator' }));
    refusing = 'INSERT OR REPLACE INTO settings';
    fireEvent.click(screen.getByRole('button', { name: 'Save to Settings' }));
    await screen.findByText('Could not save the settings: database is locked');
    expect(screen.queryByText('Saved!')).toBeNull();
    await new Promise((r) => setTimeout(r, 0));
    expect(unhandled).toEqual([]);
  });

  it('a refused delete keeps the row listed and says why', async () => {
    shell.raw
      .prepare("INSERT INTO prebuild_reports (title, description, category, report_type, data, saved_at) VALUES ('Kept', 'kept', '', 'market', ?, datetime('now'))")
      .run(market().text);
    renderPage();
    fireEvent.click(screen.getByRole('tab', { name: /Saved/ }));
    const [row] = await screen.findAllByTestId('saved-row');
    refusing = 'DELETE FROM prebuild_reports';
    fireEvent.click(within(row).getByTitle('Delete'));
    await screen.findByText('Could not delete the saved report: database is locked');
    expect(screen.getAllByTestId('saved-row')).toHaveLength(1);
    expect(savedRows()).toHaveLength(1);
    await new Promise((r) => setTimeout(r, 0));
    expect(unhandled).toEqual([]);
  });
});
