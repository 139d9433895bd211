import { Mountain, TrendingDown, TrendingUp } from 'lucide-react';
import { figurePhrase, formatCount, formatScore } from '../api/figures';
import { easeTileClass } from './growthDashboard';
import { RunPanelHeading, panelCard } from './RunPanelHeading';
import {
  budgetStyle, comparisonBarWidths, difficultyBorderClass, difficultyTextClass,
} from './marketIntel';
import type { BarrierResult, ComparisonRow } from './prompts/marketPrompts';

export interface CategoryBarrierPanelProps {
  data: BarrierResult | null;
  loading: boolean;
  error: string;
  onAnalyze: () => void;
  /** The draft has a category or an app name to search with. */
  hasCategory: boolean;
  /** Keeps the run off while a stored result it would replace could not be read. */
  blocked?: boolean;
}

/** A barrier's difficulty: one decimal where two labels meet (5.5). */
const DIFFICULTY_SCALE = { high: 10, decimals: 1 } as const;
const RATING_SCALE = { high: 5, decimals: 1, fixed: true } as const;

export function CategoryBarrierPanel({ data, loading, error, onAnalyze, hasCategory, blocked }: CategoryBarrierPanelProps) {
  if (!hasCategory) {
    return (
      <section className={panelCard} aria-label="Market Opportunity">
        <p className="text-sm text-kst-text-muted">Set a category in the Listing Editor to analyze entry barriers.</p>
      </section>
    );
  }
  return (
    <section className={panelCard} aria-label="Market Opportunity">
      <RunPanelHeading icon={Mountain} title="Market Opportunity" loading={loading} runLabel={loading ? 'Scanning category...' : data ? 'Re-analyze' : 'Analyze Category'} onRun={onAnalyze} blocked={blocked} />

      {loading && !data && (
        <p className="mt-4 text-sm text-kst-text-muted">Scanning top apps in this category and calculating barriers...</p>
      )}
      {error && (
        <div role="alert" className="mt-4 rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-sm">
          <p className="text-red-400">{error}</p>
          <p className="mt-1 text-kst-text-muted">Make sure your Gemini API key is configured and you have internet access.</p>
        </div>
      )}

      {data && (
        <div className="mt-5 space-y-5">
          <div className={`flex flex-wrap items-center gap-5 rounded-lg border p-4 ${easeTileClass(data.difficultyScore)}`} data-testid="barrier-verdict">
            <div
              className={`flex h-20 w-20 shrink-0 flex-col items-center justify-center rounded-full border-4 bg-kst-bg/40 ${difficultyBorderClass(data.difficulty)}`}
            >
              <span className={`text-2xl font-bold leading-none ${difficultyTextClass(data.difficulty)}`}>{formatScore(data.difficultyScore, DIFFICULTY_SCALE, '—')}</span>
              <span className="text-xs text-kst-text-muted">/10</span>
            </div>
            <div className="min-w-0 flex-1">
              <p className={`text-lg font-bold ${difficultyTextClass(data.difficulty)}`}>{data.difficulty}</p>
              <p className="text-xs text-kst-text-muted">{`${formatCount(data.appsAnalyzed) || '0'} apps analyzed`}</p>
              <p className="mt-2 text-sm text-kst-text">{data.assessment}</p>
            </div>
          </div>

          <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
            <Tile label="Avg Rating" value={`${formatScore(data.avgRating, RATING_SCALE, '0.0')}★`} />
            <Tile label="Avg Reviews" value={withUnit(data.avgReviewCount, '')} />
            <Tile label="Avg Desc Length" value={withUnit(data.avgDescriptionLength, ' chars')} />
            <Tile label="Avg Title Length" value={withUnit(data.avgTitleLength, ' chars')} />
          </div>

          <div>
            <h4 className="text-sm font-semibold text-kst-text">Your App vs. Category Average</h4>
            <div className="mt-3 space-y-4">
              <ComparisonBars label="Description Length" row={data.yourComparison.descLength} unit=" chars" />
              <ComparisonBars label="Title Length" row={data.yourComparison.titleLength} unit=" chars" />
              {data.yourComparison.rating.status !== 'unknown' && data.yourComparison.rating.yours !== null && (
                <ComparisonBars label="Rating" row={data.yourComparison.rating} unit="★" />
              )}
            </div>
          </div>

          {data.budgetVerdict && <BudgetCard data={data} />}
        </div>
      )}
    </section>
  );
}

/** A count with its unit; one beyond any real count shows a dash, never a long row of digits. */
const withUnit = (value: number | null, unit: string): string => {
  const shown = formatCount(value);
  return shown ? `${shown}${unit}` : '—';
};

function Tile({ label, value }: { label: string; value: string }) {
  return (
    <div className="rounded-lg border border-kst-border bg-kst-surface-alt p-3">
      <p className="text-xs text-kst-text-muted">{label}</p>
      <p className="mt-1 text-lg font-semibold text-kst-text">{value}</p>
    </div>
  );
}

function ComparisonBars({ label, row, unit }: { label: string; row: ComparisonRow; unit: string }) {
  const yours = row.yours ?? 0;
  const widths = comparisonBarWidths(yours, row.avg);
  const above = row.status === 'above';
  return (
    <div aria-label={label}>
      <div className="flex items-center justify-between text-sm">
        <span className="text-kst-text">{label}</span>
        <span className={`flex items-center gap-1 text-xs font-medium ${above ? 'text-green-400' : 'text-amber-400'}`}>
          {above ? <TrendingUp className="h-3.5 w-3.5" aria-hidden="true" /> : <TrendingDown className="h-3.5 w-3.5" aria-hidden="true" />}
          {above ? 'Above avg' : 'Below avg'}
        </span>
      </div>
      <Bar name="You" width={widths.you} value={withUnit(yours, unit)} colour="bg-kst-primary" />
      <Bar name="Avg" width={widths.avg} value={withUnit(row.avg, unit)} colour="bg-kst-text-muted" />
    </div>
  );
}

function Bar({ name, width, value, colour }: { name: string; width: number; value: string; colour: string }) {
  return (
    <div className="mt-1.5 flex items-center gap-2 text-xs">
      <span className="w-8 shrink-0 text-kst-text-muted">{name}</span>
      <div className="h-2 flex-1 overflow-hidden rounded-full bg-kst-surface-alt">
        <div className={`h-full rounded-full ${colour}`} style={{ width: `${width}%` }} />
      </div>
      <span className="w-24 shrink-0 text-right text-kst-text-dim">{value}</span>
    </div>
  );
}

function BudgetCard({ data }: { data: BarrierResult }) {
  const style = budgetStyle(data.budgetVerdict);
  return (
    <div className={`rounded-lg border p-4 ${style.panel}`} aria-label="Budget verdict">
      <p className={`font-semibold ${style.text}`}>{style.label}</p>
      <p className="mt-1 text-sm font-medium text-kst-text">{figurePhrase(data.budgetEstimate, 'money') || 'Unknown'}</p>
      {data.budgetReasoning && <p className="mt-1 text-sm text-kst-text-dim">{data.budgetReasoning}</p>}
    </div>
  );
}
