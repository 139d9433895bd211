import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { ChevronDown, ChevronRight, Loader2, RefreshCw, Sparkles, Target, Users, Wand2 } from 'lucide-react';
import { ReadFailure } from '../components/ReadFailure';
import { couldNotLoadText, getAiCache, valueOrThrow, type UnreadableRead } from '../db/index';
import { cacheIfLatest, startStoringRun, type StoringRun } from '../db/runOrder';
import { userErrorMessage } from '../errors/index';
import { useNavigationStore } from '../stores/navigationStore';
import { useSettingsStore } from '../stores/settingsStore';
import { fitToLimit, headOf } from '../ai/listingText';
import { generateListingDescriptions } from '../ai/listingGenerators';
import { Counter } from './BasicInfoTab';
import { draftTicket } from './draftTicket';
import { listingLimits } from './listingDraft';
import {
  analyzeCompetitorDescriptions,
  extractIdealCustomerProfile,
  generateDescriptionVariants,
} from './listingAi';
import {
  featuresContext,
  noCompetitorDescriptionsError,
  readCachedIcp,
  usableCompetitors,
  type CachedIdealCustomerProfile,
  type CompetitorAnalysis,
  type DescriptionVariant,
} from './listingPrompts';
import { useListingDraftStore } from './useListingDraftStore';
import { useMountedRef } from './useMountedRef';

interface SingleResult {
  short: string;
  full: string;
  keywords: string[];
}

type Half = 'short' | 'full';

const featuresPlaceholder =
  'Example: Quorvelle uses AI-powered white noise generation with over 50 customizable sound ' +
  'environments. Features include a smart sleep timer that fades out gradually, offline mixes ' +
  'you can save and share, and a bedtime reminder that adapts to your schedule.';

const angleStyles: Record<string, { mark: string; tone: string }> = {
  'feature-led': { mark: '⚙️', tone: 'border-kst-info/50 text-kst-info' },
  'emotion-led': { mark: '💜', tone: 'border-pink-500/50 text-pink-400' },
  'authority-led': { mark: '🏆', tone: 'border-kst-warning/50 text-kst-warning' },
};

function angleStyle(angle: string) {
  return angleStyles[angle] ?? angleStyles['feature-led'];
}

/** Where a stored entry of this tab is: still being read, read (or nothing stored), or unreadable. */
type EntryRead = 'reading' | 'read' | UnreadableRead;
const entryNames = { descFeatures: 'the saved features', icp: 'the saved customer profile' } as const;
type TabEntry = keyof typeof entryNames;

const cutShort = (text: string) => headOf(text, listingLimits.shortDescription);
const cutFull = (text: string) => fitToLimit(text, listingLimits.fullDescription);

/** Stores a result unless a later run for the same entry was started meanwhile. */
function cacheRunResult(run: StoringRun, value: unknown): void {
  cacheIfLatest(run, value).catch((e) => console.warn(`[Kestrava] Could not cache ${run.feature}:`, e));
}

/** The package the AI cache entries of this tab belong to. */
function cachePackage(): string {
  return useNavigationStore.getState().selectedApp?.packageName || useListingDraftStore.getState().packageName;
}

function Chips({ items, quoted = false }: { items: readonly string[]; quoted?: boolean }) {
  return (
    <div className="flex flex-wrap gap-1.5">
      {items.map((item, i) => (
        <span key={i} className="rounded-full border border-kst-border bg-kst-surface-alt px-2 py-0.5 text-xs text-kst-text-muted">
          {quoted ? `"${item}"` : item}
        </span>
      ))}
    </div>
  );
}

function ChipGroup({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="space-y-1">
      <div className="text-[10px] font-semibold tracking-wider text-kst-text-dim">{title}</div>
      {children}
    </div>
  );
}

const buttonClass =
  'inline-flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-sm font-medium transition disabled:cursor-not-allowed disabled:opacity-50';
const primaryButton = `${buttonClass} bg-kst-primary text-kst-bg hover:bg-kst-primary-hover`;
const secondaryButton = `${buttonClass} border border-kst-border bg-kst-surface text-kst-text hover:border-kst-primary/60`;
const smallButton =
  'inline-flex items-center gap-1 rounded-md border border-kst-border px-2 py-1 text-xs text-kst-text-muted hover:text-kst-text disabled:cursor-not-allowed disabled:opacity-50';

/** The editor's Descriptions tab; its state starts afresh for every app. */
export function DescriptionsTab() {
  const packageName = useListingDraftStore((s) => s.packageName);
  return <DescriptionsTabContent key={packageName} />;
}

function DescriptionsTabContent() {
  const appName = useListingDraftStore((s) => s.appName);
  const category = useListingDraftStore((s) => s.category);
  const setField = useListingDraftStore((s) => s.setField);
  const appendWebsiteToDesc = useSettingsStore((s) => s.appendWebsiteToDesc);
  const developerWebsite = useSettingsStore((s) => s.developerWebsite);
  const learnMoreSite = appendWebsiteToDesc && developerWebsite.trim() !== '' ? developerWebsite : null;

  const [aiMode, setAiMode] = useState(false);
  const [features, setFeatures] = useState('');
  const [extracting, setExtracting] = useState(false);
  const [analyzing, setAnalyzing] = useState(false);
  const [generating, setGenerating] = useState(false);
  const [generatingVariants, setGeneratingVariants] = useState(false);
  const [regenerating, setRegenerating] = useState<Half | null>(null);
  const [error, setError] = useState('');
  const [useEmoji, setUseEmoji] = useState(true);
  const [result, setResult] = useState<SingleResult | null>(null);
  const [variants, setVariants] = useState<DescriptionVariant[] | null>(null);
  const [selected, setSelected] = useState(0);
  const [expanded, setExpanded] = useState<number | null>(null);
  const [icp, setIcp] = useState<CachedIdealCustomerProfile | null>(null);
  const [icpOpen, setIcpOpen] = useState(false);
  const [analysis, setAnalysis] = useState<CompetitorAnalysis | null>(null);
  const [analysisOpen, setAnalysisOpen] = useState(false);
  const [useAnalysis, setUseAnalysis] = useState(false);

  const mounted = useMountedRef();
  // Until the stored features and profile are read, nothing here saves over them or generates
  // without them: a run would replace the features, or write a prompt with no profile in it.
  const [reads, setReads] = useState<Record<TabEntry, EntryRead>>({ descFeatures: 'reading', icp: 'reading' });
  // Set once the user types: a features read that answers later does not replace their text.
  const typed = useRef(false);

  /** Starts an action: remembers the app, clears the error; `show` tells whether its answer may still be shown. */
  const begin = useCallback(() => {
    setError('');
    const ticket = draftTicket();
    return { cacheKey: cachePackage(), show: () => mounted.current && ticket.isCurrent() };
  }, []);

  /** Reads the stored entries of this tab, each alone; one that fails shows its reason with Retry. */
  const readEntries = useCallback(
    (entries: readonly TabEntry[]) => {
      const pkg = cachePackage();
      if (!pkg) {
        setReads({ descFeatures: 'read', icp: 'read' });
        return;
      }
      const ticket = draftTicket();
      const show = () => mounted.current && ticket.isCurrent();
      setReads((before) => ({ ...before, ...Object.fromEntries(entries.map((e) => [e, 'reading'])) }));
      for (const entry of entries) {
        void getAiCache<unknown>(pkg, entry).then((read) => {
          if (!show()) return;
          if (read.kind === 'unreadable') {
            console.warn(`[Kestrava] ${couldNotLoadText(entryNames[entry], read)}`);
            setReads((before) => ({ ...before, [entry]: read }));
            return;
          }
          const value = read.kind === 'value' ? read.value : null;
          if (entry === 'descFeatures') {
            if (typeof value === 'string' && !typed.current) setFeatures(value);
          } else {
            const profile = readCachedIcp(value);
            if (profile) setIcp(profile);
          }
          setReads((before) => ({ ...before, [entry]: 'read' }));
        });
      }
    },
    [mounted],
  );

  useEffect(() => readEntries(['descFeatures', 'icp']), [readEntries]);

  const featuresRead = reads.descFeatures === 'read';
  const icpRead = reads.icp === 'read';
  const failedReads = (Object.keys(entryNames) as TabEntry[]).flatMap((entry) => {
    const read = reads[entry];
    return typeof read === 'string' ? [] : [[entry, read] as const];
  });

  const trimmedFeatures = features.trim();
  const hasFeatures = trimmedFeatures !== '';
  const anyGeneration = generating || generatingVariants;
  const brandVoice = () => useSettingsStore.getState().brandVoice;
  const context = () => featuresContext(features, analysis, useAnalysis);

  const cacheFeatures = (pkg: string) => {
    if (trimmedFeatures && featuresRead) cacheRunResult(startStoringRun(pkg, 'descFeatures'), trimmedFeatures);
  };

  const extractIcp = async () => {
    if (!hasFeatures || !icpRead) return;
    const { cacheKey, show } = begin();
    const run = startStoringRun(cacheKey, 'icp');
    setExtracting(true);
    try {
      const profile = await extractIdealCustomerProfile(features, category, appName);
      cacheRunResult(run, profile);
      if (!show() || !run.isLatest()) return;
      setIcp(profile);
      setIcpOpen(true);
    } catch (e) {
      if (show()) setError(userErrorMessage(e));
    } finally {
      if (mounted.current) setExtracting(false);
    }
  };

  const analyzeCompetitors = async () => {
    if (!hasFeatures) return;
    const { cacheKey, show } = begin();
    const run = startStoringRun(cacheKey, 'compDescAnalysis');
    setAnalyzing(true);
    try {
      const competitors = usableCompetitors(cacheKey ? valueOrThrow(await getAiCache<unknown>(cacheKey, 'competitors')) : null);
      if (competitors.length === 0) {
        if (show()) setError(noCompetitorDescriptionsError);
        return;
      }
      const found = await analyzeCompetitorDescriptions(competitors, features, appName);
      cacheRunResult(run, found);
      if (!show() || !run.isLatest()) return;
      setAnalysis(found);
      setAnalysisOpen(true);
      setUseAnalysis(true);
    } catch (e) {
      if (show()) setError(userErrorMessage(e));
    } finally {
      if (mounted.current) setAnalyzing(false);
    }
  };

  const callGenerator = () =>
    generateListingDescriptions(context(), appName, learnMoreSite, useEmoji, brandVoice(), icp);

  // Generation replaces the stored features and writes the stored profile into its prompts.
  const generationBlocked = !featuresRead || !icpRead;

  const generate = async () => {
    if (!hasFeatures || anyGeneration || generationBlocked) return;
    const { cacheKey, show } = begin();
    cacheFeatures(cacheKey);
    setGenerating(true);
    try {
      const generated = await callGenerator();
      if (!show()) return;
      setResult({
        short: cutShort(generated.shortDescription),
        full: cutFull(generated.fullDescription),
        keywords: generated.keywords ?? [],
      });
      setVariants(null);
      setSelected(0);
    } catch (e) {
      if (show()) setError(userErrorMessage(e));
    } finally {
      if (mounted.current) setGenerating(false);
    }
  };

  const regenerate = async (half: Half) => {
    if (!result || !hasFeatures || regenerating || generationBlocked) return;
    const { show } = begin();
    setRegenerating(half);
    try {
      const generated = await callGenerator();
      if (!show()) return;
      setResult((current) => {
        if (!current) return current;
        const next = { ...current };
        if (half === 'short') next.short = cutShort(generated.shortDescription);
        else next.full = cutFull(generated.fullDescription);
        if (generated.keywords?.length) next.keywords = generated.keywords;
        return next;
      });
    } catch (e) {
      if (show()) setError(userErrorMessage(e));
    } finally {
      if (mounted.current) setRegenerating(null);
    }
  };

  const generateVariants = async () => {
    if (!hasFeatures || anyGeneration || generationBlocked) return;
    const { cacheKey, show } = begin();
    cacheFeatures(cacheKey);
    setGeneratingVariants(true);
    try {
      const list = await generateDescriptionVariants(context(), appName, learnMoreSite, useEmoji, brandVoice(), icp);
      if (!show()) return;
      setVariants(list);
      setSelected(0);
      setExpanded(null);
      setResult(null);
    } catch (e) {
      if (show()) setError(userErrorMessage(e));
    } finally {
      if (mounted.current) setGeneratingVariants(false);
    }
  };

  const applyVariant = (variant: DescriptionVariant) => {
    setField('shortDescription', cutShort(variant.shortDescription));
    setField('fullDescription', cutFull(variant.fullDescription));
  };

  const variant = variants?.[selected] ?? null;

  return (
    <div className="space-y-5">
      <div className="flex items-center justify-between">
        <h3 className="text-base font-semibold text-kst-text">Descriptions</h3>
        <button
          type="button"
          aria-pressed={aiMode}
          onClick={() => setAiMode((on) => !on)}
          className={`${smallButton} ${aiMode ? 'border-kst-primary text-kst-primary' : ''}`}
        >
          <Sparkles size={12} /> AI Mode {aiMode ? 'ON' : 'OFF'}
        </button>
      </div>

      {aiMode && (
        <div className="space-y-4 rounded-xl border border-kst-primary/30 bg-kst-surface p-4">
          {failedReads.map(([entry, read]) => (
            <ReadFailure key={entry} text={couldNotLoadText(entryNames[entry], read)} onRetry={() => readEntries([entry])} />
          ))}
          <div>
            <label htmlFor="desc-features" className="block text-sm font-medium text-kst-text">
              Describe your app's key features and what makes it special
            </label>
            <p className="mt-1 text-xs text-kst-text-dim">
              The more detail you provide, the better the AI can craft descriptions that rank well and convert
              users. Include unique selling points, target audience, and specific features.
            </p>
            <textarea
              id="desc-features"
              rows={5}
              value={features}
              placeholder={featuresPlaceholder}
              onChange={(e) => {
                typed.current = true;
                setFeatures(e.target.value);
              }}
              onBlur={() => cacheFeatures(cachePackage())}
              className="kst-input mt-2 w-full"
            />
            {features.length > 2000 && (
              <p className="mt-1 text-xs text-kst-warning">Long input — AI will summarize key points before generating.</p>
            )}
          </div>

          {trimmedFeatures.length > 30 && (
            <div className="flex flex-wrap gap-2">
              <button
                type="button"
                title="Extract who your ideal user is from the features text"
                disabled={extracting || anyGeneration || !icpRead}
                onClick={() => void extractIcp()}
                className={secondaryButton}
              >
                {extracting ? <Loader2 size={14} className="animate-spin" /> : <Users size={14} />}
                {icp ? 'ICP Extracted' : 'Extract ICP'}
              </button>
              <button
                type="button"
                title="Analyze competitor descriptions to find differentiation angles"
                disabled={analyzing || anyGeneration}
                onClick={() => void analyzeCompetitors()}
                className={secondaryButton}
              >
                {analyzing ? <Loader2 size={14} className="animate-spin" /> : <Target size={14} />}
                {analysis ? 'Competitors Analyzed' : 'Analyze Competitors'}
              </button>
            </div>
          )}

          {icp && (
            <div className="rounded-lg border border-kst-border bg-kst-surface-alt">
              <button
                type="button"
                onClick={() => setIcpOpen((open) => !open)}
                className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm text-kst-text"
              >
                {icpOpen ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
                <span>
                  Ideal Customer: {headOf(icp.persona, 80)}
                  {icp.persona.length > 80 ? '...' : ''}
                </span>
              </button>
              {icpOpen && (
                <div className="space-y-3 border-t border-kst-border px-3 py-3">
                  <ChipGroup title="PAIN POINTS"><Chips items={icp.painPoints} /></ChipGroup>
                  <ChipGroup title="MOTIVATIONS"><Chips items={icp.motivations} /></ChipGroup>
                  <ChipGroup title="SEARCH BEHAVIOR"><Chips items={icp.searchBehavior} quoted /></ChipGroup>
                  <ChipGroup title="DECISION FACTORS"><Chips items={icp.decisionFactors} /></ChipGroup>
                  <button type="button" disabled={extracting || anyGeneration || !icpRead} onClick={() => void extractIcp()} className={smallButton}>
                    <RefreshCw size={12} /> Re-extract
                  </button>
                </div>
              )}
            </div>
          )}

          {analysis && (
            <div className="rounded-lg border border-kst-border bg-kst-surface-alt">
              <div className="flex items-center gap-2 px-3 py-2 text-sm text-kst-text">
                <button
                  type="button"
                  onClick={() => setAnalysisOpen((open) => !open)}
                  className="flex flex-1 items-center gap-2 text-left"
                >
                  {analysisOpen ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
                  <span>Competitive Insights ({analysis.gaps.length} gaps found)</span>
                </button>
                <label className="flex items-center gap-1 text-xs text-kst-text-muted">
                  <input type="checkbox" checked={useAnalysis} onChange={(e) => setUseAnalysis(e.target.checked)} />
                  Use in generation
                </label>
              </div>
              {analysisOpen && (
                <div className="space-y-3 border-t border-kst-border px-3 py-3 text-sm">
                  {analysis.positioningStatement && (
                    <p className="italic text-kst-text-muted">"{analysis.positioningStatement}"</p>
                  )}
                  <ChipGroup title="GAPS TO EXPLOIT">
                    {analysis.gaps.map((gap, i) => (
                      <div key={i} className="text-kst-text">✦ {gap}</div>
                    ))}
                  </ChipGroup>
                  <ChipGroup title="DIFFERENTIATORS">
                    {analysis.differentiators.map((d, i) => (
                      <div key={i} className="text-kst-text">→ {d}</div>
                    ))}
                  </ChipGroup>
                  <ChipGroup title="COMMON THEMES (cover but don't lead with)">
                    <Chips items={analysis.commonThemes} />
                  </ChipGroup>
                  <button type="button" disabled={analyzing || anyGeneration} onClick={() => void analyzeCompetitors()} className={smallButton}>
                    <RefreshCw size={12} /> Re-analyze
                  </button>
                </div>
              )}
            </div>
          )}

          <div className="flex flex-wrap items-center gap-2">
            <button type="button" disabled={anyGeneration || !hasFeatures || generationBlocked} onClick={() => void generate()} className={primaryButton}>
              {generating ? <Loader2 size={14} className="animate-spin" /> : <Wand2 size={14} />}
              Generate
            </button>
            <button type="button" disabled={anyGeneration || !hasFeatures || generationBlocked} onClick={() => void generateVariants()} className={secondaryButton}>
              {generatingVariants ? <Loader2 size={14} className="animate-spin" /> : <Sparkles size={14} />}
              Generate 3 Variants
            </button>
            <label className="flex items-center gap-1 text-sm text-kst-text-muted">
              <input type="checkbox" checked={useEmoji} onChange={(e) => setUseEmoji(e.target.checked)} /> Emojis
            </label>
          </div>

          {(icp || (analysis && useAnalysis)) && (
            <div className="flex flex-wrap gap-2 text-xs">
              {icp && <span className="rounded-full bg-kst-success/15 px-2 py-0.5 text-kst-success">✓ ICP-targeted</span>}
              {analysis && useAnalysis && (
                <span className="rounded-full bg-kst-success/15 px-2 py-0.5 text-kst-success">✓ Competitor-differentiated</span>
              )}
            </div>
          )}
          {error && (
            <p role="alert" className="text-sm text-kst-error">
              {error}
            </p>
          )}

          {result && (
            <div className="space-y-3">
              <ResultBox
                title="SHORT DESCRIPTION"
                text={result.short}
                onUse={() => setField('shortDescription', cutShort(result.short))}
                regenerateLabel="Regenerate short only"
                regenerating={regenerating === 'short'}
                regenerateDisabled={regenerating !== null || generating || !hasFeatures || generationBlocked}
                onRegenerate={() => void regenerate('short')}
              />
              <ResultBox
                title="FULL DESCRIPTION"
                text={result.full}
                onUse={() => setField('fullDescription', cutFull(result.full))}
                regenerateLabel="Regenerate full only"
                regenerating={regenerating === 'full'}
                regenerateDisabled={regenerating !== null || generating || !hasFeatures || generationBlocked}
                onRegenerate={() => void regenerate('full')}
                tall
              />
              {result.keywords.length > 0 && (
                <ChipGroup title="SUGGESTED KEYWORDS"><Chips items={result.keywords} /></ChipGroup>
              )}
              <button type="button" disabled={anyGeneration || !hasFeatures || generationBlocked} onClick={() => void generate()} className={smallButton}>
                <RefreshCw size={12} /> Regenerate Both
              </button>
            </div>
          )}

          {variants && (
            <div className="space-y-3">
              <p className="text-sm text-kst-text-muted">Pick your angle — each variant takes a different persuasion approach.</p>
              <div className="grid grid-cols-1 gap-2 md:grid-cols-3">
                {variants.map((v, i) => {
                  const style = angleStyle(v.angle);
                  return (
                    <button
                      key={i}
                      type="button"
                      aria-pressed={i === selected}
                      onClick={() => {
                        setSelected(i);
                        setExpanded(null);
                      }}
                      className={`rounded-lg border p-3 text-left ${i === selected ? style.tone + ' bg-kst-surface-alt' : 'border-kst-border'}`}
                    >
                      <div className={`text-sm font-semibold ${style.tone.split(' ')[1]}`}>
                        {style.mark} {v.label}
                      </div>
                      <div className="mt-1 text-xs text-kst-text-dim">{headOf(v.shortDescription, 50)}...</div>
                    </button>
                  );
                })}
              </div>
              {variant && (
                <div className="space-y-3 rounded-lg border border-kst-border bg-kst-surface-alt p-3">
                  <div>
                    <div className="flex justify-between text-[10px] font-semibold tracking-wider text-kst-text-dim">
                      <span>SHORT DESCRIPTION</span>
                      <span>{variant.shortDescription.length} chars</span>
                    </div>
                    <p className="mt-1 text-sm text-kst-text">{variant.shortDescription}</p>
                  </div>
                  <div>
                    <div className="flex items-center justify-between text-[10px] font-semibold tracking-wider text-kst-text-dim">
                      <span>FULL DESCRIPTION</span>
                      <span className="flex items-center gap-2">
                        <button
                          type="button"
                          className="text-kst-primary"
                          onClick={() => setExpanded(expanded === selected ? null : selected)}
                        >
                          {expanded === selected ? 'Collapse' : 'Expand'}
                        </button>
                        <span>{variant.fullDescription.length} chars</span>
                      </span>
                    </div>
                    <p
                      data-testid="variant-full"
                      className={`mt-1 whitespace-pre-wrap text-sm text-kst-text ${expanded === selected ? '' : 'max-h-32 overflow-hidden'}`}
                    >
                      {variant.fullDescription}
                    </p>
                  </div>
                  {variant.keywords.length > 0 && <Chips items={variant.keywords} />}
                  <div className="flex gap-2">
                    <button type="button" onClick={() => applyVariant(variant)} className={primaryButton}>
                      <Sparkles size={14} /> Apply This Variant
                    </button>
                    <button type="button" disabled={anyGeneration || !hasFeatures || generationBlocked} onClick={() => void generateVariants()} className={secondaryButton}>
                      <RefreshCw size={14} /> Regenerate All
                    </button>
                  </div>
                </div>
              )}
            </div>
          )}
        </div>
      )}

      <div className="space-y-4">
        <LimitedText field="shortDescription" id="desc-short" label="Short Description *" rows={2} />
        <LimitedText field="fullDescription" id="desc-full" label="Full Description *" rows={12}>
          {learnMoreSite && <p className="mt-1 text-xs text-kst-text-dim"> AI will append "{learnMoreSite}"</p>}
        </LimitedText>
        <LimitedText
          field="releaseNotes"
          id="desc-release-notes"
          label="Release Notes (What's New)"
          rows={4}
          placeholder="What's new in this version?"
        />
      </div>
    </div>
  );
}

/** One of the draft's length-limited texts, with its counter. */
function LimitedText({
  field,
  id,
  label,
  rows,
  placeholder,
  children,
}: {
  field: 'shortDescription' | 'fullDescription' | 'releaseNotes';
  id: string;
  label: string;
  rows: number;
  placeholder?: string;
  children?: ReactNode;
}) {
  const value = useListingDraftStore((s) => s[field]);
  const setField = useListingDraftStore((s) => s.setField);
  const limit = listingLimits[field];
  return (
    <div>
      <div className="mb-1 flex items-center justify-between">
        <label htmlFor={id} className="text-sm font-medium text-kst-text">
          {label}
        </label>
        <Counter length={value.length} limit={limit} />
      </div>
      <textarea
        id={id}
        rows={rows}
        maxLength={limit}
        value={value}
        placeholder={placeholder}
        onChange={(e) => setField(field, e.target.value)}
        className="kst-input w-full"
      />
      {children}
    </div>
  );
}

function ResultBox(props: {
  title: string;
  text: string;
  onUse: () => void;
  regenerateLabel: string;
  regenerating: boolean;
  regenerateDisabled: boolean;
  onRegenerate: () => void;
  tall?: boolean;
}) {
  return (
    <div className="rounded-lg border border-kst-border bg-kst-surface-alt p-3">
      <div className="flex items-center justify-between text-[10px] font-semibold tracking-wider text-kst-text-dim">
        <span>{props.title}</span>
        <span>{props.text.length} chars</span>
      </div>
      <p className={`mt-1 whitespace-pre-wrap text-sm text-kst-text ${props.tall ? 'max-h-64 overflow-y-auto' : ''}`}>{props.text}</p>
      <div className="mt-2 flex gap-2">
        <button type="button" onClick={props.onUse} className={smallButton}>
          Use this
        </button>
        <button type="button" disabled={props.regenerateDisabled} onClick={props.onRegenerate} className={smallButton}>
          {props.regenerating ? <Loader2 size={12} className="animate-spin" /> : <RefreshCw size={12} />}
          {props.regenerateLabel}
        </button>
      </div>
    </div>
  );
}
