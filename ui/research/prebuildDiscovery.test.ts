import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeIpc, type FakeIpc } from '../test/fakeIpc';
import { publicListing } from '../test/listings';
import type { InvokeArgs } from '../shell/invoke';
import {
  avoidGroups,
  categoryLabel,
  cleanNamePart,
  deepDiveText,
  gatherCompetitors,
  ideasPdfName,
  ideasReportTitle,
  marketPdfName,
  marketQuery,
  marketReportTitle,
  savedRowExcerpt,
  savedRowTitle,
} from './prebuildDiscovery';
import { normalizeIdea } from './prebuildDocuments';

const sourdough = 'A simple app to track my sourdough starter feeding schedule';
const now = new Date('2026-03-04T23:30:00Z');

describe('query, titles and file names', () => {
  it.each([
    [sourdough, 'track sourdough starter feeding schedule'],
    ['the and for with an app of my to', ''],
    ['Plant-care: WATERING reminders, for ferns & cacti & orchids!', 'plant care watering reminders ferns'],
  ])('%j searches %j', (idea, query) => {
    expect(marketQuery(idea)).toBe(query);
  });

  it('names a market result after its idea', () => {
    expect(marketReportTitle(sourdough)).toBe('Market: A simple app to track my sourdough starter...');
    expect(marketReportTitle('  two words ')).toBe('Market: two words');
    expect(marketReportTitle('   ', now)).toBe(`Market Analysis — ${now.toLocaleDateString()}`);
    expect(marketPdfName(sourdough, now)).toBe('A simple app to track my sourdough start - Market Analysis - 2026-03-04.pdf');
    expect(marketPdfName('¿¡ ★ !?', now)).toBe('App Idea - Market Analysis - 2026-03-04.pdf');
  });

  it('names an idea result after its first ideas', () => {
    const ideas = ['Kiln Log', 'Bee Yard', 'Third'].map((name) => normalizeIdea({ name }));
    expect(ideasReportTitle({ ideas, reasoning: '' })).toBe('Ideas: Kiln Log, Bee Yard');
    expect(ideasPdfName('Kiln  Log: pro!', now)).toBe('Kiln Log pro - Idea Report - 2026-03-04.pdf');
    expect(ideasPdfName(undefined, now)).toBe('App Ideas - Idea Report - 2026-03-04.pdf');
    expect(ideasPdfName('日本語', now)).toBe('App Ideas - Idea Report - 2026-03-04.pdf');
    expect(cleanNamePart(`${'a'.repeat(39)}   b`)).toBe('a'.repeat(39));
  });

  it('cuts saved rows at 50 and 120 characters', () => {
    const d51 = 'x'.repeat(51);
    expect(savedRowTitle({ title: 'T', description: d51, reportType: 'market' })).toBe(`Market: ${'x'.repeat(50)}…`);
    expect(savedRowTitle({ title: 'T', description: 'short idea', reportType: 'market' })).toBe('Market: short idea');
    expect(savedRowTitle({ title: 'Market Analysis — 1/2/2026', description: '', reportType: 'market' })).toBe('Market Analysis — 1/2/2026');
    expect(savedRowTitle({ title: 'Ideas: A, B', description: 'hiking', reportType: 'ideas' })).toBe('Ideas: A, B');
    expect(savedRowExcerpt('y'.repeat(120))).toBe('y'.repeat(120));
    expect(savedRowExcerpt('y'.repeat(121))).toBe(`${'y'.repeat(120)}...`);
  });

  it('builds the Deep-Dive text and the avoid-picker groups', () => {
    const idea = normalizeIdea({ name: 'Kiln Log', tagline: 'Firing logs', problemSolved: 'Lost notes', targetAudience: 'Potters', marketOpportunity: 'No tool' });
    expect(deepDiveText(idea)).toBe('Kiln Log: Firing logs. Lost notes. Target audience: Potters. No tool');
    const [zones, others, games] = avoidGroups();
    expect(zones.categories.map((c) => c.id)).toEqual(['HEALTH_AND_FITNESS', 'PRODUCTIVITY', 'SOCIAL', 'FINANCE', 'DATING', 'COMMUNICATION', 'ENTERTAINMENT']);
    expect(others.categories.some((c) => c.id.startsWith('GAME_') || c.id === 'SOCIAL')).toBe(false);
    expect(games.categories.length).toBeGreaterThan(0);
    expect(games.categories.every((c) => c.id.startsWith('GAME_') && !c.name.startsWith('Game: '))).toBe(true);
    expect(categoryLabel('HEALTH_AND_FITNESS')).toBe('Health & Fitness');
    expect(categoryLabel('SOME_NEW_THING')).toBe('Some New Thing');
  });
});

describe('gatherCompetitors', () => {
  let ipc: FakeIpc;
  const listing = (packageName: string, extra: Record<string, unknown> = {}) => ({
    ...publicListing(packageName, { appName: `App ${packageName}`, developer: 'Dev', rating: '4.1', ratingCount: '1,200' }),
    ...extra,
  });
  const results = (ids: string[]) => ({ results: ids.map((packageName) => ({ packageName, appName: '' })), totalFound: ids.length, htmlLength: 1, debugInfo: '' });

  function storeWith(searches: Partial<Record<string, string[] | 'fail'>>, pages: Record<string, unknown> = {}) {
    ipc.setHandler((cmd: string, args: InvokeArgs) => {
      if (cmd === 'search_play_store') {
        const ids = searches[String(args.query)];
        if (ids === 'fail') throw 'Search request failed: connection refused';
        return results(ids ?? []);
      }
      const id = String(args.packageName);
      if (pages[id] === 'fail') throw 'Fetch failed';
      return pages[id] ?? listing(id);
    });
  }
  const sequence = () => ipc.calls.map((c) => `${c.cmd}:${String(c.args.query ?? c.args.packageName)}`);

  beforeEach(() => {
    ipc = installFakeIpc();
  });
  afterEach(() => ipc.uninstall());

  it('reads the details of the first 8 results in order, skipping unusable ones', async () => {
    const ids = Array.from({ length: 10 }, (_, i) => `p${i}`);
    storeWith({ q: ids }, { p1: listing('p1', { fetchError: 'HTTP 404' }), p2: listing('p2', { appName: '' }), p3: 'fail' });
    const found = await gatherCompetitors('q', '');
    expect(sequence()).toEqual(['search_play_store:q', ...ids.slice(0, 8).map((id) => `fetch_public_listing:${id}`)]);
    expect(ipc.callsOf('search_play_store')[0].args).toEqual({ query: 'q' });
    expect(found.map((l) => l.packageName)).toEqual(['p0', 'p4', 'p5', 'p6', 'p7']);
  });

  it.each([
    {
      name: 'a failing search finds none',
      query: 'q',
      category: '',
      searches: { q: 'fail' as const },
      calls: ['search_play_store:q'],
      found: [],
    },
    {
      name: 'the category search adds new packages of its first 4 results',
      query: 'q',
      category: 'HEALTH_AND_FITNESS',
      searches: { q: ['a', 'b'], 'health and fitness': ['b', 'c', 'd', 'e', 'f', 'g'] },
      calls: ['search_play_store:q', 'fetch_public_listing:a', 'fetch_public_listing:b', 'search_play_store:health and fitness', 'fetch_public_listing:c', 'fetch_public_listing:d', 'fetch_public_listing:e'],
      found: ['a', 'b', 'c', 'd', 'e'],
    },
    {
      name: 'a phrase equal to the query searches once',
      query: 'productivity',
      category: 'PRODUCTIVITY',
      searches: { productivity: ['a'] },
      calls: ['search_play_store:productivity', 'fetch_public_listing:a'],
      found: ['a'],
    },
    {
      name: 'an empty query makes no search while the category one still runs',
      query: '',
      category: 'FOOD_AND_DRINK',
      searches: { 'food and drink': ['a'] },
      calls: ['search_play_store:food and drink', 'fetch_public_listing:a'],
      found: ['a'],
    },
    {
      name: 'a failing category search keeps what the first one found',
      query: 'q',
      category: 'TOOLS',
      searches: { q: ['a'], tools: 'fail' as const },
      calls: ['search_play_store:q', 'fetch_public_listing:a', 'search_play_store:tools'],
      found: ['a'],
    },
  ])('$name', async ({ query, category, searches, calls, found }) => {
    storeWith(searches);
    const list = await gatherCompetitors(query, category);
    expect(sequence()).toEqual(calls);
    expect(list.map((l) => l.packageName)).toEqual(found);
  });
});
