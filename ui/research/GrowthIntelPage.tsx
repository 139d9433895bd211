// Growth Intel: plans the selected app's first weeks on the store. A budget planner (arithmetic on
// category cost-per-install figures), a 30-day strategy and a retention estimate from Gemini; each
// result is kept in the AI cache per app and can be exported as a PDF report. The Analytics page's
// barrier and competitor results make the figures and prompts specific to the app's niche.

import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  Activity,
  ArrowRight,
  Calculator,
  ChevronDown,
  ChevronRight,
  CircleHelp,
  Loader2,
  Rocket,
  TrendingDown,
  TrendingUp,
  TriangleAlert,
} from 'lucide-react';
import { FIGURE_RANGES, formatCount, formatDays, formatMoney, formatMultiple, formatPercent, formatScore, formatScoreOutOf, formatWhole } from '../api/figures';
import { scoreBarClass, scoreTextClass } from '../api/utils';
import { ReadFailure } from '../components/ReadFailure';
import { getAiCache, valueOrThrow } from '../db/index';
import { cacheIfLatest, startStoringRun, type StoringRun } from '../db/runOrder';
import { userErrorMessage } from '../errors/index';
import { isDraftReadFor, useListingDraftStore } from '../publishing/useListingDraftStore';
import { MinusIcon, PdfExportButton } from '../reports/PdfExportButton';
import { useNavigationStore } from '../stores/navigationStore';
import { loadAppIntoDraft } from './appLoader';
import { computeAsoScore } from './aso';
import { TabbedPageHeader, type PageTab } from './TabbedPageHeader';
import {
  TILE_THRESHOLDS,
  benchmarkFor,
  cpiPlaceholder,
  cpiRangeLine,
  difficultyOf,
  marketLabel,
  nicheAdjustedCpi,
  nicheContext,
  parseAmount,
  projectVelocity,
  startBudget,
  toneFor,
  type Tone,
} from './budgetPlanner';
import {
  competitorCount as countCompetitors,
  normalizeBarrier,
  normalizeRetention,
  normalizeStrategy,
  normalizeVelocity,
  type NicheBarrier,
  type RetentionDocument,
  type StrategyDocument,
  type VelocityForecast,
} from './growthDocuments';
import { exportRetentionPdf, exportStrategyPdf, exportVelocityPdf, retentionPdfName, strategyPdfName, velocityPdfName } from './growthPdfExport';
import {
  benchmarkLabel,
  clampRate,
  estimateRetentionImpact,
  generateGrowthStrategy,
  hasAnyRate,
  parseInstalls,
  type RetentionDay,
} from './growthPrompts';

type TabId = 'planner' | 'strategy' | 'retention';

const TABS: ReadonlyArray<PageTab<TabId>> = [
  { id: 'planner', label: 'Budget Planner', icon: Calculator },
  { id: 'strategy', label: '30-Day Strategy', icon: Rocket },
  { id: 'retention', label: 'Retention Impact', icon: Activity },
];

const toneText: Record<Tone, string> = { green: 'text-green-400', amber: 'text-amber-400', red: 'text-red-400' };
const toneDot: Record<Tone, string> = { green: 'bg-green-400', amber: 'bg-amber-400', red: 'bg-red-400' };

const inputClass =
  'w-full rounded-lg border border-kst-border bg-kst-surface-alt px-3 py-2 text-sm text-kst-text placeholder:text-kst-text-muted focus:border-kst-primary focus:outline-none';
const primaryButton =
  'flex items-center justify-center gap-2 rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-60';

/** Everything the page holds for the app it shows. */
interface Results {
  velocity: VelocityForecast | null;
  strategy: StrategyDocument | null;
  retention: RetentionDocument | null;
  barrier: NicheBarrier | null;
  competitors: number;
}

const noResults = (): Results => ({ velocity: null, strategy: null, retention: null, barrier: null, competitors: 0 });

const CACHED = ['strategy', 'retention', 'velocity', 'barrier', 'competitors'] as const;
type Cached = (typeof CACHED)[number];

/** How each cache entry is taken into the page's results. */
const takeCached: Record<Cached, (value: unknown) => Partial<Results>> = {
  strategy: (v) => ({ strategy: normalizeStrategy(v) }),
  retention: (v) => ({ retention: normalizeRetention(v) }),
  velocity: (v) => ({ velocity: normalizeVelocity(v) }),
  barrier: (v) => ({ barrier: normalizeBarrier(v) }),
  competitors: (v) => ({ competitors: countCompetitors(v) }),
};

const cachedName: Record<Cached, string> = {
  strategy: 'The saved 30-day strategy',
  retention: 'The saved retention estimate',
  velocity: 'The saved install forecast',
  barrier: 'The category barrier from Market Intel',
  competitors: 'The competitor list from Analytics',
};

type RunId = 'planner' | 'strategy' | 'retention';

type Stored = 'strategy' | 'retention' | 'velocity';

/** How a failed save names what it stored: "… could not be saved: " and the reason follow. */
const storedName: Record<Stored, string> = {
  strategy: 'The 30-day strategy',
  retention: 'The retention estimate',
  velocity: 'The install forecast',
};

/**
 * The entries each run replaces or reads. While one of them could not be read, the run stays
 * off: its result would be stored over an entry nobody has seen, or be made as if the barrier or
 * the competitors were not there.
 */
const runNeeds: Record<RunId, readonly Cached[]> = {
  planner: ['velocity', 'barrier'],
  strategy: ['strategy', 'barrier', 'competitors'],
  retention: ['retention', 'barrier', 'competitors'],
};

// ---- small parts ---------------------------------------------------------------------------------

function Panel({ title, aside, children }: { title: ReactNode; aside?: ReactNode; children: ReactNode }) {
  return (
    <section className="rounded-xl border border-kst-border bg-kst-surface p-5">
      <div className="mb-3 flex flex-wrap items-center justify-between gap-2">
        <h2 className="flex items-center gap-2 text-lg font-semibold text-kst-text">{title}</h2>
        {aside}
      </div>
      {children}
    </section>
  );
}

function ErrorLine({ message }: { message: string }) {
  if (!message) return null;
  return (
    <p role="alert" className="mt-3 whitespace-pre-wrap text-sm text-red-400">
      {message}
    </p>
  );
}

function Heading({ children }: { children: ReactNode }) {
  return <h3 className="mb-2 mt-5 text-sm font-semibold uppercase tracking-wide text-kst-text-dim">{children}</h3>;
}

function Arrowed({ items }: { items: string[] }) {
  return (
    <ul className="space-y-1.5">
      {items.map((item, i) => (
        <li key={i} className="flex gap-2 text-sm text-kst-text">
          <ArrowRight className="mt-0.5 h-4 w-4 shrink-0 text-kst-primary" aria-hidden="true" />
          <span>{item}</span>
        </li>
      ))}
    </ul>
  );
}

function Tile({ label, value, className }: { label: string; value: string; className?: string }) {
  return (
    <div className="rounded-lg border border-kst-border bg-kst-surface-alt p-3 text-center">
      <div className={`text-xl font-bold ${className ?? 'text-kst-text'}`}>{value}</div>
      <div className="mt-1 text-xs text-kst-text-muted">{label}</div>
    </div>
  );
}

function HelpToggle({ label, open, onToggle }: { label: string; open: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      onClick={onToggle}
      aria-expanded={open}
      aria-label={`About ${label}`}
      title={`About ${label}`}
      className={`rounded p-0.5 ${open ? 'text-kst-primary' : 'text-kst-text-muted hover:text-kst-text'}`}
    >
      <CircleHelp className="h-3.5 w-3.5" aria-hidden="true" />
    </button>
  );
}

// ---- budget planner ------------------------------------------------------------------------------

function BudgetPlanner(props: {
  appName: string;
  category: string;
  barrier: NicheBarrier | null;
  held: VelocityForecast | null;
  /** False until the app's draft is loaded: its category decides the costs. */
  ready: boolean;
  onForecast: (forecast: VelocityForecast) => void;
}) {
  const { appName, category, barrier, held, ready, onForecast } = props;
  const [budget, setBudget] = useState(() => formatWhole(startBudget(held), FIGURE_RANGES.money));
  const [override, setOverride] = useState('');
  const [help, setHelp] = useState<{ budget: boolean; cpi: boolean }>({ budget: false, cpi: false });
  const bench = benchmarkFor(category);
  const autoCpi = nicheAdjustedCpi(bench, barrier);
  const market = marketLabel(category, barrier);

  const calculate = () => {
    if (!ready) return;
    const forecast = projectVelocity({ appName, category, barrier, budget, cpiOverride: override });
    if (forecast) onForecast(forecast);
  };

  return (
    <Panel title="Growth Budget Planner">
      <p className="mb-4 text-sm text-kst-text-muted">
        {appName
          ? `Estimate how many users your ad budget could reach for ${appName} (${market}).`
          : 'Estimate how many users your ad budget could reach based on category benchmarks.'}
      </p>
      <div className="grid gap-4 sm:grid-cols-2">
        <div>
          <div className="mb-1 flex items-center gap-1.5">
            <label htmlFor="growth-budget" className="text-xs font-medium text-kst-text-dim">
              Monthly Ad Budget ($)
            </label>
            <HelpToggle label="the monthly budget" open={help.budget} onToggle={() => setHelp((h) => ({ ...h, budget: !h.budget }))} />
          </div>
          {help.budget && (
            <p className="mb-2 rounded-md bg-kst-surface-alt p-2 text-xs text-kst-text-dim">
              How much you plan to spend per month on Google Ads (UAC) or other paid acquisition channels to drive users to your Play
              Store listing.
            </p>
          )}
          <input id="growth-budget" type="number" min={0} value={budget} onChange={(e) => setBudget(e.target.value)} className={inputClass} />
        </div>
        <div>
          <div className="mb-1 flex items-center gap-1.5">
            <label htmlFor="growth-cpi" className="text-xs font-medium text-kst-text-dim">
              CPI Override ($)
            </label>
            <HelpToggle label="the cost per install" open={help.cpi} onToggle={() => setHelp((h) => ({ ...h, cpi: !h.cpi }))} />
          </div>
          {help.cpi && (
            <p className="mb-2 rounded-md bg-kst-surface-alt p-2 text-xs text-kst-text-dim">
              <strong className="text-kst-text">Cost Per Install (CPI)</strong> — the average price you pay for each user who installs your
              app through a paid ad. Leave blank to use the category average. If you already run Google Ads, enter your actual CPI here for a
              more accurate projection.
            </p>
          )}
          <input
            id="growth-cpi"
            type="number"
            min={0}
            step="0.01"
            value={override}
            placeholder={cpiPlaceholder(autoCpi)}
            onChange={(e) => setOverride(e.target.value)}
            className={inputClass}
          />
          <p className="mt-1 text-xs text-kst-text-muted">{cpiRangeLine(bench, category, barrier)}</p>
        </div>
      </div>
      <button type="button" disabled={!ready} onClick={calculate} className={`${primaryButton} mt-4`}>
        <Calculator className="h-4 w-4" aria-hidden="true" />
        Calculate Projections
      </button>
      {held && <VelocityView forecast={held} />}
    </Panel>
  );
}

export function VelocityView({ forecast }: { forecast: VelocityForecast }) {
  const largest = Math.max(1, ...forecast.timeline.map((w) => w.installs));
  return (
    <div className="mt-6" data-result="velocity">
      <div className="grid grid-cols-2 gap-3 sm:grid-cols-4">
        <Tile label="Daily Installs" value={formatCount(forecast.dailyInstalls)} className={toneText[toneFor(forecast.dailyInstalls, ...TILE_THRESHOLDS.daily)]} />
        <Tile label="Weekly" value={formatCount(forecast.weeklyInstalls)} className={toneText[toneFor(forecast.weeklyInstalls, ...TILE_THRESHOLDS.weekly)]} />
        <Tile label="Monthly" value={formatCount(forecast.monthlyInstalls)} className={toneText[toneFor(forecast.monthlyInstalls, ...TILE_THRESHOLDS.monthly)]} />
        <Tile label="Est. Rank" value={forecast.estimatedRank} className="text-kst-primary" />
      </div>
      <p className="mt-4 text-sm text-kst-text-dim">{forecast.summary}</p>
      {forecast.timeline.length > 0 && (
        <>
          <Heading>8-Week Projection</Heading>
          <ul className="space-y-1.5">
            {forecast.timeline.map((w) => (
              <li key={w.week} className="flex items-center gap-3 text-xs">
                <span className="w-10 shrink-0 text-kst-text-muted">Wk {formatWhole(w.week)}</span>
                <div className="h-4 min-w-0 flex-1 overflow-hidden rounded bg-kst-surface-alt">
                  <div className="h-full rounded bg-kst-primary/70" style={{ width: `${Math.max(2, (w.installs / largest) * 100)}%` }} />
                </div>
                <span className="w-40 shrink-0 text-right text-kst-text">
                  +{formatCount(w.installs)} ({formatCount(w.cumulative)} total)
                </span>
                <span className="w-16 shrink-0 text-right text-kst-text-muted">{w.rank}</span>
              </li>
            ))}
          </ul>
        </>
      )}
      {forecast.recommendations.length > 0 && (
        <>
          <Heading>Velocity Tips</Heading>
          <Arrowed items={forecast.recommendations} />
        </>
      )}
    </div>
  );
}

// ---- strategy ------------------------------------------------------------------------------------

function focusBadgeClass(focus: string): string {
  const f = focus.toLowerCase();
  if (f.includes('aso foundation')) return 'bg-blue-500/15 text-blue-400';
  if (f.includes('initial traction')) return 'bg-amber-500/15 text-amber-400';
  if (f.includes('paid + organic mix')) return 'bg-purple-500/15 text-purple-400';
  if (f.includes('optimization')) return 'bg-green-500/15 text-green-400';
  return 'bg-kst-primary/15 text-kst-primary';
}

function StrategyPanel(props: {
  hasDescription: boolean;
  strategy: StrategyDocument | null;
  loading: boolean;
  /** False while an entry the strategy replaces or reads could not be read. */
  ready: boolean;
  error: string;
  onGenerate: (budget: number) => void;
}) {
  const [budget, setBudget] = useState('500');
  if (!props.hasDescription) {
    return (
      <Panel title="30-Day Breakout Strategy">
        <p className="text-sm text-kst-text-muted">Add a description in the Listing Editor to generate a breakout strategy.</p>
      </Panel>
    );
  }
  const label = props.loading ? 'Generating…' : props.strategy ? 'Regenerate' : 'Generate Strategy';
  return (
    <Panel
      title={
        <>
          30-Day Breakout Strategy
          <span className="rounded-full bg-violet-500/15 px-2 py-0.5 text-[10px] font-semibold uppercase tracking-wide text-violet-300">
            Signature
          </span>
        </>
      }
    >
      <div className="flex flex-wrap items-end gap-3">
        <div>
          <label htmlFor="growth-strategy-budget" className="mb-1 block text-xs font-medium text-kst-text-dim">
            Monthly Budget ($)
          </label>
          <input
            id="growth-strategy-budget"
            type="number"
            min={0}
            value={budget}
            onChange={(e) => setBudget(e.target.value)}
            className={`${inputClass} w-40`}
          />
        </div>
        <button type="button" disabled={props.loading || !props.ready} onClick={() => props.ready && props.onGenerate(parseAmount(budget))} className={primaryButton}>
          {props.loading ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Rocket className="h-4 w-4" aria-hidden="true" />}
          {label}
        </button>
      </div>
      <p className="mt-1 text-xs text-kst-text-muted">Enter $0 for organic-only strategies</p>
      <ErrorLine message={props.error} />
      {props.strategy && <StrategyView strategy={props.strategy} />}
    </Panel>
  );
}

function StrategyWeekRow({ week }: { week: StrategyDocument['weeks'][number] }) {
  const [open, setOpen] = useState(false);
  return (
    <li className="rounded-lg border border-kst-border bg-kst-surface-alt">
      <button type="button" onClick={() => setOpen((o) => !o)} aria-expanded={open} className="flex w-full flex-wrap items-center gap-2 p-3 text-left">
        {open ? <ChevronDown className="h-4 w-4 text-kst-text-muted" aria-hidden="true" /> : <ChevronRight className="h-4 w-4 text-kst-text-muted" aria-hidden="true" />}
        <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full bg-kst-primary/15 text-xs font-bold text-kst-primary">{formatWhole(week.week)}</span>
        <span className="min-w-0 flex-1 text-sm font-semibold text-kst-text">{week.title}</span>
        {week.focus && <span className={`rounded-full px-2 py-0.5 text-[11px] font-medium ${focusBadgeClass(week.focus)}`}>{week.focus}</span>}
        {formatMoney(week.budget) && <span className="text-xs text-kst-text-dim">{formatMoney(week.budget)}</span>}
        {formatCount(week.expectedInstalls) && <span className="text-xs text-kst-text-dim">~{formatCount(week.expectedInstalls)} installs</span>}
        {!open && week.milestone && <span className="basis-full pl-14 text-xs text-kst-text-muted">{week.milestone}</span>}
      </button>
      {open && (
        <div className="border-t border-kst-border px-4 py-3">
          <Arrowed items={week.actions} />
          {week.milestone && <p className="mt-2 text-xs text-kst-text-dim">🎯 Milestone: {week.milestone}</p>}
        </div>
      )}
    </li>
  );
}

export function StrategyView({ strategy }: { strategy: StrategyDocument }) {
  return (
    <div className="mt-6" data-result="strategy">
      <div className="rounded-lg border border-kst-primary/30 bg-kst-primary/5 p-4">
        <h3 className="text-base font-semibold text-kst-text">{strategy.title}</h3>
        {strategy.summary && <p className="mt-1 text-sm text-kst-text-dim">{strategy.summary}</p>}
        <div className="mt-2 flex flex-wrap gap-4 text-sm text-kst-text">
          {formatMoney(strategy.totalBudget) && <span>💰 Budget: {formatMoney(strategy.totalBudget)}</span>}
          {formatCount(strategy.estimatedInstalls) && <span>📈 Target: ~{formatCount(strategy.estimatedInstalls)} installs</span>}
        </div>
      </div>
      {strategy.weeks.length > 0 && (
        <>
          <Heading>Week-by-Week Plan</Heading>
          <ul className="space-y-2">
            {strategy.weeks.map((w, i) => (
              <StrategyWeekRow key={i} week={w} />
            ))}
          </ul>
        </>
      )}
      {strategy.asoFixes.length > 0 && (
        <>
          <Heading>Priority ASO Fixes</Heading>
          <ol className="space-y-1.5">
            {strategy.asoFixes.map((fix, i) => (
              <li key={i} className="flex gap-2 text-sm text-kst-text">
                <span className="w-5 shrink-0 font-semibold text-amber-400">{i + 1}.</span>
                <span>{fix}</span>
              </li>
            ))}
          </ol>
        </>
      )}
      {strategy.marketingChannels.length > 0 && (
        <>
          <Heading>Marketing Channels</Heading>
          <ul className="grid gap-2 sm:grid-cols-2">
            {strategy.marketingChannels.map((c, i) => (
              <li key={i} className="flex items-center justify-between gap-2 rounded-lg border border-kst-border bg-kst-surface-alt p-3 text-sm">
                <div className="min-w-0">
                  <div className="font-medium text-kst-text">{c.channel}</div>
                  {formatMultiple(c.expectedRoi) && <div className="text-xs text-green-400">ROI: {formatMultiple(c.expectedRoi)}</div>}
                </div>
                {formatMoney(c.budget) && <span className="shrink-0 text-kst-text-dim">{formatMoney(c.budget)}</span>}
              </li>
            ))}
          </ul>
        </>
      )}
      {strategy.keyRisks.length > 0 && (
        <>
          <Heading>Key Risks</Heading>
          <ul className="space-y-1.5">
            {strategy.keyRisks.map((risk, i) => (
              <li key={i} className="flex gap-2 text-sm text-kst-text">
                <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0 text-red-400" aria-hidden="true" />
                <span>{risk}</span>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

// ---- retention -----------------------------------------------------------------------------------

const RATE_FIELDS: ReadonlyArray<{ day: RetentionDay; label: string; start: string }> = [
  { day: 'day1', label: 'Day 1 (%)', start: '35' },
  { day: 'day7', label: 'Day 7 (%)', start: '15' },
  { day: 'day30', label: 'Day 30 (%)', start: '7' },
];

function RetentionPanel(props: {
  retention: RetentionDocument | null;
  loading: boolean;
  error: string;
  /** False until the app's draft is loaded: the prompt names its category. */
  ready: boolean;
  onEstimate: (rates: { day1: number; day7: number; day30: number }, installs: number) => void;
}) {
  const held = props.retention !== null;
  const [rates, setRates] = useState<Record<RetentionDay, string>>(() =>
    held ? { day1: '', day7: '', day30: '' } : { day1: '35', day7: '15', day30: '7' },
  );
  const [installs, setInstalls] = useState(held ? '' : '500');
  const label = props.loading ? 'Analyzing…' : props.retention ? 'Re-estimate' : 'Estimate Impact';
  const score = props.retention?.sustainabilityScore;

  const estimate = () => {
    if (!props.ready) return;
    const parsed = { day1: clampRate(rates.day1), day7: clampRate(rates.day7), day30: clampRate(rates.day30) };
    if (!hasAnyRate(parsed)) return;
    props.onEstimate(parsed, parseInstalls(installs));
  };

  return (
    <Panel
      title="Retention Impact Estimator"
      aside={score !== undefined && <span className={`text-lg font-bold ${scoreTextClass(score)}`}>{formatScoreOutOf(score, { high: 100 }, '—')}</span>}
    >
      <p className="mb-4 text-sm text-kst-text-muted">
        Enter your retention rates (check Firebase/Play Console analytics). Industry benchmarks shown for reference.
      </p>
      <div className="grid gap-3 sm:grid-cols-4">
        {RATE_FIELDS.map(({ day, label: fieldLabel }) => {
          const bench = benchmarkLabel(day, clampRate(rates[day]));
          return (
            <div key={day}>
              <label htmlFor={`growth-${day}`} className="mb-1 block text-xs font-medium text-kst-text-dim">
                {fieldLabel}
              </label>
              <input
                id={`growth-${day}`}
                type="number"
                min={0}
                max={100}
                value={rates[day]}
                onChange={(e) => setRates((r) => ({ ...r, [day]: e.target.value }))}
                className={inputClass}
              />
              <p className={`mt-1 flex items-center gap-1 text-xs ${toneText[bench.tone]}`}>
                <span className={`inline-block h-1.5 w-1.5 rounded-full ${toneDot[bench.tone]}`} aria-hidden="true" />
                {bench.label}
              </p>
            </div>
          );
        })}
        <div>
          <label htmlFor="growth-installs" className="mb-1 block text-xs font-medium text-kst-text-dim">
            Monthly Installs
          </label>
          <input id="growth-installs" type="number" min={0} value={installs} onChange={(e) => setInstalls(e.target.value)} className={inputClass} />
        </div>
      </div>
      <button type="button" disabled={props.loading || !props.ready} onClick={estimate} className={`${primaryButton} mt-4`}>
        {props.loading ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Activity className="h-4 w-4" aria-hidden="true" />}
        {label}
      </button>
      <ErrorLine message={props.error} />
      {props.retention && <RetentionView retention={props.retention} />}
    </Panel>
  );
}

function RingGauge({ score }: { score: number }) {
  const radius = 42;
  const circumference = 2 * Math.PI * radius;
  const filled = (Math.min(100, Math.max(0, score)) / 100) * circumference;
  return (
    <div className="relative h-28 w-28 shrink-0">
      <svg viewBox="0 0 100 100" className={`h-full w-full -rotate-90 ${scoreTextClass(score)}`} aria-hidden="true">
        <circle cx="50" cy="50" r={radius} fill="none" stroke="currentColor" strokeOpacity={0.15} strokeWidth={8} />
        <circle cx="50" cy="50" r={radius} fill="none" stroke="currentColor" strokeWidth={8} strokeLinecap="round" strokeDasharray={`${filled} ${circumference}`} />
      </svg>
      <div className={`absolute inset-0 flex flex-col items-center justify-center ${scoreTextClass(score)}`}>
        <span className="text-2xl font-bold">{formatScore(score, { high: 100 }, '—')}</span>
        <span className="text-[10px] text-kst-text-muted">/100</span>
      </div>
    </div>
  );
}

function Trajectory({ impact }: { impact: string }) {
  const lower = impact.toLowerCase();
  const [Icon, tone] = lower.includes('grow')
    ? [TrendingUp, 'text-green-400']
    : lower.includes('declin')
      ? [TrendingDown, 'text-red-400']
      : [MinusIcon, 'text-amber-400'];
  return (
    <p className={`mt-4 flex items-center gap-2 text-sm font-semibold ${tone}`}>
      <Icon className="h-5 w-5" aria-hidden="true" />
      Ranking Trajectory: {impact}
    </p>
  );
}

export function RetentionView({ retention }: { retention: RetentionDocument }) {
  return (
    <div className="mt-6" data-result="retention">
      <div className="flex flex-wrap items-center gap-5">
        <RingGauge score={retention.sustainabilityScore} />
        <div className="min-w-0 flex-1">
          <h3 className="text-base font-semibold text-kst-text">Ranking Sustainability</h3>
          <p className="mt-1 text-sm text-kst-text-dim">{retention.summary}</p>
        </div>
      </div>
      <div className="mt-4 grid grid-cols-1 gap-3 sm:grid-cols-3">
        <Tile label="Active Users (30d)" value={formatCount(retention.activeUsers30d) || '—'} />
        <Tile label="Active Users (90d)" value={formatCount(retention.activeUsers90d) || '—'} />
        <Tile label="Review Velocity" value={retention.reviewVelocity} />
      </div>
      <Trajectory impact={retention.rankingImpact} />
      {retention.retentionCurve.length > 0 && (
        <>
          <Heading>Retention Curve</Heading>
          <ul className="space-y-1.5">
            {retention.retentionCurve.map((p, i) => (
              <li key={i} className="flex items-center gap-3 text-xs">
                <span className="w-14 shrink-0 text-kst-text-muted">{p.day === 0 ? 'Install' : `Day ${formatDays(p.day)}`}</span>
                <div className="h-4 min-w-0 flex-1 overflow-hidden rounded bg-kst-surface-alt">
                  <div className={`h-full rounded opacity-60 ${scoreBarClass(p.retention)}`} style={{ width: `${p.retention}%` }} />
                </div>
                <span className="w-12 shrink-0 text-right text-kst-text">{formatPercent(p.retention)}</span>
              </li>
            ))}
          </ul>
        </>
      )}
      {retention.recommendations.length > 0 && (
        <>
          <Heading>Retention Improvements</Heading>
          <Arrowed items={retention.recommendations} />
        </>
      )}
    </div>
  );
}

// ---- the page ------------------------------------------------------------------------------------

export default function GrowthIntelPage({ onBack, shown = true }: { onBack: () => void; shown?: boolean }) {
  const selected = useNavigationStore((s) => s.selectedApp);
  const pkg = selected?.packageName ?? '';
  const draft = useListingDraftStore();
  // The draft store may still hold the app left behind, or be half-way through loading this one;
  // neither may feed this app's figures and prompts.
  const draftIsCurrent = isDraftReadFor(draft, pkg);
  const appName = draftIsCurrent ? draft.appName : (selected?.appName ?? '');
  const category = draftIsCurrent ? draft.category : '';
  const shortDescription = draftIsCurrent ? draft.shortDescription : '';
  const fullDescription = draftIsCurrent ? draft.fullDescription : '';

  const [tab, setTab] = useState<TabId>('planner');
  const [results, setResults] = useState<Results>(noResults);
  const [strategyLoading, setStrategyLoading] = useState(false);
  const [strategyError, setStrategyError] = useState('');
  const [retentionLoading, setRetentionLoading] = useState(false);
  const [retentionError, setRetentionError] = useState('');
  /** The entries whose read failed, with the reason. */
  const [readErrors, setReadErrors] = useState<Partial<Record<Cached, string>>>({});
  // Results shown but not stored, with why; cleared by the next save of that result.
  const [saveErrors, setSaveErrors] = useState<Partial<Record<Stored, string>>>({});
  // Counts the app changes; an answer that arrives in a later visit belongs to the app it was for.
  const visit = useRef(0);
  const [cacheRound, setCacheRound] = useState(0);
  const lastPkg = useRef('');

  /**
   * Reads the entries one by one: each that is read fills its result, each that fails keeps what
   * is shown and records its reason. The panels start afresh once all have answered.
   */
  const readCached = useCallback((app: string, features: readonly Cached[]) => {
    const mine = visit.current;
    const reads = features.map((feature) =>
      getAiCache(app, feature)
        .then((stored) => valueOrThrow(stored))
        .then(
          (value) => {
            if (visit.current !== mine) return;
            setResults((r) => ({ ...r, ...takeCached[feature](value) }));
            setReadErrors(({ [feature]: _done, ...others }) => others);
          },
          (e: unknown) => {
            console.warn(`[Kestrava] Cached ${feature} could not be read:`, e);
            if (visit.current === mine) setReadErrors((errors) => ({ ...errors, [feature]: userErrorMessage(e) }));
          },
        ),
    );
    void Promise.all(reads).then(() => {
      if (visit.current === mine) setCacheRound((n) => n + 1);
    });
  }, []);

  useEffect(() => {
    if (!pkg || pkg === lastPkg.current) return;
    lastPkg.current = pkg;
    visit.current += 1;
    setResults(noResults());
    setReadErrors({});
    setSaveErrors({});
    setStrategyLoading(false);
    setStrategyError('');
    setRetentionLoading(false);
    setRetentionError('');
    setCacheRound((n) => n + 1);
    readCached(pkg, CACHED);
  }, [pkg, readCached]);

  const canRun = (id: RunId) => runNeeds[id].every((feature) => readErrors[feature] === undefined);

  useEffect(() => {
    if (shown && pkg && draft.packageName !== pkg && !draft.isLoading) void loadAppIntoDraft(pkg);
  }, [shown, pkg, draft.packageName, draft.isLoading]);

  // A half-loaded draft must not feed the prompts: the last score of a loaded one is kept.
  const heldAso = useRef(0);
  const asoNow = useMemo(
    () => (draftIsCurrent ? computeAsoScore(draft).score : null),
    // The score reads only the draft's contents.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [draftIsCurrent, draft.appName, draft.shortDescription, draft.fullDescription, draft.category, draft.privacyPolicyUrl, draft.contactEmail, draft.assets, draft.remoteAssets],
  );
  if (asoNow !== null) heldAso.current = asoNow;

  const context = useMemo(
    () => nicheContext({ shortDescription, appName, barrier: results.barrier, competitorCount: results.competitors }),
    [shortDescription, appName, results.barrier, results.competitors],
  );

  /** A run for the shown app; its answer shows only while no later run of it, or app change, came. */
  const startRun = (feature: 'strategy' | 'retention') => {
    const run = startStoringRun(pkg, feature);
    const mine = visit.current;
    return { run, live: () => visit.current === mine && run.isLatest() };
  };

  // The answer shows at once; a write that fails says so beside it, for the visit it was made in.
  const store = (feature: Stored, run: StoringRun, value: unknown) => {
    const mine = visit.current;
    cacheIfLatest(run, value).then(
      () => {
        if (visit.current === mine) setSaveErrors(({ [feature]: _done, ...others }) => others);
      },
      (e: unknown) => {
        console.error(`[Kestrava] ${storedName[feature]} could not be saved:`, e);
        if (visit.current === mine) setSaveErrors((errors) => ({ ...errors, [feature]: userErrorMessage(e) }));
      },
    );
  };

  const keepForecast = (forecast: VelocityForecast) => {
    if (!canRun('planner')) return;
    setResults((r) => ({ ...r, velocity: forecast }));
    store('velocity', startStoringRun(pkg, 'velocity'), forecast);
  };

  const runStrategy = async (budget: number) => {
    if (!fullDescription.trim() || !canRun('strategy')) return;
    const { run, live } = startRun('strategy');
    setStrategyLoading(true);
    setStrategyError('');
    try {
      const doc = await generateGrowthStrategy(
        appName, category, '', budget, heldAso.current, difficultyOf(results.barrier), results.competitors, shortDescription, fullDescription, context,
      );
      store('strategy', run, doc);
      if (live()) setResults((r) => ({ ...r, strategy: doc }));
    } catch (e) {
      if (live()) setStrategyError(userErrorMessage(e));
    } finally {
      if (live()) setStrategyLoading(false);
    }
  };

  const runRetention = async (rates: { day1: number; day7: number; day30: number }, installs: number) => {
    if (!canRun('retention')) return;
    const { run, live } = startRun('retention');
    setRetentionLoading(true);
    setRetentionError('');
    try {
      const doc = await estimateRetentionImpact(appName, category, '', rates.day1, rates.day7, rates.day30, installs, context);
      store('retention', run, doc);
      if (live()) setResults((r) => ({ ...r, retention: doc }));
    } catch (e) {
      if (live()) setRetentionError(userErrorMessage(e));
    } finally {
      if (live()) setRetentionLoading(false);
    }
  };

  const reportName = appName || 'App';
  const panelKey = `${pkg}#${cacheRound}`;

  return (
    <div className="flex h-full flex-col bg-kst-bg">
      <TabbedPageHeader title="Growth Intelligence" tabsLabel="Growth Intel tabs" tabs={TABS} active={tab} onSelect={setTab} onBack={onBack} />
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div role="tabpanel" aria-label={TABS.find((t) => t.id === tab)?.label} className="mx-auto max-w-4xl space-y-4 px-6 py-6">
          {pkg && !draftIsCurrent && draft.loadError === null && (
            <p role="status" className="flex items-center gap-2 text-sm text-kst-text-muted">
              <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />
              Loading {selected?.appName || pkg}…
            </p>
          )}
          {CACHED.map((feature) => {
            const reason = readErrors[feature];
            return reason === undefined ? null : (
              <ReadFailure key={feature} text={`${cachedName[feature]} could not be loaded: ${reason}`} onRetry={() => readCached(pkg, [feature])} />
            );
          })}
          {(Object.keys(saveErrors) as Stored[]).map((feature) => (
            <ErrorLine key={`save-${feature}`} message={`${storedName[feature]} could not be saved: ${saveErrors[feature]}`} />
          ))}
          {tab === 'planner' && (
            <>
              <BudgetPlanner
                key={panelKey}
                appName={appName}
                category={category}
                barrier={results.barrier}
                held={results.velocity}
                ready={draftIsCurrent && canRun('planner')}
                onForecast={keepForecast}
              />
              {results.velocity && (
                <PdfExportButton filename={velocityPdfName(reportName)} onExport={(theme) => exportVelocityPdf(results.velocity!, reportName, theme)} />
              )}
            </>
          )}
          {tab === 'strategy' && (
            <>
              <StrategyPanel
                key={panelKey}
                hasDescription={fullDescription.trim() !== ''}
                strategy={results.strategy}
                loading={strategyLoading}
                ready={canRun('strategy')}
                error={strategyError}
                onGenerate={(budget) => void runStrategy(budget)}
              />
              {results.strategy && fullDescription.trim() !== '' && (
                <PdfExportButton filename={strategyPdfName(reportName)} onExport={(theme) => exportStrategyPdf(results.strategy!, reportName, theme)} />
              )}
            </>
          )}
          {tab === 'retention' && (
            <>
              <RetentionPanel
                key={panelKey}
                retention={results.retention}
                loading={retentionLoading}
                error={retentionError}
                ready={draftIsCurrent && canRun('retention')}
                onEstimate={(rates, installs) => void runRetention(rates, installs)}
              />
              {results.retention && (
                <PdfExportButton filename={retentionPdfName(reportName)} onExport={(theme) => exportRetentionPdf(results.retention!, reportName, theme)} />
              )}
            </>
          )}
        </div>
      </div>
    </div>
  );
}

