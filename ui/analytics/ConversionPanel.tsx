import { useState } from 'react';
import { ArrowRight, ChevronDown, ChevronRight, Brain } from 'lucide-react';
import { formatPercent } from '../api/figures';
import { scoreBarClass, scoreTextClass } from '../api/utils';
import { ScoredPanel } from './ScoredPanel';
import { conversionSymbol, percentOf } from './asoScore';
import type { ConversionResult } from './prompts/growthPrompts';

export interface ConversionPanelProps {
  data: ConversionResult | null;
  loading: boolean;
  error: string;
  onAnalyze: () => void;
  hasDescription: boolean;
  /** Keeps the run off while a stored result it would replace could not be read. */
  blocked?: boolean;
}

type Category = ConversionResult['categories'][number];

function CategoryRow({ category }: { category: Category }) {
  const [open, setOpen] = useState(false);
  const percent = percentOf(category.score, category.maxScore);
  const expandable = category.assessment !== '' || category.rewrite !== '';
  const head = (
    <>
      <span aria-hidden="true">{conversionSymbol(category.name)}</span>
      <span className="min-w-0 flex-1 truncate text-left text-sm text-kst-text">{category.name}</span>
      <span className={`font-mono text-xs ${scoreTextClass(percent)}`}>{formatPercent(percent)}</span>
      {expandable && (open ? <ChevronDown className="h-4 w-4 text-kst-text-dim" aria-hidden="true" /> : <ChevronRight className="h-4 w-4 text-kst-text-dim" aria-hidden="true" />)}
    </>
  );
  return (
    <li className="rounded-lg border border-kst-border bg-kst-bg/40 p-3">
      {expandable ? (
        <button type="button" aria-expanded={open} onClick={() => setOpen(!open)} className="flex w-full items-center gap-2">
          {head}
        </button>
      ) : (
        <div className="flex w-full items-center gap-2">{head}</div>
      )}
      <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-kst-border">
        <div className={`h-full rounded-full ${scoreBarClass(percent)}`} style={{ width: `${percent}%` }} />
      </div>
      {open && (
        <div className="mt-3 space-y-2 text-xs">
          {category.assessment && <p className="text-kst-text-muted">{category.assessment}</p>}
          {category.rewrite !== '' && (
            <div className="rounded-md border border-kst-primary/20 bg-kst-primary/5 p-2">
              <p className="font-semibold text-kst-primary">Suggested Improvement</p>
              <p className="mt-1 text-kst-text">{category.rewrite}</p>
            </div>
          )}
        </div>
      )}
    </li>
  );
}

/** How persuasive the listing copy is, by category, with the rewrite that would help most. */
export function ConversionPanel({ data, loading, error, onAnalyze, hasDescription, blocked }: ConversionPanelProps) {
  const top = data?.topRewrite;
  return (
    <ScoredPanel
      title="Conversion Psychology"
      icon={Brain}
      unavailable={hasDescription ? undefined : 'Add a description in the Listing Editor to analyze conversion psychology.'}
      result={data}
      scoreHeading="Persuasion Score"
      analyzeLabel="Analyze Persuasion"
      loading={loading}
      error={error}
      onAnalyze={onAnalyze}
      blocked={blocked}
    >
      {data && (
        <>
          {data.categories.length > 0 && (
            <ul className="grid items-start gap-2 md:grid-cols-2">
              {data.categories.map((category, i) => (
                <CategoryRow key={`${category.name}-${i}`} category={category} />
              ))}
            </ul>
          )}
          {top && (top.original !== '' || top.improved !== '') && (
            <div className="rounded-lg border border-violet-500/30 bg-violet-500/5 p-4">
              <h4 className="text-sm font-semibold text-violet-300">Highest-Impact Rewrite</h4>
              <div className="mt-3 grid items-center gap-3 md:grid-cols-[1fr_auto_1fr]">
                <div>
                  <p className="text-[10px] font-semibold uppercase tracking-wide text-kst-text-dim">Before</p>
                  <p className="mt-1 text-sm text-kst-text-muted line-through decoration-red-400/40">"{top.original}"</p>
                </div>
                <ArrowRight className="hidden h-4 w-4 text-kst-text-dim md:block" aria-hidden="true" />
                <div>
                  <p className="text-[10px] font-semibold uppercase tracking-wide text-kst-text-dim">After</p>
                  <p className="mt-1 text-sm text-kst-text">"{top.improved}"</p>
                </div>
              </div>
              {top.reason && <p className="mt-3 text-xs text-kst-text-muted">{top.reason}</p>}
            </div>
          )}
        </>
      )}
    </ScoredPanel>
  );
}
