import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { sharedTestDatabase } from '../test/fileDatabase';
import { sharedGeminiFake } from '../test/geminiFake';
import { setAiCache, setSetting } from '../db/index';
import { useNavigationStore } from '../stores/navigationStore';
import { useSettingsStore } from '../stores/settingsStore';
import { DescriptionsTab } from './DescriptionsTab';
import { useListingDraftStore } from './useListingDraftStore';

/** While set, the database refuses the statements it matches with its reason. */
let refuse: (query: string, values: unknown[]) => string | undefined = () => undefined;
/** Milliseconds each statement waits before it runs. */
let delayMs = 0;
const shell = sharedTestDatabase({
  emptyBeforeEach: ['ai_cache', 'gemini_usage', 'kept_rows'],
  failWith: (query, values) => refuse(query, values),
  latency: () => delayMs,
});
const fake = sharedGeminiFake();

const pkg = 'com.morvaine.quorvelle';
const features = 'Quorvelle plays white noise for sleep: 50 sound environments, a sleep timer, offline mixes and bedtime reminders.';

function openApp(packageName: string, appName = 'Quorvelle') {
  act(() => {
    useListingDraftStore.getState().reset();
    useListingDraftStore.getState().loadFromApi({ packageName, listing: { title: appName }, details: null });
    useNavigationStore.getState().setSelectedApp({ packageName, appName, isNew: false });
  });
}

const cacheRow = (packageName: string, feature: string) => {
  const row = shell.raw.prepare('SELECT data FROM ai_cache WHERE cache_key = ?').get(`${packageName}::${feature}`) as
    | { data: string }
    | undefined;
  return row ? (JSON.parse(row.data) as unknown) : undefined;
};

const prompts = () =>
  fake.requests.map((r) => (r.body as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text);

function variantsReply(count = 3) {
  const all = [
    { angle: 'feature-led', label: 'Features First', shortDescription: 'Quorvelle: 50 white noise sounds and a smart sleep timer', fullDescription: 'FEATURES\n★ Fifty sounds.', keywords: ['white noise'] },
    { angle: 'emotion-led', label: 'Emotional Appeal', shortDescription: 'Quorvelle: finally fall asleep without the 2 AM stare at the ceiling', fullDescription: 'Lying awake again? Not tonight.', keywords: ['sleep'] },
    { angle: 'authority-led', label: 'Trust & Authority', shortDescription: 'Quorvelle: sleep sounds shaped with sleep researchers', fullDescription: 'Designed with experts.', keywords: ['calm'] },
  ];
  return { text: JSON.stringify({ variants: all.slice(0, count) }) };
}

function onTopic(length: number): string {
  const sentence = 'White noise sound environments and a sleep timer help you sleep through offline mixes. ';
  let text = sentence.repeat(Math.ceil(length / sentence.length)).slice(0, length - 1);
  if (text.endsWith(' ')) text = text.slice(0, -1) + 's';
  return text + '.';
}

beforeEach(async () => {
  await setSetting('geminiApiKey', 'test-key');
  useSettingsStore.getState().set({ appendWebsiteToDesc: false, developerWebsite: '', brandVoice: 'professional' });
  openApp(pkg);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function renderInAiMode() {
  render(<DescriptionsTab />);
  fireEvent.click(screen.getByRole('button', { name: /AI Mode OFF/ }));
  // Generation and Extract ICP stay off until the stored features and profile are read.
  await act(() => shell.ipc.settled());
  return screen.getByLabelText("Describe your app's key features and what makes it special");
}

describe('DescriptionsTab', () => {
  it('edits the three texts with their counters, with or without AI mode', () => {
    render(<DescriptionsTab />);
    fireEvent.change(screen.getByLabelText('Short Description *'), { target: { value: 'Sleep better' } });
    expect(useListingDraftStore.getState()).toMatchObject({ shortDescription: 'Sleep better', isDirty: true });
    expect(screen.getByText('12/80')).toBeInTheDocument();
    expect(screen.getByLabelText('Full Description *')).toHaveAttribute('maxLength', '4000');
    expect(screen.getByLabelText("Release Notes (What's New)")).toHaveAttribute('placeholder', "What's new in this version?");
    expect(screen.queryByText(/AI will append/)).toBeNull();
  });

  it('shows the learn-more note when the website is appended', () => {
    useSettingsStore.getState().set({ appendWebsiteToDesc: true, developerWebsite: 'https://quorvelle.app' });
    render(<DescriptionsTab />);
    expect(screen.getByText('AI will append "https://quorvelle.app"', { exact: false })).toBeInTheDocument();
  });

  it('fills the features and profile from the cache when it opens', async () => {
    await setAiCache(pkg, 'descFeatures', features);
    await setAiCache(pkg, 'icp', { persona: 'Light sleeper in a noisy city flat', painPoints: ['Traffic noise at night'], motivations: [], searchBehavior: ['white noise app'], decisionFactors: [], demographics: [] });
    const box = await renderInAiMode();
    await waitFor(() => expect(box).toHaveValue(features));
    expect(screen.getByRole('button', { name: /ICP Extracted/ })).toBeInTheDocument();
    expect(screen.getByText('✓ ICP-targeted')).toBeInTheDocument();
    fireEvent.click(screen.getByText(/Ideal Customer: Light sleeper/));
    expect(screen.getByText('"white noise app"')).toBeInTheDocument();
    expect(screen.getByText('PAIN POINTS')).toBeInTheDocument();
  });

  it('generates three variants and applies the chosen one to the draft', async () => {
    const box = await renderInAiMode();
    fireEvent.change(box, { target: { value: `  ${features}  ` } });
    expect(useListingDraftStore.getState().isDirty).toBe(false);
    fake.script(variantsReply());
    fireEvent.click(screen.getByRole('button', { name: 'Generate 3 Variants' }));
    await screen.findByText('Pick your angle — each variant takes a different persuasion approach.');
    expect(screen.getByRole('button', { name: /⚙️ Features First/ })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: /💜 Emotional Appeal/ })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /🏆 Trust & Authority/ })).toBeInTheDocument();
    // Generating alone changes nothing in the draft.
    expect(useListingDraftStore.getState()).toMatchObject({ shortDescription: '', isDirty: false });
    expect(cacheRow(pkg, 'descFeatures')).toBe(features);

    fireEvent.click(screen.getByRole('button', { name: /Emotional Appeal/ }));
    fireEvent.click(screen.getByRole('button', { name: /Apply This Variant/ }));
    expect(useListingDraftStore.getState()).toMatchObject({
      shortDescription: 'Quorvelle: finally fall asleep without the 2 AM stare at the ceiling',
      fullDescription: 'Lying awake again? Not tonight.',
      isDirty: true,
    });
  });

  it('shows the variant failure in the words of the error model', async () => {
    const box = await renderInAiMode();
    fireEvent.change(box, { target: { value: features } });
    fake.script(variantsReply(1));
    fireEvent.click(screen.getByRole('button', { name: 'Generate 3 Variants' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Failed to generate description variants — not enough variants returned');
    expect(screen.getByRole('button', { name: 'Generate 3 Variants' })).toBeEnabled();
  });

  it('generates one pair, uses each half and regenerates one half only', async () => {
    const box = await renderInAiMode();
    fireEvent.change(box, { target: { value: features } });
    const short = 'Quorvelle: sleep sound environments, white noise and a smart sleep timer for calm nights';
    fake.script({ text: JSON.stringify({ shortDescription: 'Quorvelle: white noise, sleep timer, offline mixes', fullDescription: onTopic(3300), keywords: ['white noise', 'sleep'] }) });
    fireEvent.click(screen.getByRole('button', { name: 'Generate' }));
    await screen.findByText('SHORT DESCRIPTION');
    expect(screen.getByText('white noise')).toBeInTheDocument();
    const [useShort, useFull] = screen.getAllByRole('button', { name: 'Use this' });
    fireEvent.click(useFull);
    expect(useListingDraftStore.getState().fullDescription).toBe(onTopic(3300));
    expect(useListingDraftStore.getState().shortDescription).toBe('');
    fireEvent.click(useShort);
    expect(useListingDraftStore.getState().shortDescription).toBe('Quorvelle: white noise, sleep timer, offline mixes');

    fake.script({ text: JSON.stringify({ shortDescription: short, fullDescription: onTopic(3100), keywords: [] }) });
    fireEvent.click(screen.getByRole('button', { name: /Regenerate short only/ }));
    // The generator cuts the over-long short description back at its last comma.
    await screen.findByText('Quorvelle: sleep sound environments');
    // The full half and the keywords stay as they were.
    expect(screen.getByText('3300 chars')).toBeInTheDocument();
    expect(screen.getByText('white noise')).toBeInTheDocument();
  });

  it('refuses to analyse competitors when none has a usable description', async () => {
    await setAiCache(pkg, 'competitors', [
      { appName: 'Short', description: 's'.repeat(50), fetchError: null },
      { appName: 'Missing', description: 'd'.repeat(200), fetchError: 'HTTP 404: App may not exist or page is unavailable' },
    ]);
    const box = await renderInAiMode();
    fireEvent.change(box, { target: { value: features } });
    fireEvent.click(screen.getByRole('button', { name: /Analyze Competitors/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent('No competitor descriptions available. Run competitor discovery in Analytics first, then come back.');
    expect(fake.requests).toHaveLength(0);
  });

  it('analyses cached competitors and writes the insights into the next generation', async () => {
    await setAiCache(pkg, 'competitors', [{ appName: 'Calmly', description: 'Calmly has rain sounds and meditation guides for everyone who needs rest.', fetchError: null }]);
    const box = await renderInAiMode();
    fireEvent.change(box, { target: { value: features } });
    fake.script({ text: JSON.stringify({ commonThemes: ['rain sounds'], gaps: ['offline mixes', 'sleep timer fade'], differentiators: ['science'], positioningStatement: 'Unlike Calmly, Quorvelle works offline' }) });
    fireEvent.click(screen.getByRole('button', { name: /Analyze Competitors/ }));
    await screen.findByText('Competitive Insights (2 gaps found)');
    expect(screen.getByText('"Unlike Calmly, Quorvelle works offline"')).toBeInTheDocument();
    expect(screen.getByLabelText('Use in generation')).toBeChecked();
    expect(screen.getByText('✓ Competitor-differentiated')).toBeInTheDocument();
    await waitFor(() => expect(cacheRow(pkg, 'compDescAnalysis')).toMatchObject({ gaps: ['offline mixes', 'sleep timer fade'] }));

    fake.script(variantsReply());
    fireEvent.click(screen.getByRole('button', { name: 'Generate 3 Variants' }));
    await screen.findByText(/Pick your angle/);
    expect(prompts()[1]).toContain('Gaps competitors miss (EMPHASIZE THESE): offline mixes; sleep timer fade');

    fireEvent.click(screen.getByLabelText('Use in generation'));
    expect(screen.queryByText('✓ Competitor-differentiated')).toBeNull();
  });

  it('extracts the profile and caches it under the app it was asked for, even after a switch', async () => {
    const box = await renderInAiMode();
    fireEvent.change(box, { target: { value: features } });
    fake.script({ text: JSON.stringify({ persona: 'Light sleeper in a noisy city flat', painPoints: ['Traffic noise'] }) });
    fireEvent.click(screen.getByRole('button', { name: /Extract ICP/ }));
    // The user opens another app before Gemini answers.
    openApp('com.morvaine.other', 'Other');
    await waitFor(() => expect(cacheRow(pkg, 'icp')).toMatchObject({ persona: 'Light sleeper in a noisy city flat' }));
    expect(cacheRow('com.morvaine.other', 'icp')).toBeUndefined();
    expect(screen.queryByText(/Ideal Customer:/)).toBeNull();
    expect(screen.queryByRole('button', { name: /AI Mode ON/ })).toBeNull();
  });

  it('drops variants that arrive after the user switched apps', async () => {
    const box = await renderInAiMode();
    fireEvent.change(box, { target: { value: features } });
    fake.script(variantsReply());
    fireEvent.click(screen.getByRole('button', { name: 'Generate 3 Variants' }));
    openApp('com.morvaine.other', 'Other');
    await waitFor(() => expect(fake.requests).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 50));
    fireEvent.click(screen.getByRole('button', { name: /AI Mode OFF/ }));
    expect(screen.queryByText(/Pick your angle/)).toBeNull();
    expect(useListingDraftStore.getState()).toMatchObject({ packageName: 'com.morvaine.other', shortDescription: '', fullDescription: '', isDirty: false });
    const other = within(document.body).getByLabelText("Describe your app's key features and what makes it special");
    expect(other).toHaveValue('');
  });
});

describe('DescriptionsTab: stored features and profile that cannot be read', () => {
  const profile = { persona: 'Light sleeper in a noisy city flat', painPoints: ['Traffic noise at night'], motivations: [], searchBehavior: [], decisionFactors: [], demographics: [] };
  const storedRows = () => ({ descFeatures: rawRow(pkg, 'descFeatures'), icp: rawRow(pkg, 'icp') });
  const rawRow = (packageName: string, feature: string) =>
    (shell.raw.prepare('SELECT data FROM ai_cache WHERE cache_key = ?').get(`${packageName}::${feature}`) as { data: string } | undefined)?.data;
  const damage: Array<[name: string, write: (feature: string, text: string) => void, reason: RegExp]> = [
    ['refused', () => undefined, /database is locked/],
    ['cut off', (feature, text) => shell.raw.prepare('UPDATE ai_cache SET data = ? WHERE cache_key = ?').run(text.slice(0, text.length - 3), `${pkg}::${feature}`), /kept as kept row \d+/],
    ['nested too deep', (feature) => shell.raw.prepare('UPDATE ai_cache SET data = ? WHERE cache_key = ?').run(`${'['.repeat(150)}${']'.repeat(150)}`, `${pkg}::${feature}`), /kept as kept row \d+/],
  ];

  it.each(damage)('%s: shows both reasons with Retry, runs nothing over them, and Retry fills them', async (name, write, reason) => {
    await setAiCache(pkg, 'descFeatures', features);
    await setAiCache(pkg, 'icp', profile);
    for (const feature of ['descFeatures', 'icp']) write(feature, rawRow(pkg, feature)!);
    const before = storedRows();
    const refusing = name === 'refused';
    refuse = (query, values) => (
      refusing && query.startsWith('SELECT data FROM ai_cache') && String(values[0]).startsWith(`${pkg}::`) ? 'database is locked' : undefined);
    try {
      const box = await renderInAiMode();
      const alerts = await screen.findAllByRole('alert');
      expect(alerts.map((a) => a.textContent)).toEqual([
        expect.stringMatching(/^Could not load the saved features: /),
        expect.stringMatching(/^Could not load the saved customer profile: /),
      ]);
      for (const alert of alerts) expect(alert.textContent).toMatch(reason);
      expect(box).toHaveValue('');
      fireEvent.change(box, { target: { value: features } });
      fireEvent.blur(box);
      for (const button of ['Generate', 'Generate 3 Variants', 'Extract ICP']) {
        const shown = screen.getByRole('button', { name: new RegExp(`^${button}$`) });
        expect(shown).toBeDisabled();
        fireEvent.click(shown);
      }
      await act(() => shell.ipc.settled());
      expect(fake.requests).toHaveLength(0);
      expect(storedRows()).toEqual(before);

      // Read again once the rows are whole: typed text stays, the profile goes into the prompts.
      refuse = () => undefined;
      await setAiCache(pkg, 'descFeatures', 'Stored features that were typed over.');
      await setAiCache(pkg, 'icp', profile);
      for (const alert of screen.getAllByRole('alert')) fireEvent.click(within(alert).getByRole('button', { name: 'Retry' }));
      await waitFor(() => expect(screen.getByRole('button', { name: 'Generate 3 Variants' })).toBeEnabled());
      expect(screen.queryAllByRole('alert')).toHaveLength(0);
      expect(box).toHaveValue(features);
      fake.script(variantsReply());
      fireEvent.click(screen.getByRole('button', { name: 'Generate 3 Variants' }));
      await waitFor(() => expect(fake.requests).toHaveLength(1));
      expect(prompts()[0]).toContain('Light sleeper in a noisy city flat');
    } finally {
      refuse = () => undefined;
    }
  });

  it('a features read that answers after the user typed leaves their text', async () => {
    await setAiCache(pkg, 'descFeatures', 'Stored features.');
    delayMs = 200;
    try {
      render(<DescriptionsTab />);
      fireEvent.click(screen.getByRole('button', { name: /AI Mode OFF/ }));
      const box = screen.getByLabelText("Describe your app's key features and what makes it special");
      fireEvent.change(box, { target: { value: features } });
      await act(() => shell.ipc.settled());
      expect(box).toHaveValue(features);
    } finally {
      delayMs = 0;
    }
  });
});
