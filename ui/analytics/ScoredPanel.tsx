import type { ReactNode } from 'react';
import type { LucideIcon } from 'lucide-react';
import { formatScore, formatScoreOutOf } from '../api/figures';
import { scoreTextClass } from '../api/utils';
import { ScoreRing, scoreStroke } from './ScoreRing';

export interface ScoredPanelProps {
  title: string;
  icon: LucideIcon;
  /** Shown in place of the panel while there is nothing to analyze. */
  unavailable?: string;
  result: { overallScore: number; summary: string } | null;
  /** The heading beside the score ring. */
  scoreHeading: string;
  /** The button's text before the first run. */
  analyzeLabel: string;
  loading: boolean;
  error: string;
  onAnalyze: () => void;
  /** Keeps the button off (while a stored result it would replace could not be read). */
  blocked?: boolean;
  /** The result's details, below the score ring. */
  children?: ReactNode;
}

const OUT_OF_100 = { high: 100 } as const;

/** An AI analysis scored out of 100: the run button, its error, the ring and the summary. */
export function ScoredPanel({ title, icon: Icon, unavailable, result, scoreHeading, analyzeLabel, loading, error, onAnalyze, blocked = false, children }: ScoredPanelProps) {
  if (unavailable !== undefined) {
    return (
      <section aria-label={title} className="rounded-xl border border-kst-border bg-kst-surface p-6 text-sm text-kst-text-muted">
        {unavailable}
      </section>
    );
  }
  return (
    <section aria-label={title} className="space-y-4 rounded-xl border border-kst-border bg-kst-surface p-6">
      <div className="flex flex-wrap items-center gap-3">
        <Icon className="h-5 w-5 text-kst-primary" aria-hidden="true" />
        <h3 className="text-base font-semibold text-kst-text">{title}</h3>
        {result && <span className={`font-mono text-sm font-semibold ${scoreTextClass(result.overallScore)}`}>{formatScoreOutOf(result.overallScore, OUT_OF_100, '—')}</span>}
        <button
          type="button"
          onClick={onAnalyze}
          disabled={loading || blocked}
          className="ml-auto rounded-lg border border-kst-primary/40 px-3 py-1.5 text-xs font-semibold text-kst-primary hover:bg-kst-primary/10 disabled:cursor-not-allowed disabled:opacity-50"
        >
          {loading ? 'Analyzing…' : result ? 'Re-analyze' : analyzeLabel}
        </button>
      </div>
      {error && <p role="alert" className="text-sm text-red-400">{error}</p>}
      {result && (
        <>
          <div className="flex items-center gap-5">
            <ScoreRing percent={result.overallScore} stroke={scoreStroke(result.overallScore)} size={84}>
              <span className={`text-xl font-bold ${scoreTextClass(result.overallScore)}`}>{formatScore(result.overallScore, OUT_OF_100, '—')}</span>
            </ScoreRing>
            <div className="min-w-0">
              <h4 className="text-sm font-semibold text-kst-text">{scoreHeading}</h4>
              <p className="mt-1 text-sm text-kst-text-muted">{result.summary}</p>
            </div>
          </div>
          {children}
        </>
      )}
    </section>
  );
}
