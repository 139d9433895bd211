// Google Play tag suggestions for a listing. Presentational: the caller runs the analysis and
// passes its state in. Tags and reasons come from the model and are shown as text only.

import { Sparkles } from 'lucide-react';
import { openExternalUrl } from '../api/utils';
import type { TagResult } from '../ai/listingGenerators';

export interface TagRecommendationsPanelProps {
  data: TagResult | null;
  loading: boolean;
  error: string;
  onAnalyze: () => void;
  hasDescription: boolean;
  compact?: boolean;
  /** Why the analysis cannot run now; the button is disabled while it is set. */
  unavailableReason?: string;
}

export function TagRecommendationsPanel({
  data,
  loading,
  error,
  onAnalyze,
  hasDescription,
  compact = false,
  unavailableReason = '',
}: TagRecommendationsPanelProps) {
  const hasTags = !!data && data.tags.length > 0;
  return (
    <section aria-label="AI Tag Recommendations" className={`space-y-3 rounded-xl border border-kst-border bg-kst-surface ${compact ? 'p-4' : 'p-6'}`}>
      <div className="flex flex-wrap items-center justify-between gap-2">
        <div className="flex items-center gap-2">
          <Sparkles className="h-4 w-4 text-kst-primary" aria-hidden />
          <h3 className="text-sm font-semibold text-kst-text">AI Tag Recommendations</h3>
          {!compact && (
            <span className="rounded-full bg-kst-primary/10 px-2 py-0.5 font-mono text-[10px] text-kst-primary">Powered by Gemini</span>
          )}
        </div>
        <button
          type="button"
          onClick={onAnalyze}
          disabled={loading || !hasDescription || unavailableReason !== ''}
          title={unavailableReason || undefined}
          className="rounded-lg border border-kst-primary/40 px-3 py-1.5 text-xs font-semibold text-kst-primary hover:bg-kst-primary/10 disabled:cursor-not-allowed disabled:opacity-50"
        >
          {loading ? 'Analyzing...' : data ? 'Re-analyze' : 'Suggest Tags'}
        </button>
      </div>
      {unavailableReason && hasDescription && !loading && <p className="text-xs text-kst-text-dim">{unavailableReason}</p>}

      {!data && !loading && !error && (
        <p className="text-xs text-kst-text-dim">
          {hasDescription
            ? "Google Play tags help the algorithm surface your app. Tags can only be set in Play Console — we'll suggest the best ones and link you there."
            : 'Add a description first, then generate tag recommendations.'}
        </p>
      )}

      {loading && (
        <div className="flex items-center gap-3 py-2" role="status">
          <span className="flex gap-1" aria-hidden>
            {[0, 150, 300].map((delay) => (
              <span key={delay} className="h-2 w-2 animate-bounce rounded-full bg-kst-primary" style={{ animationDelay: `${delay}ms` }} />
            ))}
          </span>
          <span className="text-xs text-kst-text-dim">Analyzing your listing for optimal tags...</span>
        </div>
      )}

      {error && (
        <p role="alert" className="break-words rounded-lg border border-kst-error/30 bg-kst-error/10 px-3 py-2 text-xs text-kst-error">
          {error}
        </p>
      )}

      {hasTags && data && (
        <>
          <ul className="flex flex-wrap gap-2">
            {data.tags.map((tag, i) => {
              const high = tag.relevance === 'high';
              return (
                <li
                  key={`${tag.tag}-${i}`}
                  title={tag.reason}
                  className={`rounded-full border px-3 py-1 text-xs ${
                    high ? 'border-kst-primary/50 bg-kst-primary/10 text-kst-primary' : 'border-kst-border text-kst-text-muted'
                  }`}
                >
                  {tag.tag} <span className="font-mono text-[10px]">{tag.relevance.toUpperCase()}</span>
                </li>
              );
            })}
          </ul>
          <p className="text-xs text-kst-text-dim">
            Hover over a tag to see why it's recommended. Apply these in{' '}
            <button type="button" onClick={() => void openExternalUrl(data.consoleUrl)} className="text-kst-primary underline">
              Google Play Console
            </button>{' '}
            → Store Listing → Tags.
          </p>
        </>
      )}
    </section>
  );
}
