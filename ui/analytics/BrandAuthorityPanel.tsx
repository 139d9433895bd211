import { Award } from 'lucide-react';
import { formatScore, formatWhole } from '../api/figures';
import { scoreBarClass } from '../api/utils';
import { ScoredPanel } from './ScoredPanel';
import { percentOf } from './asoScore';
import type { ReputationResult } from './prompts/growthPrompts';

export interface BrandAuthorityPanelProps {
  data: ReputationResult | null;
  loading: boolean;
  error: string;
  onAnalyze: () => void;
  hasApps: boolean;
  appCount: number;
  /** Keeps the run off while a stored result it would replace could not be read. */
  blocked?: boolean;
}

/** The developer's reputation across every saved app. */
export function BrandAuthorityPanel({ data, loading, error, onAnalyze, hasApps, appCount, blocked }: BrandAuthorityPanelProps) {
  return (
    <ScoredPanel
      title="Brand Authority"
      icon={Award}
      unavailable={hasApps ? undefined : 'Add apps to your Dashboard to analyze brand authority.'}
      result={data}
      scoreHeading="Developer Reputation"
      analyzeLabel={`Analyze ${formatWhole(appCount)} App${appCount === 1 ? '' : 's'}`}
      loading={loading}
      error={error}
      onAnalyze={onAnalyze}
      blocked={blocked}
    >
      {data && (
        <>
          {data.factors.length > 0 && (
            <div className="grid gap-3 md:grid-cols-2">
              {data.factors.map((factor, i) => {
                const percent = percentOf(factor.score, factor.maxScore);
                return (
                  <div key={`${factor.label}-${i}`} className="rounded-lg border border-kst-border bg-kst-bg/40 p-3">
                    <div className="flex items-center justify-between gap-2">
                      <span className="text-sm font-medium text-kst-text">{factor.label}</span>
                      <span className="font-mono text-xs text-kst-text-muted">
                        {formatScore(factor.score, { high: factor.maxScore }, '—')}/{formatScore(factor.maxScore, { high: 100 })}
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
    </ScoredPanel>
  );
}
