import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReviewItem } from '../api/types';
import { setAiCache } from '../db/index';
import { userErrorMessage } from '../errors/index';
import type { InvokeArgs } from '../shell/invoke';
import { useNavigationStore } from '../stores/navigationStore';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import { geminiRequestGates, sharedGeminiFake } from '../test/geminiFake';
import { badRequest } from '../../tests/fakes/gemini';
import { Bar, BarChart, ResponsiveContainer } from 'recharts';
import { ReviewIntelligenceTab } from './ReviewIntelligenceTab';
import { reviewIdentity } from './reviewStats';

const APP = 'com.reviews.app';
const OTHER = 'com.reviews.other';

/** What `fetch_reviews` answers next: reviews, or a text it fails with. */
let fetchAnswer: (args: InvokeArgs) => ReviewItem[] = () => [];
let failCacheWrites = false;
let failAnalysisRead = false;
let failCacheRead = false;

const shell = sharedTestDatabase({
  otherCommands: (cmd, args) => {
    if (cmd === 'fetch_reviews') return fetchAnswer(args);
    if (cmd === 'plugin:clipboard-manager|write_text') return null;
    throw `Command ${cmd} not found`;
  },
  failWith: (query) =>
    failCacheRead && query.startsWith('SELECT') && query.includes('FROM review_cache')
      ? 'database is locked'
      : failCacheWrites && query.includes('INSERT OR IGNORE INTO review_cache')
      ? 'disk I/O error'
      : failAnalysisRead && query.startsWith('SELECT data FROM ai_cache')
        ? 'database disk image is malformed'
        : undefined,
  emptyBeforeEach: ['review_cache', 'ai_cache', 'settings', 'gemini_usage'],
});
const gemini = sharedGeminiFake();

const review = (comment: string | null, seconds: number | null, starRating: number | null = 5, authorName = 'Sam'): ReviewItem => ({
  authorName,
  starRating,
  comment,
  lastModifiedSeconds: seconds === null ? null : String(seconds),
});

function seedCache(pkg: string, reviews: ReviewItem[]): void {
  const insert = shell.raw.prepare(
    'INSERT INTO review_cache (package_name, author_name, star_rating, comment, last_modified_seconds) VALUES (?, ?, ?, ?, ?)',
  );
  shell.raw.transaction(() => {
    for (const r of reviews) insert.run(pkg, r.authorName, r.starRating, r.comment, r.lastModifiedSeconds);
  })();
}

const cachedComments = (pkg: string) =>
  (shell.raw.prepare('SELECT comment FROM review_cache WHERE package_name = ? ORDER BY comment').all(pkg) as { comment: string }[]).map((r) => r.comment);
const aiCacheRow = (pkg: string) => shell.raw.prepare('SELECT data FROM ai_cache WHERE cache_key = ?').get(`${pkg}::reviewIntel`) as { data: string } | undefined;

const select = (packageName: string, appName = 'Review App') =>
  act(() => useNavigationStore.getState().setSelectedApp({ packageName, appName, isNew: false }));

const entries = () => screen.queryAllByTestId('review-entry');
const entryOf = (comment: string) => entries().find((e) => e.textContent?.includes(comment));
const fetchCalls = () => shell.ipc.callsOf('fetch_reviews');

const analysisReply = (analyses: Array<{ index: number; sentiment: string; urgency?: string; topics?: string[] }>) => ({
  text: JSON.stringify({
    analyses: analyses.map((a) => ({ topics: [], urgency: 'normal', ...a })),
    summary: { positive: 1, neutral: 0, negative: 1, mixed: 0, topIssues: [{ topic: 'Crashes', count: 3, sentiment: 'negative' }] },
    themes: [{ keyword: 'stability', count: 2, sentiment: 'negative', examples: ['keeps crashing'] }],
  }),
});

/** A stored analysis of the one review 'Fine', marked mixed and needing attention. */
const analysisOfFine = () => ({
  analyses: [{ index: 0, reviewId: reviewIdentity(review('Fine', 100)), sentiment: 'mixed', topics: [], urgency: 'needs-attention' }],
  summary: { positive: 0, neutral: 0, negative: 0, mixed: 1, topIssues: [] },
  themes: [],
  analyzedAt: '2026-03-01T10:00:00.000Z',
});
const refusal = badRequest() as { status: number; body: string };
/** What the user reads when Gemini refuses a request. */
const geminiRefusal = userErrorMessage(new Error(`Gemini API error (${refusal.status}): ${refusal.body}`));

const gates = geminiRequestGates();
const holdRequests = gates.hold;
const prompts = () =>
  gemini.requests.map((r) => (r.body as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text);

// Charts are slow to draw in jsdom, the first one most of all (it sets up the chart library).
vi.setConfig({ testTimeout: 30_000 });
beforeAll(() => {
  render(
    <ResponsiveContainer width={100} height={100}>
      <BarChart data={[{ v: 1 }]}>
        <Bar dataKey="v" isAnimationActive={false} />
      </BarChart>
    </ResponsiveContainer>,
  );
  cleanup();
});

resetPageState(shell, { geminiKey: true, quietWarnings: true });
beforeEach(() => {
  fetchAnswer = () => [];
  failCacheWrites = false;
  failAnalysisRead = false;
});
afterEach(() => {
  gates.clear();
});

describe('ReviewIntelligenceTab: fetching', () => {
  it('asks for an app first and fetches nothing without one', async () => {
    render(<ReviewIntelligenceTab />);
    expect(screen.getByText('Select an app from the Dashboard first.')).toBeInTheDocument();
    await shell.ipc.settled();
    expect(fetchCalls()).toHaveLength(0);
  });

  it('merges the fetched reviews with the cache once, and caches the union', async () => {
    seedCache(APP, [review('Shared one', 200, 4), review('Old cached', 100, 2)]);
    fetchAnswer = () => [review('Brand new', 300, 5, 'Fresh'), review('Shared one', 200, 4, 'Fetched copy')];
    select(APP);
    render(<ReviewIntelligenceTab />);
    expect(await screen.findByText('3 total')).toBeInTheDocument();
    expect(fetchCalls().map((c) => c.args)).toEqual([{ packageName: APP, maxResults: 100 }]);
    expect(entries().map((e) => within(e).getByText(/Brand new|Shared one|Old cached/).textContent)).toEqual(['Brand new', 'Shared one', 'Old cached']);
    expect(entryOf('Shared one')).toHaveTextContent('Fetched copy');
    expect(screen.getByText('3 rated reviews')).toBeInTheDocument();
    expect(screen.getByTestId('average-rating')).toHaveTextContent('3.7');
    await shell.ipc.settled();
    expect(cachedComments(APP)).toEqual(['Brand new', 'Old cached', 'Shared one']);
  });

  it.each([
    {
      name: 'nothing fetched, 40 cached: the 40 with the cache note',
      fetch: () => [] as ReviewItem[],
      cache: 40,
      total: '40 total (from cache — Google API only returns last ~7 days)',
      error: false,
    },
    {
      name: 'a failed fetch with a cache: the cached list and the error',
      fetch: (): ReviewItem[] => {
        throw 'Fetch reviews failed (403): The caller does not have permission';
      },
      cache: 3,
      total: '3 total (from cache — Google API only returns last ~7 days)',
      error: true,
    },
  ])('$name', async ({ fetch, cache, total, error }) => {
    seedCache(APP, Array.from({ length: cache }, (_, i) => review(`Cached ${i}`, 1000 + i)));
    fetchAnswer = fetch;
    select(APP);
    render(<ReviewIntelligenceTab />);
    expect(await screen.findByTestId('review-total')).toHaveTextContent(total);
    expect(entries()).toHaveLength(Math.min(cache, 30));
    const alert = screen.queryByRole('alert');
    if (error) {
      expect(alert).toHaveTextContent(userErrorMessage('Fetch reviews failed (403): The caller does not have permission'));
      fetchAnswer = () => [review('Back online', 5000)];
      fireEvent.click(within(alert!).getByRole('button', { name: 'Try Again' }));
      expect(await screen.findByText('Back online')).toBeInTheDocument();
      expect(screen.getByTestId('review-total')).toHaveTextContent(/^4 total$/);
      expect(screen.queryByRole('alert')).toBeNull();
    } else {
      expect(alert).toBeNull();
    }
  });

  it('shows the error and "Try Again" when the fetch fails and the cache is empty', async () => {
    fetchAnswer = () => {
      throw 'No service account configured';
    };
    select(APP);
    render(<ReviewIntelligenceTab />);
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(userErrorMessage('No service account configured'));
    expect(entries()).toHaveLength(0);

    fetchAnswer = () => [];
    fireEvent.click(within(alert).getByRole('button', { name: 'Try Again' }));
    expect(await screen.findByText('No reviews found for this app.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Retry Fetch/ })).toBeInTheDocument();
    expect(fetchCalls()).toHaveLength(2);
  });

  it('still shows the fetched reviews when caching them fails, with a console warning', async () => {
    failCacheWrites = true;
    fetchAnswer = () => [review('Not cached', 300)];
    select(APP);
    render(<ReviewIntelligenceTab />);
    expect(await screen.findByText('Not cached')).toBeInTheDocument();
    await shell.ipc.settled();
    expect(cachedComments(APP)).toEqual([]);
    expect(vi.mocked(console.warn).mock.calls.some((c) => String(c[0]).includes('[Kestrava]'))).toBe(true);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('draws 5 bars, at most 12 months and 30 entries from 10,000 cached reviews', async () => {
    const start = Math.floor(new Date(2024, 0, 1).getTime() / 1000);
    seedCache(
      APP,
      Array.from({ length: 10_000 }, (_, i) => review(i % 7 === 0 ? null : `Review ${i}`, start + i * 7000, (i % 5) + 1)),
    );
    select(APP);
    render(<ReviewIntelligenceTab />);
    expect(await screen.findByTestId('review-total')).toHaveTextContent('10000 total');
    const bars = screen.getByTestId('rating-chart').querySelectorAll('.recharts-bar-rectangle');
    expect(bars).toHaveLength(5);
    const fills = [...bars].map((b) => b.querySelector('path')?.getAttribute('fill'));
    expect(fills).toEqual(['#ef4444', '#f97316', '#eab308', '#84cc16', '#22c55e']);
    const months = screen.getByTestId('monthly-chart').querySelectorAll('.recharts-bar-rectangle');
    expect(months.length).toBeGreaterThan(1);
    expect(months.length).toBeLessThanOrEqual(12);
    expect(screen.getByText('Review count')).toBeInTheDocument();
    expect(screen.getByText('Avg rating')).toBeInTheDocument();
    expect(entries()).toHaveLength(30);
  });
});

describe('ReviewIntelligenceTab: sentiment analysis', () => {
  it('keeps each badge on the review it was given for after newer reviews merge in', async () => {
    seedCache(APP, [review('It crashes on start', 200, 1), review('Lovely app', 100, 5)]);
    select(APP);
    render(<ReviewIntelligenceTab />);
    await screen.findByText('Lovely app');
    gemini.script(analysisReply([{ index: 0, sentiment: 'negative', urgency: 'critical', topics: ['crash'] }, { index: 1, sentiment: 'positive' }]));
    fireEvent.click(screen.getByRole('button', { name: /Analyze Sentiment/ }));
    expect(await screen.findByText('Sentiment Analysis')).toBeInTheDocument();
    expect(prompts()[0]).toContain('"It crashes on start"');
    // The tiles: positive, negative, neutral, mixed, each with its share.
    expect(screen.getByTestId('tile-positive')).toHaveTextContent('Positive150%');
    expect(screen.getByTestId('tile-mixed')).toHaveTextContent('Mixed00%');
    expect(screen.getByText('Crashes')).toBeInTheDocument();
    expect(screen.getByText('"keeps crashing"')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Export PDF/ })).toBeInTheDocument();
    const stored = JSON.parse(aiCacheRow(APP)!.data) as { analyses: Array<{ reviewId: string; sentiment: string }> };
    expect(stored.analyses.map((a) => [a.reviewId, a.sentiment])).toEqual([
      [reviewIdentity(review('It crashes on start', 200)), 'negative'],
      [reviewIdentity(review('Lovely app', 100)), 'positive'],
    ]);

    fetchAnswer = () => [review('Newest of all', 300, 3)];
    fireEvent.click(screen.getByRole('button', { name: /Refresh/ }));
    await screen.findByText('Newest of all');
    const badge = (comment: string) => within(entryOf(comment)!).queryByTestId('sentiment-badge')?.textContent ?? null;
    expect([badge('Newest of all'), badge('It crashes on start'), badge('Lovely app')]).toEqual([null, 'Negative', 'Positive']);
    expect(entryOf('It crashes on start')).toHaveTextContent('Critical');
    expect(entryOf('It crashes on start')).toHaveTextContent('crash');

    // "Negative" keeps the reviews the analysis did not cover; choosing it again shows all.
    fireEvent.click(screen.getByRole('button', { name: 'Negative' }));
    expect(entries().map((e) => e.querySelector('p')?.textContent)).toEqual(['Newest of all', 'It crashes on start']);
    expect(screen.getByRole('heading', { name: 'Reviews (2)' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Negative' }));
    expect(entries()).toHaveLength(3);
  });

  it('shows a cached analysis at once and an analysis failure above the charts', async () => {
    seedCache(APP, [review('Fine', 100, 4)]);
    await setAiCache(APP, 'reviewIntel', analysisOfFine());
    select(APP);
    render(<ReviewIntelligenceTab />);
    await screen.findByText('Fine');
    expect(await screen.findByText('Sentiment Analysis')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /Analyze Sentiment/ })).toBeNull();
    expect(entryOf('Fine')).toHaveTextContent('Needs Attention');

    gemini.script(badRequest());
    fireEvent.click(screen.getByRole('button', { name: /Re-analyze/ }));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe(geminiRefusal);
    // The earlier analysis stays.
    expect(screen.getByText('Sentiment Analysis')).toBeInTheDocument();
  });

  it('caches a late analysis under its own app only and leaves the app on screen alone', async () => {
    seedCache(APP, [review('Alpha review', 100, 2)]);
    seedCache(OTHER, [review('Other review', 100, 5)]);
    select(APP);
    render(<ReviewIntelligenceTab />);
    await screen.findByText('Alpha review');
    const release = holdRequests('Alpha review');
    gemini.script(analysisReply([{ index: 0, sentiment: 'negative' }]));
    fireEvent.click(screen.getByRole('button', { name: /Analyze Sentiment/ }));
    await screen.findByText('Analyzing reviews...');

    select(OTHER);
    await screen.findByText('Other review');
    release();
    await waitFor(() => expect(aiCacheRow(APP)).toBeDefined());
    await shell.ipc.settled();
    expect(aiCacheRow(OTHER)).toBeUndefined();
    expect(screen.queryByText('Sentiment Analysis')).toBeNull();
    expect(screen.getByRole('button', { name: /Analyze Sentiment/ })).toBeInTheDocument();

    select(APP);
    expect(await screen.findByText('Sentiment Analysis')).toBeInTheDocument();
  });
});

describe('ReviewIntelligenceTab: reply drafts', () => {
  it('fills only the box it was asked for, retones, counts, copies and closes', async () => {
    seedCache(APP, [review('First complaint', 200, 1), review('Second praise', 100, 5)]);
    select(APP);
    render(<ReviewIntelligenceTab />);
    await screen.findByText('First complaint');

    const releaseFirst = holdRequests('First complaint');
    // The held request reaches the fake last, so it gets the second reply.
    gemini.script({ text: '"Thanks for the kind words!"' }, { text: 'Late reply to the first' });
    fireEvent.click(within(entryOf('First complaint')!).getByRole('button', { name: /Draft Reply/ }));
    expect(await screen.findByText('Drafting reply...')).toBeInTheDocument();
    fireEvent.click(within(entryOf('Second praise')!).getByRole('button', { name: /Draft Reply/ }));
    expect(within(entryOf('First complaint')!).queryByTestId('reply-box')).toBeNull();
    const box = () => within(entryOf('Second praise')!).getByTestId('reply-box');
    await waitFor(() => expect(within(box()).getByLabelText('Reply text')).toHaveValue('Thanks for the kind words!'));
    releaseFirst();
    await waitFor(() => expect(gemini.requests).toHaveLength(2));
    await shell.ipc.settled();
    expect(within(box()).getByLabelText('Reply text')).toHaveValue('Thanks for the kind words!');
    expect(screen.getAllByTestId('reply-box')).toHaveLength(1);
    expect(prompts().every((p) => p.includes('TONE: professional'))).toBe(true);
    expect(within(box()).getByText('26/500 characters')).toBeInTheDocument();

    // Another tone with a text drafts again in that tone.
    gemini.script({ text: 'So glad you like it!' });
    fireEvent.click(within(box()).getByRole('button', { name: '😊 Friendly' }));
    await waitFor(() => expect(within(box()).getByLabelText('Reply text')).toHaveValue('So glad you like it!'));
    expect(prompts().at(-1)).toContain('TONE: friendly');

    fireEvent.change(within(box()).getByLabelText('Reply text'), { target: { value: 'x'.repeat(501) } });
    expect(within(box()).getByText('501/500 characters (over limit)')).toBeInTheDocument();

    fireEvent.click(within(box()).getByRole('button', { name: /Copy to Clipboard/ }));
    expect(await within(box()).findByText('Copied!')).toBeInTheDocument();
    expect(shell.ipc.callsOf('plugin:clipboard-manager|write_text').map((c) => c.args)).toEqual([{ text: 'x'.repeat(501) }]);
    await waitFor(() => expect(within(box()).queryByText('Copied!')).toBeNull());

    fireEvent.click(within(entryOf('Second praise')!).getByRole('button', { name: 'Close Reply' }));
    expect(screen.queryByTestId('reply-box')).toBeNull();
  });

  it('puts a failed draft into the reply box, and a tone without a text only changes the tone', async () => {
    seedCache(APP, [review('Needs an answer', 100, 2)]);
    select(APP);
    render(<ReviewIntelligenceTab />);
    await screen.findByText('Needs an answer');
    gemini.script(badRequest());
    fireEvent.click(screen.getByRole('button', { name: /Draft Reply/ }));
    const text = await screen.findByLabelText('Reply text');
    await waitFor(() => expect(text).toHaveValue(geminiRefusal));

    fireEvent.change(text, { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: '🙏 Apologetic' }));
    expect(screen.getByRole('button', { name: '🙏 Apologetic' })).toHaveAttribute('aria-pressed', 'true');
    await shell.ipc.settled();
    expect(gemini.requests).toHaveLength(1);

    gemini.script({ text: 'We are sorry.' });
    fireEvent.click(screen.getByRole('button', { name: /Regenerate/ }));
    await waitFor(() => expect(screen.getByLabelText('Reply text')).toHaveValue('We are sorry.'));
    expect(prompts().at(-1)).toContain('TONE: apologetic');
  });
});

describe('ReviewIntelligenceTab: a saved analysis that cannot be read', () => {
  it('shows the reason, stores no analysis over it, and Retry shows it unchanged', async () => {
    seedCache(APP, [review('Fine', 100, 4)]);
    await setAiCache(APP, 'reviewIntel', analysisOfFine());
    const stored = aiCacheRow(APP);
    failAnalysisRead = true;
    gemini.script({ text: JSON.stringify(analysisReply([{ index: 0, sentiment: 'positive' }])) });
    select(APP);
    render(<ReviewIntelligenceTab />);
    await screen.findByText('Fine');
    const failure = await screen.findByRole('alert');
    expect(failure).toHaveTextContent('The saved review analysis could not be loaded:');
    expect(failure).toHaveTextContent('database disk image is malformed');
    const analyzeButton = screen.getByRole('button', { name: /Analyze Sentiment/ });
    expect(analyzeButton).toBeDisabled();
    fireEvent.click(analyzeButton);
    await shell.ipc.settled();
    expect(gemini.requests).toHaveLength(0);
    expect(aiCacheRow(APP)).toEqual(stored);

    failAnalysisRead = false;
    fireEvent.click(within(failure).getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('Sentiment Analysis')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(entryOf('Fine')).toHaveTextContent('Needs Attention');
    expect(aiCacheRow(APP)).toEqual(stored);
  });
});

describe('ReviewIntelligenceTab: cached reviews that cannot be read', () => {
  it('shows the reason with Retry and no figures over the fetched review alone; Retry shows all', async () => {
    seedCache(APP, Array.from({ length: 40 }, (_, i) => review(`Cached ${i}`, 100 + i, 2)));
    fetchAnswer = () => [review('Fresh five', 900, 5, 'Fresh')];
    failCacheRead = true;
    try {
      select(APP);
      render(<ReviewIntelligenceTab />);
      expect(await screen.findByText(/The cached reviews could not be loaded: .*database is locked/)).toBeInTheDocument();
      expect(screen.queryByText('1 total')).toBeNull();
      expect(screen.queryByTestId('average-rating')).toBeNull();
      failCacheRead = false;
      fireEvent.click(within(screen.getByText(/The cached reviews could not be loaded/).closest('[role="alert"]') as HTMLElement).getByRole('button', { name: 'Retry' }));
      expect(await screen.findByText('41 total')).toBeInTheDocument();
      expect(screen.queryByText(/The cached reviews could not be loaded/)).toBeNull();
    } finally {
      failCacheRead = false;
    }
  });
});
