import { CircleCheck, CircleDashed, CircleX, Network, TriangleAlert } from 'lucide-react';
import { CardError, GeminiTag, RunButton } from './keywordCardParts';
import { coverageLook } from './keywordDensity';
import type { TopicClusters } from './prompts/keywordPrompts';
import { formatWhole } from '../api/figures';

export interface TopicClustersPanelProps {
  data: TopicClusters | null;
  loading: boolean;
  error: string;
  onAnalyze: () => void;
  hasDescription: boolean;
  /** Keeps the run off while a stored result it would replace could not be read. */
  blocked?: boolean;
}

const coverageIcons: Record<string, typeof CircleCheck> = { strong: CircleCheck, moderate: TriangleAlert, weak: CircleDashed, missing: CircleX };

/** The listing's keywords grouped into topics, with how well each is covered and what is missing. */
export function TopicClustersPanel({ data, loading, error, onAnalyze, hasDescription, blocked }: TopicClustersPanelProps) {
  if (!hasDescription) {
    return (
      <section aria-label="Semantic Topic Clusters" className="rounded-xl border border-kst-border bg-kst-surface p-6 text-sm text-kst-text-muted">
        Add a full description in the Listing Editor to see topic clusters.
      </section>
    );
  }
  return (
    <section aria-label="Semantic Topic Clusters" className="space-y-4 rounded-xl border border-kst-border bg-kst-surface p-6">
      <div className="flex flex-wrap items-center gap-2">
        <Network className="h-4 w-4 text-kst-primary" aria-hidden="true" />
        <h3 className="text-base font-semibold text-kst-text">Semantic Topic Clusters</h3>
        <GeminiTag />
        <RunButton onClick={onAnalyze} disabled={loading || blocked}>
          {loading ? 'Clustering...' : data ? 'Re-analyze' : 'Analyze Topics'}
        </RunButton>
      </div>
      {loading && !data && <p role="status" className="text-sm text-kst-text-muted">Clustering your keywords into semantic topics...</p>}
      {error && <CardError error={error} />}
      {data && (
        <>
          <div className="rounded-lg border border-kst-border bg-kst-bg/40 p-3">
            <h4 className="text-xs font-semibold uppercase tracking-wide text-kst-text-dim">Coverage Assessment</h4>
            <p className="mt-1 text-sm text-kst-text-muted">{data.summary}</p>
          </div>
          {data.clusters.length > 0 && (
            <ul className="grid gap-3 md:grid-cols-2">
              {data.clusters.map((cluster, i) => {
                const look = coverageLook(cluster.coverage);
                const Icon = Object.hasOwn(coverageIcons, cluster.coverage) ? coverageIcons[cluster.coverage] : CircleDashed;
                return (
                  <li key={`${cluster.topic}-${i}`} className="space-y-2 rounded-lg border border-kst-border bg-kst-bg/40 p-3">
                    <div className="flex items-center gap-2">
                      <span className="min-w-0 flex-1 truncate text-sm font-semibold text-kst-text">{cluster.topic}</span>
                      <span className={`flex items-center gap-1 text-xs ${look.text}`}>
                        <Icon className="h-3.5 w-3.5" aria-hidden="true" />
                        {look.label}
                      </span>
                    </div>
                    {cluster.keywords.length > 0 && (
                      <div className="flex flex-wrap gap-1">
                        {cluster.keywords.map((k, j) => (
                          <span key={j} className="rounded-full bg-kst-surface-alt px-2 py-0.5 text-[11px] text-kst-text-muted">
                            {k}
                          </span>
                        ))}
                      </div>
                    )}
                    <div className="flex items-center gap-2">
                      <div className="h-1.5 flex-1 overflow-hidden rounded-full bg-kst-border">
                        <div data-testid="coverage-bar" className={`h-full rounded-full ${look.bar}`} style={{ width: look.width }} />
                      </div>
                      <span className="font-mono text-[10px] text-kst-text-dim">{formatWhole(cluster.wordCount)} words</span>
                    </div>
                    {cluster.suggestion && <p className="text-xs text-kst-text-dim">{cluster.suggestion}</p>}
                  </li>
                );
              })}
            </ul>
          )}
          {data.missingTopics.length > 0 && (
            <div>
              <h4 className="text-sm font-semibold text-kst-text">Missing Topics — Opportunities</h4>
              <ul className="mt-2 space-y-2">
                {data.missingTopics.map((t, i) => (
                  <li key={`${t.topic}-${i}`} className="rounded-lg border border-dashed border-kst-border p-3">
                    <p className="text-sm font-medium text-kst-text">{t.topic}</p>
                    {t.reason && <p className="mt-0.5 text-xs text-kst-text-dim">{t.reason}</p>}
                    {t.suggestedKeywords.length > 0 && (
                      <div className="mt-2 flex flex-wrap gap-1">
                        {t.suggestedKeywords.map((k, j) => (
                          <span key={j} className="rounded-full border border-kst-primary/30 px-2 py-0.5 text-[11px] text-kst-primary">
                            + {k}
                          </span>
                        ))}
                      </div>
                    )}
                  </li>
                ))}
              </ul>
            </div>
          )}
        </>
      )}
    </section>
  );
}
