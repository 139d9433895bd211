import { GitCompare, LoaderCircle } from 'lucide-react';
import { scoreTextClass } from '../api/utils';
import { firstTen, splitGaps, volumeClass } from './keywordDensity';
import type { KeywordGap } from './prompts/keywordPrompts';
import { formatScoreOutOf, formatWhole } from '../api/figures';

export interface KeywordGapPanelProps {
  data: KeywordGap | null;
  loading: boolean;
  error: string;
  onAnalyze: () => void;
  hasCompetitors: boolean;
  /** Keeps the run off while a stored result it would replace could not be read. */
  blocked?: boolean;
}

type Gap = KeywordGap['gaps'][number];

function GapRow({ gap }: { gap: Gap }) {
  return (
    <li className="rounded-lg border border-kst-border bg-kst-bg/40 p-3">
      <div className="flex flex-wrap items-center gap-2">
        <span className="min-w-0 flex-1 text-sm font-medium text-kst-text">{gap.keyword}</span>
        <span className={`rounded-full px-2 py-0.5 text-[10px] font-semibold uppercase ${volumeClass(gap.volume)}`}>{gap.volume}</span>
        {gap.difficulty !== null && (
          <span title="Ranking difficulty (10 = easy)" className={`font-mono text-xs ${scoreTextClass(gap.difficulty * 10)}`}>
            {formatScoreOutOf(gap.difficulty, { high: 10, decimals: 1 })}
          </span>
        )}
      </div>
      {gap.recommendation && <p className="mt-1 text-xs text-kst-text-dim">{gap.recommendation}</p>}
    </li>
  );
}

function Chips({ title, list }: { title: string; list: string[] }) {
  const { shown, more } = firstTen(list);
  return (
    <div>
      <h4 className="text-xs font-semibold uppercase tracking-wide text-kst-text-dim">{title}</h4>
      <div className="mt-2 flex flex-wrap gap-1">
        {shown.map((k, i) => (
          <span key={i} className="rounded-full bg-kst-surface-alt px-2 py-0.5 text-[11px] text-kst-text-muted">
            {k}
          </span>
        ))}
        {more > 0 && <span className="px-1 py-0.5 text-[11px] text-kst-text-dim">+{formatWhole(more)} more</span>}
      </div>
    </div>
  );
}

function Title() {
  return (
    <div className="flex items-center gap-2">
      <GitCompare className="h-4 w-4 text-kst-primary" aria-hidden="true" />
      <h3 className="text-base font-semibold text-kst-text">Keyword Gap Analysis</h3>
    </div>
  );
}

/** The keywords the competitors use and the listing does not, easiest wins first. */
export function KeywordGapPanel({ data, loading, error, onAnalyze, hasCompetitors, blocked }: KeywordGapPanelProps) {
  const frame = 'space-y-4 rounded-xl border border-kst-border bg-kst-surface p-6';
  if (loading) {
    return (
      <section aria-label="Keyword Gap Analysis" className={frame}>
        <div role="status" className="flex items-center gap-3">
          <LoaderCircle className="h-5 w-5 animate-spin text-kst-primary" aria-hidden="true" />
          <div>
            <p className="text-sm text-kst-text">Analyzing keyword gaps…</p>
            <p className="text-xs text-kst-text-dim">Comparing your keywords against competitors</p>
          </div>
        </div>
      </section>
    );
  }
  if (error) {
    return (
      <section aria-label="Keyword Gap Analysis" className={frame}>
        <Title />
        <div role="alert" className="rounded-lg border border-red-500/30 bg-red-500/10 p-3 text-sm">
          <p className="break-words text-red-400">{error}</p>
          <button type="button" onClick={onAnalyze} className="mt-2 text-xs font-semibold text-kst-primary hover:underline">
            Try again
          </button>
        </div>
      </section>
    );
  }
  if (!data) {
    return (
      <section aria-label="Keyword Gap Analysis" className={frame}>
        <Title />
        <p className="text-sm text-kst-text-muted">
          {hasCompetitors
            ? 'Compare your keywords against your competitors to find opportunities.'
            : 'Run competitor discovery first, then come back to find keyword gaps.'}
        </p>
        <button
          type="button"
          onClick={onAnalyze}
          disabled={!hasCompetitors || blocked}
          className="rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-50"
        >
          Analyze Keyword Gaps
        </button>
      </section>
    );
  }

  const { quickWins, others } = splitGaps(data.gaps);
  return (
    <section aria-label="Keyword Gap Analysis" className={frame}>
      <div className="flex flex-wrap items-center gap-3">
        <Title />
        <span className="text-xs text-kst-text-dim">{data.gaps.length} gaps found</span>
        <button
          type="button"
          onClick={onAnalyze}
          className="ml-auto rounded-lg border border-kst-primary/40 px-3 py-1.5 text-xs font-semibold text-kst-primary hover:bg-kst-primary/10"
        >
          Re-analyze
        </button>
      </div>
      {data.summary && <p className="text-sm text-kst-text-muted">{data.summary}</p>}
      {quickWins.length > 0 && (
        <div>
          <h4 className="text-sm font-semibold text-green-400">Quick wins ({quickWins.length})</h4>
          <ul className="mt-2 space-y-2">
            {quickWins.map((g, i) => (
              <GapRow key={`${g.keyword}-${i}`} gap={g} />
            ))}
          </ul>
        </div>
      )}
      {others.length > 0 && (
        <div>
          <h4 className="text-sm font-semibold text-kst-text">Other opportunities ({others.length})</h4>
          <ul className="mt-2 space-y-2">
            {others.map((g, i) => (
              <GapRow key={`${g.keyword}-${i}`} gap={g} />
            ))}
          </ul>
        </div>
      )}
      {data.overlap.length > 0 && (
        <div>
          <h4 className="text-xs font-semibold uppercase tracking-wide text-kst-text-dim">Shared keywords ({data.overlap.length})</h4>
          <div className="mt-2 flex flex-wrap gap-1">
            {data.overlap.map((k, i) => (
              <span key={i} className="rounded-full border border-kst-border px-2 py-0.5 text-[11px] text-kst-text-muted">
                {k}
              </span>
            ))}
          </div>
        </div>
      )}
      <div className="grid gap-4 md:grid-cols-2">
        <Chips title="Your keywords" list={data.yourKeywords} />
        <Chips title="Competitor keywords" list={data.competitorKeywords} />
      </div>
    </section>
  );
}
