import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { sharedTestDatabase } from '../test/fileDatabase';
import { sharedGeminiFake } from '../test/geminiFake';
import { addApp, saveDraft, setSetting } from '../db/index';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import { ScreenshotIntelPanel } from './ScreenshotIntelPanel';
import { createDefaultSlides } from './templates';

const defaultSubs = createDefaultSlides().map((s) => s.subtitle);

// Each test renders the panel against a real database file and the Gemini fake; slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

/** While set, the statements whose text holds it fail as a damaged database file does. */
let failingRead = '';
const shell = sharedTestDatabase({
  emptyBeforeEach: ['apps', 'drafts', 'ai_cache', 'gemini_usage'],
  failWith: (query) => (failingRead && query.includes(failingRead) ? 'database disk image is malformed' : undefined),
});
const fake = sharedGeminiFake();

const description = 'Quorvelle plays white noise for sleep with a sleep timer.';

function Host({ initial }: { initial: string[] }) {
  const [headlines, setHeadlines] = useState(initial);
  const [subtitles, setSubtitles] = useState(defaultSubs);
  return (
    <div>
      <ScreenshotIntelPanel
        headlines={headlines}
        subtitles={subtitles}
        onSetHeadline={(i, t) => setHeadlines((h) => h.map((x, j) => (j === i ? t : x)))}
        onSetSubtitle={(i, t) => setSubtitles((s) => s.map((x, j) => (j === i ? t : x)))}
      />
      <output data-testid="texts">{JSON.stringify(headlines)}</output>
      <button type="button" onClick={() => setHeadlines((h) => h.map((x, j) => (j === 3 ? 'Edited' : x)))}>
        edit
      </button>
      <button type="button" onClick={() => setHeadlines((h) => h.map(() => ''))}>
        clear all
      </button>
    </div>
  );
}

beforeEach(async () => {
  await setSetting('geminiApiKey', 'test-key');
  await addApp('com.morvaine.other', 'Other', false);
  await addApp('com.morvaine.quorvelle', 'Quorvelle', false);
  await saveDraft('com.morvaine.quorvelle', { appName: 'Quorvelle', fullDescription: description, category: 'Health' });
  await saveDraft('com.morvaine.other', { appName: 'Other', fullDescription: 'Other app text.' });
  useListingDraftStore.getState().reset();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(async () => {
  failingRead = '';
  cleanup();
  await shell.ipc.settled();
  vi.restoreAllMocks();
});

const placeholders = ['Your Headline', 'Screen 2', 'Sleep Better Tonight', '', '', '', '', ''];
const texts = () => JSON.parse(screen.getByTestId('texts').textContent ?? '[]') as string[];

async function ready() {
  render(<Host initial={placeholders} />);
  await waitFor(() => expect(screen.getByRole('button', { name: 'Analyze' })).toBeEnabled());
}

describe('ScreenshotIntelPanel', () => {
  it('audits only the user\'s own headline, numbers its row 3 and applies slide 3\'s suggestion', async () => {
    await ready();
    expect(screen.getByText('Quorvelle')).toBeInTheDocument();
    fake.script({
      text: JSON.stringify({
        screenshots: [{ headline: 'Sleep Better Tonight', hasKeyword: true, hasValueProp: true, hasEmotionalHook: false, score: 90, suggestion: 'Name white noise' }],
        overallScore: 20,
        summary: 'Good.',
        topSuggestions: ['Lead with sleep'],
      }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Analyze' }));
    await waitFor(() => expect(screen.getByText('90/100')).toBeInTheDocument());
    const prompt = (fake.requests[0].body as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text;
    expect(prompt).toContain('Screenshot slots to analyze:\n1. Headline: "Sleep Better Tonight"\n');
    expect(prompt).not.toContain('Your Headline');
    expect(prompt).not.toContain('"subtitles"');
    const row = document.querySelector('[data-intel-row="3"]') as HTMLElement;
    expect(row).not.toBeNull();
    expect(screen.getByText('→ Lead with sleep')).toBeInTheDocument();

    fake.script(
      { text: JSON.stringify({ suggestions: ['A', 'B', 'Drift Off In Minutes', 'D', 'E', 'F', 'G', 'H'] }) },
      { text: JSON.stringify({ suggestions: ['s1', 's2', 'Soft noise that masks the street', 's4', 's5', 's6', 's7', 's8'] }) },
    );
    fireEvent.click(screen.getByRole('button', { name: 'AI Suggest' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'AI Suggest' })).toBeEnabled());
    await waitFor(() => expect(fake.requests).toHaveLength(3));
    const headlinePrompt = (fake.requests[1].body as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text;
    expect(headlinePrompt).toContain('1. (empty — needs a new headline)\n2. (empty — needs a new headline)\n3. "Sleep Better Tonight"');
    fireEvent.click(within(row).getByText('Sleep Better Tonight'));
    expect(within(row).getByText('Drift Off In Minutes')).toBeInTheDocument();
    fireEvent.click(within(row).getAllByRole('button', { name: 'Apply' })[0]);
    expect(texts()[2]).toBe('Drift Off In Minutes');
    expect(screen.getByText('(stale)')).toBeInTheDocument();
  });

  it('drops an audit reply that arrives after another app was chosen', async () => {
    await ready();
    fake.script({ text: JSON.stringify({ screenshots: [{ score: 90 }], overallScore: 90 }) });
    fireEvent.click(screen.getByRole('button', { name: 'Analyze' }));
    fireEvent.click(document.querySelector('[data-intel-picker]') as HTMLElement);
    await waitFor(() => expect(screen.getByText('com.morvaine.other')).toBeInTheDocument());
    fireEvent.click(screen.getByText('com.morvaine.other'));
    await waitFor(() => expect(fake.requests).toHaveLength(1));
    await shell.ipc.settled();
    await act(() => new Promise((r) => setTimeout(r, 100)));
    expect(screen.queryByText('90/100')).toBeNull();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Analyze' })).toBeEnabled());
  });

  it('shows the score until a text changes, then "(stale)"', async () => {
    await ready();
    fake.script({ text: JSON.stringify({ screenshots: [{ score: 90 }, { score: 40 }], overallScore: 80 }) });
    fireEvent.click(screen.getByRole('button', { name: 'Analyze' }));
    await waitFor(() => expect(screen.getByText('65/100')).toBeInTheDocument());
    fireEvent.click(screen.getByRole('button', { name: 'edit' }));
    expect(screen.getByText('(stale)')).toBeInTheDocument();
  });

  it('shows only the hint once no headline of the user\'s own is left, also after an audit', async () => {
    await ready();
    fake.script({ text: JSON.stringify({ screenshots: [{ headline: 'Sleep Better Tonight', score: 90, suggestion: 'Name white noise' }], overallScore: 90, summary: 'Good.', topSuggestions: ['Lead with sleep'] }) });
    fireEvent.click(screen.getByRole('button', { name: 'Analyze' }));
    await waitFor(() => expect(screen.getByText('→ Lead with sleep')).toBeInTheDocument());
    fireEvent.click(screen.getByRole('button', { name: 'clear all' }));
    const panel = document.querySelector('[data-intel-panel]') as HTMLElement;
    expect(within(panel).getByText('Add screenshots with custom headlines to analyze them.')).toBeInTheDocument();
    expect(within(panel).queryByText('→ Lead with sleep')).toBeNull();
    expect(within(panel).queryByRole('button')).toBeNull();
  });

  it('needs a headline of the user\'s own', async () => {
    render(<Host initial={['Your Headline', '', '', '', '', '', '', '']} />);
    expect(screen.getByText('Add screenshots with custom headlines to analyze them.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Analyze' })).toBeNull();
  });
});

// Every read of the panel: a failure shows its reason with Retry, no empty stand-in is used, and
// the runs that would need what could not be read stay off until Retry succeeds.
describe('a read that fails', () => {
  const analyze = () => screen.getByRole('button', { name: 'Analyze' });
  const suggest = () => screen.getByRole('button', { name: 'AI Suggest' });

  it.each<[string, string, string, { analyze: boolean; suggest: boolean }]>([
    ['the apps', 'FROM apps', 'The apps could not be read: database disk image is malformed.', { analyze: false, suggest: false }],
    ['the draft', 'FROM drafts', 'The draft of Quorvelle could not be read: database disk image is malformed.', { analyze: false, suggest: false }],
    ['the customer profile', 'FROM ai_cache', 'The saved customer profile could not be read: database disk image is malformed.', { analyze: true, suggest: false }],
  ])('of %s shows why, offers Retry and reads again', async (_label, query, text, enabled) => {
    failingRead = query;
    render(<Host initial={placeholders} />);
    const alert = await screen.findByRole('alert');
    await waitFor(() => expect(screen.queryByText('Loading...')).toBeNull());
    expect(alert).toHaveTextContent(text);
    expect(screen.queryByText(/No description found/)).toBeNull();
    expect(analyze().hasAttribute('disabled')).toBe(!enabled.analyze);
    expect(suggest().hasAttribute('disabled')).toBe(!enabled.suggest);
    failingRead = '';
    fireEvent.click(within(alert).getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(analyze()).toBeEnabled());
    expect(suggest()).toBeEnabled();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('Quorvelle')).toBeInTheDocument();
  });

  it('of the app list when the picker opens keeps the list shown', async () => {
    await ready();
    failingRead = 'FROM apps';
    fireEvent.click(document.querySelector('[data-intel-picker]')!);
    expect(await screen.findByRole('alert')).toHaveTextContent('The apps could not be read: database disk image is malformed.');
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      expect.stringContaining('com.morvaine.'),
      expect.stringContaining('com.morvaine.'),
    ]);
    expect(analyze()).toBeEnabled();
  });
});
