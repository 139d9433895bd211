import { Rocket } from 'lucide-react';
import { easeTileClass } from './growthDashboard';
import { RunPanelHeading, panelCard } from './RunPanelHeading';
import { formatCount, formatDays, formatMoney, formatRank, formatScore, formatScoreOutOf } from '../api/figures';
import { BAND_BAR, BAND_STROKE, BAND_TEXT, breakoutBand, weightBadgeClass } from './marketIntel';
import type { BreakoutResult } from './prompts/growthPrompts';
import type { BarrierResult } from './prompts/marketPrompts';

export interface BreakoutPanelProps {
  data: BreakoutResult | null;
  loading: boolean;
  error: string;
  onPredict: () => void;
  barrierData: BarrierResult | null;
  /** Keeps the run off while a stored result it would replace could not be read. */
  blocked?: boolean;
}

export const SOCIAL_MULTIPLIER_TEXT =
  "Even in competitive markets, apps with a strong social media presence can break through. A single viral TikTok, consistent YouTube shorts, or engaged Reddit community can drive thousands of organic installs that no amount of ad spend can replicate. Build an audience around your app's value — not just the app itself — and you create a growth engine that compounds over time. Many solo developers have turned \"impossible\" niches into success stories with the right content strategy.";

export function BreakoutPanel({ data, loading, error, onPredict, barrierData, blocked }: BreakoutPanelProps) {
  if (!barrierData) {
    return (
      <section className={panelCard} aria-label="Breakout Probability Engine">
        <p className="text-sm text-kst-text-muted">Run the Category Barrier analysis first to unlock breakout predictions.</p>
      </section>
    );
  }
  return (
    <section className={panelCard} aria-label="Breakout Probability Engine">
      <RunPanelHeading icon={Rocket} title="Breakout Probability Engine" loading={loading} runLabel={loading ? 'Analyzing...' : data ? 'Re-predict' : 'Predict Breakout'} onRun={onPredict} blocked={blocked} />

      {loading && !data && <p className="mt-4 text-sm text-kst-text-muted">Crunching category data, ASO metrics, and competitor signals...</p>}
      {error && (
        <p role="alert" className="mt-4 rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-sm text-red-400">
          {error}
        </p>
      )}

      {data && <BreakoutResultView data={data} />}
    </section>
  );
}

/** The ring's score, to one decimal always. */
const RING_SCALE = { high: 10, decimals: 1, fixed: true } as const;

function Ring({ score }: { score: number | undefined }) {
  const value = typeof score === 'number' && Number.isFinite(score) ? score : 0;
  const band = breakoutBand(value);
  const radius = 34;
  const circumference = 2 * Math.PI * radius;
  const fill = Math.min(Math.max(value * 10, 0), 100) / 100;
  return (
    <div className="relative h-24 w-24 shrink-0" aria-label="Breakout score">
      <svg viewBox="0 0 80 80" className="h-full w-full -rotate-90">
        <circle cx="40" cy="40" r={radius} fill="none" strokeWidth="7" className="stroke-kst-surface-alt" />
        <circle
          cx="40"
          cy="40"
          r={radius}
          fill="none"
          strokeWidth="7"
          strokeLinecap="round"
          stroke={BAND_STROKE[band]}
          strokeDasharray={`${fill * circumference} ${circumference}`}
        />
      </svg>
      <div className="absolute inset-0 flex flex-col items-center justify-center">
        <span className={`text-xl font-bold leading-none ${BAND_TEXT[band]}`}>{formatScore(score, RING_SCALE, '—')}</span>
        <span className="text-xs text-kst-text-muted">/10</span>
      </div>
    </div>
  );
}

/** The installs line: without installs none, without days no " in … days". */
export function installsLine(installs: string, days: number | undefined): string {
  const shown = formatCount(installs);
  if (!shown) return '';
  const inDays = formatDays(days);
  return inDays === '' ? `~${shown} installs` : `~${shown} installs in ${inDays} days`;
}

/** A plan's rows; a figure the plan lacks leaves its row out. */
function planRows(rows: Array<[string, string]>): Array<[string, string]> {
  return rows.filter(([, value]) => value !== '');
}

function BreakoutResultView({ data }: { data: BreakoutResult }) {
  const days = (d: number | undefined) => (formatDays(d) === '' ? '' : `${formatDays(d)} days`);
  const installs = installsLine(data.estimatedInstalls, data.timeframeDays);
  const rank = formatRank(data.targetRank);
  return (
    <div className="mt-5 space-y-5">
      <div className={`flex flex-wrap items-center gap-5 rounded-lg border p-4 ${easeTileClass(data.difficultyScore)}`} data-testid="breakout-verdict">
        <Ring score={data.difficultyScore} />
        <div className="min-w-0 flex-1">
          <p className="text-sm font-semibold text-kst-text">Breakout Potential</p>
          <p className="mt-1 text-sm text-kst-text-dim">{data.summary}</p>
          {installs && <p className="mt-2 text-sm font-medium text-kst-text">{installs}</p>}
          {rank && <p className="text-xs text-kst-text-muted">{`Estimated to reach ${rank} in this category`}</p>}
        </div>
      </div>

      {data.organicOnly && data.withBudget && (
        <div className="grid gap-3 md:grid-cols-2">
          <PlanCard
            icon="🌱"
            title="Organic Only"
            rows={planRows([
              ['Est. Installs', formatCount(data.organicOnly.realisticInstalls)],
              ['Timeframe', days(data.organicOnly.timeframeDays)],
              ['Cost', '$0'],
            ])}
            verdict={data.organicOnly.verdict}
          />
          <PlanCard
            icon="💰"
            title="With Budget"
            rows={planRows([
              ['Est. Installs', formatCount(data.withBudget.realisticInstalls)],
              ['Timeframe', days(data.withBudget.timeframeDays)],
              ['Budget', formatMoney(data.withBudget.recommendedMonthly, { perMonth: '/mo' })],
            ])}
            verdict={data.withBudget.verdict}
          />
        </div>
      )}

      {data.factors.length > 0 && (
        <div>
          <h4 className="text-sm font-semibold text-kst-text">Factor Breakdown</h4>
          <ul className="mt-3 space-y-3">
            {data.factors.map((f, i) => {
              const score = f.score ?? 0;
              const band = breakoutBand(score);
              return (
                <li key={`${f.label}-${i}`}>
                  <div className="flex items-center gap-2 text-sm">
                    <span className="min-w-0 flex-1 truncate text-kst-text">{f.label}</span>
                    {f.weight && (
                      <span className={`rounded px-1.5 py-0.5 text-[10px] font-semibold uppercase ${weightBadgeClass(f.weight)}`}>{f.weight}</span>
                    )}
                    <span className={`w-12 text-right font-semibold ${BAND_TEXT[band]}`}>{formatScoreOutOf(f.score, { high: 10 }, '—')}</span>
                  </div>
                  <div className="mt-1 h-1.5 overflow-hidden rounded-full bg-kst-surface-alt">
                    <div className={`h-full rounded-full ${BAND_BAR[band]}`} style={{ width: `${Math.min(Math.max(score * 10, 0), 100)}%` }} />
                  </div>
                  {f.detail && <p className="mt-1 text-xs text-kst-text-dim">{f.detail}</p>}
                </li>
              );
            })}
          </ul>
        </div>
      )}

      {data.recommendations.length > 0 && (
        <div>
          <h4 className="text-sm font-semibold text-kst-text">Top Recommendations</h4>
          <ol className="mt-2 space-y-1.5 text-sm text-kst-text">
            {data.recommendations.map((r, i) => (
              <li key={i} className="flex gap-2">
                <span className="font-semibold text-kst-primary">{i + 1}.</span>
                <span>{r}</span>
              </li>
            ))}
          </ol>
        </div>
      )}

      <div className="rounded-lg border border-violet-500/30 bg-violet-500/10 p-4">
        <p className="text-sm font-semibold text-violet-300">The Social Media Multiplier</p>
        <p className="mt-1 text-sm text-kst-text-dim">{SOCIAL_MULTIPLIER_TEXT}</p>
      </div>
    </div>
  );
}

function PlanCard({ icon, title, rows, verdict }: { icon: string; title: string; rows: Array<[string, string]>; verdict: string }) {
  return (
    <div className="rounded-lg border border-kst-border bg-kst-surface-alt p-4">
      <p className="font-semibold text-kst-text">
        <span className="mr-1.5" aria-hidden="true">{icon}</span>
        {title}
      </p>
      <dl className="mt-2 space-y-1 text-sm">
        {rows.map(([k, v]) => (
          <div key={k} className="flex justify-between gap-3">
            <dt className="text-kst-text-muted">{k}</dt>
            <dd className="text-right font-medium text-kst-text">{v}</dd>
          </div>
        ))}
      </dl>
      {verdict && <p className="mt-2 text-xs text-kst-text-dim">{verdict}</p>}
    </div>
  );
}
