// Every run that stores a result in the AI cache, under one sequence: A's first run is held,
// the user goes A → B → A and starts the run again; the second run answers "NEWEST", the first
// answers "OLDER" after it. The screen and the cache both keep "NEWEST".

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, configure, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import type { InvokeArgs } from '../shell/invoke';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import { useNavigationStore } from '../stores/navigationStore';
import { useSettingsStore } from '../stores/settingsStore';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import { geminiRequestGates, sharedGeminiFake } from '../test/geminiFake';
import { saveDraft, setAiCache } from './index';

// The page-wide limiter counts every start of the file; a roomier window keeps the rows apart.
vi.mock('../analytics/aiLimiter', async (importOriginal) => {
  const original = await importOriginal<typeof import('../analytics/aiLimiter')>();
  return { ...original, runWithAiLimit: original.createAiLimiter(undefined, { maxCallsPerWindow: 1000, windowMs: 60_000, maxConcurrent: 3 }) };
});

// Each row renders a whole page, with charts; on a busy machine that takes longer than the defaults allow.
vi.setConfig({ testTimeout: 30_000 });
configure({ asyncUtilTimeout: 5000 });

const { useAnalyticsState } = await import('../analytics/useAnalyticsState');
const { ReviewIntelligenceTab } = await import('../analytics/ReviewIntelligenceTab');
const { default: GrowthIntelPage } = await import('../research/GrowthIntelPage');
const { DescriptionsTab } = await import('../publishing/DescriptionsTab');

const A = 'com.order.alpha';
const B = 'com.order.bravo';

async function play(cmd: string, args: InvokeArgs): Promise<unknown> {
  switch (cmd) {
    case 'check_app_exists':
      throw 'not found';
    case 'search_play_store':
      return { results: [], totalFound: 0, debugInfo: '' };
    case 'fetch_public_listing':
      return { packageName: args.packageName, appName: 'Listed', rating: '4.1', ratingCount: '10', installs: '100+', category: 'Tools', developer: '', description: '', lastUpdated: '', iconUrl: '', fetchError: null };
    case 'fetch_reviews':
      return [{ authorName: 'Sam', starRating: 2, comment: `Review of ${String(args.packageName)}`, lastModifiedSeconds: '100' }];
    default:
      throw `Command ${cmd} not found`;
  }
}

const shell = sharedTestDatabase({
  otherCommands: play,
  emptyBeforeEach: ['apps', 'drafts', 'settings', 'ai_cache', 'aso_snapshots', 'gemini_usage', 'review_cache'],
});
const fake = sharedGeminiFake();
const gates = geminiRequestGates();
resetPageState(shell, { geminiKey: true, quietWarnings: true });
afterEach(() => {
  gates.clear();
  cleanup();
});

const cacheText = (feature: string) =>
  (shell.raw.prepare('SELECT data FROM ai_cache WHERE cache_key = ?').get(`${A}::${feature}`) as { data: string } | undefined)?.data ?? '';

/**
 * One reply that every reader of these runs takes, with the marker in the fields each one shows.
 * Readers keep only what they know.
 */
const reply = (marker: string) => ({
  summary: `${marker}: a summary long enough for every reader.`,
  assessment: marker,
  overallScore: 50,
  overallGrade: 'B',
  categories: [],
  difficulty: 'Hard',
  difficultyScore: 4,
  yourComparison: {},
  query: marker,
  estimatedPosition: 4,
  tags: [{ tag: marker, reason: marker, relevance: 'high' }],
  clusters: [{ topic: marker, keywords: [], coverage: 'strong', wordCount: 3, suggestion: marker }],
  hints: [{ keyword: marker, peakMonths: 'May', trend: 'evergreen', badge: marker }],
  gaps: [1, 2, 3].map((n) => ({ keyword: `${marker} ${n}`, volume: 'high', difficulty: 3, recommendation: marker })),
  factors: [{ label: marker, score: 5, maxScore: 25, detail: marker }],
  title: marker,
  weeks: [],
  sustainabilityScore: 50,
  retentionCurve: [],
  persona: marker,
  painPoints: [marker],
  commonThemes: [marker],
  differentiators: [marker],
  positioningStatement: marker,
  analyses: [{ index: 0, sentiment: 'negative', topics: [marker], urgency: 'normal' }],
  themes: [{ keyword: marker, count: 1, sentiment: 'negative', examples: [] }],
});

/** One place that stores a run's result, driven through the sequence. */
interface Place {
  /** Shows `pkg`; `round` tells A's first visit (0) from its second (1). */
  show(pkg: string, round: 0 | 1): Promise<void>;
  start(round: 0 | 1): void;
  /** The text of what the place shows of its result. */
  shown(): string;
  /** Edits A's draft (and settings) as the second visit has them, without leaving A. */
  edit?(): void;
}

interface Row {
  feature: string;
  /** Text only the first, and only the second, run's prompt holds. */
  needles: [string, string];
  mount(): Promise<Place>;
}

// ---- useAnalyticsState ------------------------------------------------------------------------

type State = ReturnType<typeof useAnalyticsState>;
const analyticsDraft = (round: 0 | 1) => {
  const word = round === 0 ? 'first' : 'second';
  // No app name: no automatic discovery reaches Gemini.
  return { category: 'TOOLS', shortDescription: `Alpha ${word}`, fullDescription: `Alpha ${word} text about timers${round === 0 ? '' : ' again'}.` };
};

function analyticsRow(feature: string, needles: [string, string], start: (s: State, round: 0 | 1) => Promise<void>, shown: (s: State) => unknown): Row {
  return {
    feature,
    needles,
    async mount() {
      shell.raw.prepare("INSERT INTO apps (package_name, app_name) VALUES ('com.saved', 'Saved')").run();
      await setAiCache(A, 'barrier', { difficulty: 'Hard', difficultyScore: 4, assessment: 'cached barrier', yourComparison: {} });
      await setAiCache(A, 'competitors', [{ packageName: 'com.rival', appName: 'Rival', description: 'Rival text about clocks.', fetchError: null }]);
      await saveDraft(B, { fullDescription: 'Bravo text.' });
      const { result } = renderHook(() => useAnalyticsState());
      return {
        async show(pkg, round) {
          const draft = pkg === A ? analyticsDraft(round) : { fullDescription: 'Bravo text.' };
          if (pkg === A) {
            await saveDraft(A, draft);
            act(() => useSettingsStore.setState({ developerName: round === 0 ? 'Dev First' : 'Dev Second' }));
          }
          act(() => useNavigationStore.getState().setSelectedApp({ packageName: pkg, appName: '', isNew: false }));
          await waitFor(() => expect(result.current.editor).toMatchObject({ packageName: pkg, isLoading: false, ...draft }));
          await waitFor(() => expect(result.current.allApps).toHaveLength(1));
          if (pkg === A) await waitFor(() => expect(result.current.barrierData).not.toBeNull());
          await shell.ipc.settled();
        },
        start: (round) => act(() => void start(result.current, round)),
        shown: () => JSON.stringify(shown(result.current)),
        edit: () =>
          act(() => {
            for (const [field, value] of Object.entries(analyticsDraft(1))) useListingDraftStore.getState().setField(field as 'category', value);
            useSettingsStore.setState({ developerName: 'Dev Second' });
          }),
      };
    },
  };
}

const descLength = (round: 0 | 1) => `Description Length: ${analyticsDraft(round).fullDescription.length} chars`;
const keywordsOf = (round: 0 | 1) => [round === 0 ? 'firstword' : 'secondword'];

const analyticsRows: Array<[string, Row]> = [
  ['keyword strategy', analyticsRow('kwStrategy', ['firstword', 'secondword'], (s, r) => s.runKeywordStrategy(keywordsOf(r)), (s) => s.kwStrategy)],
  ['category barrier', analyticsRow('barrier', ['alpha, first', 'alpha, second'], (s) => s.runCategoryBarrier(), (s) => s.barrierData)],
  ['breakout', analyticsRow('breakout', [descLength(0), descLength(1)], (s) => s.runBreakout(), (s) => s.breakoutData)],
  ['topic clusters', analyticsRow('topic', ['Alpha first text', 'Alpha second text'], (s) => s.runTopicClusters(), (s) => s.topicData)],
  ['search simulation', analyticsRow('search', ['first query', 'second query'], (s, r) => s.runSearchSimulation(r === 0 ? 'first query' : 'second query'), (s) => s.searchResults)],
  ['seasonality', analyticsRow('seasonality', ['firstword', 'secondword'], (s, r) => s.runSeasonality(keywordsOf(r)), (s) => s.seasonalityData)],
  ['tag recommendations', analyticsRow('tagRecommendations', ['Alpha first text', 'Alpha second text'], (s) => s.runTags(), (s) => s.tagData)],
  ['conversion', analyticsRow('conversion', ['Alpha first text', 'Alpha second text'], (s) => s.runConversionAnalysis(), (s) => s.conversionData)],
  ['brand authority', analyticsRow('brand', ['Dev First', 'Dev Second'], (s) => s.runBrandAuthority(), (s) => s.brandData)],
  ['keyword gap', analyticsRow('kwGap', ['Alpha first text', 'Alpha second text'], (s) => s.runKeywordGap(), (s) => s.kwGapData)],
];

// ---- the pages that keep their own state --------------------------------------------------------

const selectApp = (packageName: string, appName: string) =>
  act(() => useNavigationStore.getState().setSelectedApp({ packageName, appName, isNew: false }));
const pageText = () => document.body.textContent ?? '';

const reviewsRow: Row = {
  feature: 'reviewIntel',
  needles: ['First Name', 'Second Name'],
  async mount() {
    selectApp(A, 'First Name');
    render(<ReviewIntelligenceTab />);
    return {
      async show(pkg, round) {
        selectApp(pkg, pkg === A ? (round === 0 ? 'First Name' : 'Second Name') : 'Bravo');
        await screen.findByText(`Review of ${pkg}`);
        await shell.ipc.settled();
      },
      start: () => fireEvent.click(screen.getByRole('button', { name: /Analyze Sentiment|Re-analyze/ })),
      shown: pageText,
    };
  },
};

function growthRow(feature: 'strategy' | 'retention'): Row {
  const appNames = ['Tally First', 'Tally Second'] as const;
  return {
    feature,
    needles: [`"${appNames[0]}"`, `"${appNames[1]}"`],
    async mount() {
      const seed = (pkg: string, appName: string) => {
        shell.raw.prepare('INSERT OR REPLACE INTO apps (package_name, app_name, is_new, has_draft) VALUES (?, ?, 0, 1)').run(pkg, appName);
        shell.raw.prepare('INSERT OR REPLACE INTO drafts (package_name, data) VALUES (?, ?)').run(pkg, JSON.stringify({ packageName: pkg, appName, fullDescription: `${appName} counts things.`, category: 'TOOLS' }));
      };
      seed(B, 'Bravo Trails');
      seed(A, appNames[0]);
      selectApp(A, appNames[0]);
      render(<GrowthIntelPage onBack={() => {}} />);
      fireEvent.click(screen.getByRole('tab', { name: feature === 'strategy' ? '30-Day Strategy' : 'Retention Impact' }));
      return {
        async show(pkg, round) {
          const appName = pkg === A ? appNames[round] : 'Bravo Trails';
          if (pkg === A) seed(A, appName);
          selectApp(pkg, appName);
          await waitFor(() => {
            expect(useListingDraftStore.getState()).toMatchObject({ packageName: pkg, isLoading: false, appName });
            expect(screen.queryByText(/^Loading /)).toBeNull();
          });
          await shell.ipc.settled();
        },
        start: () => fireEvent.click(screen.getByRole('button', { name: feature === 'strategy' ? /Generate Strategy|Regenerate/ : /Estimate Impact|Re-estimate/ })),
        shown: pageText,
      };
    },
  };
}

function descriptionsRow(feature: 'icp' | 'compDescAnalysis'): Row {
  const features = ['Alpha first features: timers, alarms and stopwatches.', 'Alpha second features: timers, alarms and lap counters.'] as const;
  return {
    feature,
    needles: ['Alpha first features', 'Alpha second features'],
    async mount() {
      await setAiCache(A, 'competitors', [{ appName: 'Rival', description: 'Rival counts laps and keeps alarms for everyone who runs every single day.', fetchError: null }]);
      render(<DescriptionsTab />);
      return {
        async show(pkg, round) {
          act(() => {
            useListingDraftStore.getState().reset();
            useListingDraftStore.getState().loadFromApi({ packageName: pkg, listing: { title: pkg === A ? 'Alpha' : 'Bravo' }, details: null });
            useNavigationStore.getState().setSelectedApp({ packageName: pkg, appName: pkg, isNew: false });
          });
          fireEvent.click(await screen.findByRole('button', { name: /AI Mode OFF/ }));
          const box = screen.getByLabelText("Describe your app's key features and what makes it special");
          fireEvent.change(box, { target: { value: pkg === A ? features[round] : 'Bravo features.' } });
          await shell.ipc.settled();
        },
        start: () => fireEvent.click(screen.getByRole('button', { name: feature === 'icp' ? /Extract ICP|ICP Extracted/ : /Analyze Competitors/ })),
        shown: pageText,
      };
    },
  };
}

const rows: Array<[string, Row]> = [
  ...analyticsRows,
  ['review analysis', reviewsRow],
  ['30-day strategy', growthRow('strategy')],
  ['retention estimate', growthRow('retention')],
  ['ideal customer profile', descriptionsRow('icp')],
  ['competitor description analysis', descriptionsRow('compDescAnalysis')],
];

/**
 * Starts A's first run with both runs' requests held, lets `between` lead to the second start,
 * then lets the second run answer "NEWEST" and the first "OLDER".
 */
async function overtake(row: Row, between: (place: Place) => Promise<void>) {
  fake.setDefault({ text: JSON.stringify(reply('UNEXPECTED')) });
  const place = await row.mount();
  const releases = row.needles.map((needle) => gates.hold(needle));
  await place.show(A, 0);
  place.start(0);
  await between(place);
  place.start(1);

  fake.script({ text: JSON.stringify(reply('NEWEST')) });
  releases[1]();
  await waitFor(() => expect(cacheText(row.feature)).toContain('NEWEST'));
  await waitFor(() => expect(place.shown()).toContain('NEWEST'));

  fake.script({ text: JSON.stringify(reply('OLDER')) });
  releases[0]();
  await waitFor(() => expect(fake.requests).toHaveLength(2));
  await shell.ipc.settled();
  await act(async () => {});
  expect(place.shown()).toContain('NEWEST');
  expect(place.shown()).not.toContain('OLDER');
  expect(cacheText(row.feature)).toContain('NEWEST');
  expect(cacheText(row.feature)).not.toContain('OLDER');
}

describe('a run overtaken by a later one of the same app', () => {
  it.each(rows)('%s: A → B → A, the later run answers first, the earlier one stores nothing', (_name, row) =>
    overtake(row, async (place) => {
      await place.show(B, 0);
      await place.show(A, 1);
    }));

  // Refresh all starts the barrier, conversion and brand runs whether or not they already run.
  it.each(analyticsRows)('%s: started again on A, the later run answers first, the earlier one stores nothing', (_name, row) =>
    overtake(row, async (place) => place.edit!()));
});

describe('the cache writes of the front end', () => {
  // The competitor list is no run's answer: it is saved from the list on screen, a second after
  // its last change, and that list only ever takes changes of the visit on screen.
  const notRuns = new Map([['analytics/useAnalyticsState.ts', 1]]);

  it('go through cacheIfLatest, but for the saves that are no run', () => {
    const root = join(__dirname, '..');
    const direct = new Map<string, number>();
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) && !path.includes(`${join('ui', 'test')}`)) {
          const count = readFileSync(path, 'utf8').match(/\bsetAiCache\(/g)?.length ?? 0;
          const file = path.slice(root.length + 1).split('\\').join('/');
          if (count > 0 && file !== 'db/index.ts' && file !== 'db/runOrder.ts') direct.set(file, count);
        }
      }
    };
    walk(root);
    expect(direct).toEqual(notRuns);
  });
});

describe('runs of the same entry for two apps', () => {
  // Each run's prompt holds its own app's description, so the two can be held apart.
  const drafts: Record<string, string> = { [A]: 'Alpha first text about timers.', [B]: 'Bravo text about clocks.' };
  const cachedFor = (pkg: string, feature: string) =>
    (shell.raw.prepare('SELECT data FROM ai_cache WHERE cache_key = ?').get(`${pkg}::${feature}`) as { data: string } | undefined)?.data ?? '';
  const cases: Array<[string, string, (s: State) => Promise<void>]> = [
    ['conversion', 'conversion', (s) => s.runConversionAnalysis()],
    ['topic clusters', 'topic', (s) => s.runTopicClusters()],
    ['tag recommendations', 'tagRecommendations', (s) => s.runTags()],
  ];

  it.each(cases)('%s: A starts, B starts, A answers first: each app stores its own result', async (_name, feature, start) => {
    fake.setDefault({ text: JSON.stringify(reply('UNEXPECTED')) });
    for (const pkg of [A, B]) await saveDraft(pkg, { category: 'TOOLS', fullDescription: drafts[pkg] });
    const releaseA = gates.hold('Alpha first text');
    const releaseB = gates.hold('Bravo text');
    const { result } = renderHook(() => useAnalyticsState());
    const show = async (pkg: string) => {
      act(() => useNavigationStore.getState().setSelectedApp({ packageName: pkg, appName: '', isNew: false }));
      await waitFor(() => expect(result.current.editor).toMatchObject({ packageName: pkg, isLoading: false, fullDescription: drafts[pkg] }));
      await shell.ipc.settled();
    };
    await show(A);
    act(() => void start(result.current));
    // Held requests reach the fake only when released; the page has sent them once fetch has them.
    const sent = () => vi.mocked(window.fetch).mock.calls.length;
    await waitFor(() => expect(sent()).toBe(1));
    await show(B);
    act(() => void start(result.current));
    await waitFor(() => expect(sent()).toBe(2));

    fake.script({ text: JSON.stringify(reply('ALPHA')) });
    releaseA();
    await waitFor(() => expect(cachedFor(A, feature)).toContain('ALPHA'));
    expect(cachedFor(B, feature)).toBe('');

    fake.script({ text: JSON.stringify(reply('BRAVO')) });
    releaseB();
    await waitFor(() => expect(cachedFor(B, feature)).toContain('BRAVO'));
    await shell.ipc.settled();
    expect(cachedFor(A, feature)).toContain('ALPHA');
    expect(JSON.stringify(result.current)).toContain('BRAVO');
  });
});
