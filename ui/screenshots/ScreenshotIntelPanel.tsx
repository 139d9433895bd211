// Screenshot Intel: audits the slide texts against the chosen app's description and suggests new
// ones. Replies are shown as text and reach a slide only through Apply.
import { formatScore, formatScoreOutOf, formatWhole } from '../api/figures';
import { useCallback, useEffect, useRef, useState } from 'react';
import { Check, ChevronDown, Sparkles, X } from 'lucide-react';
import { getAiCache, getApps, loadDraft, valueOrThrow, type SavedApp } from '../db/index';
import { ReadFailure } from '../components/ReadFailure';
import { readDraftDocument } from '../publishing/listingDraft';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import { useSettingsStore } from '../stores/settingsStore';
import { errorText, userErrorMessage } from '../errors/index';
import { scoreTextClass } from '../api/utils';
import { readCustomerProfile } from '../ai/customerProfile';
import type { IdealCustomerProfile } from '../ai/promptBlocks';
import {
  analyzeScreenshotCopy,
  isDefaultSubtitle,
  isPlaceholderHeadline,
  suggestScreenshotHeadlines,
  suggestScreenshotSubtitles,
  topKeywords,
  type ScreenshotAudit,
} from './screenshotIntel';

export interface ScreenshotIntelPanelProps {
  headlines: string[];
  subtitles: string[];
  onSetHeadline: (index: number, text: string) => void;
  onSetSubtitle: (index: number, text: string) => void;
}

interface AppContext {
  packageName: string;
  appName: string;
  category: string;
  shortDescription: string;
  fullDescription: string;
}

export function textsKey(headlines: string[], subtitles: string[]): string {
  return `${headlines.join('|')}||${subtitles.join('|')}`;
}

export interface AuditCandidate {
  position: number;
  headline: string;
  subtitle: string;
}

export function auditCandidates(headlines: string[], subtitles: string[]): AuditCandidate[] {
  return headlines
    .map((headline, position) => ({ position, headline, subtitle: subtitles[position] ?? '' }))
    .filter((c) => c.headline !== '' && !isPlaceholderHeadline(c.headline));
}

function lastPart(packageName: string): string {
  const parts = packageName.split('.');
  return parts[parts.length - 1] || packageName;
}

/** A read's failure as the panel shows it, without the reason's own closing full stop. */
function readFailure(what: string, error: unknown): string {
  return `${what} could not be read: ${errorText(error).replace(/\.$/, '')}.`;
}

/** The app's texts; a draft that cannot be read gives its failure instead, never an empty context. */
async function readContext(
  app: SavedApp,
  store: { packageName: string; appName: string; category: string; shortDescription: string; fullDescription: string },
): Promise<{ context: AppContext } | { failure: string }> {
  const pkg = app.packageName;
  if (store.packageName === pkg && store.appName) {
    return { context: { packageName: pkg, appName: store.appName, category: store.category, shortDescription: store.shortDescription, fullDescription: store.fullDescription } };
  }
  let doc: Record<string, unknown> | null;
  try {
    doc = valueOrThrow(await loadDraft<Record<string, unknown>>(pkg));
  } catch (error) {
    console.warn('[Kestrava] Screenshot Intel could not read the draft:', error);
    return { failure: readFailure(`The draft of ${app.appName || pkg}`, error) };
  }
  if (doc) {
    const { content } = readDraftDocument(doc, pkg);
    return {
      context: {
        packageName: pkg,
        appName: content.appName || lastPart(pkg),
        category: content.category,
        shortDescription: content.shortDescription,
        fullDescription: content.fullDescription,
      },
    };
  }
  return { context: { packageName: pkg, appName: app.appName || pkg, category: '', shortDescription: '', fullDescription: '' } };
}

function Mark({ ok, label }: { ok: boolean; label: string }) {
  return (
    <span className={`inline-flex items-center text-[10px] ${ok ? 'text-green-400' : 'text-red-400'}`} title={label}>
      {label}
      {ok ? <Check size={10} /> : <X size={10} />}
    </span>
  );
}

export function ScreenshotIntelPanel({ headlines, subtitles, onSetHeadline, onSetSubtitle }: ScreenshotIntelPanelProps) {
  const draftPackage = useListingDraftStore((s) => s.packageName);
  const draftAppName = useListingDraftStore((s) => s.appName);
  const brandVoice = useSettingsStore((s) => s.brandVoice);

  const [apps, setApps] = useState<SavedApp[]>([]);
  const [chosen, setChosen] = useState<string | null>(null);
  const [context, setContext] = useState<AppContext | null>(null);
  const [profile, setProfile] = useState<Partial<IdealCustomerProfile> | null>(null);
  const [loading, setLoading] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [audit, setAudit] = useState<ScreenshotAudit | null>(null);
  const [auditKey, setAuditKey] = useState('');
  const [audited, setAudited] = useState<AuditCandidate[]>([]);
  const [auditing, setAuditing] = useState(false);
  const [error, setError] = useState('');
  const [headlineSuggestions, setHeadlineSuggestions] = useState<string[]>([]);
  const [subtitleSuggestions, setSubtitleSuggestions] = useState<string[]>([]);
  const [suggesting, setSuggesting] = useState(false);
  const [openRow, setOpenRow] = useState<number | null>(null);
  // Every switch of app starts a new session; replies of an older one are dropped.
  const session = useRef(0);

  // Reads that failed, each shown with Retry. A failed app list keeps the list shown; a failed
  // draft or profile read leaves nothing to send, so the runs that need it stay off.
  const [appsFailure, setAppsFailure] = useState('');
  const [contextFailure, setContextFailure] = useState('');
  const [profileFailure, setProfileFailure] = useState('');
  const [readAttempt, setReadAttempt] = useState(0);

  const refreshApps = useCallback(async (): Promise<SavedApp[] | null> => {
    let list: SavedApp[];
    try {
      list = valueOrThrow(await getApps());
    } catch (err) {
      console.warn('[Kestrava] Screenshot Intel could not read the apps:', err);
      setAppsFailure(readFailure('The apps', err));
      return null;
    }
    setAppsFailure('');
    setApps(list);
    return list;
  }, []);

  const pickFirstApp = useCallback(async () => {
    const list = await refreshApps();
    if (!list) return;
    const editing = useListingDraftStore.getState().packageName;
    const pick = list.find((a) => a.packageName === editing) ?? list[0];
    setChosen((current) => current ?? pick?.packageName ?? null);
  }, [refreshApps]);

  useEffect(() => {
    void pickFirstApp();
  }, [pickFirstApp]);

  useEffect(() => {
    if (!chosen) {
      setContext(null);
      return undefined;
    }
    const app = apps.find((a) => a.packageName === chosen) ?? { packageName: chosen, appName: '', isNew: 0, hasDraft: 0, addedAt: '' };
    let gone = false;
    setLoading(true);
    const store = useListingDraftStore.getState();
    void readContext(app, store).then(async (read) => {
      let icp: Partial<IdealCustomerProfile> | null = null;
      let icpFailure = '';
      try {
        icp = readCustomerProfile(valueOrThrow(await getAiCache(chosen, 'icp')));
      } catch (err) {
        console.warn('[Kestrava] Screenshot Intel could not read the customer profile:', err);
        icpFailure = readFailure('The saved customer profile', err);
      }
      if (gone) return;
      setContext('context' in read ? read.context : null);
      setContextFailure('failure' in read ? read.failure : '');
      setProfile(icp);
      setProfileFailure(icpFailure);
      setLoading(false);
    });
    return () => {
      gone = true;
    };
    // The store's app is read again whenever it changes.
  }, [chosen, apps, draftPackage, draftAppName, readAttempt]);

  const retryReads = () => {
    if (appsFailure) void pickFirstApp();
    if (contextFailure || profileFailure) setReadAttempt((n) => n + 1);
  };
  const readFailures = [appsFailure, contextFailure, profileFailure].filter(Boolean);

  const choose = (pkg: string) => {
    session.current += 1;
    setChosen(pkg);
    setPickerOpen(false);
    setAudit(null);
    setAuditKey('');
    setHeadlineSuggestions([]);
    setSubtitleSuggestions([]);
    setError('');
    // A run of the old app still going ends unseen.
    setAuditing(false);
    setSuggesting(false);
  };

  const togglePicker = () => {
    if (!pickerOpen) void refreshApps();
    setPickerOpen((o) => !o);
  };

  const candidates = auditCandidates(headlines, subtitles);
  const currentKey = textsKey(headlines, subtitles);

  const runAudit = async () => {
    if (!context) return;
    const mine = session.current;
    const key = textsKey(headlines, subtitles);
    const sent = candidates;
    const sendSubtitles = candidates.some((c) => !isDefaultSubtitle(c.subtitle));
    const keywords = topKeywords(context.fullDescription);
    setHeadlineSuggestions([]);
    setSubtitleSuggestions([]);
    setError('');
    setAuditing(true);
    console.log(
      '[Kestrava] Screenshot Intel — analyze context:',
      context.appName,
      context.fullDescription.length,
      context.fullDescription.slice(0, 120),
    );
    try {
      const result = await analyzeScreenshotCopy(
        context.appName,
        context.category,
        candidates.map((c) => c.headline),
        keywords,
        sendSubtitles ? candidates.map((c) => c.subtitle) : null,
        context.fullDescription,
      );
      if (session.current !== mine) return;
      setAudit(result);
      setAuditKey(key);
      setAudited(sent);
      setOpenRow(null);
    } catch (err) {
      if (session.current === mine) setError(userErrorMessage(err));
    } finally {
      if (session.current === mine) setAuditing(false);
    }
  };

  const runSuggest = async () => {
    if (!context) return;
    const mine = session.current;
    const sentHeadlines = headlines.map((h) => (h === '' || isPlaceholderHeadline(h) ? '' : h));
    const sentSubtitles = subtitles.map((s) => s ?? '');
    setSuggesting(true);
    console.log('[Kestrava] Screenshot Intel — suggest context:', context.appName, context.fullDescription.length);
    try {
      const [heads, subs] = await Promise.all([
        suggestScreenshotHeadlines(context.appName, context.category, context.shortDescription, sentHeadlines, context.fullDescription, brandVoice, profile),
        suggestScreenshotSubtitles(context.appName, context.category, context.shortDescription, sentHeadlines, sentSubtitles, context.fullDescription, brandVoice, profile),
      ]);
      if (session.current !== mine) return;
      setHeadlineSuggestions(heads);
      setSubtitleSuggestions(subs);
    } catch (err) {
      console.warn('Suggestions failed:', err);
    } finally {
      if (session.current === mine) setSuggesting(false);
    }
  };

  const chosenApp = apps.find((a) => a.packageName === chosen);
  const stale = audit !== null && auditKey !== currentKey;

  const title = (
    <div className="flex items-center gap-2">
      <Sparkles size={14} className="text-kst-primary" />
      <span className="text-[11px] font-semibold uppercase tracking-wider text-kst-text-muted">Screenshot Intel</span>
      {audit &&
        (stale ? (
          <span data-intel-score className="text-[11px] text-kst-text-muted">(stale)</span>
        ) : (
          <span data-intel-score className={`text-xs font-semibold ${scoreTextClass(audit.overallScore)}`}>
            {formatScoreOutOf(audit.overallScore, { high: 100 })}
          </span>
        ))}
    </div>
  );

  // Nothing to audit: an older audit or suggestion list waits until a headline of the user's own
  // is back.
  if (candidates.length === 0) {
    return (
      <div data-intel-panel className="space-y-1 rounded-lg border border-kst-border p-2">
        {title}
        <p className="text-[11px] text-kst-text-dim">Add screenshots with custom headlines to analyze them.</p>
      </div>
    );
  }

  return (
    <div data-intel-panel className="space-y-2 rounded-lg border border-kst-border p-2">
      {title}
      <div className="relative">
        <button
          type="button"
          data-intel-picker
          onClick={togglePicker}
          className="flex w-full items-center justify-between rounded border border-kst-border bg-kst-bg px-2 py-1 text-left text-xs"
        >
          <span className="truncate">
            {loading ? 'Loading...' : context?.appName || chosenApp?.appName || 'Select app...'}
            {chosen && !loading && <span className="ml-1 text-kst-text-muted">{lastPart(chosen)}</span>}
          </span>
          <ChevronDown size={12} />
        </button>
        {pickerOpen && (
          <ul className="absolute z-10 mt-1 max-h-48 w-full overflow-y-auto rounded border border-kst-border bg-kst-surface text-xs">
            {apps.map((a) => (
              <li key={a.packageName}>
                <button
                  type="button"
                  onClick={() => choose(a.packageName)}
                  className={`block w-full px-2 py-1 text-left hover:bg-kst-surface-alt ${a.packageName === chosen ? 'text-kst-primary' : 'text-kst-text'}`}
                >
                  <div>{a.appName || a.packageName}</div>
                  <div className="text-[10px] text-kst-text-muted">{a.packageName}</div>
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      {readFailures.length > 0 && <ReadFailure text={readFailures.join(' ')} onRetry={retryReads} />}
      {context && !loading && !context.fullDescription && !context.shortDescription && (
        <p className="text-[11px] text-amber-400">
          ⚠ No description found for {context.appName}. Add one in the Listing Editor — AI will guess from the app name and get it wrong.
        </p>
      )}
      {context && !loading && !context.fullDescription && context.shortDescription && (
        <p className="text-[11px] text-amber-400">
          ⚠ Only short description available. For accurate AI suggestions, generate a full description in the Listing Editor first.
        </p>
      )}
      <div className="flex gap-2">
        <button
          type="button"
          disabled={candidates.length === 0 || !context?.fullDescription || auditing || loading}
          onClick={() => void runAudit()}
          className="rounded bg-kst-primary px-2 py-1 text-xs font-semibold text-black disabled:opacity-40"
        >
          {auditing ? 'Analyzing…' : audit ? 'Re-analyze' : 'Analyze'}
        </button>
        <button
          type="button"
          disabled={!context || profileFailure !== '' || suggesting || loading}
          onClick={() => void runSuggest()}
          className="rounded bg-kst-surface-alt px-2 py-1 text-xs text-kst-text disabled:opacity-40"
        >
          {suggesting ? 'Thinking…' : 'AI Suggest'}
        </button>
      </div>
      {error && <p className="text-[11px] text-red-400">{error}</p>}

      {audit && (
        <div className="space-y-1">
          {audit.screenshots.map((shot, i) => {
            const candidate = audited[i];
            const position = candidate?.position ?? i;
            const sub = audit.subtitles?.[i];
            const score = sub ? Math.round((shot.score + sub.score) / 2) : shot.score;
            const headSuggestion = headlineSuggestions[position];
            const subSuggestion = subtitleSuggestions[position];
            return (
              <div key={i} data-intel-row={position + 1} className="rounded bg-kst-surface-alt p-1.5 text-[11px]">
                <button type="button" onClick={() => setOpenRow(openRow === i ? null : i)} className="flex w-full items-start gap-1 text-left">
                  <span className="font-mono text-kst-text-muted">{formatWhole(position + 1)}</span>
                  <span className="flex-1">
                    <span className="block text-kst-text">{shot.headline}</span>
                    {audit.subtitles && sub && <span className="block text-kst-text-dim">{sub.subtitle}</span>}
                    <span className="flex flex-wrap gap-1">
                      <Mark ok={shot.hasKeyword} label="KW" />
                      <Mark ok={shot.hasValueProp} label="VP" />
                      <Mark ok={shot.hasEmotionalHook} label="EH" />
                      {sub && <Mark ok={sub.reinforcesHeadline} label="RH" />}
                      {sub && <Mark ok={sub.hasCallToAction} label="CTA" />}
                    </span>
                  </span>
                  <span className={`font-semibold ${scoreTextClass(score)}`}>{formatScore(score, { high: 100 })}</span>
                </button>
                {openRow === i && (
                  <div className="mt-1 space-y-1 border-t border-kst-border pt-1">
                    <div>
                      <span className="text-kst-text-muted">Headline</span> <span className={scoreTextClass(shot.score)}>{formatScore(shot.score, { high: 100 })}</span>
                      <div className="text-kst-text-dim">{shot.suggestion}</div>
                    </div>
                    {headSuggestion && (
                      <div className="flex items-center gap-1">
                        <span className="text-kst-text-muted">AI Headline:</span>
                        <span className="flex-1 text-kst-text">{headSuggestion}</span>
                        <button type="button" className="text-kst-primary" onClick={() => onSetHeadline(position, headSuggestion)}>
                          Apply
                        </button>
                      </div>
                    )}
                    {sub && (
                      <div>
                        <span className="text-kst-text-muted">Subtitle</span> <span className={scoreTextClass(sub.score)}>{formatScore(sub.score, { high: 100 })}</span>
                        <div className="text-kst-text-dim">{sub.suggestion}</div>
                      </div>
                    )}
                    {subSuggestion && (
                      <div className="flex items-center gap-1">
                        <span className="text-kst-text-muted">AI Subtitle:</span>
                        <span className="flex-1 text-kst-text">{subSuggestion}</span>
                        <button type="button" className="text-kst-primary" onClick={() => onSetSubtitle(position, subSuggestion)}>
                          Apply
                        </button>
                      </div>
                    )}
                  </div>
                )}
              </div>
            );
          })}
          {audit.topSuggestions.length > 0 && (
            <div className="text-[11px]">
              <div className="font-semibold text-kst-text-muted">Tips</div>
              {audit.topSuggestions.map((tip, i) => (
                <div key={i} className="text-kst-text-dim">
                  → {tip}
                </div>
              ))}
            </div>
          )}
        </div>
      )}

      {!audit && headlineSuggestions.length > 0 && (
        <div className="space-y-1">
          {headlineSuggestions.map((h, i) => (
            <div key={i} data-suggestion-row={i + 1} className="flex items-start gap-1 rounded bg-kst-surface-alt p-1.5 text-[11px]">
              <span className="font-mono text-kst-text-muted">{i + 1}</span>
              <span className="flex-1">
                <span className="block text-kst-text">{h}</span>
                {subtitleSuggestions[i] && <span className="block text-kst-text-dim">{subtitleSuggestions[i]}</span>}
              </span>
              <button type="button" className="text-kst-primary" onClick={() => onSetHeadline(i, h)}>
                H
              </button>
              {subtitleSuggestions[i] && (
                <button type="button" className="text-kst-primary" onClick={() => onSetSubtitle(i, subtitleSuggestions[i])}>
                  S
                </button>
              )}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
