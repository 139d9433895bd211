import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { readCustomerProfile } from '../ai/customerProfile';
import type { IdealCustomerProfile } from '../ai/promptBlocks';
import { readTagReply, type TagResult } from '../ai/descriptionPrompts';
import { suggestPlayTags } from '../ai/listingGenerators';
import { fetchPublicListing, searchPlayStore } from '../api/index';
import type { PublicListing, SearchResults } from '../api/types';
import { getAiCache, getApps, readFailureText, saveAsoSnapshot, setAiCache, unreadableFromError, valueOrThrow } from '../db/index';
import { cacheIfLatest, startStoringRun, type StoringRun } from '../db/runOrder';
import { userErrorMessage } from '../errors/index';
import { isDraftReadFor, useListingDraftStore } from '../publishing/useListingDraftStore';
import { loadAppIntoDraft } from '../research/appLoader';
import { computeAsoScore, countTokens, keywordTokens } from '../research/aso';
import { invoke } from '../shell/invoke';
import { useNavigationStore } from '../stores/navigationStore';
import { useSettingsStore } from '../stores/settingsStore';
import { runWithAiLimit } from './aiLimiter';
import { isPackageName, NOT_A_PACKAGE_MESSAGE, resolveCandidate, withCompetitor, type StorePages } from './competitorIntel';
import { barrierCandidates, barrierSearchPlan, searchRefusal } from './marketIntel';
import {
  analyzeConversion, analyzeDeveloperReputation, clampBreakout, predictBreakout, readConversion, readReputation,
  type BreakoutResult, type ConversionResult, type ReputationApp, type ReputationResult,
} from './prompts/growthPrompts';
import {
  analyzeKeywordGap, analyzeKeywordStrategy, analyzeSeasonality, analyzeTopicClusters, readKeywordGap, readSearchSimulation,
  readSeasonality, readStrategy, readTopicClusters, simulateSearch,
  type KeywordGap, type KeywordStrategy, type SearchSimulation, type Seasonality, type TopicClusters,
} from './prompts/keywordPrompts';
import {
  analyzeCategoryBarrier, discoverCompetitors, readBarrier, readListing, type BarrierResult, type DiscoveredCompetitor,
} from './prompts/marketPrompts';
import { isRecord } from './prompts/replyShape';

/** Everything the page shows for one app. */
export interface AppAnalyses {
  competitors: PublicListing[];
  discovered: DiscoveredCompetitor[];
  compLoading: boolean;
  compError: string;
  kwStrategy: KeywordStrategy | null;
  kwLoading: boolean;
  kwError: string;
  barrierData: BarrierResult | null;
  barrierLoading: boolean;
  barrierError: string;
  breakoutData: BreakoutResult | null;
  breakoutLoading: boolean;
  breakoutError: string;
  topicData: TopicClusters | null;
  topicLoading: boolean;
  topicError: string;
  searchResults: SearchSimulation[];
  searchLoading: boolean;
  searchError: string;
  seasonalityData: Seasonality | null;
  seasonalityLoading: boolean;
  seasonalityError: string;
  tagData: TagResult | null;
  tagLoading: boolean;
  tagError: string;
  conversionData: ConversionResult | null;
  conversionLoading: boolean;
  conversionError: string;
  brandData: ReputationResult | null;
  brandLoading: boolean;
  brandError: string;
  kwGapData: KeywordGap | null;
  kwGapLoading: boolean;
  kwGapError: string;
  /** The cache entries whose read failed in this visit, with the reason. */
  readErrors: Partial<Record<CachedFeature, string>>;
  /** Of those, the entries whose stored text the db layer kept, with where ("kept row 3"). */
  readKept: Partial<Record<CachedFeature, string>>;
}

export const emptyAnalyses = (): AppAnalyses => ({
  competitors: [], discovered: [], compLoading: false, compError: '',
  kwStrategy: null, kwLoading: false, kwError: '',
  barrierData: null, barrierLoading: false, barrierError: '',
  breakoutData: null, breakoutLoading: false, breakoutError: '',
  topicData: null, topicLoading: false, topicError: '',
  searchResults: [], searchLoading: false, searchError: '',
  seasonalityData: null, seasonalityLoading: false, seasonalityError: '',
  tagData: null, tagLoading: false, tagError: '',
  conversionData: null, conversionLoading: false, conversionError: '',
  brandData: null, brandLoading: false, brandError: '',
  kwGapData: null, kwGapLoading: false, kwGapError: '',
  readErrors: {},
  readKept: {},
});

type LoadingKey = { [K in keyof AppAnalyses]: AppAnalyses[K] extends boolean ? K : never }[keyof AppAnalyses];
type ErrorKey = 'kwError' | 'barrierError' | 'breakoutError' | 'topicError' | 'searchError' | 'seasonalityError' | 'tagError' | 'conversionError' | 'brandError' | 'kwGapError' | 'compError';

export const COMPETITOR_SAVE_DELAY_MS = 1000;

const storePages: StorePages = { fetchListing: fetchPublicListing, search: (query) => searchPlayStore(query) };

/** Reads one cache entry into its drawn shape; null leaves the result as it is. */
type CacheReader = (value: unknown, entries: Map<string, unknown>) => Partial<AppAnalyses> | null;

const nonNull = <T>(value: T | null, apply: (v: T) => Partial<AppAnalyses>) => (value === null ? null : apply(value));
const objectOnly = <T>(read: (v: unknown) => T) => (value: unknown): T | null => (isRecord(value) ? read(value) : null);

const cacheReaders: Record<Exclude<CachedFeature, 'icp'>, CacheReader> = {
  barrier: (v) => nonNull(readBarrier(v), (barrierData) => ({ barrierData })),
  breakout: (v, entries) => {
    if (!isRecord(v)) return null;
    const barrier = readBarrier(entries.get('barrier'));
    return { breakoutData: barrier ? clampBreakout(v, barrier.difficulty) : clampBreakout(v, null) };
  },
  topic: (v) => nonNull(objectOnly(readTopicClusters)(v), (topicData) => ({ topicData })),
  search: (v) => (Array.isArray(v) ? { searchResults: v.filter(isRecord).map((s) => readSearchSimulation(s)) } : null),
  seasonality: (v) => nonNull(objectOnly(readSeasonality)(v), (seasonalityData) => ({ seasonalityData })),
  conversion: (v) => nonNull(objectOnly(readConversion)(v), (conversionData) => ({ conversionData })),
  brand: (v) => nonNull(objectOnly(readReputation)(v), (brandData) => ({ brandData })),
  kwStrategy: (v) => nonNull(objectOnly(readStrategy)(v), (kwStrategy) => ({ kwStrategy })),
  competitors: (v) => {
    const list = Array.isArray(v) ? v.map(readListing).filter((l): l is PublicListing => l !== null) : [];
    return list.length > 0 ? { competitors: list } : null;
  },
  tagRecommendations: (v) => nonNull(objectOnly(readTagReply)(v), (tagData) => ({ tagData })),
  kwGap: (v) => nonNull(objectOnly(readKeywordGap)(v), (kwGapData) => ({ kwGapData })),
};

export type CachedFeature =
  | 'barrier' | 'breakout' | 'topic' | 'search' | 'seasonality' | 'conversion' | 'brand' | 'kwStrategy' | 'competitors'
  | 'tagRecommendations' | 'kwGap' | 'icp';

/** How a failed read names its entry: "… could not be loaded: " and the reason follow. */
export const cachedName: Record<CachedFeature, string> = {
  barrier: 'The saved category barrier',
  breakout: 'The saved breakout prediction',
  topic: 'The saved topic clusters',
  search: 'The saved search simulations',
  seasonality: 'The saved keyword seasonality',
  conversion: 'The saved conversion analysis',
  brand: 'The saved brand authority',
  kwStrategy: 'The saved keyword strategy',
  competitors: 'The saved competitor list',
  tagRecommendations: 'The saved tag recommendations',
  kwGap: 'The saved keyword gap analysis',
  icp: 'The customer profile from Descriptions',
};

/**
 * The entries each run replaces or reads. While one of them could not be read, the run stays
 * off: its result would be stored over an entry nobody has seen, or be made as if the profile or
 * the barrier were not there.
 */
const runNeeds: Record<string, readonly CachedFeature[]> = {
  kwStrategy: ['kwStrategy', 'icp'],
  barrier: ['barrier'],
  breakout: ['breakout', 'barrier'],
  kwGap: ['kwGap', 'icp', 'competitors'],
};

/**
 * The runs whose result is added to the stored list of their entry rather than replacing it. Each
 * waits for that list's read before it stores: a result stored before the read answered would be
 * stored as the whole list, and the entries read later would be lost.
 */
const appendsToStored: ReadonlySet<string> = new Set(['search']);

/** False while an entry the run of `feature` replaces or reads could not be read. */
const runnable = (shown: AppAnalyses, feature: string) =>
  (runNeeds[feature] ?? [feature as CachedFeature]).every((f) => shown.readErrors[f] === undefined);

/**
 * Why a manual competitor add stays off, or null when it may run. An add saves the list shown over
 * the stored one: while that could not be read, only a list whose text the db layer kept (so the
 * save loses nothing) may be added to; a refused read keeps the add off until Retry reads it.
 */
export function manualAddRefusal(shown: AppAnalyses): string | null {
  if (shown.readErrors.competitors === undefined || shown.readKept.competitors !== undefined) return null;
  return `${cachedName.competitors} could not be loaded; use Retry above before adding competitors.`;
}

const CACHE_FEATURES = Object.keys(cachedName) as CachedFeature[];

function topTokens(text: string, count: number): string[] {
  // Sort is stable, so tokens of equal count keep their first-seen order.
  return [...countTokens(keywordTokens(text)).entries()].sort((a, b) => b[1] - a[1]).slice(0, count).map(([t]) => t);
}

export function useAnalyticsState() {
  const pkg = useNavigationStore((s) => s.selectedApp?.packageName ?? '');
  const editor = useListingDraftStore();
  const developerSetting = useSettingsStore((s) => s.developerName);

  const [byApp, setByApp] = useState<Record<string, AppAnalyses>>({});
  const [allApps, setAllApps] = useState<Array<{ packageName: string; appName: string }>>([]);
  const [refreshingAll, setRefreshingAll] = useState(false);

  const lastPkg = useRef('');
  const icpByApp = useRef(new Map<string, Partial<IdealCustomerProfile> | null>());
  const discoveryRan = useRef(new Set<string>());
  const cacheLoaded = useRef(new Set<string>());
  // The apps whose stored competitor list has not been read yet in this visit, or could not be:
  // the list on screen (the automatic discovery's, say) is not saved over it. Once the user starts
  // a discovery, it is.
  const competitorsUnread = useRef(new Set<string>());
  const lastSnapshot = useRef(new Map<string, number>());
  const pendingSaves = useRef(new Map<string, { list: PublicListing[]; timer: ReturnType<typeof setTimeout> }>());
  // Counts the times each app has been selected: a run of an earlier visit may still finish into
  // its app's entry (and cache) while another app is shown, but not into the fresh entry of a later
  // visit, where a newer run of the same analysis may already be under way or done.
  const visits = useRef(new Map<string, number>());

  const current = byApp[pkg] ?? emptyAnalyses();

  // Results always land in the entry of the app a run started for, so a late answer can never
  // show up under, or clear the loading of, the app selected since. The entries are kept in a ref
  // as well, so that a run reads the list it extends (search results) as it is at that moment.
  const entries = useRef<Record<string, AppAnalyses>>({});
  // The cache reads under way, per app and entry; each settles once its answer is shown.
  const pendingReads = useRef(new Map<string, Promise<void>>());
  const pendingReadKey = (app: string, feature: string) => `${app}\u0000${feature}`;
  /** Settles once the read of the app's entry under way (if any) has been shown. */
  const afterStoredRead = useCallback((app: string, feature: string) => pendingReads.current.get(pendingReadKey(app, feature)) ?? Promise.resolve(), []);

  const saveCompetitors = useCallback((app: string) => {
    const pending = pendingSaves.current.get(app);
    if (!pending) return;
    clearTimeout(pending.timer);
    pendingSaves.current.delete(app);
    if (competitorsUnread.current.has(app)) return;
    setAiCache(app, 'competitors', pending.list).catch((e) => console.warn('[Kestrava] Competitor list save failed:', e));
  }, []);
  const flushCompetitorSaves = useCallback(() => {
    for (const app of [...pendingSaves.current.keys()]) saveCompetitors(app);
  }, [saveCompetitors]);

  // The competitor list is saved a second after its last change, under the app it belongs to,
  // including a discovery that finishes while another app is shown.
  const patch = useCallback((app: string, change: Partial<AppAnalyses> | ((a: AppAnalyses) => Partial<AppAnalyses>)) => {
    const before = entries.current[app] ?? emptyAnalyses();
    const after = { ...before, ...(typeof change === 'function' ? change(before) : change) };
    entries.current = { ...entries.current, [app]: after };
    setByApp(entries.current);
    if (app && after.competitors !== before.competitors && after.competitors.length > 0) {
      const pending = pendingSaves.current.get(app);
      if (pending) clearTimeout(pending.timer);
      pendingSaves.current.set(app, { list: after.competitors, timer: setTimeout(() => saveCompetitors(app), COMPETITOR_SAVE_DELAY_MS) });
    }
  }, [saveCompetitors]);

  /** Tells whether the app is still in the visit it was in when this was called. */
  const visitCheck = useCallback((app: string) => {
    const visit = visits.current.get(app) ?? 0;
    return () => (visits.current.get(app) ?? 0) === visit;
  }, []);

  /** Patches for one visit of an app; dropped once the app has been selected afresh. */
  const visitPatcher = useCallback((app: string) => {
    const sameVisit = visitCheck(app);
    return (change: Partial<AppAnalyses> | ((a: AppAnalyses) => Partial<AppAnalyses>)) => {
      if (sameVisit()) patch(app, change);
    };
  }, [patch, visitCheck]);

  /** Patches for a run while it is the latest of its analysis, in the visit it started in. */
  const latestPatcher = useCallback((app: string, run: StoringRun) => {
    const update = visitPatcher(app);
    return (change: Partial<AppAnalyses>) => {
      if (run.isLatest()) update(change);
    };
  }, [visitPatcher]);

  const { appName, shortDescription, fullDescription, category, privacyPolicyUrl, contactEmail, assets, remoteAssets } = editor;
  const asoTotals = useMemo(
    () => computeAsoScore({ appName, shortDescription, fullDescription, category, privacyPolicyUrl, contactEmail, assets, remoteAssets }),
    [appName, shortDescription, fullDescription, category, privacyPolicyUrl, contactEmail, assets, remoteAssets],
  );
  // The draft store may still hold the app left behind, or be half-way through loading this one.
  const draftIsCurrent = isDraftReadFor(editor, pkg);

  useEffect(() => {
    void getApps().then((read) =>
      setAllApps(read.kind === 'value' ? read.value.map((a) => ({ packageName: a.packageName, appName: a.appName })) : []),
    );
  }, []);

  // Package change: a fresh entry, flags and profile for the new app.
  useEffect(() => {
    if (!pkg || pkg === lastPkg.current) return;
    flushCompetitorSaves();
    lastPkg.current = pkg;
    visits.current.set(pkg, (visits.current.get(pkg) ?? 0) + 1);
    entries.current = { ...entries.current, [pkg]: emptyAnalyses() };
    setByApp(entries.current);
    icpByApp.current.delete(pkg);
    discoveryRan.current.delete(pkg);
    cacheLoaded.current.delete(pkg);
    competitorsUnread.current.add(pkg);
  }, [pkg, flushCompetitorSaves]);

  useEffect(() => {
    if (pkg && editor.packageName !== pkg) void loadAppIntoDraft(pkg);
  }, [pkg, editor.packageName]);

  /**
   * Reads the app's cache entries, each alone: one that is read fills its result, one that fails
   * keeps what is shown and records its reason (shown with Retry; the runs that would replace it
   * stay off), and one of the wrong shape is skipped.
   */
  const readCache = useCallback((app: string, features: readonly CachedFeature[]) => {
    const sameVisit = visitCheck(app);
    const failed: Partial<Record<CachedFeature, string>> = {};
    const kept: Partial<Record<CachedFeature, string>> = {};
    const done = Promise.all(
      features.map((feature) =>
        getAiCache(app, feature)
          .then((stored) => valueOrThrow(stored))
          .then(
            (value) => {
              if (feature === 'competitors' && sameVisit()) competitorsUnread.current.delete(app);
              return [feature, value] as const;
            },
            (e: unknown) => {
              console.warn(`[Kestrava] Cached ${feature} analysis could not be read:`, e);
              // A stored text that cannot be read gives its own reason; any other failure the user's line.
              const unreadable = unreadableFromError(e, userErrorMessage);
              failed[feature] = readFailureText(unreadable);
              if (unreadable.keptAs !== null) kept[feature] = unreadable.keptAs;
              return [feature, null] as const;
            },
          ),
      ),
    ).then((read) => {
      // A later visit has loaded (or is loading) the entries afresh, and may have results newer than these.
      if (!sameVisit()) return;
      const values = new Map<string, unknown>(read.filter(([, v]) => v !== null && v !== undefined));
      if (features.includes('icp') && failed.icp === undefined) {
        icpByApp.current.set(app, readCustomerProfile(values.get('icp')));
      }
      // A breakout read alone (a retry) is clamped against the barrier already shown.
      const shownBarrier = (entries.current[app] ?? emptyAnalyses()).barrierData;
      if (!values.has('barrier') && shownBarrier) values.set('barrier', shownBarrier);
      const change: Partial<AppAnalyses> = {};
      for (const [feature, value] of read) {
        if (value === null || value === undefined || feature === 'icp') continue;
        try {
          const shown = cacheReaders[feature](value, values);
          if (shown) Object.assign(change, shown);
        } catch (e) {
          console.warn(`[Kestrava] Cached ${feature} analysis skipped:`, e);
        }
      }
      if (change.competitors) discoveryRan.current.add(app);
      patch(app, (before) => {
        const readErrors = { ...before.readErrors };
        const readKept = { ...before.readKept };
        for (const feature of features) {
          delete readErrors[feature];
          delete readKept[feature];
        }
        return {
          ...change,
          // Discovery may already have added competitors; both contribute.
          ...(change.competitors ? { competitors: mergeListings(change.competitors, before.competitors) } : {}),
          readErrors: { ...readErrors, ...failed },
          readKept: { ...readKept, ...kept },
        };
      });
    });
    const settled = done.then(() => undefined, () => undefined);
    for (const feature of features) {
      const key = pendingReadKey(app, feature);
      pendingReads.current.set(key, settled);
      void settled.then(() => {
        if (pendingReads.current.get(key) === settled) pendingReads.current.delete(key);
      });
    }
  }, [patch, visitCheck]);

  // Cache load, once per package.
  useEffect(() => {
    if (!pkg || cacheLoaded.current.has(pkg)) return;
    cacheLoaded.current.add(pkg);
    readCache(pkg, CACHE_FEATURES);
  }, [pkg, readCache]);

  /** Reads an entry whose read failed again. */
  const retryCacheRead = useCallback((feature: CachedFeature) => readCache(pkg, [feature]), [pkg, readCache]);

  /**
   * The generic run: loading, the work (whose AI call goes through the limiter), the result shown
   * and cached under the app it started for. A run of an earlier visit of the app neither shows
   * nor stores anything: the app's entry is a fresh one, perhaps with a newer run's result. Nor
   * does a run overtaken by a later one of the same analysis (a refresh of all started while it
   * ran, say), whichever visit that one belongs to.
   */
  const runAnalysis = useCallback(
    async <T>(
      loadingKey: LoadingKey,
      errorKey: ErrorKey,
      feature: string,
      work: () => Promise<T>,
      store: (result: T, before: AppAnalyses) => { change: Partial<AppAnalyses>; cached: unknown },
    ) => {
      const app = pkg;
      if (!runnable(entries.current[app] ?? emptyAnalyses(), feature)) return;
      const sameVisit = visitCheck(app);
      const run = startStoringRun(app, feature);
      const update = latestPatcher(app, run);
      update({ [loadingKey]: true, [errorKey]: '' } as Partial<AppAnalyses>);
      try {
        const result = await work();
        if (appendsToStored.has(feature)) {
          await afterStoredRead(app, feature);
          // The list could not be read: the result is not stored as if it were the whole list.
          const readError = (entries.current[app] ?? emptyAnalyses()).readErrors[feature as CachedFeature];
          if (readError !== undefined) throw new Error(`${cachedName[feature as CachedFeature]} could not be loaded: ${readError}`);
        }
        if (!sameVisit() || !run.isLatest()) return;
        const stored = store(result, entries.current[app] ?? emptyAnalyses());
        update(stored.change);
        await cacheResult(run, stored.cached);
      } catch (e) {
        update({ [errorKey]: userErrorMessage(e) } as Partial<AppAnalyses>);
      } finally {
        update({ [loadingKey]: false } as Partial<AppAnalyses>);
      }
    },
    [pkg, visitCheck, latestPatcher, afterStoredRead],
  );

  const plain = <K extends keyof AppAnalyses>(key: K) => (result: AppAnalyses[K]) => ({ change: { [key]: result } as Partial<AppAnalyses>, cached: result });

  const runCompetitorDiscovery = useCallback(
    async (force = false) => {
      const app = pkg;
      if (!appName.trim() || (!force && discoveryRan.current.has(app))) return;
      if (force && !runnable(entries.current[app] ?? emptyAnalyses(), 'competitors')) return;
      discoveryRan.current.add(app);
      if (force) competitorsUnread.current.delete(app);
      const update = visitPatcher(app);
      update({ compLoading: true, compError: '', ...(force ? { discovered: [], competitors: [] } : {}) });
      try {
        const found = await runWithAiLimit(() => discoverCompetitors(appName, shortDescription, category, fullDescription));
        update({ discovered: found });
        // Candidates are checked one after another, each shown as soon as it is known.
        for (let i = 0; i < found.length; i += 1) {
          const { candidate, competitor } = await resolveCandidate(found[i], storePages);
          update((before) => ({
            discovered: before.discovered.map((d, j) => (j === i ? candidate : d)),
            competitors: withCompetitor(before.competitors, competitor),
          }));
        }
      } catch (e) {
        update({ compError: userErrorMessage(e) });
      } finally {
        update({ compLoading: false });
      }
    },
    [pkg, appName, shortDescription, category, fullDescription, visitPatcher],
  );

  /** Appends the store page of a typed package, read or not; rejects with the reason it refused. */
  const addManualCompetitor = useCallback(
    async (packageName: string) => {
      const app = pkg;
      const wanted = packageName.trim();
      if (!isPackageName(wanted)) throw new Error(NOT_A_PACKAGE_MESSAGE);
      const listed = (list: PublicListing[]) => list.some((c) => c.packageName === wanted);
      // The add extends the stored list: it waits for that list's read, as appending runs do.
      await afterStoredRead(app, 'competitors');
      const shown = entries.current[app] ?? emptyAnalyses();
      const refused = manualAddRefusal(shown);
      if (refused !== null) throw new Error(refused);
      if (listed(shown.competitors)) throw new Error('Already added');
      const sameVisit = visitCheck(app);
      const update = visitPatcher(app);
      const listing = await fetchPublicListing(wanted);
      if (!sameVisit()) return;
      // Read again after the fetch: a Retry may have answered (or failed) meanwhile.
      const now = entries.current[app] ?? emptyAnalyses();
      if (manualAddRefusal(now) !== null) throw new Error(manualAddRefusal(now) ?? '');
      // The stored text that could not be read is kept by the db layer, so the list shown, with
      // this add, may be saved over its row.
      if (now.readKept.competitors !== undefined) competitorsUnread.current.delete(app);
      update((before) => ({ competitors: withCompetitor(before.competitors, listing) }));
    },
    [pkg, visitCheck, visitPatcher, afterStoredRead],
  );

  const removeCompetitor = useCallback(
    (packageName: string) => patch(pkg, (before) => ({ competitors: before.competitors.filter((c) => c.packageName !== packageName) })),
    [pkg, patch],
  );

  useEffect(() => {
    if (!pkg || !draftIsCurrent || !appName.trim() || discoveryRan.current.has(pkg)) return;
    void runCompetitorDiscovery(false);
    // Only these draft fields start a discovery.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pkg, draftIsCurrent, appName, shortDescription, category, fullDescription]);

  useEffect(() => () => flushCompetitorSaves(), [flushCompetitorSaves]);

  // One snapshot per new score, and only for a loaded draft of this app: a blank or foreign draft
  // would record another app's score, or the blank draft's, under this one.
  useEffect(() => {
    if (!pkg || !draftIsCurrent || asoTotals.score === 0 || asoTotals.score === lastSnapshot.current.get(pkg)) return;
    lastSnapshot.current.set(pkg, asoTotals.score);
    saveAsoSnapshot(pkg, asoTotals.score, asoTotals.max).catch((e) => console.warn('[Kestrava] ASO snapshot save failed:', e));
  }, [pkg, draftIsCurrent, asoTotals]);

  const icp = () => icpByApp.current.get(pkg) ?? null;
  const usableCompetitors = current.competitors.filter((c) => !c.fetchError);

  const runKeywordStrategy = (keywords: string[]) =>
    runAnalysis('kwLoading', 'kwError', 'kwStrategy', limited(() => analyzeKeywordStrategy(appName, shortDescription, fullDescription, category, keywords, icp())), plain('kwStrategy'));

  const runCategoryBarrier = async () => {
    if (!category.trim() && !appName.trim()) return;
    const app = pkg;
    if (!runnable(entries.current[app] ?? emptyAnalyses(), 'barrier')) return;
    const sameVisit = visitCheck(app);
    const run = startStoringRun(app, 'barrier');
    const update = latestPatcher(app, run);
    update({ barrierLoading: true, barrierError: '' });
    try {
      const plan = barrierSearchPlan(category, shortDescription, appName);
      const first = await searchPlayStore(plan.query);
      const refused = searchRefusal(first);
      if (refused) throw new Error(refused);
      let second: SearchResults['results'] = [];
      if (plan.categoryQuery) {
        try {
          second = (await searchPlayStore(plan.categoryQuery)).results ?? [];
        } catch {
          // the category search only widens the field
        }
      }
      const listings: PublicListing[] = [];
      // Store pages are read one at a time; an unreadable one only leaves the field smaller.
      for (const packageName of barrierCandidates(first.results ?? [], second)) {
        try {
          const listing = await fetchPublicListing(packageName);
          if (!listing.fetchError && listing.appName) listings.push(listing);
        } catch {
          // skipped
        }
      }
      const own = { appName, rating: null, descLength: fullDescription.length, titleLength: appName.length };
      const barrierData = await runWithAiLimit(() => analyzeCategoryBarrier(plan.label, listings, own));
      if (!sameVisit() || !run.isLatest()) return;
      update({ barrierData });
      await cacheResult(run, barrierData);
    } catch (e) {
      update({ barrierError: userErrorMessage(e) });
    } finally {
      update({ barrierLoading: false });
    }
  };

  const runBreakout = async () => {
    const barrier = current.barrierData;
    if (!barrier) return;
    await runAnalysis('breakoutLoading', 'breakoutError', 'breakout',
      limited(() => predictBreakout(asoTotals.score, asoTotals.max, barrier, { appName, rating: null, descLength: fullDescription.length, installs: '' }, usableCompetitors.length)),
      plain('breakoutData'));
  };

  const runTopicClusters = async () => {
    if (!fullDescription.trim()) return;
    await runAnalysis('topicLoading', 'topicError', 'topic', limited(() => analyzeTopicClusters(appName, category, fullDescription, topTokens(fullDescription, 20))), plain('topicData'));
  };

  const runSearchSimulation = (query: string) =>
    runAnalysis('searchLoading', 'searchError', 'search', limited(() => simulateSearch(query, appName, shortDescription, fullDescription, category)), (result, before) => {
      const searchResults = [result, ...before.searchResults];
      return { change: { searchResults }, cached: searchResults };
    });

  const runSeasonality = (keywords: string[]) =>
    runAnalysis('seasonalityLoading', 'seasonalityError', 'seasonality', limited(() => analyzeSeasonality(appName, category, keywords)), plain('seasonalityData'));

  const runTags = async () => {
    if (!fullDescription.trim()) return;
    await runAnalysis('tagLoading', 'tagError', 'tagRecommendations', limited(() => suggestPlayTags(appName, category, shortDescription, fullDescription)), plain('tagData'));
  };

  const runConversionAnalysis = async () => {
    if (!fullDescription.trim()) return;
    await runAnalysis('conversionLoading', 'conversionError', 'conversion', limited(() => analyzeConversion(appName, shortDescription, fullDescription, category)), plain('conversionData'));
  };

  const runBrandAuthority = async () => {
    if (allApps.length === 0) return;
    const developer = developerSetting?.trim() || contactEmail.split('@')[0]?.trim() || 'Developer';
    const saved = allApps;
    await runAnalysis('brandLoading', 'brandError', 'brand', async () => {
      const apps: ReputationApp[] = [];
      // Store pages are read one at a time before the limiter is asked: they are no AI calls, and
      // a slot held through them would keep another analysis waiting.
      for (const app of saved) {
        try {
          const listing = await invoke<PublicListing>('fetch_public_listing', { packageName: app.packageName });
          apps.push({ appName: listing.appName || app.appName, rating: listing.rating ?? '', ratingCount: listing.ratingCount ?? '', installs: listing.installs ?? '', category: listing.category ?? '' });
        } catch {
          apps.push({ appName: app.appName, rating: '', ratingCount: '', installs: '', category: '' });
        }
      }
      return runWithAiLimit(() => analyzeDeveloperReputation(developer, apps));
    }, plain('brandData'));
  };

  const runKeywordGap = async () => {
    if (!fullDescription.trim() || usableCompetitors.length === 0) return;
    const withText = usableCompetitors.filter((c) => c.description).map((c) => ({ appName: c.appName, description: c.description }));
    await runAnalysis('kwGapLoading', 'kwGapError', 'kwGap', limited(() => analyzeKeywordGap(appName, fullDescription, withText, icp())), plain('kwGapData'));
  };

  const refreshAll = async () => {
    setRefreshingAll(true);
    try {
      await Promise.allSettled([runConversionAnalysis(), runCategoryBarrier(), runBrandAuthority()]);
    } finally {
      setRefreshingAll(false);
    }
  };

  return {
    pkg,
    editor,
    asoTotals,
    allApps,
    ...current,
    refreshingAll,
    refreshAll,
    retryCacheRead,
    canRun: (feature: string) => runnable(current, feature),
    manualAddBlocked: manualAddRefusal(current),
    runCompetitorDiscovery,
    addManualCompetitor,
    removeCompetitor,
    runCategoryBarrier,
    runKeywordStrategy,
    runBreakout,
    runTopicClusters,
    runSearchSimulation,
    runSeasonality,
    runTags,
    runConversionAnalysis,
    runBrandAuthority,
    runKeywordGap,
  };
}

export type AnalyticsState = ReturnType<typeof useAnalyticsState>;

/** Work whose one AI call waits for the page's limiter. */
const limited = <T>(task: () => Promise<T>) => () => runWithAiLimit(task);

/**
 * Stores a result that is already on screen. A failed write loses only the copy for later visits,
 * so it is logged rather than shown as the run failing.
 */
async function cacheResult(run: StoringRun, value: unknown): Promise<void> {
  try {
    await cacheIfLatest(run, value);
  } catch (e) {
    console.warn(`[Kestrava] The ${run.feature} analysis could not be cached:`, e);
  }
}

function mergeListings(first: PublicListing[], second: PublicListing[]): PublicListing[] {
  const seen = new Set(first.map((c) => c.packageName));
  return [...first, ...second.filter((c) => !seen.has(c.packageName))];
}
