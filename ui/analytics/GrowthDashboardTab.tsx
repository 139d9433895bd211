import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { ChevronRight, LoaderCircle, RefreshCw } from 'lucide-react';
import { Line, LineChart, YAxis } from 'recharts';
import { formatCount, formatDays, formatRank, formatScoreOutOf, formatWhole } from '../api/figures';
import { scorePanelClass, scoreTextClass } from '../api/utils';
import { ReadFailure } from '../components/ReadFailure';
import { getAiCache, getAllRankHistory, getLatestRanks, getTrackedKeywords, valueOrThrow } from '../db/index';
import { errorText } from '../errors/index';
import { isDraftReadFor, useListingDraftStore } from '../publishing/useListingDraftStore';
import { computeAsoScore } from '../research/aso';
import { useNavigationStore } from '../stores/navigationStore';
import type { AnalyticsTabId } from './AnalyticsPage';
import {
  RANK_HISTORY_DAYS, SPARKLINE_COLORS, asoVerdict, difficultyTextClass, easeTileClass, rankTextClass, rankingRows, sparklines,
  topActions, type RankingRow, type SparkPoint,
} from './growthDashboard';
import type { BreakoutResult, ConversionResult, ReputationResult } from './prompts/growthPrompts';
import type { BarrierResult } from './prompts/marketPrompts';
import { reviewSummaryOf, reviewTotal, type ReviewSummary } from './reviewSummary';

export interface GrowthDashboardTabProps {
  onNavigateTab: (tab: AnalyticsTabId) => void;
  onRefreshAll: () => void;
  refreshing: boolean;
  barrierData: BarrierResult | null;
  breakoutData: BreakoutResult | null;
  brandData: ReputationResult | null;
  conversionData: ConversionResult | null;
}

interface DashboardReads {
  packageName: string;
  reviewsRead: boolean;
  ranksRead: boolean;
  reviews: ReviewSummary | null;
  rows: RankingRow[];
  lines: Map<string, SparkPoint[]>;
  /** Why the last read of the review analysis, or of the ranks, failed; empty when it did not. */
  reviewError: string;
  rankError: string;
}

type DashboardRead = 'reviews' | 'ranks';

const emptyReads = (packageName: string): DashboardReads => ({
  packageName, reviewsRead: false, ranksRead: false, reviews: null, rows: [], lines: new Map(), reviewError: '', rankError: '',
});

function useDashboardReads(packageName: string): DashboardReads & { retry: (read: DashboardRead) => void } {
  const [reads, setReads] = useState<DashboardReads>(() => emptyReads(packageName));
  // Counts the showings of an app: answers for a showing that is over are dropped (the next app's
  // reads are already running), those of a retry within the same showing are kept.
  const showing = useRef(0);

  const read = useCallback((app: string, what: DashboardRead) => {
    const mine = showing.current;
    const keep = (change: Partial<DashboardReads>) => {
      if (showing.current === mine) setReads((r) => (r.packageName === app ? { ...r, ...change } : r));
    };
    // A failed read shows its error with a retry beside what is already shown.
    if (what === 'reviews') {
      keep({ reviewError: '' });
      getAiCache(app, 'reviewIntel')
        .then((stored) => valueOrThrow(stored))
        .then(
          (value) => {
            const reviews = reviewSummaryOf(value);
            keep(reviews ? { reviews, reviewsRead: true } : { reviewsRead: true });
          },
          (e) => {
            console.error('[Kestrava] The cached review analysis could not be read:', e);
            keep({ reviewError: errorText(e) });
          },
        );
      return;
    }
    keep({ rankError: '' });
    void (async () => {
      try {
        const tracked = valueOrThrow(await getTrackedKeywords(app));
        if (tracked.length > 0) {
          const [latestRead, historyRead] = await Promise.all([getLatestRanks(app), getAllRankHistory(app, RANK_HISTORY_DAYS)]);
          const latest = valueOrThrow(latestRead);
          const history = valueOrThrow(historyRead);
          keep({ rows: rankingRows(latest, history), lines: sparklines(tracked.map((t) => t.keyword), history) });
        }
        keep({ ranksRead: true });
      } catch (e) {
        console.error('[Kestrava] Rank data could not be read:', e);
        keep({ rankError: errorText(e) });
      }
    })();
  }, []);

  useEffect(() => {
    showing.current += 1;
    setReads(emptyReads(packageName));
    if (!packageName) return;
    read(packageName, 'reviews');
    read(packageName, 'ranks');
  }, [packageName, read]);

  const retry = useCallback((what: DashboardRead) => read(packageName, what), [packageName, read]);
  return { ...(reads.packageName === packageName ? reads : emptyReads(packageName)), retry };
}

function Card({ title, action, children }: { title: string; action?: { label: string; onClick: () => void }; children: ReactNode }) {
  return (
    <section aria-label={title} className="rounded-xl border border-kst-border bg-kst-surface p-5">
      <div className="mb-4 flex items-center justify-between gap-3">
        <h3 className="text-sm font-semibold text-kst-text">{title}</h3>
        {action && (
          <button type="button" onClick={action.onClick} className="flex items-center gap-1 text-xs text-kst-primary hover:underline">
            {action.label}
            <ChevronRight className="h-3 w-3" aria-hidden="true" />
          </button>
        )}
      </div>
      {children}
    </section>
  );
}

function Tile({ label, panel, onClick, children }: { label: string; panel: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onClick}
      data-tile={label}
      className={`flex min-w-0 flex-col items-start rounded-xl border p-4 text-left transition-colors hover:border-kst-primary/50 ${panel}`}
    >
      <span className="text-xs font-medium uppercase tracking-wide text-kst-text-muted">{label}</span>
      {children}
    </button>
  );
}

function Sparkline({ points, color }: { points: SparkPoint[]; color: string }) {
  return (
    <LineChart width={96} height={28} data={points} margin={{ top: 3, right: 2, bottom: 3, left: 2 }}>
      <YAxis hide reversed domain={['dataMin', 'dataMax']} dataKey="rank" />
      <Line type="monotone" dataKey="rank" stroke={color} strokeWidth={2} dot={false} isAnimationActive={false} />
    </LineChart>
  );
}

function TrendMark({ row }: { row: RankingRow }) {
  switch (row.trend) {
    case 'up':
      return <span className="text-emerald-400">{` +${formatWhole(row.change)}`}</span>;
    case 'down':
      return <span className="text-red-400">{` -${formatWhole(row.change)}`}</span>;
    case 'stable':
      return <span className="text-kst-text-dim">—</span>;
    case 'lost':
      return <span className="rounded bg-red-500/15 px-1.5 py-0.5 text-[10px] font-bold text-red-400">LOST</span>;
    default:
      return <span className="rounded bg-kst-primary/15 px-1.5 py-0.5 text-[10px] font-bold text-kst-primary">NEW</span>;
  }
}

const sentimentSegments = [
  { key: 'positive', label: 'Positive', bar: 'bg-emerald-400' },
  { key: 'neutral', label: 'Neutral', bar: 'bg-gray-400' },
  { key: 'mixed', label: 'Mixed', bar: 'bg-amber-400' },
  { key: 'negative', label: 'Negative', bar: 'bg-red-400' },
] as const;
const countLabels = [
  { key: 'positive', label: 'Positive', text: 'text-emerald-400' },
  { key: 'negative', label: 'Negative', text: 'text-red-400' },
  { key: 'mixed', label: 'Mixed', text: 'text-amber-400' },
  { key: 'neutral', label: 'Neutral', text: 'text-kst-text-muted' },
] as const;

function issueChipClass(sentiment: string): string {
  if (sentiment === 'negative') return 'border-red-500/30 bg-red-500/10 text-red-400';
  if (sentiment === 'mixed') return 'border-amber-500/30 bg-amber-500/10 text-amber-400';
  return 'border-kst-border bg-kst-surface-alt text-kst-text-muted';
}

function ReviewPulse({ reviews }: { reviews: ReviewSummary }) {
  const total = reviewTotal(reviews);
  return (
    <div>
      <div className="flex h-3 w-full overflow-hidden rounded-full bg-kst-surface-alt" aria-label="Sentiment shares">
        {total > 0 &&
          sentimentSegments
            .filter((s) => reviews[s.key] > 0)
            .map((s) => <div key={s.key} className={s.bar} style={{ width: `${(reviews[s.key] / total) * 100}%` }} title={`${s.label}: ${formatWhole(reviews[s.key])}`} />)}
      </div>
      <dl className="mt-3 grid grid-cols-4 gap-2 text-center">
        {countLabels.map((c) => (
          <div key={c.key}>
            <dt className="text-[11px] text-kst-text-muted">{c.label}</dt>
            <dd className={`text-lg font-bold ${c.text}`}>{formatWhole(reviews[c.key])}</dd>
          </div>
        ))}
      </dl>
      {reviews.topIssues.length > 0 && (
        <ul className="mt-3 flex flex-wrap gap-1.5" aria-label="Top issues">
          {reviews.topIssues.slice(0, 5).map((issue, i) => (
            <li key={`${issue.topic}-${i}`} className={`max-w-full truncate rounded-full border px-2 py-0.5 text-xs ${issueChipClass(issue.sentiment)}`}>
              {`${issue.topic} ×${formatWhole(issue.count)}`}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function GrowthDashboardTab({ onNavigateTab, onRefreshAll, refreshing, barrierData, breakoutData, brandData, conversionData }: GrowthDashboardTabProps) {
  const selected = useNavigationStore((s) => s.selectedApp);
  const packageName = selected?.packageName ?? '';
  const {
    appName, shortDescription, fullDescription, category, privacyPolicyUrl, contactEmail, assets, remoteAssets, packageName: draftPackage, isLoading: draftLoading, loadError,
  } = useListingDraftStore();
  const draftScore = useMemo(
    () => computeAsoScore({ appName, shortDescription, fullDescription, category, privacyPolicyUrl, contactEmail, assets, remoteAssets }).score,
    [appName, shortDescription, fullDescription, category, privacyPolicyUrl, contactEmail, assets, remoteAssets],
  );
  // Only the selected app's loaded draft is scored. During a switch the store holds the app left,
  // then a blank draft, then this app's half-loaded one: meanwhile the app's last score stands, and
  // right after a switch there is none.
  const draftIsCurrent = isDraftReadFor({ packageName: draftPackage, isLoading: draftLoading, loadError }, packageName);
  const lastScore = useRef<{ packageName: string; score: number } | null>(null);
  if (draftIsCurrent) lastScore.current = { packageName, score: draftScore };
  const aso = draftIsCurrent ? draftScore : lastScore.current?.packageName === packageName ? lastScore.current.score : null;
  const reads = useDashboardReads(packageName);

  if (!packageName) {
    return <p className="py-12 text-center text-sm text-kst-text-muted">Select an app to see your growth dashboard</p>;
  }

  const shownName = (draftPackage === packageName && appName.trim()) || selected?.appName || packageName;
  const actions = topActions({
    asoScore: aso,
    barrier: barrierData,
    breakout: breakoutData,
    conversion: conversionData,
    brand: brandData,
    reviews: reads.reviews,
    ranksKnown: reads.ranksRead,
    rankingRows: reads.rows.length,
  });
  const nothingKnown = !barrierData && !breakoutData && !brandData && !conversionData && !reads.reviews;

  return (
    <div className="space-y-6">
      <div className="flex flex-wrap items-center gap-3">
        <div className="min-w-0 flex-1">
          <h2 className="text-lg font-semibold text-kst-text">Growth Dashboard</h2>
          <p className="truncate text-sm text-kst-text-muted">{`${shownName} — health overview from cached analyses`}</p>
        </div>
        <button
          type="button"
          onClick={onRefreshAll}
          disabled={refreshing}
          className="flex items-center gap-2 rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg hover:bg-kst-primary-hover disabled:cursor-not-allowed disabled:opacity-60"
        >
          {refreshing ? <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden="true" /> : <RefreshCw className="h-4 w-4" aria-hidden="true" />}
          Refresh All
        </button>
      </div>

      <div className="grid grid-cols-2 gap-4 lg:grid-cols-4">
        <Tile label="ASO Score" panel={aso !== null ? scorePanelClass(aso) : 'border-kst-border bg-kst-surface'} onClick={() => onNavigateTab('aso')}>
          {aso !== null ? (
            <>
              <span className={`mt-2 text-2xl font-bold ${scoreTextClass(aso)}`}>{formatScoreOutOf(aso, { high: 100 })}</span>
              <span className="text-xs text-kst-text-muted">{asoVerdict(aso)}</span>
            </>
          ) : (
            <LoaderCircle className="mt-3 h-5 w-5 animate-spin text-kst-primary" aria-hidden="true" />
          )}
        </Tile>
        <Tile label="Market" panel={barrierData ? easeTileClass(barrierData.difficultyScore) : 'border-kst-border bg-kst-surface'} onClick={() => onNavigateTab('market')}>
          {barrierData ? (
            <>
              <span className={`mt-2 text-2xl font-bold ${difficultyTextClass(barrierData.difficulty)}`}>{barrierData.difficulty}</span>
              <span className="text-xs text-kst-text-muted">{`${formatScoreOutOf(barrierData.difficultyScore, { high: 10, decimals: 1 })} difficulty`}</span>
            </>
          ) : (
            <span className="mt-2 text-sm text-kst-text-dim">Not analyzed yet</span>
          )}
        </Tile>
        <Tile label="Breakout" panel={breakoutData ? easeTileClass(breakoutData.difficultyScore) : 'border-kst-border bg-kst-surface'} onClick={() => onNavigateTab('market')}>
          {breakoutData ? (
            <>
              <span className="mt-2 max-w-full truncate text-2xl font-bold text-kst-text">{formatCount(breakoutData.estimatedInstalls) || '—'}</span>
              <span className="text-xs text-kst-text-muted">{breakoutData.timeframeDays === undefined ? 'est. installs' : `est. installs in ${formatDays(breakoutData.timeframeDays)}d`}</span>
            </>
          ) : (
            <span className="mt-2 text-sm text-kst-text-dim">Run Market Intel first</span>
          )}
        </Tile>
        <Tile label="Brand" panel={brandData ? scorePanelClass(brandData.overallScore) : 'border-kst-border bg-kst-surface'} onClick={() => onNavigateTab('aso')}>
          {brandData ? (
            <>
              <span className={`mt-2 text-2xl font-bold ${scoreTextClass(brandData.overallScore)}`}>{formatScoreOutOf(brandData.overallScore, { high: 100 })}</span>
              <span className="text-xs text-kst-text-muted">Authority score</span>
            </>
          ) : (
            <span className="mt-2 text-sm text-kst-text-dim">Not analyzed yet</span>
          )}
        </Tile>
      </div>

      <div className="grid gap-4 lg:grid-cols-2">
        <Card title="Keyword Rankings" action={{ label: 'View details', onClick: () => onNavigateTab('ranks') }}>
          {reads.rows.length === 0 && reads.rankError ? null : !reads.ranksRead && reads.rows.length === 0 ? (
            <p className="flex items-center gap-2 text-sm text-kst-text-muted">
              <LoaderCircle className="h-4 w-4 animate-spin text-kst-primary" aria-hidden="true" />
              Loading rank data...
            </p>
          ) : reads.rows.length === 0 ? (
            <div className="text-sm">
              <p className="text-kst-text-muted">No keywords tracked yet</p>
              <button type="button" onClick={() => onNavigateTab('ranks')} className="mt-2 text-kst-primary hover:underline">
                Start tracking keywords →
              </button>
            </div>
          ) : (
            <ul className="divide-y divide-kst-border">
              {reads.rows.map((row, i) => {
                const points = reads.lines.get(row.keyword) ?? [];
                return (
                  <li key={row.keyword} data-keyword={row.keyword} className="flex items-center gap-3 py-2">
                    <span className="min-w-0 flex-1 truncate text-sm text-kst-text" title={row.keyword}>
                      {row.keyword}
                    </span>
                    <span className="h-7 w-24 shrink-0">{points.length >= 2 && <Sparkline points={points} color={SPARKLINE_COLORS[i % SPARKLINE_COLORS.length]} />}</span>
                    <span className={`w-12 shrink-0 text-right font-mono text-sm font-bold ${row.rank !== null ? rankTextClass(row.rank) : row.trend === 'lost' ? 'text-red-400' : 'text-kst-text-dim'}`}>
                      {row.rank !== null ? formatRank(row.rank, { hash: true }) || '—' : '50+'}
                    </span>
                    <span className="w-12 shrink-0 text-right font-mono text-xs">
                      <TrendMark row={row} />
                    </span>
                  </li>
                );
              })}
            </ul>
          )}
          {reads.rankError && <ReadFailure text={`Rank data could not be loaded: ${reads.rankError}`} onRetry={() => reads.retry('ranks')} />}
        </Card>

        <Card title="Review Pulse" action={{ label: 'View reviews', onClick: () => onNavigateTab('trends') }}>
          {reads.reviews ? (
            <ReviewPulse reviews={reads.reviews} />
          ) : reads.reviewError ? null : (
            <div className="text-sm">
              <p className="text-kst-text-muted">No sentiment data yet</p>
              <button type="button" onClick={() => onNavigateTab('trends')} className="mt-2 text-kst-primary hover:underline">
                Analyze reviews →
              </button>
            </div>
          )}
          {reads.reviewError && <ReadFailure text={`Review analysis could not be loaded: ${reads.reviewError}`} onRetry={() => reads.retry('reviews')} />}
        </Card>
      </div>

      <Card title="Top Actions">
        {actions.length === 0 ? (
          <p className="text-sm text-kst-text-muted">Looking good! No urgent actions right now.</p>
        ) : (
          <ol className="space-y-2">
            {actions.map((action, i) => (
              <li key={action.label}>
                <button
                  type="button"
                  onClick={() => onNavigateTab(action.tab)}
                  className="flex w-full items-center gap-3 rounded-lg border border-kst-border bg-kst-surface-alt/40 px-3 py-2 text-left hover:border-kst-primary/50"
                >
                  <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full bg-kst-primary/15 text-xs font-bold text-kst-primary">{i + 1}</span>
                  <span className="min-w-0 flex-1">
                    <span className="block text-sm font-medium text-kst-text">{action.label}</span>
                    <span className="block truncate text-xs text-kst-text-muted">{action.detail}</span>
                  </span>
                  <ChevronRight className="h-4 w-4 shrink-0 text-kst-text-dim" aria-hidden="true" />
                </button>
              </li>
            ))}
          </ol>
        )}
      </Card>

      {reads.reviewsRead && reads.ranksRead && nothingKnown && (
        <div className="rounded-xl border border-dashed border-kst-border p-5 text-center text-sm text-kst-text-muted">
          <p>Your dashboard populates as you use the Analytics tabs. Run ASO Score, Market Intel, or Review analysis to see your data here.</p>
          <button type="button" onClick={() => onNavigateTab('aso')} className="mt-2 text-kst-primary hover:underline">
            Start with ASO Score →
          </button>
        </div>
      )}
    </div>
  );
}
