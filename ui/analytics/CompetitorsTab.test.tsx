import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { PublicListing } from '../api/types';
import { setSetting } from '../db/index';
import { sharedTestDatabase } from '../test/fileDatabase';
import { sharedGeminiFake } from '../test/geminiFake';
import { publicListing } from '../test/listings';
import { UNVERIFIED_COMPETITOR_ERROR } from './competitorIntel';
import { CompetitorsTab, type CompetitorsTabProps } from './CompetitorsTab';

sharedTestDatabase({ emptyBeforeEach: ['settings', 'gemini_usage'] });
const fake = sharedGeminiFake();

const rival = publicListing('com.rival', {
  appName: 'Rival Timer',
  rating: '4.56',
  ratingCount: '12,345',
  category: 'Productivity',
  description: 'R'.repeat(90),
});
const big = publicListing('com.big', { appName: 'Big Focus', rating: 'abc', ratingCount: '2,500,000', description: '' });
const placeholder: PublicListing = { ...publicListing('com.ghost', { appName: 'Ghost App' }), fetchError: UNVERIFIED_COMPETITOR_ERROR };

const draft = { packageName: 'com.mine', appName: 'Focus Mine', shortDescription: 'Deep focus sessions', fullDescription: 'Long text', category: 'PRODUCTIVITY' };

function renderTab(overrides: Partial<CompetitorsTabProps> = {}) {
  const props: CompetitorsTabProps = {
    selectedPackage: 'com.mine',
    draft,
    competitors: [rival, big, placeholder],
    discovered: [
      { packageName: 'com.rival', appName: 'Rival Timer', reason: 'Same focus users' },
      { packageName: 'com.big', appName: 'Big Focus', reason: 'Market leader' },
      { packageName: 'com.ghost', appName: 'Ghost App', reason: 'Invented?' },
      { packageName: 'com.rival', appName: 'Rival Timer', reason: 'Listed twice' },
    ],
    loading: false,
    error: '',
    onDiscover: vi.fn(),
    onAddManual: vi.fn(async () => {}),
    onRemove: vi.fn(),
    ...overrides,
  };
  return { props, ...render(<CompetitorsTab {...props} />) };
}

beforeEach(async () => {
  await setSetting('geminiApiKey', 'test-key');
});
afterEach(() => cleanup());

// Role queries over the whole tab are slow in jsdom on a busy machine.
describe('CompetitorsTab', () => {
  it('lists the candidates with their verification and compares the verified apps with the draft', () => {
    const { props } = renderTab();
    const discovery = screen.getByRole('region', { name: 'AI Competitor Discovery' });
    expect(discovery).toHaveTextContent('Discovered 4 Competitors (1 could not be verified on Play Store)');
    const lines = within(discovery).getAllByRole('listitem');
    expect(lines.map((l) => l.textContent)).toEqual([
      'Rival Timer✓ verifiedcom.rivalSame focus users',
      'Big Focus✓ verifiedcom.bigMarket leader',
      'Ghost Appcom.ghostNot found — try adding manually',
      'Rival Timer✓ verifiedcom.rivalListed twice',
    ]);
    expect(lines[2].className).toContain('amber');

    const table = screen.getByRole('table');
    const rows = within(table).getAllByRole('row').map((r) => within(r).queryAllByRole('cell').map((c) => c.textContent));
    // Metric header row, then one row per metric: the draft first, the verified competitors after it.
    expect(rows.slice(1)).toEqual([
      ['Focus Mine', 'Rival Timer', 'Big Focus'],
      ['10 chars', '11 chars', '9 chars'],
      ['—', '4.6', 'abc'],
      ['—', '12.3K', '2.5M'],
      ['PRODUCTIVITY', 'Productivity', '—'],
      ['19 chars', '90 chars', '—'],
      ['Deep focus sessions', `${'R'.repeat(80)}...`, '—'],
    ]);
    expect(within(table).getAllByRole('columnheader').map((h) => h.textContent)).toEqual(['Metric', 'com.mineYou', 'com.rival', 'com.big']);
    fireEvent.click(screen.getByRole('button', { name: 'Remove Big Focus' }));
    expect(props.onRemove).toHaveBeenCalledWith('com.big');
    fireEvent.click(screen.getByRole('button', { name: 'Re-analyze' }));
    expect(props.onDiscover).toHaveBeenCalledWith(true);
    expect(screen.getByRole('button', { name: /Export PDF/ })).toBeInTheDocument();
  });

  it.each([
    ['no app selected', { selectedPackage: '' }, ['Select an app from the Dashboard first.']],
    ['no competitors yet', { competitors: [], discovered: [] }, ['No competitors loaded yet', 'Click "Re-analyze" above or add competitors manually']],
    ['no app name', { competitors: [], discovered: [], draft: { ...draft, appName: '' } }, ['Add your app name in the Listing Editor to auto-discover competitors']],
    ['only unverified', { competitors: [placeholder], discovered: [] }, []],
    ['running', { competitors: [], discovered: [], loading: true }, ['Analyzing market...', 'Analyzing "Focus Mine" to find top competitors in PRODUCTIVITY...']],
    ['failing', { competitors: [], discovered: [], error: 'Boom.' }, ['Boom.', 'Make sure your Gemini API key is configured in Settings.']],
  ])('shows %s', (_case, overrides, texts) => {
    renderTab(overrides);
    for (const text of texts) expect(screen.getByText(text, { exact: false })).toBeInTheDocument();
    if (_case !== 'no app selected') expect(screen.queryByRole('table')).toBeNull();
    expect(screen.queryByRole('button', { name: /Export PDF/ })).toBeNull();
  });

  it('adds a typed package, and refuses what is no package name under the field', async () => {
    const onAddManual = vi.fn(async (pkg: string) => {
      if (pkg === 'com.rival') throw new Error('Already added');
    });
    renderTab({ onAddManual });
    fireEvent.click(screen.getByRole('button', { name: 'Add competitor manually' }));
    const field = screen.getByPlaceholderText('com.competitor.app');
    const fetchButton = screen.getByRole('button', { name: 'Fetch' });
    expect(fetchButton).toBeDisabled();

    fireEvent.change(field, { target: { value: 'Focus Timer Pro' } });
    fireEvent.click(fetchButton);
    expect(screen.getByRole('alert')).toHaveTextContent('Enter a package name such as com.competitor.app');
    expect(onAddManual).not.toHaveBeenCalled();

    fireEvent.change(field, { target: { value: 'com.rival' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('Already added'));
    expect(field).toHaveValue('com.rival');

    fireEvent.change(field, { target: { value: '  com.new.app ' } });
    fireEvent.click(fetchButton);
    await waitFor(() => expect(field).toHaveValue(''));
    expect(onAddManual).toHaveBeenLastCalledWith('com.new.app');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('explains why a competitor wins, outside the limiter, and drops a teardown finishing after an app switch', async () => {
    const reply = { titleAnalysis: 'Brand plus keyword.', descriptionStrategy: 'Benefits first.', ratingAdvantage: 'Many reviews.', estimatedStrengths: ['Reach'], lessonsForYou: ['Add a keyword', 'Ask for reviews'] };
    fake.script({ text: JSON.stringify(reply) });
    const { rerender, props } = renderTab();
    const card = () => screen.getByRole('article', { name: 'Why Rival Timer wins' });
    fireEvent.click(within(card()).getByRole('button', { name: 'Analyze' }));
    expect(within(card()).getByRole('button', { name: 'Analyzing...' })).toBeDisabled();
    await within(card()).findByText('Brand plus keyword.');
    for (const heading of ['Title Keyword Structure', 'Description Strategy', 'Rating & Review Advantage', 'Estimated Strengths', 'What You Can Learn']) {
      expect(within(card()).getByText(heading)).toBeInTheDocument();
    }
    expect(within(card()).getByText('Ask for reviews')).toBeInTheDocument();
    fireEvent.click(within(card()).getByRole('button', { name: 'Collapse' }));
    expect(within(card()).queryByText('Brand plus keyword.')).toBeNull();
    expect(within(card()).getByRole('button', { name: 'Re-analyze' })).toBeInTheDocument();

    // Started for one app, answered after the switch to another: dropped.
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const realFetch = window.fetch.bind(window);
    vi.spyOn(window, 'fetch').mockImplementation(async (input, init) => {
      await gate;
      return realFetch(input, init);
    });
    fake.script({ text: JSON.stringify({ ...reply, titleAnalysis: 'Late answer.' }) });
    fireEvent.click(within(screen.getByRole('article', { name: 'Why Big Focus wins' })).getByRole('button', { name: 'Analyze' }));
    rerender(<CompetitorsTab {...props} selectedPackage="com.other" />);
    expect(screen.queryByRole('button', { name: 'Expand' })).toBeNull();
    await act(async () => {
      release();
      await new Promise((r) => setTimeout(r, 300));
    });
    await waitFor(() => expect(fake.requests).toHaveLength(2));
    await act(() => new Promise((r) => setTimeout(r, 200)));
    expect(screen.queryByText('Late answer.')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Expand' })).toBeNull();
    expect(within(screen.getByRole('article', { name: 'Why Big Focus wins' })).getByRole('button', { name: 'Analyze' })).toBeEnabled();
  });

  it('shows a teardown failure under its competitor only', async () => {
    fake.script({ status: 500, body: 'down' });
    renderTab();
    fireEvent.click(within(screen.getByRole('article', { name: 'Why Rival Timer wins' })).getByRole('button', { name: 'Analyze' }));
    await within(screen.getByRole('article', { name: 'Why Rival Timer wins' })).findByRole('alert');
    expect(within(screen.getByRole('article', { name: 'Why Big Focus wins' })).queryByRole('alert')).toBeNull();
  });
});
