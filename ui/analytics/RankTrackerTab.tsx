import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { ChevronDown, ChevronRight, Info, LoaderCircle, Plus, RefreshCw, Sparkles, TrendingUp, X } from 'lucide-react';
import { formatRank, formatWhole } from '../api/figures';
import {
  addTrackedKeyword, batchAddTrackedKeywords, getAllRankHistory, getLastCheckTime, getLatestRanks, getTrackedKeywords, valueOrThrow,
  removeTrackedKeyword, type LatestRank, type RankEntryWithKeyword, type TrackedKeyword,
} from '../db/index';
import { errorText } from '../errors/index';
import { isDraftReadFor, useListingDraftStore } from '../publishing/useListingDraftStore';
import { confirm } from '../shell/dialog';
import { useNavigationStore } from '../stores/navigationStore';
import { runRankCheck, useRankCheckStore, type FinishedRankCheck, type RankCheckProgress } from './rankCheck';
import {
  ALL_STABLE_TEXT, MAX_TRACKED_KEYWORDS, detectRankKeywords, latestRankMap, rankChangeText, rankChartPoints, rankLineColour,
  rankRangeDays, rankSummary, recheckWarningMinutes, recheckWarningText, relativeCheckTime, type RankRange, type RankResult,
} from './rankTracker';
import { RankTrendChart } from './RankTrendChart';

const SUGGESTION_CLOSE_DELAY_MS = 200;
const SUGGESTION_LIMIT = 10;
const CHIP_LIMIT = 10;
const CLOCK_TICK_MS = 30_000;

// Keyword edits of one app run one after another, across app switches and every showing of the
// tab, and each checks the cap and repeats against the list as stored when its turn comes: a
// switch empties the list on screen, never the one an add is checked against.
const keywordEdits = new Map<string, Promise<unknown>>();
function oneEditAtATime<T>(packageName: string, edit: () => Promise<T>): Promise<T> {
  const next = (keywordEdits.get(packageName) ?? Promise.resolve()).then(edit, edit);
  const settled = next.catch(() => undefined);
  keywordEdits.set(packageName, settled);
  void settled.then(() => {
    if (keywordEdits.get(packageName) === settled) keywordEdits.delete(packageName);
  });
  return next;
}

const card = 'rounded-xl border border-kst-border bg-kst-surface p-5';
const primaryButton =
  'inline-flex items-center justify-center gap-2 rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg hover:bg-kst-primary-hover disabled:cursor-not-allowed disabled:opacity-50';
const secondaryButton =
  'inline-flex items-center gap-1.5 rounded-lg border border-kst-border px-3 py-1.5 text-xs font-medium text-kst-text-muted hover:border-kst-primary hover:text-kst-primary disabled:cursor-not-allowed disabled:opacity-50';
const inputClass =
  'w-full rounded-lg border border-kst-border bg-kst-bg px-3 py-2 text-sm text-kst-text placeholder:text-kst-text-dim focus:border-kst-primary focus:outline-none disabled:opacity-50';

/** Position colours of the "Current Rankings" tiles. */
function tileRankClass(rank: number | null): string {
  if (rank === null) return 'text-kst-text-dim';
  if (rank <= 5) return 'font-bold text-kst-primary';
  if (rank <= 10) return 'text-kst-success';
  if (rank <= 25) return 'text-kst-warning';
  return 'text-kst-error';
}

/** Position colours of the tracked keyword rows. */
function rowRankClass(rank: number | null): string {
  if (rank === null) return 'text-kst-text-dim';
  if (rank <= 10) return 'text-kst-success';
  if (rank <= 25) return 'text-kst-warning';
  return 'text-kst-error';
}

/** Re-renders every so often so the relative times ("5m ago") move on. */
function useClockTick(intervalMs: number): number {
  const [tick, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((t) => t + 1), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
  return tick;
}

interface KeywordFieldProps {
  placeholder: string;
  disabled: boolean;
  /** Resolves true when the keyword was taken up (added, or found tracked already in the database). */
  onAdd: (keyword: string) => Promise<boolean>;
  /** Offered below the field while it has the focus. */
  suggestions?: readonly string[];
  withButton?: boolean;
}

function KeywordField({ placeholder, disabled, onAdd, suggestions, withButton = false }: KeywordFieldProps) {
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
  }, []);

  const typed = text.toLowerCase().trim();
  const matches = (suggestions ?? []).filter((k) => k.includes(typed)).slice(0, SUGGESTION_LIMIT);
  const add = async (keyword: string) => {
    if (disabled) return;
    // A refused add (empty, duplicate, full list) leaves the text for the user to change.
    if (await onAdd(keyword)) setText('');
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void add(text);
    }
  };

  return (
    <div className="relative">
      <div className="flex gap-2">
        <input
          type="text"
          value={text}
          disabled={disabled}
          placeholder={placeholder}
          aria-label={placeholder}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
          onFocus={() => {
            if (closeTimer.current) clearTimeout(closeTimer.current);
            setOpen(true);
          }}
          onBlur={() => {
            // Late enough for a click on a suggestion to land first.
            closeTimer.current = setTimeout(() => setOpen(false), SUGGESTION_CLOSE_DELAY_MS);
          }}
          className={inputClass}
        />
        {withButton && (
          <button type="button" disabled={disabled || typed === ''} onClick={() => void add(text)} className={primaryButton} aria-label="Add keyword">
            <Plus className="h-4 w-4" aria-hidden="true" />
            Add
          </button>
        )}
      </div>
      {suggestions && open && matches.length > 0 && (
        <div className="absolute left-0 right-0 top-full z-10 mt-1 rounded-lg border border-kst-border bg-kst-surface-alt p-2 shadow-lg">
          <p className="px-2 pb-1 text-xs font-semibold text-kst-text-muted">Detected from your listing</p>
          <ul role="listbox" aria-label="Detected from your listing">
            {matches.map((keyword) => (
              <li key={keyword} role="option" aria-selected={false}>
                <button
                  type="button"
                  onClick={() => void add(keyword)}
                  className="w-full rounded-md px-2 py-1.5 text-left text-sm text-kst-text hover:bg-kst-surface"
                >
                  {keyword}
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

function EmptyState({
  detected, detecting, disabled, onAutoDetect, onAdd,
}: {
  detected: readonly string[];
  detecting: boolean;
  disabled: boolean;
  onAutoDetect: () => void;
  onAdd: (keyword: string) => Promise<boolean>;
}) {
  const rest = detected.length - CHIP_LIMIT;
  return (
    <div className={`${card} space-y-5 text-center`}>
      <TrendingUp className="mx-auto h-10 w-10 text-kst-primary" aria-hidden="true" />
      <div>
        <h2 className="text-lg font-semibold text-kst-text">Keyword Rank Tracking</h2>
        <p className="mx-auto mt-2 max-w-xl text-sm text-kst-text-muted">
          Track where your app appears in Play Store search results over time. Auto-detect keywords from your listing or add them manually.
        </p>
      </div>
      {detected.length > 0 && (
        <div className="space-y-3">
          <button type="button" onClick={onAutoDetect} disabled={detecting || disabled} className={primaryButton}>
            {detecting ? <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Sparkles className="h-4 w-4" aria-hidden="true" />}
            {detecting ? 'Detecting...' : `Auto-Detect Keywords from Listing (${detected.length})`}
          </button>
          <div className="flex flex-wrap justify-center gap-2">
            {detected.slice(0, CHIP_LIMIT).map((keyword) => (
              <span key={keyword} className="rounded-full border border-kst-border bg-kst-surface-alt px-3 py-1 text-xs text-kst-text-muted">
                {keyword}
              </span>
            ))}
            {rest > 0 && <span className="px-2 py-1 text-xs text-kst-text-dim">+{formatWhole(rest)} more</span>}
          </div>
        </div>
      )}
      <div className="mx-auto max-w-md space-y-2 text-left">
        <p className="text-sm text-kst-text-muted">Or add keywords manually:</p>
        <KeywordField placeholder="Enter a keyword to track..." disabled={disabled} onAdd={onAdd} withButton />
      </div>
      <div className="mx-auto max-w-xl rounded-lg border border-kst-border bg-kst-surface-alt/60 p-4 text-left text-sm text-kst-text-muted">
        <p>
          <strong className="text-kst-text">How it works:</strong> When you check ranks, Kestrava searches the Play Store for each keyword and finds where your
          app appears in the results (position 1–50). This data is stored locally and shown as trend charts so you can see what&apos;s working over time.
        </p>
      </div>
    </div>
  );
}

function CheckProgress({ run }: { run: RankCheckProgress }) {
  return (
    <div className={card} role="status" aria-label="Rank check progress">
      <div className="flex items-center justify-between gap-3 text-sm">
        <span className="flex min-w-0 items-center gap-2 text-kst-text">
          <LoaderCircle className="h-4 w-4 shrink-0 animate-spin text-kst-primary" aria-hidden="true" />
          <span className="truncate">Checking &quot;{run.keyword}&quot;...</span>
        </span>
        <span className="shrink-0 text-kst-text-muted">
          {formatWhole(run.index)} / {formatWhole(run.total)}
        </span>
      </div>
      <div className="mt-3 h-2 overflow-hidden rounded-full bg-kst-surface-alt">
        <div className="h-full rounded-full bg-kst-primary transition-all" style={{ width: `${(run.index / run.total) * 100}%` }} />
      </div>
    </div>
  );
}

function RankChanges({ run }: { run: FinishedRankCheck }) {
  if (run.changes.length === 0) return null;
  const moved = run.changes.filter((c) => c.change !== 'stable');
  return (
    <section className={card} aria-label="Rank Changes">
      <h3 className="mb-3 text-sm font-semibold text-kst-text">Rank Changes</h3>
      {moved.length === 0 ? (
        <p className="text-sm text-kst-text-muted">{ALL_STABLE_TEXT}</p>
      ) : (
        <ul className="space-y-1.5 text-sm">
          {moved.map((change) => {
            const good = change.change === 'improved' || change.change === 'new';
            return (
              <li key={change.keyword} className="flex flex-wrap items-baseline gap-x-2">
                <span aria-hidden="true" className={good ? 'text-kst-success' : 'text-kst-error'}>
                  {good ? '▲' : '▼'}
                </span>
                <span className="font-medium text-kst-text">{change.keyword}</span>
                <span className={good ? 'text-kst-success' : 'text-kst-error'}>{rankChangeText(change)}</span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

function resultRankClass(result: RankResult): string {
  if (result.rank !== null) return 'text-kst-success';
  return result.searchResultCount > 0 ? 'text-kst-warning' : 'text-kst-error';
}

function SearchSummary({ run }: { run: FinishedRankCheck }) {
  const [open, setOpen] = useState(false);
  const { results } = run;
  if (results.length === 0) return null;
  const withResults = results.filter((r) => r.searchResultCount > 0).length;
  const anyEmpty = withResults < results.length;
  const foundButAbsent = !anyEmpty && results.every((r) => r.rank === null);
  return (
    <section className="space-y-3" aria-label="Search summary">
      {foundButAbsent && (
        <div role="note" className="rounded-xl border border-kst-warning/40 bg-kst-warning/10 p-4 text-sm">
          <p className="font-semibold text-kst-warning">All searches found results, but your app wasn&apos;t in any of them.</p>
          <p className="mt-1 text-kst-text-muted">
            If this app is on an internal/testing track and not yet published to production, it won&apos;t appear in Play Store search results. Once
            promoted to production, check ranks again to see where you land.
          </p>
        </div>
      )}
      <div className={`${card} py-3`}>
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
          className="flex w-full flex-wrap items-center gap-2 text-left text-sm text-kst-text-muted hover:text-kst-text"
        >
          {open ? <ChevronDown className="h-4 w-4" aria-hidden="true" /> : <ChevronRight className="h-4 w-4" aria-hidden="true" />}
          <span>
            Search Results: {formatWhole(withResults)}/{results.length} keywords returned results
          </span>
          {anyEmpty && <span className="text-kst-warning">⚠ Some searches returned 0 results</span>}
        </button>
        {open && (
          <div className="mt-3 space-y-3">
            <ul className="divide-y divide-kst-border/60 text-sm">
              {results.map((result) => (
                <li key={result.keyword} className="py-2">
                  <div className="flex items-center gap-3">
                    <span className={`w-10 shrink-0 font-mono font-semibold ${resultRankClass(result)}`}>{formatRank(result.rank, { hash: true }) || '—'}</span>
                    <span className="min-w-0 flex-1 truncate text-kst-text">{result.keyword}</span>
                    <span className="shrink-0 text-xs text-kst-text-dim">{formatWhole(result.searchResultCount)} apps found</span>
                  </div>
                  {result.failed && result.debugInfo && <p className="ml-[3.25rem] mt-1 break-words text-xs text-kst-error">{result.debugInfo}</p>}
                </li>
              ))}
            </ul>
            {anyEmpty && (
              <p className="rounded-lg border border-kst-warning/40 bg-kst-warning/10 p-3 text-xs text-kst-warning">
                ⚠ Keywords with 0 results: Play Store may be blocking HTML scraping from this network. The scraper works by parsing Play Store search page HTML —
                some networks or regions may be blocked. Try again later or check from a different network.
              </p>
            )}
          </div>
        )}
      </div>
    </section>
  );
}

export function RankTrackerTab() {
  const pkg = useNavigationStore((s) => s.selectedApp?.packageName ?? '');
  const draftPackage = useListingDraftStore((s) => s.packageName);
  const draftLoading = useListingDraftStore((s) => s.isLoading);
  const draftLoadError = useListingDraftStore((s) => s.loadError);
  const appName = useListingDraftStore((s) => s.appName);
  const shortDescription = useListingDraftStore((s) => s.shortDescription);
  const fullDescription = useListingDraftStore((s) => s.fullDescription);
  const running = useRankCheckStore((s) => s.running);
  const finished = useRankCheckStore((s) => s.finished);
  useClockTick(CLOCK_TICK_MS);

  const [loaded, setLoaded] = useState(false);
  const [loadError, setLoadError] = useState('');
  const [keywords, setKeywords] = useState<TrackedKeyword[]>([]);
  const [lastCheck, setLastCheck] = useState<string | null>(null);
  const [history, setHistory] = useState<RankEntryWithKeyword[]>([]);
  const [latest, setLatest] = useState<LatestRank[]>([]);
  const [range, setRange] = useState<RankRange>('30d');
  const [refreshError, setRefreshError] = useState('');
  const [actionError, setActionError] = useState('');
  const [detecting, setDetecting] = useState(false);
  const [confirming, setConfirming] = useState(false);

  // Answers are dropped when they belong to an app or a read that has been superseded.
  const pkgRef = useRef(pkg);
  const rangeRef = useRef(range);
  const loadToken = useRef(0);
  const historyToken = useRef(0);
  const latestToken = useRef(0);

  const load = useCallback(async (packageName: string) => {
    const token = ++loadToken.current;
    setLoaded(false);
    setLoadError('');
    setRefreshError('');
    setActionError('');
    try {
      const tracked = valueOrThrow(await getTrackedKeywords(packageName));
      const last = valueOrThrow(await getLastCheckTime(packageName));
      const rows = valueOrThrow(await getAllRankHistory(packageName, rankRangeDays[rangeRef.current]));
      const latestRows = valueOrThrow(await getLatestRanks(packageName));
      if (token !== loadToken.current) return;
      historyToken.current += 1;
      latestToken.current += 1;
      setKeywords(tracked);
      setLastCheck(last);
      setHistory(rows);
      setLatest(latestRows);
      setLoaded(true);
    } catch (error) {
      if (token !== loadToken.current) return;
      console.error('[Kestrava] Rank data could not be loaded:', error);
      setLoadError(errorText(error));
    }
  }, []);

  useEffect(() => {
    pkgRef.current = pkg;
    setKeywords([]);
    setHistory([]);
    setLatest([]);
    setLastCheck(null);
    if (pkg) void load(pkg);
    else loadToken.current += 1;
  }, [pkg, load]);

  const reloadHistory = useCallback(async (packageName: string) => {
    const token = ++historyToken.current;
    try {
      const rows = valueOrThrow(await getAllRankHistory(packageName, rankRangeDays[rangeRef.current]));
      if (token === historyToken.current && packageName === pkgRef.current) setHistory(rows);
    } catch (error) {
      console.error('[Kestrava] Rank history could not be read:', error);
      if (packageName === pkgRef.current) setRefreshError(errorText(error));
    }
  }, []);

  const reloadLatest = useCallback(async (packageName: string) => {
    const token = ++latestToken.current;
    try {
      const rows = valueOrThrow(await getLatestRanks(packageName));
      if (token === latestToken.current && packageName === pkgRef.current) setLatest(rows);
    } catch (error) {
      console.error('[Kestrava] Latest ranks could not be read:', error);
      if (packageName === pkgRef.current) setRefreshError(errorText(error));
    }
  }, []);

  const refresh = useCallback(
    async (packageName: string) => {
      setRefreshError('');
      await Promise.all([reloadHistory(packageName), reloadLatest(packageName)]);
    },
    [reloadHistory, reloadLatest],
  );

  // A run that ends for the app on show brings its time and the new history with it.
  const seenFinished = useRef(finished);
  useEffect(() => {
    if (finished === seenFinished.current) return;
    seenFinished.current = finished;
    if (!finished || finished.packageName !== pkgRef.current) return;
    setLastCheck(finished.checkedAt);
    void refresh(finished.packageName);
  }, [finished, refresh]);

  const run = running && running.packageName === pkg ? running : null;
  const lastRun = finished && finished.packageName === pkg ? finished : null;
  // Adds and removes wait for the app's check (and for its confirmation), so that the run never
  // searches or stores anything for a keyword that is gone.
  const editLocked = run !== null || confirming;

  const tracked = useMemo(() => new Set(keywords.map((k) => k.keyword)), [keywords]);
  const draftIsCurrent = isDraftReadFor({ packageName: draftPackage, isLoading: draftLoading, loadError: draftLoadError }, pkg);
  const detected = useMemo(() => {
    if (!draftIsCurrent || (!appName.trim() && !fullDescription.trim())) return [];
    return detectRankKeywords(appName, shortDescription, fullDescription).filter((k) => !tracked.has(k));
  }, [draftIsCurrent, appName, shortDescription, fullDescription, tracked]);

  const ranksById = useMemo(() => latestRankMap(latest), [latest]);
  const resultsByKeyword = useMemo(() => new Map((lastRun?.results ?? []).map((r) => [r.keyword, r])), [lastRun]);
  const points = useMemo(() => rankChartPoints(history, keywords), [history, keywords]);
  const summary = rankSummary(keywords.map((k) => ranksById.get(k.id) ?? null));
  const nowMs = Date.now();

  const addKeyword = useCallback(
    async (text: string) => {
      const keyword = text.toLowerCase().trim();
      const packageName = pkgRef.current;
      if (!keyword || !packageName || editLocked) return false;
      return oneEditAtATime(packageName, async () => {
        if (packageName !== pkgRef.current) return false;
        setActionError('');
        try {
          const list = valueOrThrow(await getTrackedKeywords(packageName));
          if (list.length >= MAX_TRACKED_KEYWORDS || list.some((k) => k.keyword === keyword)) return false;
          const id = await addTrackedKeyword(packageName, keyword);
          if (packageName !== pkgRef.current) return true;
          if (id > 0) {
            setKeywords((shown) => (shown.some((k) => k.id === id) ? shown : [...shown, { id, packageName, keyword }]));
          } else {
            const stored = valueOrThrow(await getTrackedKeywords(packageName));
            if (packageName === pkgRef.current) setKeywords(stored);
          }
          return true;
        } catch (error) {
          console.error(`[Kestrava] Keyword "${keyword}" could not be added:`, error);
          if (packageName === pkgRef.current) setActionError(`Could not add "${keyword}": ${errorText(error)}`);
          return false;
        }
      });
    },
    [editLocked],
  );

  const autoDetect = useCallback(async () => {
    const packageName = pkgRef.current;
    if (!packageName || editLocked || detected.length === 0) return;
    setDetecting(true);
    try {
      await oneEditAtATime(packageName, async () => {
        if (packageName !== pkgRef.current) return;
        setActionError('');
        try {
          const list = valueOrThrow(await getTrackedKeywords(packageName));
          const room = MAX_TRACKED_KEYWORDS - list.length;
          const fresh = detected.filter((k) => !list.some((t) => t.keyword === k)).slice(0, Math.max(0, room));
          if (fresh.length === 0) return;
          await batchAddTrackedKeywords(packageName, fresh);
          const stored = valueOrThrow(await getTrackedKeywords(packageName));
          if (packageName === pkgRef.current) setKeywords(stored);
        } catch (error) {
          console.error('[Kestrava] Detected keywords could not be added:', error);
          if (packageName === pkgRef.current) setActionError(`Could not add the detected keywords: ${errorText(error)}`);
        }
      });
    } finally {
      setDetecting(false);
    }
  }, [detected, editLocked]);

  const removeKeyword = useCallback(
    async (track: TrackedKeyword) => {
      const packageName = pkgRef.current;
      if (!packageName || editLocked) return;
      setActionError('');
      try {
        await removeTrackedKeyword(track.id);
        if (packageName !== pkgRef.current) return;
        setKeywords((list) => list.filter((k) => k.id !== track.id));
        await refresh(packageName);
      } catch (error) {
        console.error(`[Kestrava] Keyword "${track.keyword}" could not be removed:`, error);
        if (packageName === pkgRef.current) setActionError(`Could not remove "${track.keyword}": ${errorText(error)}`);
      }
    },
    [editLocked, refresh],
  );

  const checkRanks = useCallback(async () => {
    const packageName = pkgRef.current;
    if (!packageName || keywords.length === 0 || useRankCheckStore.getState().running || confirming) return;
    const tracks = keywords;
    const previousRanks = latestRankMap(latest);
    const minutes = recheckWarningMinutes(lastCheck, Date.now());
    if (minutes !== null) {
      setConfirming(true);
      let again = false;
      try {
        again = await confirm(recheckWarningText(minutes));
      } catch (error) {
        console.error('[Kestrava] The re-check question could not be shown:', error);
      } finally {
        setConfirming(false);
      }
      if (!again || packageName !== pkgRef.current) return;
    }
    setActionError('');
    await runRankCheck({ packageName, tracks, previousRanks });
  }, [confirming, keywords, lastCheck, latest]);

  const chooseRange = (next: RankRange) => {
    setRange(next);
    rangeRef.current = next;
    if (loaded && pkgRef.current) void reloadHistory(pkgRef.current);
  };

  if (!pkg) {
    return <div className={`${card} text-center text-sm text-kst-text-muted`}>Select an app from the Dashboard first.</div>;
  }
  if (loadError) {
    return (
      <div role="alert" className="rounded-xl border border-kst-error/40 bg-kst-error/10 p-5 text-sm">
        <p className="font-semibold text-kst-error">Rank data could not be loaded</p>
        <p className="mt-1 whitespace-pre-wrap break-words text-kst-text-muted">{loadError}</p>
        <button type="button" onClick={() => void load(pkg)} className={`${secondaryButton} mt-3`}>
          <RefreshCw className="h-3.5 w-3.5" aria-hidden="true" />
          Retry
        </button>
      </div>
    );
  }
  if (!loaded) {
    return (
      <div role="status" className="flex items-center justify-center gap-2 py-12 text-sm text-kst-text-muted">
        <LoaderCircle className="h-4 w-4 animate-spin text-kst-primary" aria-hidden="true" />
        Loading rank data...
      </div>
    );
  }

  const actionErrorLine = actionError && (
    <p role="alert" className="rounded-lg border border-kst-error/40 bg-kst-error/10 px-3 py-2 text-sm text-kst-error">
      {actionError}
    </p>
  );

  if (keywords.length === 0) {
    return (
      <div className="space-y-4">
        {actionErrorLine}
        <EmptyState detected={detected} detecting={detecting} disabled={editLocked} onAutoDetect={() => void autoDetect()} onAdd={addKeyword} />
      </div>
    );
  }

  const lastLabel = relativeCheckTime(lastCheck, nowMs);
  const full = keywords.length >= MAX_TRACKED_KEYWORDS;

  return (
    <div className="space-y-5">
      <header className="flex flex-wrap items-center justify-between gap-4">
        <div className="min-w-0">
          <h2 className="flex items-center gap-2 text-lg font-semibold text-kst-text">
            <TrendingUp className="h-5 w-5 text-kst-primary" aria-hidden="true" />
            Rank Tracker
          </h2>
          <p className="mt-1 flex flex-wrap gap-x-2 text-sm text-kst-text-muted" data-testid="rank-header-stats">
            <span>
              {keywords.length} keyword{keywords.length === 1 ? '' : 's'}
            </span>
            <span aria-hidden="true">·</span>
            <span>{formatWhole(summary.ranked)} ranked</span>
            {summary.best !== null && (
              <>
                <span aria-hidden="true">·</span>
                <span className="text-kst-success">Best: {formatRank(summary.best, { hash: true })}</span>
                <span aria-hidden="true">·</span>
                <span>Avg: {formatRank(summary.average, { hash: true })}</span>
              </>
            )}
          </p>
        </div>
        <div className="flex items-center gap-3">
          {lastLabel && <span className="text-xs text-kst-text-dim">Last: {lastLabel}</span>}
          <button
            type="button"
            onClick={() => void checkRanks()}
            disabled={running !== null || confirming}
            title={running && !run ? 'A rank check of another app is still running' : undefined}
            className={primaryButton}
          >
            {run ? <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" /> : <RefreshCw className="h-4 w-4" aria-hidden="true" />}
            {run ? `Checking ${formatWhole(run.index)}/${formatWhole(run.total)}` : 'Check Ranks'}
          </button>
        </div>
      </header>

      {actionErrorLine}
      {refreshError && (
        <p role="alert" className="flex flex-wrap items-center gap-2 rounded-lg border border-kst-error/40 bg-kst-error/10 px-3 py-2 text-sm text-kst-error">
          <span>Rank data could not be refreshed: {refreshError}</span>
          <button type="button" onClick={() => void refresh(pkg)} className="underline hover:no-underline">
            Retry
          </button>
        </p>
      )}

      {run && <CheckProgress run={run} />}
      {!run && lastRun && <RankChanges run={lastRun} />}
      {!run && lastRun && <SearchSummary run={lastRun} />}

      <section className={card} aria-label="Current Rankings">
        <h3 className="mb-3 flex flex-wrap items-baseline gap-2 text-sm font-semibold text-kst-text">
          Current Rankings
          {lastLabel && <span className="text-xs font-normal text-kst-text-dim">as of {lastLabel}</span>}
        </h3>
        {!lastCheck && <p className="mb-3 text-xs text-kst-text-dim">Click &quot;Check Ranks&quot; to see where your app appears for each keyword</p>}
        <ul className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-5">
          {keywords.map((track, index) => {
            const rank = ranksById.get(track.id) ?? null;
            return (
              <li key={track.id} className="min-w-0 rounded-lg border border-kst-border bg-kst-surface-alt/60 p-3">
                <p className={`font-mono text-2xl ${tileRankClass(rank)}`}>{formatRank(rank, { hash: true }) || '—'}</p>
                <p className="mt-1 flex min-w-0 items-center gap-1.5 text-xs text-kst-text-muted">
                  <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: rankLineColour(index) }} aria-hidden="true" />
                  <span className="truncate" title={track.keyword}>
                    {track.keyword}
                  </span>
                </p>
              </li>
            );
          })}
        </ul>
      </section>

      <section className={card} aria-label="Rank Trends">
        <div className="mb-3 flex flex-wrap items-center justify-between gap-2">
          <h3 className="text-sm font-semibold text-kst-text">Rank Trends</h3>
          <div className="flex gap-1" role="group" aria-label="Range">
            {(['7d', '30d', '90d'] as const).map((r) => (
              <button
                key={r}
                type="button"
                aria-pressed={range === r}
                onClick={() => chooseRange(r)}
                className={`rounded-md px-2.5 py-1 text-xs font-medium ${
                  range === r ? 'bg-kst-primary/15 text-kst-primary' : 'text-kst-text-muted hover:text-kst-text'
                }`}
              >
                {r}
              </button>
            ))}
          </div>
        </div>
        {points.length === 0 ? (
          <p className="py-10 text-center text-sm text-kst-text-dim">No rank data yet — click &quot;Check Ranks&quot; to start tracking</p>
        ) : (
          <>
            <RankTrendChart points={points} keywords={keywords} />
            <p className="mt-2 text-xs text-kst-text-dim">Lower is better — #1 means top search result. Y-axis is reversed.</p>
          </>
        )}
      </section>

      <section className={card} aria-label="Tracked Keywords">
        <div className="mb-3 flex flex-wrap items-center justify-between gap-2">
          <h3 className="text-sm font-semibold text-kst-text">
            Tracked Keywords ({keywords.length}/{formatWhole(MAX_TRACKED_KEYWORDS)})
          </h3>
          {detected.length > 0 && !full && (
            <button type="button" onClick={() => void autoDetect()} disabled={detecting || editLocked} className={secondaryButton}>
              {detecting ? <LoaderCircle className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> : <Sparkles className="h-3.5 w-3.5" aria-hidden="true" />}
              {detecting ? 'Detecting...' : 'Auto-Detect More'}
            </button>
          )}
        </div>
        <ul className="divide-y divide-kst-border/60">
          {keywords.map((track, index) => {
            const rank = ranksById.get(track.id) ?? null;
            const result = resultsByKeyword.get(track.keyword);
            return (
              <li key={track.id} className="flex items-center gap-3 py-2 text-sm">
                <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: rankLineColour(index) }} aria-hidden="true" />
                <span className="min-w-0 flex-1 truncate text-kst-text" title={track.keyword}>
                  {track.keyword}
                </span>
                {result && <span className="shrink-0 text-xs text-kst-text-dim">{formatWhole(result.searchResultCount)} found</span>}
                <span className={`w-10 shrink-0 text-right font-mono font-semibold ${rowRankClass(rank)}`}>{formatRank(rank, { hash: true }) || '—'}</span>
                <button
                  type="button"
                  onClick={() => void removeKeyword(track)}
                  disabled={editLocked}
                  aria-label="Remove keyword"
                  title="Remove keyword"
                  className="shrink-0 rounded-md p-1 text-kst-text-dim hover:bg-kst-surface-alt hover:text-kst-error disabled:cursor-not-allowed disabled:opacity-40"
                >
                  <X className="h-4 w-4" aria-hidden="true" />
                </button>
              </li>
            );
          })}
        </ul>
        {!full && (
          <div className="mt-3">
            <KeywordField placeholder="Add keyword..." disabled={editLocked} onAdd={addKeyword} suggestions={detected} />
          </div>
        )}
      </section>

      <aside className="flex gap-3 rounded-xl border border-kst-info/30 bg-kst-info/5 p-4 text-xs text-kst-text-muted">
        <Info className="mt-0.5 h-4 w-4 shrink-0 text-kst-info" aria-hidden="true" />
        <ul className="space-y-1">
          <li>Positions come from US English Play Store search results; they vary by region, device and personalisation.</li>
          <li>Checking once a day is enough to see a trend.</li>
          <li>Positions beyond 50 show as not ranked.</li>
          <li>Multi-word keywords rank more easily than single generic words.</li>
        </ul>
      </aside>
    </div>
  );
}
