import { useState, type FormEvent } from 'react';
import { ChevronDown, ChevronRight, SearchCheck } from 'lucide-react';
import { formatRank } from '../api/figures';
import { CardError, GeminiTag } from './keywordCardParts';
import { confidenceLook, positionClass } from './keywordDensity';
import type { SearchSimulation } from './prompts/keywordPrompts';

export interface SearchSimulatorPanelProps {
  results: SearchSimulation[];
  loading: boolean;
  error: string;
  onSimulate: (query: string) => void;
  hasDescription: boolean;
  /** Keeps the run off while a stored result it would replace could not be read. */
  blocked?: boolean;
}

function SimulationCard({ result, open, onToggle }: { result: SearchSimulation; open: boolean; onToggle: () => void }) {
  const confidence = confidenceLook(result.confidence);
  const firstLine = result.reasoning.split('\n')[0];
  return (
    <li className="rounded-lg border border-kst-border bg-kst-bg/40">
      <button type="button" aria-expanded={open} onClick={onToggle} className="flex w-full items-center gap-3 p-3 text-left">
        <div className="w-16 shrink-0 text-center">
          <p className={`font-mono text-xl font-bold ${positionClass(result.estimatedPosition)}`}>{formatRank(result.estimatedPosition, { hash: true })}</p>
          <p className="text-[10px] text-kst-text-dim">est. rank</p>
        </div>
        <div className="min-w-0 flex-1">
          <p className="truncate text-sm font-medium text-kst-text">"{result.query}"</p>
          <p className="truncate text-xs text-kst-text-dim">{firstLine}</p>
        </div>
        <span className={`shrink-0 text-xs ${confidence.text}`}>{confidence.label}</span>
        {open ? <ChevronDown className="h-4 w-4 shrink-0 text-kst-text-dim" aria-hidden="true" /> : <ChevronRight className="h-4 w-4 shrink-0 text-kst-text-dim" aria-hidden="true" />}
      </button>
      {open && (
        <div className="space-y-3 border-t border-kst-border p-3 text-sm">
          <div>
            <h4 className="text-xs font-semibold uppercase tracking-wide text-kst-text-dim">Analysis</h4>
            <p className="mt-1 whitespace-pre-wrap text-kst-text-muted">{result.reasoning}</p>
          </div>
          {result.mockResults.length > 0 && (
            <div>
              <h4 className="text-xs font-semibold uppercase tracking-wide text-kst-text-dim">Simulated Search Results</h4>
              <ol className="mt-1 space-y-1">
                {result.mockResults.map((m, i) => (
                  <li key={i} className={`flex gap-2 rounded px-2 py-1 ${m.isYou ? 'bg-kst-primary/10' : ''}`}>
                    <span className="w-8 shrink-0 font-mono text-xs text-kst-text-dim">{formatRank(m.rank, { hash: true }) || '—'}</span>
                    <span className={`text-sm ${m.isYou ? 'font-semibold text-kst-primary' : 'text-kst-text'}`}>
                      {m.appName}
                      {m.isYou && ' (Your app)'}
                    </span>
                    {m.note && <span className="min-w-0 flex-1 truncate text-xs text-kst-text-dim">{m.note}</span>}
                  </li>
                ))}
              </ol>
            </div>
          )}
          {result.weaknesses.length > 0 && (
            <div>
              <h4 className="text-xs font-semibold uppercase tracking-wide text-red-400">Weaknesses</h4>
              <ul className="mt-1 list-disc space-y-0.5 pl-5 text-kst-text-muted">
                {result.weaknesses.map((w, i) => (
                  <li key={i}>{w}</li>
                ))}
              </ul>
            </div>
          )}
          {result.quickFixes.length > 0 && (
            <div>
              <h4 className="text-xs font-semibold uppercase tracking-wide text-green-400">Quick Fixes</h4>
              <ul className="mt-1 list-disc space-y-0.5 pl-5 text-kst-text-muted">
                {result.quickFixes.map((f, i) => (
                  <li key={i}>{f}</li>
                ))}
              </ul>
            </div>
          )}
        </div>
      )}
    </li>
  );
}

/** Where the app would likely rank for a query, newest simulation first. */
export function SearchSimulatorPanel({ results, loading, error, onSimulate, hasDescription, blocked }: SearchSimulatorPanelProps) {
  const [query, setQuery] = useState('');
  // The open card is held by its result, not its place: a new result moves every card down.
  const [expanded, setExpanded] = useState<SearchSimulation | null>(null);

  if (!hasDescription) {
    return (
      <section aria-label="Search Visibility Simulator" className="rounded-xl border border-kst-border bg-kst-surface p-6 text-sm text-kst-text-muted">
        Add a full description in the Listing Editor to simulate search rankings.
      </section>
    );
  }

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const trimmed = query.trim();
    if (!trimmed || loading) return;
    setExpanded(null);
    onSimulate(trimmed);
  };

  return (
    <section aria-label="Search Visibility Simulator" className="space-y-4 rounded-xl border border-kst-border bg-kst-surface p-6">
      <div className="flex flex-wrap items-center gap-2">
        <SearchCheck className="h-4 w-4 text-kst-primary" aria-hidden="true" />
        <h3 className="text-base font-semibold text-kst-text">Search Visibility Simulator</h3>
        <GeminiTag />
      </div>
      <form onSubmit={submit} className="flex gap-2">
        <input
          type="text"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          aria-label="Search query"
          placeholder='Type a search query (e.g. "habit tracker", "budget planner")'
          className="kst-input min-w-0 flex-1 rounded-lg border border-kst-border bg-kst-bg px-3 py-2 text-sm text-kst-text placeholder:text-kst-text-dim focus:border-kst-primary focus:outline-none"
        />
        <button
          type="submit"
          disabled={loading || blocked || !query.trim()}
          className="shrink-0 rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-50"
        >
          {loading ? 'Simulating...' : 'Simulate'}
        </button>
      </form>
      {loading && results.length === 0 && <p role="status" className="text-sm text-kst-text-muted">Simulating Play Store search results...</p>}
      {error && <CardError error={error} />}
      {results.length === 0 && !loading && !error && (
        <p className="text-sm text-kst-text-muted">Enter a search query above to see where your app would likely appear in Play Store results.</p>
      )}
      {results.length > 0 && (
        <ul className="space-y-2">
          {results.map((result, i) => (
            <SimulationCard key={i} result={result} open={expanded === result} onToggle={() => setExpanded(expanded === result ? null : result)} />
          ))}
        </ul>
      )}
    </section>
  );
}
