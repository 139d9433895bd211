import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { ChevronDown, ChevronUp, Loader2, Plus, RefreshCw, Search, Sparkles, Trash2, TriangleAlert } from 'lucide-react';
import type { PublicListing } from '../api/types';
import { userErrorMessage } from '../errors/index';
import { PdfExportButton } from '../reports/PdfExportButton';
import {
  descriptionPreview, formatRating, formatReviewCount, isPackageName, lengthOrDash, NOT_A_PACKAGE_MESSAGE,
} from './competitorIntel';
import { exportCompetitorPdf } from './pdf/analyticsReports';
import { analyzeCompetitorTeardown, type DiscoveredCompetitor, type TeardownResult } from './prompts/marketPrompts';
import { panelCard } from './RunPanelHeading';
import type { AnalyticsState } from './useAnalyticsState';
import { formatWhole } from '../api/figures';

export interface CompetitorDraft {
  packageName: string;
  appName: string;
  shortDescription: string;
  fullDescription: string;
  category: string;
}

export interface CompetitorsTabProps {
  /** The selected app's package; empty when none is selected. */
  selectedPackage: string;
  draft: CompetitorDraft;
  competitors: PublicListing[];
  discovered: DiscoveredCompetitor[];
  loading: boolean;
  error: string;
  onDiscover: (force: boolean) => void;
  onAddManual: (packageName: string) => Promise<void>;
  onRemove: (packageName: string) => void;
  /** True while the stored list could not be read: a discovery would replace it. */
  discoverBlocked?: boolean;
  /** Why a manual add stays off (the stored list could not be read, nor kept); null when it may run. */
  addBlocked?: string | null;
}

interface Teardown {
  loading: boolean;
  error: string;
  result: TeardownResult | null;
  expanded: boolean;
}

const noTeardown: Teardown = { loading: false, error: '', result: null, expanded: false };


export function CompetitorsTab(props: CompetitorsTabProps) {
  const { selectedPackage, draft, competitors, discovered, loading, error, onDiscover, onRemove } = props;
  const [teardowns, setTeardowns] = useState<Record<string, Teardown>>({});
  // A teardown answers for the app it was asked for; after a switch (or when the tab is gone) its
  // answer is dropped instead of showing under another app's competitors.
  const generation = useRef(0);
  useEffect(() => {
    generation.current += 1;
    setTeardowns({});
  }, [selectedPackage]);
  useEffect(
    () => () => {
      generation.current += 1;
    },
    [],
  );

  if (!selectedPackage) {
    return <p className="py-10 text-center text-sm text-kst-text-muted">Select an app from the Dashboard first.</p>;
  }

  const verified = competitors.filter((c) => !c.fetchError);
  const exportable = verified.filter((c) => c.appName);

  const setTeardown = (packageName: string, change: Partial<Teardown>) =>
    setTeardowns((all) => ({
      ...all,
      [packageName]: { ...(all[packageName] ?? noTeardown), ...change },
    }));

  const analyze = async (competitor: PublicListing) => {
    const asked = generation.current;
    setTeardown(competitor.packageName, { loading: true, error: '' });
    try {
      // Deliberately outside the page's AI limiter: one click, one call.
      const result = await analyzeCompetitorTeardown(competitor, draft);
      if (asked === generation.current) setTeardown(competitor.packageName, { result, expanded: true });
    } catch (e) {
      if (asked === generation.current) setTeardown(competitor.packageName, { error: userErrorMessage(e) });
    } finally {
      if (asked === generation.current) setTeardown(competitor.packageName, { loading: false });
    }
  };

  const teardownResults = Object.values(teardowns).flatMap((t) => (t.result ? [t.result] : []));

  return (
    <div className="space-y-6">
      <DiscoveryCard
        appName={draft.appName}
        category={draft.category}
        competitors={competitors}
        discovered={discovered}
        loading={loading}
        error={error}
        onReanalyze={() => onDiscover(true)}
        blocked={props.discoverBlocked ?? false}
      />
      <ManualAdd onAdd={props.onAddManual} blocked={props.addBlocked ?? null} />

      {verified.length > 0 && <ComparisonTable draft={draft} competitors={verified} onRemove={onRemove} />}

      {verified.length > 0 && (
        <section className={panelCard} aria-label="Why They Win">
          <h3 className="text-base font-semibold text-kst-text">Why They Win — Deep Analysis</h3>
          <p className="mt-1 text-sm text-kst-text-muted">
            Click "Analyze" on any competitor for an AI-powered breakdown of their ranking strategy and lessons for your app.
          </p>
          <div className="mt-4 space-y-3">
            {verified.map((c) => (
              <TeardownCard
                key={c.packageName}
                competitor={c}
                teardown={teardowns[c.packageName]}
                onAnalyze={() => void analyze(c)}
                onToggle={() => setTeardown(c.packageName, { expanded: !teardowns[c.packageName]?.expanded })}
              />
            ))}
          </div>
        </section>
      )}

      {competitors.length === 0 && !loading && (
        <div className={`${panelCard} text-center`}>
          {draft.appName.trim() ? (
            <>
              <p className="font-medium text-kst-text">No competitors loaded yet</p>
              <p className="mt-1 text-sm text-kst-text-muted">Click "Re-analyze" above or add competitors manually</p>
            </>
          ) : (
            <p className="text-sm text-kst-text-muted">Add your app name in the Listing Editor to auto-discover competitors</p>
          )}
        </div>
      )}

      {exportable.length > 0 && (
        <PdfExportButton
          filename={`${draft.appName || 'App'} - Competitor Analysis`}
          onExport={(theme) => exportCompetitorPdf(competitors, teardownResults, draft.appName || 'App', theme)}
        />
      )}
    </div>
  );
}

function DiscoveryCard(props: {
  appName: string;
  category: string;
  competitors: PublicListing[];
  discovered: DiscoveredCompetitor[];
  loading: boolean;
  error: string;
  onReanalyze: () => void;
  blocked: boolean;
}) {
  const { appName, category, competitors, discovered, loading, error, onReanalyze, blocked } = props;
  const unverified = competitors.filter((c) => c.fetchError).length;
  const byPackage = new Map(competitors.map((c) => [c.packageName, c]));
  return (
    <section className={panelCard} aria-label="AI Competitor Discovery">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h3 className="flex items-center gap-2 text-base font-semibold text-kst-text">
          <Sparkles className="h-4 w-4 text-kst-primary" aria-hidden="true" />
          AI Competitor Discovery
        </h3>
        <button
          type="button"
          onClick={onReanalyze}
          disabled={loading || blocked}
          className="flex items-center gap-1.5 rounded-lg border border-kst-border bg-kst-surface-alt px-3 py-1.5 text-sm text-kst-text hover:border-kst-primary disabled:opacity-60"
        >
          {loading ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <RefreshCw className="h-4 w-4" aria-hidden="true" />}
          {loading ? 'Analyzing market...' : 'Re-analyze'}
        </button>
      </div>
      {loading && discovered.length === 0 && (
        <p className="mt-3 text-sm text-kst-text-muted">
          {`Analyzing "${appName}" to find top competitors in ${category || 'your market'}...`}
        </p>
      )}
      {error && (
        <div role="alert" className="mt-3 rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-sm">
          <p className="text-red-400">{error}</p>
          <p className="mt-1 text-kst-text-muted">Make sure your Gemini API key is configured in Settings.</p>
        </div>
      )}
      {discovered.length > 0 && (
        <div className="mt-4">
          <p className="text-sm font-medium text-kst-text">
            {`Discovered ${discovered.length} Competitors`}
            {unverified > 0 && (
              <>
                {' '}
                <span className="text-amber-400">{`(${formatWhole(unverified)} could not be verified on Play Store)`}</span>
              </>
            )}
          </p>
          <ul className="mt-2 space-y-2">
            {discovered.map((d, i) => {
              const match = byPackage.get(d.packageName);
              const isVerified = !!match && !match.fetchError;
              const notFound = !!match?.fetchError;
              return (
                <li
                  key={`${d.packageName}-${i}`}
                  className={`rounded-lg border px-3 py-2 text-sm ${
                    notFound ? 'border-amber-500/30 bg-amber-500/10' : 'border-kst-border bg-kst-surface-alt'
                  }`}
                >
                  <div className="flex flex-wrap items-center gap-x-2">
                    <span className="font-medium text-kst-text">{d.appName}</span>
                    {isVerified && (
                      <span className="text-xs font-medium text-green-400">✓ verified</span>
                    )}
                    <span className="break-all font-mono text-xs text-kst-text-muted">{d.packageName}</span>
                  </div>
                  {notFound ? (
                    <p className="mt-0.5 flex items-center gap-1 text-xs text-amber-400">
                      <TriangleAlert className="h-3.5 w-3.5" aria-hidden="true" />
                      Not found — try adding manually
                    </p>
                  ) : (
                    d.reason && <p className="mt-0.5 text-xs text-kst-text-dim">{d.reason}</p>
                  )}
                </li>
              );
            })}
          </ul>
        </div>
      )}
    </section>
  );
}

function ManualAdd({ onAdd, blocked }: { onAdd: (packageName: string) => Promise<void>; blocked: string | null }) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const [adding, setAdding] = useState(false);
  const [failure, setFailure] = useState('');
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const submit = async () => {
    const wanted = text.trim();
    if (!wanted || adding || blocked !== null) return;
    if (!isPackageName(wanted)) {
      setFailure(NOT_A_PACKAGE_MESSAGE);
      return;
    }
    setAdding(true);
    setFailure('');
    try {
      await onAdd(wanted);
      if (mounted.current) setText('');
    } catch (e) {
      if (mounted.current) setFailure(userErrorMessage(e));
    } finally {
      if (mounted.current) setAdding(false);
    }
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') void submit();
  };

  return (
    <section>
      <button
        type="button"
        onClick={() => setOpen(!open)}
        aria-expanded={open}
        className="flex items-center gap-1.5 text-sm font-medium text-kst-primary hover:underline"
      >
        <Plus className="h-4 w-4" aria-hidden="true" />
        Add competitor manually
      </button>
      {open && (
        <div className="mt-2">
          <div className="flex max-w-xl gap-2">
            <input
              type="text"
              value={text}
              onChange={(e) => setText(e.target.value)}
              onKeyDown={onKey}
              placeholder="com.competitor.app"
              aria-label="Competitor package name"
              className="min-w-0 flex-1 rounded-lg border border-kst-border bg-kst-surface-alt px-3 py-2 font-mono text-sm text-kst-text placeholder:text-kst-text-muted focus:border-kst-primary focus:outline-none"
            />
            <button
              type="button"
              onClick={() => void submit()}
              disabled={adding || blocked !== null || !text.trim()}
              className="flex items-center gap-1.5 rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg hover:opacity-90 disabled:opacity-50"
            >
              {adding ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Search className="h-4 w-4" aria-hidden="true" />}
              Fetch
            </button>
          </div>
          {(blocked ?? failure) && (
            <p role="alert" className="mt-1.5 text-sm text-red-400">
              {blocked ?? failure}
            </p>
          )}
        </div>
      )}
    </section>
  );
}

interface Column {
  key: string;
  own: boolean;
  packageName: string;
  appName: string;
  nameLength: number;
  rating: string;
  reviews: string;
  category: string;
  description: string;
}

function ComparisonTable({ draft, competitors, onRemove }: { draft: CompetitorDraft; competitors: PublicListing[]; onRemove: (p: string) => void }) {
  const columns: Column[] = [
    {
      key: '__own__',
      own: true,
      packageName: draft.packageName || 'Your App',
      appName: draft.appName || 'Not set',
      nameLength: draft.appName.length,
      rating: '—',
      reviews: '—',
      category: draft.category || '—',
      description: draft.shortDescription,
    },
    ...competitors.map((c) => ({
      key: c.packageName,
      own: false,
      packageName: c.packageName,
      appName: c.appName,
      nameLength: c.appName.length,
      rating: formatRating(c.rating),
      reviews: formatReviewCount(c.ratingCount),
      category: c.category || '—',
      description: c.description,
    })),
  ];
  const rows: Array<[string, (c: Column) => string]> = [
    ['App Name', (c) => c.appName],
    ['Name Length', (c) => `${formatWhole(c.nameLength)} chars`],
    ['Rating', (c) => c.rating],
    ['Reviews', (c) => c.reviews],
    ['Category', (c) => c.category],
    ['Desc Length', (c) => lengthOrDash(c.description)],
    ['Desc Preview', (c) => descriptionPreview(c.description)],
  ];
  return (
    <section className={`${panelCard} p-0`} aria-label="Competitor comparison">
      <div className="overflow-x-auto">
        <table className="w-full border-collapse text-left text-sm">
          <thead>
            <tr className="border-b border-kst-border">
              <th scope="col" className="sticky left-0 z-10 min-w-[8rem] bg-kst-surface px-4 py-3 text-xs font-semibold uppercase tracking-wide text-kst-text-muted">
                Metric
              </th>
              {columns.map((c) => (
                <th key={c.key} scope="col" className="min-w-[12rem] max-w-[16rem] px-4 py-3 align-top">
                  <div className="flex items-start justify-between gap-2">
                    <span className="break-all font-mono text-xs font-normal text-kst-text-muted">{c.packageName}</span>
                    {c.own ? (
                      <span className="shrink-0 rounded bg-kst-primary/15 px-1.5 py-0.5 text-xs font-semibold text-kst-primary">You</span>
                    ) : (
                      <button
                        type="button"
                        onClick={() => onRemove(c.packageName)}
                        aria-label={`Remove ${c.appName || c.packageName}`}
                        title="Remove"
                        className="shrink-0 rounded p-0.5 text-kst-text-muted hover:bg-red-500/10 hover:text-red-400"
                      >
                        <Trash2 className="h-3.5 w-3.5" aria-hidden="true" />
                      </button>
                    )}
                  </div>
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map(([label, value]) => (
              <tr key={label} className="border-b border-kst-border/60 last:border-0">
                <th scope="row" className="sticky left-0 z-10 bg-kst-surface px-4 py-2.5 text-xs font-medium text-kst-text-muted">
                  {label}
                </th>
                {columns.map((c) => (
                  <td
                    key={c.key}
                    className={`max-w-[16rem] break-words px-4 py-2.5 align-top ${
                      label === 'App Name' && c.own ? 'font-semibold text-kst-primary' : label === 'Desc Preview' ? 'text-xs text-kst-text-dim' : 'text-kst-text'
                    }`}
                  >
                    {value(c)}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}

function TeardownCard(props: { competitor: PublicListing; teardown: Teardown | undefined; onAnalyze: () => void; onToggle: () => void }) {
  const { competitor, teardown, onAnalyze, onToggle } = props;
  const rating = formatRating(competitor.rating);
  const result = teardown?.result ?? null;
  return (
    <article className="rounded-lg border border-kst-border bg-kst-surface-alt p-4" aria-label={`Why ${competitor.appName || competitor.packageName} wins`}>
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div className="min-w-0">
          <p className="truncate font-medium text-kst-text">{competitor.appName || competitor.packageName}</p>
          <p className="truncate font-mono text-xs text-kst-text-muted">
            {competitor.packageName}
            {rating !== '—' && <span className="ml-2 font-sans text-amber-400">{`${rating} ★`}</span>}
          </p>
        </div>
        <div className="flex items-center gap-2">
          {result && (
            <button type="button" onClick={onToggle} className="flex items-center gap-1 text-xs text-kst-text-muted hover:text-kst-text">
              {teardown?.expanded ? <ChevronUp className="h-3.5 w-3.5" aria-hidden="true" /> : <ChevronDown className="h-3.5 w-3.5" aria-hidden="true" />}
              {teardown?.expanded ? 'Collapse' : 'Expand'}
            </button>
          )}
          <button
            type="button"
            onClick={onAnalyze}
            disabled={teardown?.loading}
            className="flex items-center gap-1.5 rounded-lg border border-kst-primary/40 px-3 py-1.5 text-xs font-semibold text-kst-primary hover:bg-kst-primary/10 disabled:opacity-60"
          >
            {teardown?.loading && <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden="true" />}
            {teardown?.loading ? 'Analyzing...' : result ? 'Re-analyze' : 'Analyze'}
          </button>
        </div>
      </div>
      {teardown?.error && (
        <p role="alert" className="mt-2 text-sm text-red-400">
          {teardown.error}
        </p>
      )}
      {result && teardown?.expanded && (
        <div className="mt-4 grid gap-4 md:grid-cols-2">
          <TeardownText title="Title Keyword Structure" text={result.titleAnalysis} />
          <TeardownText title="Description Strategy" text={result.descriptionStrategy} />
          <TeardownText title="Rating & Review Advantage" text={result.ratingAdvantage} />
          <div>
            <h4 className="text-xs font-semibold uppercase tracking-wide text-kst-text-muted">
              <span className="mr-1 text-kst-primary" aria-hidden="true">✦</span>
              Estimated Strengths
            </h4>
            <ul className="mt-1 space-y-1 text-sm text-kst-text">
              {result.estimatedStrengths.map((s, i) => (
                <li key={i} className="flex gap-2">
                  <span className="text-kst-primary" aria-hidden="true">•</span>
                  <span>{s}</span>
                </li>
              ))}
            </ul>
          </div>
          <div className="md:col-span-2">
            <h4 className="text-xs font-semibold uppercase tracking-wide text-kst-text-muted">What You Can Learn</h4>
            <ol className="mt-1 space-y-1 text-sm text-kst-text">
              {result.lessonsForYou.map((l, i) => (
                <li key={i} className="flex gap-2">
                  <span className="font-semibold text-kst-primary">{i + 1}.</span>
                  <span>{l}</span>
                </li>
              ))}
            </ol>
          </div>
        </div>
      )}
    </article>
  );
}

function TeardownText({ title, text }: { title: string; text: string }) {
  return (
    <div>
      <h4 className="text-xs font-semibold uppercase tracking-wide text-kst-text-muted">
        <span className="mr-1 text-kst-primary" aria-hidden="true">✦</span>
        {title}
      </h4>
      <p className="mt-1 whitespace-pre-wrap text-sm text-kst-text">{text}</p>
    </div>
  );
}

/** The tab wired to the page state. */
export function CompetitorsTabFromState({ state }: { state: AnalyticsState }) {
  const { editor } = state;
  return (
    <CompetitorsTab
      selectedPackage={state.pkg}
      draft={{
        packageName: editor.packageName ?? '',
        appName: editor.appName,
        shortDescription: editor.shortDescription,
        fullDescription: editor.fullDescription,
        category: editor.category,
      }}
      competitors={state.competitors}
      discovered={state.discovered}
      loading={state.compLoading}
      error={state.compError}
      onDiscover={(force) => void state.runCompetitorDiscovery(force)}
      onAddManual={state.addManualCompetitor}
      onRemove={state.removeCompetitor}
      discoverBlocked={!state.canRun('competitors')}
      addBlocked={state.manualAddBlocked}
    />
  );
}
