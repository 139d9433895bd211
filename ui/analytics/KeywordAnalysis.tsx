import { useMemo } from 'react';
import { AlertTriangle, CalendarRange, Check, Lightbulb, Sparkles } from 'lucide-react';
import type { TagResult } from '../ai/listingGenerators';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import { useNavigationStore } from '../stores/navigationStore';
import { TagRecommendationsPanel } from '../wizard/TagRecommendationsPanel';
import { CopyButton } from './CopyButton';
import { CardError, GeminiTag, RunButton } from './keywordCardParts';
import {
  analysisKeywords, densityBarClass, gradeClass, keywordDensity, priorityClass, seasonBadges, stuffingList, titleOpportunities,
} from './keywordDensity';
import type { KeywordStrategy, Seasonality } from './prompts/keywordPrompts';
import { FIGURE_RANGES, formatPercent, formatWhole } from '../api/figures';

export interface KeywordAnalysisProps {
  strategy: KeywordStrategy | null;
  strategyLoading: boolean;
  strategyError: string;
  onRunStrategy: (keywords: string[]) => void;
  /** Keep the runs off while a stored result they would replace or read could not be read. */
  strategyBlocked?: boolean;
  seasonalityBlocked?: boolean;
  seasonality: Seasonality | null;
  seasonalityLoading: boolean;
  seasonalityError: string;
  onRunSeasonality: (keywords: string[]) => void;
  tags: TagResult | null;
  tagLoading: boolean;
  tagError: string;
  onRunTags: () => void;
}

function StrategyResult({ strategy }: { strategy: KeywordStrategy }) {
  return (
    <div className="space-y-4">
      <div className="flex items-start gap-3">
        <span data-testid="strategy-grade" className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-lg border text-lg font-bold ${gradeClass(strategy.overallGrade)}`}>
          {strategy.overallGrade}
        </span>
        <p className="text-sm text-kst-text-muted">{strategy.summary}</p>
      </div>
      {strategy.actions.length > 0 && (
        <div>
          <h4 className="text-xs font-semibold uppercase tracking-wide text-kst-text-dim">Action Plan</h4>
          <ul className="mt-2 space-y-2">
            {strategy.actions.map((a, i) => (
              <li key={i} className="flex items-start gap-2 rounded-lg border border-kst-border bg-kst-bg/40 p-2.5">
                <span className={`shrink-0 rounded px-1.5 py-0.5 font-mono text-[10px] font-bold ${priorityClass(a.priority)}`}>{a.priority.toUpperCase()}</span>
                <div className="min-w-0">
                  <p className="text-sm text-kst-text">{a.action}</p>
                  {a.reason && <p className="mt-0.5 text-xs text-kst-text-dim">{a.reason}</p>}
                </div>
              </li>
            ))}
          </ul>
        </div>
      )}
      {strategy.missingKeywords.length > 0 && (
        <div>
          <h4 className="text-xs font-semibold uppercase tracking-wide text-kst-text-dim">Keywords You're Missing</h4>
          <ul className="mt-2 flex flex-wrap gap-1.5">
            {strategy.missingKeywords.map((k, i) => (
              <li key={i} className="rounded-full border border-kst-primary/30 bg-kst-primary/5 px-2.5 py-0.5 text-xs text-kst-primary">
                {k}
              </li>
            ))}
          </ul>
        </div>
      )}
      {(strategy.titleSuggestion || strategy.shortDescSuggestion) && (
        <div>
          <h4 className="text-xs font-semibold uppercase tracking-wide text-kst-text-dim">Suggested Optimizations</h4>
          <div className="mt-2 space-y-2">
            {strategy.titleSuggestion && (
              <Suggestion label="Optimized Title" text={strategy.titleSuggestion} limit={30} />
            )}
            {strategy.shortDescSuggestion && (
              <Suggestion label="Optimized Short Description" text={strategy.shortDescSuggestion} limit={80} />
            )}
          </div>
        </div>
      )}
    </div>
  );
}

function Suggestion({ label, text, limit }: { label: string; text: string; limit: number }) {
  return (
    <div className="rounded-lg border border-kst-border bg-kst-bg/40 p-3">
      <div className="flex items-center gap-2">
        <span className="text-xs font-semibold text-kst-text">{label}</span>
        <span className={`font-mono text-[10px] ${text.length > limit ? 'text-red-400' : 'text-kst-text-dim'}`}>
          {text.length}/{formatWhole(limit)} chars
        </span>
        <span className="ml-auto">
          <CopyButton text={text} label={label} />
        </span>
      </div>
      <p className="mt-1.5 break-words text-sm text-kst-text">{text}</p>
    </div>
  );
}

/** The listing's keyword density with the strategy, seasonality and tag analyses built on it. */
export function KeywordAnalysis(props: KeywordAnalysisProps) {
  const selected = useNavigationStore((s) => s.selectedApp?.packageName ?? '');
  const appName = useListingDraftStore((s) => s.appName);
  const shortDescription = useListingDraftStore((s) => s.shortDescription);
  const fullDescription = useListingDraftStore((s) => s.fullDescription);
  const category = useListingDraftStore((s) => s.category);
  const rows = useMemo(() => keywordDensity(appName, shortDescription, fullDescription), [appName, shortDescription, fullDescription]);
  const badges = useMemo(() => seasonBadges(props.seasonality), [props.seasonality]);

  if (!selected) return <p className="rounded-xl border border-kst-border bg-kst-surface p-6 text-sm text-kst-text-muted">Select an app from the Dashboard first.</p>;
  if (!fullDescription.trim()) {
    return (
      <p className="rounded-xl border border-kst-border bg-kst-surface p-6 text-sm text-kst-text-muted">
        Add a full description in the Listing Editor to see keyword analysis.
      </p>
    );
  }

  const { strategy, seasonality } = props;
  const keywords = analysisKeywords(rows);
  const stuffed = stuffingList(rows);
  const opportunities = titleOpportunities(rows);
  const showSeason = seasonality !== null;

  return (
    <div className="space-y-6">
      <section aria-label="AI Keyword Strategy" className="space-y-3 rounded-xl border border-kst-border bg-kst-surface p-6">
        <div className="flex flex-wrap items-center gap-2">
          <Sparkles className="h-4 w-4 text-kst-primary" aria-hidden="true" />
          <h3 className="text-base font-semibold text-kst-text">AI Keyword Strategy</h3>
          <GeminiTag />
          <RunButton onClick={() => props.onRunStrategy(keywords)} disabled={props.strategyLoading || props.strategyBlocked}>
            {props.strategyLoading ? 'Analyzing...' : strategy ? 'Re-analyze' : 'Generate Strategy'}
          </RunButton>
        </div>
        {props.strategyLoading && (
          <p role="status" className="text-sm text-kst-text-muted">
            Analyzing your listing against competitors in {category || 'your market'}...
          </p>
        )}
        {props.strategyError && <CardError error={props.strategyError} />}
        {!strategy && !props.strategyLoading && !props.strategyError && (
          <p className="text-sm text-kst-text-muted">
            Get AI-powered competitive analysis with specific actions to improve your keyword rankings and breakout potential.
          </p>
        )}
        {strategy && <StrategyResult strategy={strategy} />}
      </section>

      <section aria-label="Keyword Seasonality" className="space-y-3 rounded-xl border border-kst-border bg-kst-surface p-6">
        <div className="flex flex-wrap items-center gap-2">
          <CalendarRange className="h-4 w-4 text-kst-primary" aria-hidden="true" />
          <h3 className="text-base font-semibold text-kst-text">Keyword Seasonality</h3>
          <GeminiTag />
          <RunButton onClick={() => props.onRunSeasonality(keywords)} disabled={props.seasonalityLoading || props.seasonalityBlocked}>
            {props.seasonalityLoading ? 'Analyzing...' : seasonality ? 'Re-analyze' : 'Detect Seasonality'}
          </RunButton>
        </div>
        {props.seasonalityLoading && <p role="status" className="text-sm text-kst-text-muted">Analyzing seasonal search patterns...</p>}
        {props.seasonalityError && <CardError error={props.seasonalityError} />}
        {!seasonality && !props.seasonalityLoading && !props.seasonalityError && (
          <p className="text-sm text-kst-text-muted">Identify seasonal search patterns in your keywords to time your ASO updates for peak demand.</p>
        )}
        {seasonality && seasonality.summary && <p className="text-sm text-kst-text-muted">{seasonality.summary}</p>}
      </section>

      <TagRecommendationsPanel
        data={props.tags}
        loading={props.tagLoading}
        error={props.tagError}
        onAnalyze={props.onRunTags}
        hasDescription={fullDescription.trim() !== ''}
      />

      {stuffed && (
        <div role="alert" className="flex items-start gap-3 rounded-xl border border-red-500/30 bg-red-500/10 p-4">
          <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0 text-red-400" aria-hidden="true" />
          <div className="text-sm">
            <p className="font-semibold text-red-400">Keyword Stuffing Detected</p>
            <p className="mt-1 text-kst-text-muted">{stuffed} — density above 3% may look spammy.</p>
          </div>
        </div>
      )}

      {opportunities.length > 0 && (
        <div className="flex items-start gap-3 rounded-xl border border-amber-500/30 bg-amber-500/10 p-4">
          <Lightbulb className="mt-0.5 h-4 w-4 shrink-0 text-amber-400" aria-hidden="true" />
          <div className="text-sm">
            <p className="font-semibold text-amber-400">Title Keyword Opportunities</p>
            <p className="mt-1 text-kst-text-muted">
              These frequently used keywords aren't in your title: {opportunities.map((r) => `"${r.word}"`).join(', ')}
            </p>
          </div>
        </div>
      )}

      <section aria-label="Keyword density" className="rounded-xl border border-kst-border bg-kst-surface p-6">
        <h3 className="mb-3 text-base font-semibold text-kst-text">Keyword Density</h3>
        <div className="max-h-[400px] overflow-y-auto">
          <table className="w-full text-sm">
            <thead className="sticky top-0 bg-kst-surface text-left text-xs uppercase tracking-wide text-kst-text-dim">
              <tr>
                <th className="py-2 pr-3 font-medium">Keyword</th>
                <th className="py-2 pr-3 font-medium">Count</th>
                <th className="py-2 pr-3 font-medium">Density</th>
                <th className="py-2 pr-3 text-center font-medium">Title</th>
                <th className="py-2 pr-3 text-center font-medium">Short</th>
                {showSeason && <th className="py-2 font-medium">Season</th>}
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr key={row.word} className="border-t border-kst-border/60">
                  <td className="py-2 pr-3 font-mono text-kst-text">{row.word}</td>
                  <td className="py-2 pr-3 text-kst-text-muted">{formatWhole(row.count)}</td>
                  <td className="py-2 pr-3">
                    <div className="flex items-center gap-2">
                      <div className="h-1.5 w-24 overflow-hidden rounded-full bg-kst-border">
                        <div className={`h-full rounded-full ${densityBarClass(row.density)}`} style={{ width: `${Math.min(row.density * 20, 100)}%` }} />
                      </div>
                      <span className="font-mono text-xs text-kst-text-muted">{formatPercent(row.density, FIGURE_RANGES.percent, 1)}</span>
                    </div>
                  </td>
                  <td className="py-2 pr-3 text-center">{row.inTitle ? <Check className="mx-auto h-4 w-4 text-green-400" aria-label="yes" /> : <span className="text-kst-text-dim">—</span>}</td>
                  <td className="py-2 pr-3 text-center">{row.inShortDesc ? <Check className="mx-auto h-4 w-4 text-green-400" aria-label="yes" /> : <span className="text-kst-text-dim">—</span>}</td>
                  {showSeason && <td className="py-2 text-xs text-kst-text-muted">{badges.get(row.word) ?? '—'}</td>}
                </tr>
              ))}
            </tbody>
          </table>
          {rows.length === 0 && <p className="py-4 text-sm text-kst-text-dim">No word appears more than once yet.</p>}
        </div>
        <p className="mt-3 text-xs text-kst-text-dim">
          Ideal keyword density: 1-2%. Words appearing fewer than 2 times are excluded. Stop words filtered.
        </p>
      </section>
    </div>
  );
}
