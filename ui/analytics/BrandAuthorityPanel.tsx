import { Award } from 'lucide-react';
import { scoreBarClass, scoreTextClass } from '../api/utils';
import { ScoreRing, scoreStroke } from './ScoreRing';
import { percentOf } from './asoScore';
import type { ReputationResult } from './prompts/growthPrompts';

export interface BrandAuthorityPanelProps {
  data: ReputationResult | null;
  loading: boolean;
  error: string;
  onAnalyze: () => void;
  hasApps: boolean;
  appCount: number;
}

/** The developer's reputation across every saved app. */
export function BrandAuthorityPanel({ data, loading, error, onAnalyze, hasApps, appCount }: BrandAuthorityPanelProps) {
  if (!hasApps) {
    return (
      <section aria-label="Brand Authority" className="rounded-xl border border-kst-border bg-kst-surface p-6 text-sm text-kst-text-muted">
        Add apps to your Dashboard to analyze brand authority.
      </section>
    );
  }
  return (
    <section aria-label="Brand Authority" className="space-y-4 rounded-xl border border-kst-border bg-kst-surface p-6">
      <div className="flex flex-wrap items-center gap-3">
        <Award className="h-5 w-5 text-kst-primary" aria-hidden="true" />
        <h3 className="text-base font-semibold text-kst-text">Brand Authority</h3>
        {data && <span className={`font-mono text-sm font-semibold ${scoreTextClass(data.overallScore)}`}>{data.overallScore}/100</span>}
        <button
          type="button"
          onClick={onAnalyze}
          disabled={loading}
          className="ml-auto rounded-lg border border-kst-primary/40 px-3 py-1.5 text-xs font-semibold text-kst-primary hover:bg-kst-primary/10 disabled:cursor-not-allowed disabled:opacity-50"
        >
          {loading ? 'Analyzing…' : data ? 'Re-analyze' : `Analyze ${appCount} App${appCount === 1 ? '' : 's'}`}
        </button>
      </div>
      {error && <p role="alert" className="text-sm text-red-400">{error}</p>}
      {data && (
        <>
          <div className="flex items-center gap-5">
            <ScoreRing percent={data.overallScore} stroke={scoreStroke(data.overallScore)} size={84}>
              <span className={`text-xl font-bold ${scoreTextClass(data.overallScore)}`}>{data.overallScore}</span>
            </ScoreRing>
            <div className="min-w-0">
              <h4 className="text-sm font-semibold text-kst-text">Developer Reputation</h4>
              <p className="mt-1 text-sm text-kst-text-muted">{data.summary}</p>
            </div>
          </div>
          {data.factors.length > 0 && (
            <div className="grid gap-3 md:grid-cols-2">
              {data.factors.map((factor, i) => {
                const percent = percentOf(factor.score, factor.maxScore);
                return (
                  <div key={`${factor.label}-${i}`} className="rounded-lg border border-kst-border bg-kst-bg/40 p-3">
                    <div className="flex items-center justify-between gap-2">
                      <span className="text-sm font-medium text-kst-text">{factor.label}</span>
                      <span className="font-mono text-xs text-kst-text-muted">
                        {factor.score}/{factor.maxScore}
                      </span>
                    </div>
                    <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-kst-border">
                      <div className={`h-full rounded-full ${scoreBarClass(percent)}`} style={{ width: `${percent}%` }} />
                    </div>
                    {factor.detail && <p className="mt-1.5 text-xs text-kst-text-dim">{factor.detail}</p>}
                  </div>
                );
              })}
            </div>
          )}
          {data.recommendations.length > 0 && (
            <div>
              <h4 className="text-sm font-semibold text-kst-text">Authority Building Actions</h4>
              <ol className="mt-2 space-y-1.5">
                {data.recommendations.map((line, i) => (
                  <li key={i} className="flex gap-2 text-sm text-kst-text-muted">
                    <span className="font-mono text-kst-primary">{i + 1}.</span>
                    <span>{line}</span>
                  </li>
                ))}
              </ol>
            </div>
          )}
        </>
      )}
    </section>
  );
}
