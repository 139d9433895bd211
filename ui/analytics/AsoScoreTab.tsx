import { useMemo, useRef } from 'react';
import { CircleCheck, CircleX, Search, Sparkles, TriangleAlert } from 'lucide-react';
import { isDraftReadFor, useListingDraftStore } from '../publishing/useListingDraftStore';
import { asoBreakdown, type AsoCheck } from '../research/aso';
import { useNavigationStore } from '../stores/navigationStore';
import { formatPercent, formatWhole } from '../api/figures';
import { ScoreRing } from './ScoreRing';
import { checkTone, isKeywordItem, keywordImprovementLine, percentOf, summarizeChecks, toneBar, toneStroke, toneText, type Tone } from './asoScore';

const toneIcon: Record<Tone, typeof CircleCheck> = { good: CircleCheck, fair: TriangleAlert, poor: CircleX };

/** The score header, the keyword hint and one row per check. */
export function AsoScoreCard({ checks, onGoToKeywords }: { checks: readonly AsoCheck[]; onGoToKeywords: () => void }) {
  const summary = summarizeChecks(checks);
  const keywordLine = keywordImprovementLine(checks);
  return (
    <section aria-label="ASO Score" className="space-y-5 rounded-xl border border-kst-border bg-kst-surface p-6">
      <div className="flex items-center gap-6">
        <ScoreRing percent={summary.percentage} stroke={toneStroke[summary.tone]}>
          <span data-testid="aso-percentage" className={`text-2xl font-bold ${toneText[summary.tone]}`}>
            {formatPercent(summary.percentage)}
          </span>
        </ScoreRing>
        <div className="min-w-0">
          <h2 className="text-lg font-semibold text-kst-text">ASO Score</h2>
          <p className="text-sm text-kst-text-muted">
            {formatWhole(summary.points)} / {formatWhole(summary.max)} points
          </p>
          <p className={`mt-1 text-sm ${toneText[summary.tone]}`}>{summary.verdict}</p>
        </div>
      </div>

      {keywordLine && (
        <div className="flex flex-wrap items-center gap-3 rounded-lg border border-kst-primary/30 bg-kst-primary/5 p-3">
          <button
            type="button"
            onClick={onGoToKeywords}
            className="flex items-center gap-1.5 rounded-lg bg-kst-primary px-3 py-1.5 text-xs font-semibold text-kst-bg hover:opacity-90"
          >
            <Sparkles className="h-3.5 w-3.5" aria-hidden="true" />
            Improve Your Keyword Score
          </button>
          <p className="min-w-0 flex-1 text-xs text-kst-text-muted">{keywordLine}</p>
        </div>
      )}

      <ul className="space-y-2">
        {checks.map((check) => {
          const tone = checkTone(check);
          const Icon = toneIcon[tone];
          const keyword = isKeywordItem(check);
          return (
            <li
              key={check.label}
              data-tone={tone}
              className={`rounded-lg border border-kst-border bg-kst-bg/40 p-3 ${keyword && tone !== 'good' ? 'ring-1 ring-kst-primary/50' : ''}`}
            >
              <div className="flex items-center gap-2">
                <Icon className={`h-4 w-4 shrink-0 ${toneText[tone]}`} aria-label={tone} />
                {keyword && <Search className="h-3.5 w-3.5 shrink-0 text-kst-primary" aria-hidden="true" />}
                <span className="min-w-0 flex-1 truncate text-sm font-medium text-kst-text">{check.label}</span>
                <span className="font-mono text-xs text-kst-text-muted">
                  {formatWhole(check.score)}/{formatWhole(check.maxScore)}
                </span>
              </div>
              <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-kst-border">
                <div className={`h-full rounded-full ${toneBar[tone]}`} style={{ width: `${percentOf(check.score, check.maxScore)}%` }} />
              </div>
              <p className="mt-1.5 text-xs text-kst-text-dim">{check.tip}</p>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

/** The selected app's listing checks; a draft that is loading keeps the last checks on screen. */
export function AsoScoreTab({ onGoToKeywords }: { onGoToKeywords: () => void }) {
  const selected = useNavigationStore((s) => s.selectedApp?.packageName ?? '');
  const draft = useListingDraftStore();
  const { appName, shortDescription, fullDescription, category, privacyPolicyUrl, contactEmail, remoteAssets, assets } = draft;
  const checks = useMemo(
    () => asoBreakdown({ appName, shortDescription, fullDescription, category, privacyPolicyUrl, contactEmail, remoteAssets, assets }),
    [appName, shortDescription, fullDescription, category, privacyPolicyUrl, contactEmail, remoteAssets, assets],
  );
  // A draft half-way through loading is blank; showing its checks would flash an empty listing.
  const shown = useRef(checks);
  if (isDraftReadFor(draft, draft.packageName)) shown.current = checks;

  if (!selected) {
    return (
      <p className="rounded-xl border border-kst-border bg-kst-surface p-6 text-sm text-kst-text-muted">
        Select an app from the Dashboard first to see its ASO score.
      </p>
    );
  }
  // A stored draft that could not be read has no checks; the page's head says why.
  if (draft.loadError !== null && draft.packageName === selected) return null;
  return <AsoScoreCard checks={shown.current} onGoToKeywords={onGoToKeywords} />;
}
