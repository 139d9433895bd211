import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  AlertTriangle, Check, ChevronDown, ChevronUp, Copy, LoaderCircle, MessageSquare, RefreshCw, Sparkles, Star,
} from 'lucide-react';
import {
  Bar, BarChart, CartesianGrid, Cell, ComposedChart, Legend, Line, ResponsiveContainer, Tooltip, XAxis, YAxis,
} from 'recharts';
import { formatPercent, formatScore, formatWhole } from '../api/figures';
import { fetchReviews } from '../api/index';
import type { ReviewItem } from '../api/types';
import { copyToClipboard } from '../api/utils';
import { ReadFailure } from '../components/ReadFailure';
import { cacheReviews, getAiCache, getCachedReviews, valueOrThrow } from '../db/index';
import { cacheIfLatest, startStoringRun } from '../db/runOrder';
import { userErrorMessage } from '../errors/index';
import { PdfExportButton } from '../reports/PdfExportButton';
import { useNavigationStore } from '../stores/navigationStore';
import { exportReviewIntelPdf } from './pdf/analyticsReports';
import {
  analyzeReviews, draftReviewReply,
  type ReplyTone, type ReviewAnalysis, type ReviewAnalysisEntry, type Sentiment, type Urgency,
} from './prompts/reviewPrompts';
import { entriesByIdentity, passesFilter, readReviewAnalysis, type ReviewFilter } from './reviewIntel';
import { mergeReviews, reviewIdentity, reviewStats, type MonthPoint, type RatingBar } from './reviewStats';

export const REVIEW_FETCH_COUNT = 100;
export const REPLY_LIMIT = 500;
export const COPIED_MS = 2000;

export const RATING_COLORS = ['#ef4444', '#f97316', '#eab308', '#84cc16', '#22c55e'] as const;

const SENTIMENT_STYLES: Record<Sentiment, { label: string; badge: string; tile: string; text: string }> = {
  positive: { label: 'Positive', badge: 'border-green-500/40 bg-green-500/15 text-green-400', tile: 'border-green-500/30 bg-green-500/10', text: 'text-green-400' },
  neutral: { label: 'Neutral', badge: 'border-gray-500/40 bg-gray-500/15 text-gray-300', tile: 'border-gray-500/30 bg-gray-500/10', text: 'text-gray-300' },
  negative: { label: 'Negative', badge: 'border-red-500/40 bg-red-500/15 text-red-400', tile: 'border-red-500/30 bg-red-500/10', text: 'text-red-400' },
  mixed: { label: 'Mixed', badge: 'border-amber-500/40 bg-amber-500/15 text-amber-400', tile: 'border-amber-500/30 bg-amber-500/10', text: 'text-amber-400' },
};
const sentimentStyle = (s: string) => SENTIMENT_STYLES[s as Sentiment] ?? SENTIMENT_STYLES.neutral;

const URGENCY_STYLES: Partial<Record<Urgency, { label: string; badge: string }>> = {
  'needs-attention': { label: 'Needs Attention', badge: 'border-amber-500/40 bg-amber-500/15 text-amber-400' },
  critical: { label: 'Critical', badge: 'border-red-500/40 bg-red-500/15 text-red-400' },
};

export const TONES: ReadonlyArray<{ value: ReplyTone; symbol: string; label: string }> = [
  { value: 'professional', symbol: '💼', label: 'Professional' },
  { value: 'friendly', symbol: '😊', label: 'Friendly' },
  { value: 'apologetic', symbol: '🙏', label: 'Apologetic' },
  { value: 'grateful', symbol: '💚', label: 'Grateful' },
];

const FILTERS: ReadonlyArray<{ value: ReviewFilter; label: string }> = [
  { value: 'all', label: 'All' },
  { value: 'negative', label: 'Negative' },
  { value: 'mixed', label: 'Mixed' },
  { value: 'positive', label: 'Positive' },
  { value: 'neutral', label: 'Neutral' },
];

const TILE_ORDER: Sentiment[] = ['positive', 'negative', 'neutral', 'mixed'];

const localDate = (seconds: string | null): string => {
  if (seconds === null || seconds.trim() === '') return '';
  const n = Number(seconds);
  if (!Number.isFinite(n)) return '';
  const date = new Date(n * 1000);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleDateString();
};

const analyzedDate = (iso: string): string => {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleDateString();
};

/**
 * Reads the cache. A failed read answers no reviews with its reason: the page says why, and the
 * figures made from the fetched reviews alone are not shown as if they were all of them.
 */
async function cachedReviews(packageName: string): Promise<ReviewItem[] & { failure?: string }> {
  try {
    const rows = valueOrThrow(await getCachedReviews(packageName));
    return Array.isArray(rows) ? rows : [];
  } catch (e) {
    console.warn('[Kestrava] Cached reviews could not be read:', e);
    return Object.assign([] as ReviewItem[], { failure: userErrorMessage(e) });
  }
}

interface OpenReply {
  id: string;
  review: ReviewItem;
}

const buttonPrimary =
  'flex items-center gap-1.5 rounded-lg bg-kst-primary px-3 py-1.5 text-xs font-semibold text-kst-bg hover:opacity-90 disabled:opacity-60';
const buttonQuiet =
  'flex items-center gap-1.5 rounded-lg border border-kst-border bg-kst-surface-alt px-3 py-1.5 text-xs font-medium text-kst-text-dim hover:text-kst-text disabled:opacity-60';
const card = 'rounded-xl border border-kst-border bg-kst-surface p-5';

export function ReviewIntelligenceTab() {
  const selected = useNavigationStore((s) => s.selectedApp);
  const pkg = selected?.packageName ?? '';
  const appName = selected?.appName?.trim() || pkg;

  const [reviews, setReviews] = useState<ReviewItem[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [fromCache, setFromCache] = useState(false);
  const [fetching, setFetching] = useState(false);
  const [error, setError] = useState('');
  /** Why the cached reviews could not be read in the last fetch; '' when they were. */
  const [cacheError, setCacheError] = useState('');
  const [analysis, setAnalysis] = useState<ReviewAnalysis | null>(null);
  const [analyzing, setAnalyzing] = useState(false);
  const [analysisError, setAnalysisError] = useState('');
  /** Why the saved analysis could not be read; while set, no analysis is stored over it. */
  const [savedReadError, setSavedReadError] = useState('');
  const [filter, setFilter] = useState<ReviewFilter>('all');
  const [themesOpen, setThemesOpen] = useState(true);
  const [reply, setReply] = useState<OpenReply | null>(null);
  const [replyText, setReplyText] = useState('');
  const [tone, setTone] = useState<ReplyTone>('professional');
  const [drafting, setDrafting] = useState(false);
  const [copied, setCopied] = useState(false);

  // Every answer checks it still belongs to what is on screen: the app (generation), the latest
  // fetch, the latest draft. A late answer for anything else is dropped.
  const generation = useRef(0);
  const fetchSeq = useRef(0);
  const draftSeq = useRef(0);
  const autoFetched = useRef('');
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (copiedTimer.current) clearTimeout(copiedTimer.current);
    },
    [],
  );

  const runFetch = useCallback(async (app: string) => {
    if (!app) return;
    const gen = generation.current;
    const seq = ++fetchSeq.current;
    const live = () => generation.current === gen && fetchSeq.current === seq;
    setFetching(true);
    setError('');
    setFromCache(false);
    try {
      let fetched: ReviewItem[];
      try {
        const answer = await fetchReviews(app, REVIEW_FETCH_COUNT);
        fetched = Array.isArray(answer) ? answer : [];
      } catch (e) {
        const cached = await cachedReviews(app);
        if (!live()) return;
        setCacheError(cached.failure ?? '');
        if (cached.length > 0) {
          setReviews(mergeReviews([], cached));
          setFromCache(true);
          setLoaded(true);
        }
        // Shown beside the cached reviews too: they may be stale, and the user should know why.
        setError(userErrorMessage(e));
        return;
      }
      if (fetched.length > 0) {
        cacheReviews(app, fetched).catch((e) => console.warn('[Kestrava] Fetched reviews could not be cached:', e));
        const cached = await cachedReviews(app);
        if (!live()) return;
        setCacheError(cached.failure ?? '');
        setReviews(mergeReviews(fetched, cached));
      } else {
        const cached = await cachedReviews(app);
        if (!live()) return;
        setCacheError(cached.failure ?? '');
        setReviews(mergeReviews([], cached));
        setFromCache(cached.length > 0);
      }
      setLoaded(true);
    } finally {
      if (live()) setFetching(false);
    }
  }, []);

  /** Reads the saved analysis; a failed read keeps what is shown and records its reason. */
  const readSaved = useCallback((app: string) => {
    const gen = generation.current;
    getAiCache(app, 'reviewIntel')
      .then((stored) => valueOrThrow(stored))
      .then(
        (value) => {
          if (generation.current !== gen) return;
          setSavedReadError('');
          const cached = readReviewAnalysis(value);
          if (cached) setAnalysis((current) => current ?? cached);
        },
        (e) => {
          console.warn('[Kestrava] Cached review analysis could not be read:', e);
          if (generation.current === gen) setSavedReadError(userErrorMessage(e));
        },
      );
  }, []);

  // A new app: nothing of the last one stays; its cached analysis shows, and its reviews are
  // fetched once while the tab is open.
  useEffect(() => {
    generation.current += 1;
    draftSeq.current += 1;
    setReviews([]);
    setLoaded(false);
    setFromCache(false);
    setFetching(false);
    setError('');
    setAnalysis(null);
    setAnalyzing(false);
    setAnalysisError('');
    setFilter('all');
    setReply(null);
    setReplyText('');
    setDrafting(false);
    setCopied(false);
    setSavedReadError('');
    if (!pkg) return;
    readSaved(pkg);
    if (autoFetched.current !== pkg) {
      autoFetched.current = pkg;
      void runFetch(pkg);
    }
  }, [pkg, runFetch, readSaved]);

  const analyze = async () => {
    if (reviews.length === 0 || analyzing || savedReadError) return;
    const app = pkg;
    const gen = generation.current;
    const run = startStoringRun(app, 'reviewIntel');
    // A later analysis of the app, from this showing of the tab or a later one, has the last word.
    const live = () => generation.current === gen && run.isLatest();
    setAnalyzing(true);
    setAnalysisError('');
    try {
      const result = await analyzeReviews(reviews, appName);
      // The result belongs to the app it was run for, whichever app is on screen by now.
      cacheIfLatest(run, result).catch((e) => console.warn('[Kestrava] Review analysis could not be cached:', e));
      if (live()) {
        setAnalysis(result);
        setFilter('all');
      }
    } catch (e) {
      if (live()) setAnalysisError(userErrorMessage(e));
    } finally {
      if (live()) setAnalyzing(false);
    }
  };

  const draft = async (review: ReviewItem, withTone: ReplyTone) => {
    const seq = ++draftSeq.current;
    const live = () => draftSeq.current === seq;
    setReply({ id: reviewIdentity(review), review });
    setReplyText('');
    setCopied(false);
    setDrafting(true);
    try {
      const text = await draftReviewReply(review, appName, withTone);
      if (live()) setReplyText(text);
    } catch (e) {
      if (live()) setReplyText(userErrorMessage(e));
    } finally {
      if (live()) setDrafting(false);
    }
  };

  const chooseTone = (next: ReplyTone) => {
    setTone(next);
    if (reply && replyText !== '' && !drafting) void draft(reply.review, next);
  };

  const closeReply = () => {
    draftSeq.current += 1;
    setReply(null);
    setReplyText('');
    setDrafting(false);
    setCopied(false);
  };

  const copyReply = async () => {
    if (replyText === '') return;
    if (!(await copyToClipboard(replyText))) return;
    setCopied(true);
    if (copiedTimer.current) clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => {
      copiedTimer.current = null;
      setCopied(false);
    }, COPIED_MS);
  };

  const stats = useMemo(() => reviewStats(reviews), [reviews]);
  const entries = useMemo(() => entriesByIdentity(analysis), [analysis]);
  const shown = useMemo(
    () => (analysis ? stats.recent.filter((r) => passesFilter(entries.get(reviewIdentity(r)), filter)) : stats.recent),
    [analysis, stats.recent, entries, filter],
  );

  const retry = () => void runFetch(pkg);

  if (!pkg) {
    return <p className="py-10 text-center text-sm text-kst-text-muted">Select an app from the Dashboard first.</p>;
  }
  if (fetching) {
    return (
      <div role="status" className="flex items-center justify-center gap-2 py-16 text-sm text-kst-text-muted">
        <LoaderCircle className="h-5 w-5 animate-spin text-kst-primary" aria-hidden="true" />
        Fetching reviews...
      </div>
    );
  }
  if (error && reviews.length === 0) {
    return (
      <div role="alert" className={`${card} flex flex-col items-center gap-3 text-center`}>
        <AlertTriangle className="h-6 w-6 text-red-400" aria-hidden="true" />
        <p className="whitespace-pre-wrap text-sm text-red-300">{error}</p>
        <button type="button" className={buttonPrimary} onClick={retry}>
          Try Again
        </button>
      </div>
    );
  }
  if (!loaded) {
    return (
      <div className={`${card} flex flex-col items-center gap-3 py-10 text-center`}>
        <MessageSquare className="h-8 w-8 text-kst-text-muted" aria-hidden="true" />
        <p className="text-sm text-kst-text-dim">Fetch reviews from Google Play to see ratings &amp; intelligence</p>
        <button type="button" className={buttonPrimary} onClick={retry}>
          Fetch Reviews
        </button>
        <p className="text-xs text-kst-text-muted">Uses the Google Play Developer API to retrieve up to 100 recent reviews for your app.</p>
      </div>
    );
  }
  if (reviews.length === 0) {
    return (
      <div className={`${card} flex flex-col items-center gap-3 py-10 text-center`}>
        <MessageSquare className="h-8 w-8 text-kst-text-muted" aria-hidden="true" />
        <p className="text-sm font-semibold text-kst-text">No reviews found for this app.</p>
        <p className="max-w-xl text-xs text-kst-text-muted">
          Google Play&apos;s API only returns reviews from the last ~7 days. Once reviews appear, they&apos;ll be cached locally so you can always see them here.
        </p>
        <button type="button" className={buttonQuiet} onClick={retry}>
          <RefreshCw className="h-3.5 w-3.5" aria-hidden="true" />
          Retry Fetch
        </button>
      </div>
    );
  }

  const summary = analysis?.summary;
  const tileTotal = summary ? summary.positive + summary.negative + summary.neutral + summary.mixed : 0;
  const themes = analysis?.themes ?? [];

  return (
    <div className="space-y-5" data-testid="review-intelligence">
      {savedReadError && (
        <ReadFailure text={`The saved review analysis could not be loaded: ${savedReadError}`} onRetry={() => readSaved(pkg)} />
      )}
      {cacheError && <ReadFailure text={`The cached reviews could not be loaded: ${cacheError}`} onRetry={() => void runFetch(pkg)} />}
      <div className={`${card} flex flex-wrap items-center gap-4`}>
        <div className="flex items-center gap-2">
          <Star className="h-7 w-7 fill-yellow-400 text-yellow-400" aria-hidden="true" />
          {!cacheError && <span className="text-3xl font-bold text-kst-text" data-testid="average-rating">{formatScore(stats.average, { high: 5, decimals: 1, fixed: true })}</span>}
        </div>
        <div className="min-w-0 flex-1 text-sm">
          {!cacheError && (
            <>
              <p className="text-kst-text">{`${formatWhole(stats.ratedCount)} rated reviews`}</p>
              <p className="text-kst-text-muted" data-testid="review-total">
                {`${reviews.length} total`}
                {fromCache && ' (from cache — Google API only returns last ~7 days)'}
              </p>
            </>
          )}
        </div>
        <div className="flex flex-wrap items-center gap-2">
          {analyzing ? (
            <span role="status" className="flex items-center gap-1.5 text-xs text-kst-primary">
              <LoaderCircle className="h-3.5 w-3.5 animate-spin" aria-hidden="true" />
              Analyzing reviews...
            </span>
          ) : (
            !analysis && (
              <button type="button" className={buttonPrimary} onClick={() => void analyze()} disabled={savedReadError !== ''}>
                <Sparkles className="h-3.5 w-3.5" aria-hidden="true" />
                Analyze Sentiment
              </button>
            )
          )}
          <button type="button" className={buttonQuiet} onClick={retry}>
            <RefreshCw className="h-3.5 w-3.5" aria-hidden="true" />
            Refresh
          </button>
        </div>
      </div>

      {error && (
        <div role="alert" className="flex flex-wrap items-center gap-3 rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-sm">
          <AlertTriangle className="h-4 w-4 shrink-0 text-red-400" aria-hidden="true" />
          <p className="min-w-0 flex-1 whitespace-pre-wrap text-red-300">{error}</p>
          <button type="button" className={buttonQuiet} onClick={retry}>
            Try Again
          </button>
        </div>
      )}

      {analysis && summary && (
        <section className={card} aria-label="Sentiment Analysis">
          <div className="mb-4 flex flex-wrap items-center gap-3">
            <h3 className="text-base font-semibold text-kst-text">Sentiment Analysis</h3>
            <span className="text-xs text-kst-text-muted">{`Analyzed ${analyzedDate(analysis.analyzedAt)}`}</span>
            <button type="button" className={`${buttonQuiet} ml-auto`} onClick={() => void analyze()} disabled={analyzing || savedReadError !== ''}>
              <RefreshCw className="h-3.5 w-3.5" aria-hidden="true" />
              Re-analyze
            </button>
          </div>
          <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
            {TILE_ORDER.map((s) => {
              const n = summary[s];
              const style = SENTIMENT_STYLES[s];
              return (
                <div key={s} className={`rounded-lg border p-3 ${style.tile}`} data-testid={`tile-${s}`}>
                  <p className={`text-xs font-semibold ${style.text}`}>{style.label}</p>
                  <p className="text-2xl font-bold text-kst-text">{formatWhole(n)}</p>
                  <p className="text-xs text-kst-text-muted">{tileTotal === 0 ? '0%' : formatPercent((n / tileTotal) * 100)}</p>
                </div>
              );
            })}
          </div>
          {summary.topIssues.length > 0 && (
            <div className="mt-4">
              <h4 className="mb-2 text-sm font-semibold text-kst-text">Top Issues Requiring Attention</h4>
              <div className="flex flex-wrap gap-2">
                {summary.topIssues.slice(0, 8).map((issue, i) => (
                  <span key={i} className={`rounded-full border px-2.5 py-1 text-xs ${sentimentStyle(issue.sentiment).badge}`}>
                    {issue.topic} <span className="font-semibold">{`×${formatWhole(issue.count)}`}</span>
                  </span>
                ))}
              </div>
            </div>
          )}
        </section>
      )}

      {analysisError && (
        <div role="alert" className="rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-sm text-red-300">
          {analysisError}
        </div>
      )}

      {themes.length > 0 && (
        <section className="rounded-xl border border-kst-border bg-kst-surface">
          <button
            type="button"
            aria-expanded={themesOpen}
            onClick={() => setThemesOpen((open) => !open)}
            className="flex w-full items-center justify-between px-5 py-3 text-sm font-semibold text-kst-text"
          >
            <span>
              Review Themes <span className="font-normal text-kst-text-muted">{`(${themes.length} found)`}</span>
            </span>
            {themesOpen ? <ChevronUp className="h-4 w-4" aria-hidden="true" /> : <ChevronDown className="h-4 w-4" aria-hidden="true" />}
          </button>
          {themesOpen && (
            <ul className="space-y-3 border-t border-kst-border px-5 py-4">
              {themes.slice(0, 10).map((theme, i) => {
                const style = sentimentStyle(theme.sentiment);
                return (
                  <li key={i} className="flex gap-3">
                    <span className="w-10 shrink-0 text-right text-lg font-bold text-kst-text">{formatWhole(theme.count)}</span>
                    <div className="min-w-0 flex-1">
                      <div className="flex flex-wrap items-center gap-2">
                        <span className="break-words text-sm font-semibold text-kst-text">{theme.keyword}</span>
                        <span className={`rounded-full border px-2 py-0.5 text-[10px] ${style.badge}`}>{style.label}</span>
                      </div>
                      {theme.examples.slice(0, 2).map((example, j) => (
                        <p key={j} className="mt-1 break-words text-xs italic text-kst-text-muted">{`"${example}"`}</p>
                      ))}
                    </div>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      )}

      {analysis && (
        <PdfExportButton
          filename={`${appName} - Review Intelligence`}
          onExport={(theme) => exportReviewIntelPdf(analysis, appName, theme)}
        />
      )}

      <RatingChart data={stats.distribution} />

      {stats.monthly.length > 1 && <MonthlyChart data={stats.monthly} />}

      {stats.recent.length > 0 && (
        <section className={card} aria-label="Review list">
          <div className="mb-3 flex flex-wrap items-center gap-3">
            <h3 className="text-base font-semibold text-kst-text">
              Reviews <span className="font-normal text-kst-text-muted">{`(${shown.length})`}</span>
            </h3>
            {analysis && (
              <div className="flex flex-wrap gap-1.5" role="group" aria-label="Filter by sentiment">
                {FILTERS.map(({ value, label }) => (
                  <button
                    key={value}
                    type="button"
                    aria-pressed={filter === value}
                    onClick={() => setFilter((current) => (current === value ? 'all' : value))}
                    className={`rounded-full border px-3 py-1 text-xs ${
                      filter === value ? 'border-kst-primary bg-kst-primary/15 text-kst-primary' : 'border-kst-border text-kst-text-muted hover:text-kst-text'
                    }`}
                  >
                    {label}
                  </button>
                ))}
              </div>
            )}
          </div>
          <ul className="space-y-3">
            {shown.map((review) => {
              const id = reviewIdentity(review);
              return (
                <ReviewEntry
                  key={id}
                  review={review}
                  entry={entries.get(id)}
                  open={reply?.id === id}
                  onDraft={() => void draft(review, tone)}
                  onClose={closeReply}
                  replyBox={
                    reply?.id === id ? (
                      <ReplyBox
                        tone={tone}
                        drafting={drafting}
                        text={replyText}
                        copied={copied}
                        onTone={chooseTone}
                        onText={setReplyText}
                        onRegenerate={() => void draft(review, tone)}
                        onCopy={() => void copyReply()}
                      />
                    ) : null
                  }
                />
              );
            })}
          </ul>
        </section>
      )}
    </div>
  );
}

const tooltipStyle = { background: '#1e293b', border: '1px solid #334155', color: '#e2e8f0' };

// The charts redraw only when their figures change, not on every keystroke of a reply.
const RatingChart = memo(function RatingChart({ data }: { data: RatingBar[] }) {
  return (
    <section className={card} aria-label="Rating Distribution">
      <h3 className="mb-3 text-base font-semibold text-kst-text">Rating Distribution</h3>
      <div className="h-52" data-testid="rating-chart">
        <ResponsiveContainer width="100%" height="100%" initialDimension={{ width: 640, height: 208 }}>
          <BarChart data={data} layout="vertical" margin={{ top: 4, right: 24, bottom: 4, left: 4 }}>
            <CartesianGrid strokeDasharray="3 3" stroke="#334155" horizontal={false} />
            <XAxis type="number" allowDecimals={false} domain={[0, (max: number) => Math.max(1, max)]} stroke="#94a3b8" fontSize={12} />
            <YAxis type="category" dataKey="label" width={40} stroke="#94a3b8" fontSize={12} reversed />
            <Tooltip cursor={{ fill: 'rgba(148, 163, 184, 0.1)' }} contentStyle={tooltipStyle} />
            <Bar dataKey="count" name="Reviews" radius={[0, 4, 4, 0]} isAnimationActive={false}>
              {data.map((bar) => (
                <Cell key={bar.label} fill={RATING_COLORS[bar.rating - 1]} />
              ))}
            </Bar>
          </BarChart>
        </ResponsiveContainer>
      </div>
    </section>
  );
});

const MonthlyChart = memo(function MonthlyChart({ data }: { data: MonthPoint[] }) {
  return (
    <section className={card} aria-label="Monthly Trend">
      <h3 className="mb-3 text-base font-semibold text-kst-text">Monthly Trend</h3>
      <div className="h-64" data-testid="monthly-chart">
        <ResponsiveContainer width="100%" height="100%" initialDimension={{ width: 640, height: 256 }}>
          <ComposedChart data={data} margin={{ top: 4, right: 8, bottom: 4, left: 0 }}>
            <CartesianGrid strokeDasharray="3 3" stroke="#334155" vertical={false} />
            <XAxis dataKey="month" stroke="#94a3b8" fontSize={12} />
            <YAxis yAxisId="count" allowDecimals={false} stroke="#94a3b8" fontSize={12} />
            <YAxis yAxisId="rating" orientation="right" domain={[1, 5]} ticks={[1, 2, 3, 4, 5]} stroke="#eab308" fontSize={12} />
            <Tooltip contentStyle={tooltipStyle} />
            <Legend itemSorter={null} wrapperStyle={{ fontSize: 12 }} />
            <Bar yAxisId="count" dataKey="count" name="Review count" fill="#6366f1" radius={[4, 4, 0, 0]} isAnimationActive={false} />
            <Line yAxisId="rating" type="monotone" dataKey="avgRating" name="Avg rating" stroke="#eab308" strokeWidth={2} dot={{ r: 3 }} isAnimationActive={false} />
          </ComposedChart>
        </ResponsiveContainer>
      </div>
    </section>
  );
});

function Stars({ rating }: { rating: number }) {
  return (
    <span className="flex" aria-label={`${rating} stars`}>
      {[1, 2, 3, 4, 5].map((n) => (
        <Star key={n} className={`h-3.5 w-3.5 ${n <= rating ? 'fill-yellow-400 text-yellow-400' : 'text-kst-text-muted'}`} aria-hidden="true" />
      ))}
    </span>
  );
}

interface ReviewEntryProps {
  review: ReviewItem;
  entry: ReviewAnalysisEntry | undefined;
  open: boolean;
  onDraft: () => void;
  onClose: () => void;
  replyBox: ReactNode;
}

function ReviewEntry({ review, entry, open, onDraft, onClose, replyBox }: ReviewEntryProps) {
  const rating = review.starRating;
  const urgency = entry ? URGENCY_STYLES[entry.urgency] : undefined;
  return (
    <li className="rounded-lg border border-kst-border bg-kst-surface-alt p-4" data-testid="review-entry">
      <div className="flex flex-wrap items-center gap-2 text-xs">
        {typeof rating === 'number' && rating >= 1 && rating <= 5 && <Stars rating={rating} />}
        {entry && (
          <span className={`rounded-full border px-2 py-0.5 text-[10px] ${sentimentStyle(entry.sentiment).badge}`} data-testid="sentiment-badge">
            {sentimentStyle(entry.sentiment).label}
          </span>
        )}
        {urgency && <span className={`rounded-full border px-2 py-0.5 text-[10px] ${urgency.badge}`}>{urgency.label}</span>}
        <span className="font-medium text-kst-text-dim">{review.authorName ?? ''}</span>
        <span className="text-kst-text-muted">{localDate(review.lastModifiedSeconds)}</span>
      </div>
      <p className="mt-2 whitespace-pre-wrap break-words text-sm text-kst-text">{review.comment}</p>
      {entry && entry.topics.length > 0 && (
        <div className="mt-2 flex flex-wrap gap-1.5">
          {entry.topics.map((topic, i) => (
            <span key={i} className="rounded-full bg-kst-surface px-2 py-0.5 text-[10px] text-kst-text-muted">{topic}</span>
          ))}
        </div>
      )}
      <div className="mt-3">
        {open ? (
          <button type="button" className={buttonQuiet} onClick={onClose}>
            Close Reply
          </button>
        ) : (
          <button type="button" className={buttonQuiet} onClick={onDraft}>
            <MessageSquare className="h-3.5 w-3.5" aria-hidden="true" />
            Draft Reply
          </button>
        )}
      </div>
      {replyBox}
    </li>
  );
}

interface ReplyBoxProps {
  tone: ReplyTone;
  drafting: boolean;
  text: string;
  copied: boolean;
  onTone: (tone: ReplyTone) => void;
  onText: (text: string) => void;
  onRegenerate: () => void;
  onCopy: () => void;
}

function ReplyBox({ tone, drafting, text, copied, onTone, onText, onRegenerate, onCopy }: ReplyBoxProps) {
  const over = text.length > REPLY_LIMIT;
  return (
    <div className="mt-3 space-y-3 rounded-lg border border-kst-border bg-kst-surface p-3" data-testid="reply-box">
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-xs text-kst-text-muted">Tone:</span>
        {TONES.map((t) => (
          <button
            key={t.value}
            type="button"
            aria-pressed={tone === t.value}
            onClick={() => onTone(t.value)}
            className={`rounded-full border px-2.5 py-1 text-xs ${
              tone === t.value ? 'border-kst-primary bg-kst-primary/15 text-kst-primary' : 'border-kst-border text-kst-text-muted hover:text-kst-text'
            }`}
          >
            {`${t.symbol} ${t.label}`}
          </button>
        ))}
      </div>
      {drafting ? (
        <p role="status" className="flex items-center gap-2 text-xs text-kst-text-muted">
          <LoaderCircle className="h-3.5 w-3.5 animate-spin text-kst-primary" aria-hidden="true" />
          Drafting reply...
        </p>
      ) : (
        <>
          <textarea
            aria-label="Reply text"
            value={text}
            onChange={(e) => onText(e.target.value)}
            rows={5}
            className="w-full resize-y rounded-lg border border-kst-border bg-kst-bg p-2 text-sm text-kst-text focus:border-kst-primary focus:outline-none"
          />
          <div className="flex flex-wrap items-center gap-2">
            <span className={`text-xs ${over ? 'text-red-400' : 'text-kst-text-muted'}`}>
              {`${text.length}/${formatWhole(REPLY_LIMIT)} characters`}
              {over && ' (over limit)'}
            </span>
            <div className="ml-auto flex gap-2">
              <button type="button" className={buttonQuiet} onClick={onRegenerate}>
                <RefreshCw className="h-3.5 w-3.5" aria-hidden="true" />
                Regenerate
              </button>
              <button type="button" className={buttonPrimary} onClick={onCopy}>
                {copied ? <Check className="h-3.5 w-3.5" aria-hidden="true" /> : <Copy className="h-3.5 w-3.5" aria-hidden="true" />}
                {copied ? 'Copied!' : 'Copy to Clipboard'}
              </button>
            </div>
          </div>
        </>
      )}
      <p className="text-[11px] text-kst-text-muted">
        Edit the reply above, then copy and paste into Google Play Console → Ratings &amp; Reviews → Reply.
      </p>
    </div>
  );
}
