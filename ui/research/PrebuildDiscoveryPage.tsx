// Prebuild Discovery: judges an app idea against the competitors the public store shows, proposes
// ideas for the developer's profile, and keeps saved results to reopen, re-run and export.

import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import {
  ArrowLeft,
  Check,
  ChevronDown,
  ChevronRight,
  ChevronUp,
  Download,
  FileText,
  Lightbulb,
  Loader2,
  Star,
  Trash2,
} from 'lucide-react';
import {
  couldNotLoadText,
  deletePrebuildReport,
  getPrebuildReports,
  savePrebuildReport,
  valueOrThrow,
  type PrebuildReportRow,
} from '../db';
import { parseDbTimestamp } from '../db/timestamps';
import { errorText, userErrorMessage } from '../errors/index';
import { ReadFailure } from '../components/ReadFailure';
import { playCategories } from '../publishing/listingDraft';
import { ReportThemeToggle, exportFailureText } from '../reports/PdfExportButton';
import type { ReportTheme } from '../reports/reportKit';
import { useSettingsStore } from '../stores/settingsStore';
import { KeptSettingsNotice } from '../components/KeptSettingsNotice';
import {
  avoidGroups,
  categoryLabel,
  categoryName,
  deepDiveText,
  gatherCompetitors,
  ideasPdfName,
  ideasReportTitle,
  marketPdfName,
  marketQuery,
  marketReportTitle,
  minIdeaLength,
  minInterestsLength,
  presetSkills,
  savedRowExcerpt,
  savedRowTitle,
} from './prebuildDiscovery';
import { formatCount, formatRank, formatScore } from '../api/figures';
import { VERDICT_SCALE, readSavedDocument, type AppIdea, type IdeaResult, type MarketAnalysis, type SavedDocument } from './prebuildDocuments';
import { analyzeAppIdeaMarket, generateAppIdeas } from './prebuildPrompts';

type Tab = 'analyze' | 'ideas' | 'saved';

const MESSAGE_MS = 2500;

/** A result together with what it was made for: saving and exporting use these, not the form. */
interface MarketRun {
  result: MarketAnalysis;
  idea: string;
  category: string;
}

interface IdeaRun {
  result: IdeaResult;
  interests: string;
}

const verdictLabels: Record<string, string> = {
  'green-light': 'Green Light',
  'proceed-with-caution': 'Proceed with Caution',
  'high-risk': 'High Risk',
  'red-flag': 'Red Flag',
};

const verdictStyles: Record<string, { text: string; card: string }> = {
  'green-light': { text: 'text-green-400', card: 'border-green-500/40 bg-green-500/10' },
  'proceed-with-caution': { text: 'text-amber-400', card: 'border-amber-500/40 bg-amber-500/10' },
  'high-risk': { text: 'text-orange-400', card: 'border-orange-500/40 bg-orange-500/10' },
  'red-flag': { text: 'text-red-400', card: 'border-red-500/40 bg-red-500/10' },
};

const styleOf = (verdict: string) => verdictStyles[verdict] ?? verdictStyles['proceed-with-caution'];
const labelOf = (verdict: string) => verdictLabels[verdict] ?? verdictLabels['proceed-with-caution'];

function scoreClass(score: number | null): string {
  const s = score ?? 0;
  if (s >= 8) return 'text-green-400 border-green-500/50';
  if (s >= 6) return 'text-amber-400 border-amber-500/50';
  if (s >= 4) return 'text-orange-400 border-orange-500/50';
  return 'text-red-400 border-red-500/50';
}

function saturationClass(saturation: string): string {
  if (saturation === 'underserved') return 'bg-green-500/15 text-green-400';
  if (saturation === 'moderate') return 'bg-amber-500/15 text-amber-400';
  if (saturation === 'competitive') return 'bg-orange-500/15 text-orange-400';
  return 'bg-red-500/15 text-red-400';
}

const severityClass = (level: string) =>
  level === 'high' ? 'bg-red-500/15 text-red-400' : level === 'medium' ? 'bg-amber-500/15 text-amber-400' : 'bg-green-500/15 text-green-400';
const impactClass = (level: string) =>
  level === 'high' ? 'bg-green-500/15 text-green-400' : level === 'medium' ? 'bg-amber-500/15 text-amber-400' : 'bg-kst-surface-alt text-kst-text-muted';

const scoreText = (score: number | null) => formatScore(score, VERDICT_SCALE, '--');

// ---- Small parts ---------------------------------------------------------------------------------

function Dots({ text }: { text: string }) {
  return (
    <div className="flex flex-col items-center gap-3 py-10 text-sm text-kst-text-muted" role="status">
      <div className="flex gap-1.5">
        {[0, 150, 300].map((delay) => (
          <span key={delay} className="h-2 w-2 animate-bounce rounded-full bg-violet-400" style={{ animationDelay: `${delay}ms` }} />
        ))}
      </div>
      {text}
    </div>
  );
}

function ErrorBox({ message }: { message: string }) {
  return (
    <div role="alert" className="rounded-lg border border-red-500/40 bg-red-500/10 p-4 text-sm text-red-300">
      <p>{message}</p>
      <p className="mt-1 text-xs text-red-400/80">Check your Gemini API key and internet connection.</p>
    </div>
  );
}

/** The page's one short message: what was just saved or exported, or why an export failed. */
interface Message {
  text: string;
  failed: boolean;
}

function StatusMessage({ message }: { message: Message | null }) {
  if (!message) return null;
  return (
    <span role="status" className={`flex items-center gap-1 text-xs ${message.failed ? 'text-red-400' : 'text-kst-primary'}`}>
      {!message.failed && <Check className="h-3.5 w-3.5" />}
      {message.text}
    </span>
  );
}

function ResultActions(props: {
  saveLabel: string;
  onSave: () => void;
  onExport: () => void;
  theme: ReportTheme;
  onTheme: (t: ReportTheme) => void;
  message: Message | null;
}) {
  return (
    <div className="flex flex-wrap items-center gap-2">
      <button
        type="button"
        onClick={props.onSave}
        className="rounded-lg bg-violet-600 px-3 py-1.5 text-xs font-semibold text-white hover:bg-violet-500"
      >
        {props.saveLabel}
      </button>
      <button
        type="button"
        onClick={props.onExport}
        className="flex items-center gap-1.5 rounded-lg bg-kst-primary px-3 py-1.5 text-xs font-semibold text-kst-bg hover:opacity-90"
      >
        <Download className="h-3.5 w-3.5" />
        Export PDF
      </button>
      <ReportThemeToggle theme={props.theme} onChange={props.onTheme} />
      <StatusMessage message={props.message} />
    </div>
  );
}

function Collapsible(props: { id: string; title: string; count: number; open: boolean; onToggle: (id: string) => void; children: ReactNode }) {
  return (
    <section className="rounded-xl border border-kst-border bg-kst-surface">
      <button
        type="button"
        aria-expanded={props.open}
        onClick={() => props.onToggle(props.id)}
        className="flex w-full items-center justify-between px-4 py-3 text-sm font-semibold"
      >
        <span>
          {props.title} <span className="text-kst-text-muted">({formatCount(props.count)})</span>
        </span>
        {props.open ? <ChevronUp className="h-4 w-4" /> : <ChevronDown className="h-4 w-4" />}
      </button>
      {props.open && <div className="space-y-3 border-t border-kst-border px-4 py-3">{props.children}</div>}
    </section>
  );
}

// ---- Result views --------------------------------------------------------------------------------

export function MarketResultView(props: { result: MarketAnalysis; expanded: Set<string>; onToggle: (id: string) => void }) {
  const r = props.result;
  const style = styleOf(r.verdict);
  return (
    <div className="space-y-4" data-testid="market-result">
      <div className={`flex gap-4 rounded-xl border p-5 ${style.card}`} data-testid="verdict-card">
        <div className="flex flex-col items-center">
          <div className={`flex h-16 w-16 flex-col items-center justify-center rounded-full border-4 ${scoreClass(r.verdictScore)}`}>
            <span className="text-xl font-bold">{scoreText(r.verdictScore)}</span>
            <span className="text-[10px]">/10</span>
          </div>
          <span className="mt-1 text-[10px] text-kst-text-muted">data-backed</span>
        </div>
        <div className="min-w-0 flex-1 space-y-1">
          <div className="flex flex-wrap items-center gap-2">
            <span className={`text-lg font-bold ${style.text}`}>{labelOf(r.verdict)}</span>
            {r.saturation && <span className={`rounded-full px-2 py-0.5 text-xs ${saturationClass(r.saturation)}`}>{r.saturation}</span>}
            {r.marketSize && <span className="text-xs text-kst-text-muted">{`${r.marketSize} market`}</span>}
          </div>
          <p className="text-sm text-kst-text-dim">{r.verdictSummary}</p>
        </div>
      </div>

      <div className="grid grid-cols-3 gap-3">
        {[
          ['Time to Traction', r.timeToTraction],
          ['Min Budget', r.budgetToCompete.minimum],
          ['Revenue Est.', r.monetizationPotential.estimate],
        ].map(([label, value]) => (
          <div key={label} className="rounded-lg border border-kst-border bg-kst-surface p-3">
            <div className="text-xs text-kst-text-muted">{label}</div>
            <div className="text-sm font-semibold">{value}</div>
          </div>
        ))}
      </div>

      {r.topCompetitors.length > 0 && (
        <section className="rounded-xl border border-kst-border bg-kst-surface p-4">
          <h3 className="mb-2 text-sm font-semibold">You&apos;d Be Competing Against</h3>
          <ol className="space-y-2">
            {r.topCompetitors.map((c, i) => (
              <li key={`${c.packageName}-${i}`} className="flex flex-wrap items-center gap-2 text-sm">
                <span className="text-kst-text-muted">{i + 1}.</span>
                <span className="font-medium">{c.appName}</span>
                <span className="flex items-center gap-0.5 text-xs text-amber-400">
                  {c.rating}
                  <Star className="h-3 w-3 fill-current" />
                </span>
                {c.ratingCount && <span className="text-xs text-kst-text-muted">{`${c.ratingCount} reviews`}</span>}
                {c.strengths.map((s, k) => (
                  <span key={k} className="rounded bg-kst-surface-alt px-1.5 py-0.5 text-[10px] text-kst-text-dim">
                    {s}
                  </span>
                ))}
              </li>
            ))}
          </ol>
        </section>
      )}

      <Collapsible id="barriers" title="Entry Barriers" count={r.barriers.length} open={props.expanded.has('barriers')} onToggle={props.onToggle}>
        {r.barriers.map((b, i) => (
          <div key={i} className="text-sm">
            <span className={`mr-2 rounded px-1.5 py-0.5 text-[10px] uppercase ${severityClass(b.severity)}`}>{b.severity}</span>
            <span className="font-bold">{b.factor}</span>
            <p className="text-kst-text-dim">{b.detail}</p>
          </div>
        ))}
      </Collapsible>
      <Collapsible
        id="opportunities"
        title="Market Opportunities"
        count={r.opportunities.length}
        open={props.expanded.has('opportunities')}
        onToggle={props.onToggle}
      >
        {r.opportunities.map((o, i) => (
          <div key={i} className="text-sm">
            <span className={`mr-2 rounded px-1.5 py-0.5 text-[10px] uppercase ${impactClass(o.impact)}`}>{o.impact}</span>
            <span className="font-semibold">{o.opportunity}</span>
            <p className="text-kst-text-dim">{o.detail}</p>
          </div>
        ))}
      </Collapsible>

      <section className="rounded-xl border border-kst-border bg-kst-surface p-4 text-sm">
        <h3 className="mb-2 font-semibold">Monetization Strategy</h3>
        {r.monetizationPotential.model && (
          <span className="rounded-full bg-green-500/15 px-2 py-0.5 text-xs text-green-400">{r.monetizationPotential.model}</span>
        )}
        <p className="mt-2 font-medium">{r.monetizationPotential.estimate}</p>
        <p className="text-kst-text-dim">{r.monetizationPotential.reasoning}</p>
      </section>
      <section className="rounded-xl border border-kst-border bg-kst-surface p-4 text-sm">
        <h3 className="mb-2 font-semibold">Budget to Compete</h3>
        <div className="flex gap-6">
          <div>
            <div className="text-xs text-kst-text-muted">Minimum</div>
            <div className="font-semibold text-amber-400">{r.budgetToCompete.minimum}</div>
          </div>
          <div>
            <div className="text-xs text-kst-text-muted">Recommended</div>
            <div className="font-semibold text-green-400">{r.budgetToCompete.recommended}</div>
          </div>
        </div>
        <p className="mt-2 text-kst-text-dim">{r.budgetToCompete.reasoning}</p>
      </section>
      <section className="rounded-xl border border-kst-border bg-kst-surface p-4 text-sm">
        <h3 className="mb-2 font-semibold">How to Stand Out</h3>
        <ol className="list-decimal space-y-1 pl-5 text-kst-text-dim">
          {r.differentiatorSuggestions.map((d, i) => (
            <li key={i}>{d}</li>
          ))}
        </ol>
      </section>
      <section className={`rounded-xl border p-4 text-sm ${style.card}`}>
        <h3 className={`mb-1 font-semibold ${style.text}`}>Final Verdict</h3>
        <p>{r.finalAdvice}</p>
      </section>
    </div>
  );
}

function IdeaCard({ idea, rank, onDeepDive }: { idea: AppIdea; rank: number; onDeepDive: (idea: AppIdea) => void }) {
  const [open, setOpen] = useState(false);
  const details: [string, string][] = [
    ['Problem Solved', idea.problemSolved],
    ['Market Opportunity', idea.marketOpportunity],
    ['Why Now', idea.whyNow],
    ['Monetization', idea.monetization],
    ['Competitive Edge', idea.competitiveEdge],
  ];
  return (
    <article className="rounded-xl border border-kst-border bg-kst-surface p-4" data-testid="idea-card">
      <div className="flex gap-3">
        <div className="flex flex-col items-center">
          <div className={`flex h-12 w-12 flex-col items-center justify-center rounded-lg border-2 ${scoreClass(idea.verdictScore)}`}>
            <span className="font-bold">{scoreText(idea.verdictScore)}</span>
            <span className="text-[9px]">/10</span>
          </div>
          <span className="text-[10px] text-kst-text-muted">est.</span>
        </div>
        <div className="min-w-0 flex-1">
          <div className="flex items-baseline gap-2">
            <span className="text-xs text-kst-text-muted">{formatRank(rank, { hash: true })}</span>
            <h4 className="font-semibold">{idea.name}</h4>
          </div>
          <p className="text-sm text-kst-text-dim">{idea.tagline}</p>
          <div className="mt-1 flex flex-wrap items-center gap-2 text-xs">
            {idea.category && (
              <span className="rounded-full bg-violet-500/15 px-2 py-0.5 text-violet-300">{categoryLabel(idea.category)}</span>
            )}
            {idea.targetAudience && <span className="text-kst-text-muted">{`→ ${idea.targetAudience}`}</span>}
          </div>
          <button type="button" onClick={() => setOpen(!open)} className="mt-2 text-xs text-kst-primary hover:underline">
            {open ? 'Less' : 'More details'}
          </button>
          {open && (
            <div className="mt-2 space-y-2 text-sm">
              {details.map(([label, value]) => (
                <div key={label}>
                  <div className="text-xs font-semibold text-kst-text-muted">{label}</div>
                  <p className="text-kst-text-dim">{value}</p>
                </div>
              ))}
              <button
                type="button"
                onClick={() => onDeepDive(idea)}
                className="rounded-lg border border-violet-500/50 px-3 py-1.5 text-xs text-violet-300 hover:bg-violet-500/10"
              >
                Deep-Dive Market Analysis
              </button>
            </div>
          )}
        </div>
      </div>
    </article>
  );
}

export function IdeaList({ result, onDeepDive }: { result: IdeaResult; onDeepDive: (idea: AppIdea) => void }) {
  return (
    <div className="space-y-3">
      <section className="rounded-xl border border-kst-border bg-kst-surface p-4 text-sm">
        <h3 className="mb-1 font-semibold">Strategy</h3>
        <p className="text-kst-text-dim">{result.reasoning}</p>
      </section>
      {result.ideas.map((idea, i) => (
        <IdeaCard key={`${i}-${idea.name}`} idea={idea} rank={i + 1} onDeepDive={onDeepDive} />
      ))}
    </div>
  );
}

// ---- The page ------------------------------------------------------------------------------------

export default function PrebuildDiscoveryPage({ onBack }: { onBack: () => void }) {
  const [tab, setTab] = useState<Tab>('analyze');

  const [ideaText, setIdeaText] = useState('');
  const [category, setCategory] = useState('');
  const [market, setMarket] = useState<MarketRun | null>(null);
  const [marketLoading, setMarketLoading] = useState(false);
  const [marketError, setMarketError] = useState('');
  const marketRunId = useRef(0);

  const [interests, setInterests] = useState('');
  const [skills, setSkills] = useState<string[]>([]);
  const [customSkill, setCustomSkill] = useState('');
  const [avoid, setAvoid] = useState<string[]>([]);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [profileSaved, setProfileSaved] = useState(false);
  const [ideas, setIdeas] = useState<IdeaRun | null>(null);
  const [ideasLoading, setIdeasLoading] = useState(false);
  const [ideasError, setIdeasError] = useState('');
  const ideasRunId = useRef(0);

  const [expanded, setExpanded] = useState<Set<string>>(() => new Set(['barriers', 'opportunities']));
  const [saved, setSaved] = useState<PrebuildReportRow<SavedDocument>[]>([]);
  // Why the saved reports could not be read; the list read before stays on screen.
  const [savedError, setSavedError] = useState('');
  const [openSavedId, setOpenSavedId] = useState<number | null>(null);
  const [theme, setTheme] = useState<ReportTheme>('dark');
  const [message, setMessage] = useState<Message | null>(null);
  const messageTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const savedFlagTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);

  const settingsLoaded = useSettingsStore((s) => s.loaded);
  const saveSettings = useSettingsStore((s) => s.save);
  const profileTaken = useRef(false);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (messageTimer.current) clearTimeout(messageTimer.current);
      if (savedFlagTimer.current) clearTimeout(savedFlagTimer.current);
    };
  }, []);

  useEffect(() => {
    if (!settingsLoaded || profileTaken.current) return;
    profileTaken.current = true;
    const s = useSettingsStore.getState();
    if (s.prebuildInterests) setInterests(s.prebuildInterests);
    if (Array.isArray(s.prebuildSkills) && s.prebuildSkills.length) setSkills(s.prebuildSkills);
    if (Array.isArray(s.prebuildAvoidCategories) && s.prebuildAvoidCategories.length) setAvoid(s.prebuildAvoidCategories);
  }, [settingsLoaded]);

  const loadSaved = useCallback(() => {
    void getPrebuildReports(readSavedDocument).then((read) => {
      if (read.kind === 'unreadable') {
        console.warn('[Kestrava] Could not read the saved reports:', read.reason);
        if (mounted.current) setSavedError(read.reason);
        return;
      }
      if (!mounted.current) return;
      setSaved(read.value);
      setSavedError('');
    });
  }, []);

  useEffect(() => loadSaved(), [loadSaved]);

  const flash = (text: string, failed = false) => {
    if (!mounted.current) return;
    if (messageTimer.current) clearTimeout(messageTimer.current);
    setMessage({ text, failed });
    messageTimer.current = setTimeout(() => {
      messageTimer.current = null;
      if (mounted.current) setMessage(null);
    }, MESSAGE_MS);
  };

  const runAnalysis = async (text: string, cat: string) => {
    if (text.trim().length < minIdeaLength) return;
    // Only the newest run may land: a Deep-Dive started during an analysis supersedes it.
    const run = ++marketRunId.current;
    setMarketLoading(true);
    setMarketError('');
    try {
      const query = marketQuery(text);
      const competitors = await gatherCompetitors(query, cat);
      if (run !== marketRunId.current) return;
      const result = await analyzeAppIdeaMarket(text, cat, competitors, query);
      if (run !== marketRunId.current || !mounted.current) return;
      setMarket({ result, idea: text, category: cat });
    } catch (e) {
      if (run === marketRunId.current && mounted.current) setMarketError(userErrorMessage(e));
    } finally {
      if (run === marketRunId.current && mounted.current) setMarketLoading(false);
    }
  };

  const runIdeas = async () => {
    if (interests.trim().length < minInterestsLength) return;
    const run = ++ideasRunId.current;
    const forInterests = interests;
    setIdeasLoading(true);
    setIdeasError('');
    try {
      const avoidText = avoid.map((id) => categoryName(id) ?? id).join(', ');
      const result = await generateAppIdeas(forInterests, skills.join(', '), avoidText);
      if (run !== ideasRunId.current || !mounted.current) return;
      setIdeas({ result, interests: forInterests });
    } catch (e) {
      if (run === ideasRunId.current && mounted.current) setIdeasError(userErrorMessage(e));
    } finally {
      if (run === ideasRunId.current && mounted.current) setIdeasLoading(false);
    }
  };

  const deepDive = (idea: AppIdea) => {
    setTab('analyze');
    void runAnalysis(deepDiveText(idea), idea.category);
  };

  const saveMarket = async () => {
    if (!market) return;
    // A refused insert says so; the run stays on screen to be saved again.
    try {
      await savePrebuildReport(marketReportTitle(market.idea), market.idea, market.category, 'market', market.result);
    } catch (e) {
      console.warn('[Kestrava] Could not save the market analysis:', e);
      flash(`Could not save the report: ${errorText(e) || 'unknown error'}`, true);
      return;
    }
    flash('Market analysis saved!');
    loadSaved();
  };

  const saveIdeas = async () => {
    if (!ideas) return;
    try {
      await savePrebuildReport(ideasReportTitle(ideas.result), ideas.interests, '', 'ideas', ideas.result);
    } catch (e) {
      console.warn('[Kestrava] Could not save the ideas:', e);
      flash(`Could not save the report: ${errorText(e) || 'unknown error'}`, true);
      return;
    }
    flash('Ideas saved!');
    loadSaved();
  };

  const exportPdf = async (make: (m: typeof import('./prebuildPdfExport')) => Promise<Uint8Array>, fileName: string) => {
    try {
      const [exporters, { saveReportFile }] = await Promise.all([import('./prebuildPdfExport'), import('../reports/saveReportFile')]);
      const bytes = await make(exporters);
      const path = await saveReportFile(bytes, fileName);
      if (path) flash('PDF exported!');
    } catch (e) {
      console.warn('[Kestrava] Prebuild PDF export failed:', e);
      flash(exportFailureText(e), true);
    }
  };

  const exportMarket = (run: MarketRun) =>
    exportPdf((m) => m.exportMarketAnalysisPdf(run.result, run.idea, run.category, theme), marketPdfName(run.idea));
  const exportIdeas = (run: IdeaRun) =>
    exportPdf((m) => m.exportIdeaGeneratorPdf(run.result, run.interests, theme), ideasPdfName(run.result.ideas[0]?.name));

  // A stored document that could not be read fails inside the export, so it gets the exports'
  // failure line with the reason (and where its text was kept).
  const exportSaved = (row: PrebuildReportRow<SavedDocument>) => {
    if (row.reportType === 'ideas') {
      void exportPdf(
        (m) => m.exportIdeaGeneratorPdf(valueOrThrow(row.document) as IdeaResult, row.description ?? '', theme),
        ideasPdfName(row.title),
      );
    } else {
      void exportPdf(
        (m) =>
          m.exportMarketAnalysisPdf(valueOrThrow(row.document) as MarketAnalysis, row.description ?? '', row.category ?? '', theme),
        marketPdfName(row.description ?? ''),
      );
    }
  };

  const deleteSaved = async (id: number) => {
    // A refused delete leaves the row listed and says why.
    try {
      await deletePrebuildReport(id);
    } catch (e) {
      console.warn('[Kestrava] Could not delete the saved report:', e);
      flash(`Could not delete the saved report: ${errorText(e) || 'unknown error'}`, true);
      return;
    }
    if (openSavedId === id) setOpenSavedId(null);
    loadSaved();
  };

  const rerun = (row: PrebuildReportRow<SavedDocument>) => {
    if (row.reportType === 'ideas') {
      setTab('ideas');
      return;
    }
    setTab('analyze');
    setIdeaText(row.description ?? '');
    setCategory(row.category ?? '');
    void runAnalysis(row.description ?? '', row.category ?? '');
  };

  const toggleSection = (id: string) =>
    setExpanded((prev) => {
      const next = new Set(prev);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const toggleSkill = (skill: string) => {
    setSkills((prev) => (prev.includes(skill) ? prev.filter((s) => s !== skill) : [...prev, skill]));
    setProfileSaved(false);
  };
  const addSkill = () => {
    const skill = customSkill.trim();
    if (skill && !skills.includes(skill)) {
      setSkills([...skills, skill]);
      setProfileSaved(false);
    }
    setCustomSkill('');
  };
  const toggleAvoid = (id: string) => {
    setAvoid((prev) => (prev.includes(id) ? prev.filter((c) => c !== id) : [...prev, id]));
    setProfileSaved(false);
  };
  const saveProfile = async () => {
    try {
      await saveSettings({ prebuildInterests: interests, prebuildSkills: skills, prebuildAvoidCategories: avoid });
    } catch (e) {
      console.warn('[Kestrava] Could not save the idea profile:', e);
      flash(`Could not save the settings: ${errorText(e) || 'unknown error'}`, true);
      return;
    }
    if (!mounted.current) return;
    setProfileSaved(true);
    if (savedFlagTimer.current) clearTimeout(savedFlagTimer.current);
    savedFlagTimer.current = setTimeout(() => {
      savedFlagTimer.current = null;
      if (mounted.current) setProfileSaved(false);
    }, MESSAGE_MS);
  };

  const trimmedLength = ideaText.trim().length;
  const customSkills = skills.filter((s) => !presetSkills.includes(s));
  const groups = avoidGroups();

  const tabButton = (id: Tab, label: string, badge?: number) => (
    <button
      key={id}
      type="button"
      role="tab"
      aria-selected={tab === id}
      onClick={() => {
        setTab(id);
        if (id === 'saved') loadSaved();
      }}
      className={`flex items-center gap-2 rounded-lg px-4 py-2 text-sm ${
        tab === id ? 'bg-violet-600 text-white' : 'text-kst-text-muted hover:bg-kst-surface hover:text-kst-text'
      }`}
    >
      {label}
      {badge ? <span className="rounded-full bg-kst-surface-alt px-1.5 text-xs text-kst-text">{formatCount(badge)}</span> : null}
    </button>
  );

  return (
    <div className="min-h-full text-kst-text">
      <header className="flex items-center gap-3 border-b border-kst-border px-6 py-4">
        <button type="button" onClick={onBack} aria-label="Back" className="text-kst-text-muted hover:text-kst-text">
          <ArrowLeft size={20} />
        </button>
        <h1 className="text-lg font-semibold">Prebuild Discovery</h1>
      </header>

      <div className="mx-auto max-w-4xl space-y-6 p-6">
        <div className="flex items-start gap-3">
          <Lightbulb className="mt-1 h-6 w-6 text-violet-400" />
          <div>
            <h2 className="text-xl font-bold">Prebuild Discovery</h2>
            <p className="text-sm text-kst-text-muted">Validate your app idea before writing a single line of code.</p>
          </div>
        </div>

        <nav className="flex gap-2" role="tablist">
          {tabButton('analyze', 'Market Analysis')}
          {tabButton('ideas', 'Idea Generator')}
          {tabButton('saved', 'Saved', saved.length)}
        </nav>

        {tab === 'analyze' && (
          <div className="space-y-4">
            <p className="text-sm text-kst-text-dim">
              Describe the app you&apos;re thinking about building. The more detail you give, the better the analysis.
            </p>
            <textarea
              aria-label="App idea"
              rows={4}
              value={ideaText}
              onChange={(e) => setIdeaText(e.target.value)}
              placeholder="e.g. An app for beekeepers to log hive inspections, track colony health over the season and get reminders for treatments"
              className="w-full rounded-lg border border-kst-border bg-kst-surface p-3 text-sm"
            />
            {trimmedLength > 0 && trimmedLength < minIdeaLength && (
              <p className="text-xs text-amber-400">Add more detail — at least 20 characters for a meaningful analysis.</p>
            )}
            <div className="flex flex-wrap items-end gap-3">
              <label className="flex flex-col gap-1 text-xs text-kst-text-muted">
                Category (optional)
                <select
                  value={category}
                  onChange={(e) => setCategory(e.target.value)}
                  className="rounded-lg border border-kst-border bg-kst-surface px-3 py-2 text-sm text-kst-text"
                >
                  <option value="">Auto-detect</option>
                  {playCategories.map((c) => (
                    <option key={c.id} value={c.id}>
                      {c.name}
                    </option>
                  ))}
                </select>
              </label>
              <button
                type="button"
                onClick={() => void runAnalysis(ideaText, category)}
                disabled={marketLoading || trimmedLength < minIdeaLength}
                className="flex items-center gap-2 rounded-lg bg-violet-600 px-4 py-2 text-sm font-semibold text-white hover:bg-violet-500 disabled:opacity-50"
              >
                {marketLoading && <Loader2 className="h-4 w-4 animate-spin" />}
                {marketLoading ? 'Scanning market...' : 'Analyze Market'}
              </button>
            </div>
            {marketLoading && !market && <Dots text="Searching competitors, analyzing the market, and building your report..." />}
            {marketError && <ErrorBox message={marketError} />}
            {market && (
              <>
                <MarketResultView result={market.result} expanded={expanded} onToggle={toggleSection} />
                <ResultActions
                  saveLabel="Save Report"
                  onSave={() => void saveMarket()}
                  onExport={() => void exportMarket(market)}
                  theme={theme}
                  onTheme={setTheme}
                  message={message}
                />
              </>
            )}
          </div>
        )}

        {tab === 'ideas' && (
          <div className="space-y-4">
            <p className="text-sm text-kst-text-dim">Tell us about yourself and we&apos;ll find underserved niches that match your strengths.</p>
            <label className="block space-y-1 text-sm font-semibold">
              <span>Your Interests &amp; Passions</span>
              <input
                type="text"
                value={interests}
                onChange={(e) => {
                  setInterests(e.target.value);
                  setProfileSaved(false);
                }}
                placeholder="e.g. woodworking, birdwatching, vintage cameras, sourdough baking"
                className="w-full rounded-lg border border-kst-border bg-kst-surface px-3 py-2 text-sm font-normal"
              />
            </label>

            <div className="space-y-2">
              <div className="text-sm font-semibold">Your Skills &amp; Strengths</div>
              <div className="flex flex-wrap gap-2">
                {presetSkills.map((skill) => (
                  <button
                    key={skill}
                    type="button"
                    aria-pressed={skills.includes(skill)}
                    onClick={() => toggleSkill(skill)}
                    className={`rounded-full border px-3 py-1 text-xs ${
                      skills.includes(skill) ? 'border-kst-primary bg-kst-primary/15 text-kst-primary' : 'border-kst-border text-kst-text-muted'
                    }`}
                  >
                    {skill}
                  </button>
                ))}
                {customSkills.map((skill) => (
                  <button
                    key={skill}
                    type="button"
                    aria-pressed
                    onClick={() => toggleSkill(skill)}
                    className="rounded-full border border-violet-500/60 bg-violet-500/15 px-3 py-1 text-xs text-violet-300"
                  >
                    {skill}
                  </button>
                ))}
              </div>
              <div className="flex gap-2">
                <input
                  type="text"
                  value={customSkill}
                  onChange={(e) => setCustomSkill(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') {
                      e.preventDefault();
                      addSkill();
                    }
                  }}
                  placeholder="Add custom skill..."
                  className="flex-1 rounded-lg border border-kst-border bg-kst-surface px-3 py-1.5 text-sm"
                />
                <button type="button" onClick={addSkill} className="rounded-lg border border-kst-border px-3 py-1.5 text-sm">
                  Add
                </button>
              </div>
              <p className="text-xs text-kst-text-muted">{`${skills.length} skill${skills.length === 1 ? '' : 's'} selected`}</p>
            </div>

            <div className="space-y-2">
              <div className="flex items-center gap-3">
                <span className="text-sm font-semibold">Categories to Avoid</span>
                <button type="button" onClick={() => setPickerOpen(!pickerOpen)} className="text-xs text-kst-primary hover:underline">
                  {pickerOpen ? 'Hide picker' : avoid.length ? `${avoid.length} selected — edit` : 'Select categories'}
                </button>
              </div>
              {!pickerOpen && avoid.length > 0 && (
                <div className="flex flex-wrap gap-2">
                  {avoid.map((id) => (
                    <button
                      key={id}
                      type="button"
                      onClick={() => toggleAvoid(id)}
                      className="rounded-full bg-red-500/15 px-2 py-0.5 text-xs text-red-300"
                    >
                      {`✕ ${categoryName(id) ?? id}`}
                    </button>
                  ))}
                </div>
              )}
              {pickerOpen && (
                <div className="space-y-3 rounded-lg border border-kst-border bg-kst-surface p-3" data-testid="avoid-picker">
                  {groups.map((group) => (
                    <div key={group.title}>
                      <div className="mb-1 text-xs font-semibold text-kst-text-muted">{group.title}</div>
                      <div className="flex flex-wrap gap-1.5">
                        {group.categories.map((c) => (
                          <button
                            key={c.id}
                            type="button"
                            aria-pressed={avoid.includes(c.id)}
                            onClick={() => toggleAvoid(c.id)}
                            className={`rounded-full border px-2 py-0.5 text-xs ${
                              avoid.includes(c.id) ? 'border-red-500/60 bg-red-500/15 text-red-300' : 'border-kst-border text-kst-text-muted'
                            }`}
                          >
                            {c.name}
                          </button>
                        ))}
                      </div>
                    </div>
                  ))}
                  <div className="flex items-center justify-between border-t border-kst-border pt-2 text-xs text-kst-text-muted">
                    <span>{`${avoid.length} categories excluded`}</span>
                    <button type="button" onClick={() => setAvoid([])} className="hover:text-kst-text">
                      Clear all
                    </button>
                  </div>
                </div>
              )}
            </div>

            <div className="flex gap-2">
              <button
                type="button"
                onClick={() => void runIdeas()}
                disabled={ideasLoading || interests.trim().length < minInterestsLength}
                className="flex items-center gap-2 rounded-lg bg-violet-600 px-4 py-2 text-sm font-semibold text-white hover:bg-violet-500 disabled:opacity-50"
              >
                {ideasLoading && <Loader2 className="h-4 w-4 animate-spin" />}
                {ideasLoading ? 'Discovering niches...' : 'Generate Ideas'}
              </button>
              <button
                type="button"
                onClick={() => void saveProfile()}
                className="flex items-center gap-1.5 rounded-lg border border-kst-border px-4 py-2 text-sm"
              >
                {profileSaved && <Check className="h-4 w-4 text-kst-primary" />}
                {profileSaved ? 'Saved!' : 'Save to Settings'}
              </button>
            </div>
            <KeptSettingsNotice />
            {/* With ideas shown, their actions carry the message. */}
            {!ideas && <StatusMessage message={message} />}
            {ideasLoading && !ideas && <Dots text="Scanning underserved niches and generating opportunities..." />}
            {ideasError && <ErrorBox message={ideasError} />}
            {ideas && (
              <>
                <IdeaList result={ideas.result} onDeepDive={deepDive} />
                <ResultActions
                  saveLabel="Save Ideas"
                  onSave={() => void saveIdeas()}
                  onExport={() => void exportIdeas(ideas)}
                  theme={theme}
                  onTheme={setTheme}
                  message={message}
                />
              </>
            )}
          </div>
        )}

        {tab === 'saved' && (
          <div className="space-y-2">
            <StatusMessage message={message} />
            {savedError && <ReadFailure text={`Could not load the saved reports: ${savedError}`} onRetry={loadSaved} />}
            {saved.length === 0 && savedError ? null : saved.length === 0 ? (
              <div className="rounded-xl border border-kst-border bg-kst-surface p-8 text-center">
                <p className="font-medium">No saved reports yet.</p>
                <p className="text-sm text-kst-text-muted">
                  Run a market analysis or generate ideas, then save the results to view them here.
                </p>
              </div>
            ) : (
              saved.map((row) => {
                const open = openSavedId === row.id;
                const isIdeas = row.reportType === 'ideas';
                const doc = open && row.document.kind === 'value' ? row.document.value : null;
                const docFailure = open && row.document.kind === 'unreadable' ? row.document : null;
                return (
                  <div key={row.id} className="rounded-xl border border-kst-border bg-kst-surface" data-testid="saved-row">
                    <div
                      role="button"
                      tabIndex={0}
                      onClick={() => setOpenSavedId(open ? null : row.id)}
                      onKeyDown={(e) => {
                        if (e.key === 'Enter') setOpenSavedId(open ? null : row.id);
                      }}
                      className="flex cursor-pointer items-center gap-3 p-3"
                    >
                      {isIdeas ? <Lightbulb className="h-5 w-5 text-amber-400" /> : <FileText className="h-5 w-5 text-violet-400" />}
                      <div className="min-w-0 flex-1">
                        <div className="truncate text-sm font-medium">{savedRowTitle(row)}</div>
                        <div className="truncate text-xs text-kst-text-dim">{savedRowExcerpt(row.description ?? '')}</div>
                        <div className="text-xs text-kst-text-muted">
                          {isIdeas ? 'Idea Generator' : 'Market Analysis'}
                          {' • Saved '}
                          {parseDbTimestamp(row.savedAt)?.toLocaleDateString() ?? ''}
                        </div>
                      </div>
                      <button
                        type="button"
                        title="Export PDF"
                        aria-label="Export PDF"
                        onClick={(e) => {
                          e.stopPropagation();
                          exportSaved(row);
                        }}
                        className="p-1 text-kst-text-muted hover:text-kst-text"
                      >
                        <Download className="h-4 w-4" />
                      </button>
                      <button
                        type="button"
                        title="Delete"
                        aria-label="Delete"
                        onClick={(e) => {
                          e.stopPropagation();
                          void deleteSaved(row.id);
                        }}
                        className="p-1 text-kst-text-muted hover:text-red-400"
                      >
                        <Trash2 className="h-4 w-4" />
                      </button>
                      {open ? <ChevronDown className="h-4 w-4" /> : <ChevronRight className="h-4 w-4" />}
                    </div>
                    {docFailure && (
                      <div className="border-t border-kst-border p-3">
                        <ReadFailure text={couldNotLoadText("this saved report", docFailure)} onRetry={loadSaved} />
                      </div>
                    )}
                    {open && doc && (
                      <div className="space-y-3 border-t border-kst-border p-3">
                        {isIdeas ? (
                          <IdeaList result={doc as IdeaResult} onDeepDive={deepDive} />
                        ) : (
                          <MarketResultView result={doc as MarketAnalysis} expanded={expanded} onToggle={toggleSection} />
                        )}
                        <button type="button" onClick={() => rerun(row)} className="text-xs text-kst-primary hover:underline">
                          Re-run this analysis with fresh data
                        </button>
                      </div>
                    )}
                  </div>
                );
              })
            )}
          </div>
        )}
      </div>
    </div>
  );
}
