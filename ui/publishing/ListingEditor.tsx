import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ArrowLeft, ClipboardList, Eye, EyeOff, Loader2, Save } from 'lucide-react';
import { useKeyboardShortcuts } from '../api/useKeyboardShortcuts';
import { ReadFailure } from '../components/ReadFailure';
import { AssetsTab } from './AssetsTab';
import { BasicInfoTab } from './BasicInfoTab';
import { DescriptionsTab } from './DescriptionsTab';
import { editorTabs } from './editorTabs';
import { openAppInEditor } from './openApp';
import { PublishPanel } from './PublishPanel';
import { ReleaseTab } from './ReleaseTab';
import { StoreListingPreview } from './StoreListingPreview';
import { mergeDataSafety, setupGuideSections } from './setupGuide';
import { couldNotLoadText, unreadableRead } from '../db/storedRead';
import { errorText } from '../errors/index';
import type { WizardState } from '../wizard/wizardState';
import { readWizardDocument, writeWizardDocument } from '../wizard/wizardStorage';
import { PlayConsoleSetupGuide } from '../wizard/setupGuide/PlayConsoleSetupGuide';
import { draftLoadFailureText, startDraftAutosave, stopDraftAutosave, useListingDraftStore } from './useListingDraftStore';

function PreviewPanel() {
  return (
    <aside
      aria-label="Store preview"
      className="w-[340px] shrink-0 overflow-y-auto border-l border-kst-border bg-kst-surface p-4"
    >
      <StoreListingPreview />
    </aside>
  );
}

function savedLabel(lastSaved: string): string {
  const t = new Date(lastSaved);
  return Number.isNaN(t.getTime()) ? '' : `Saved ${t.toLocaleTimeString()}`;
}

export function ListingEditor({ packageName, onBack }: { packageName: string; onBack: () => void }) {
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [showPreview, setShowPreview] = useState(true);
  const [showGuide, setShowGuide] = useState(false);
  // Counts the Retry presses after a stored draft could not be read; each opens the app again.
  const [openRound, setOpenRound] = useState(0);
  // The stored wizard state as last read or written: what the guide shows.
  const [wizardState, setWizardState] = useState<WizardState | null>(null);
  // Why the stored wizard state could not be read; while set, the guide (its only writer here) stays shut.
  const [wizardFailure, setWizardFailure] = useState('');
  const [wizardRound, setWizardRound] = useState(0);
  const [guideSaveFailure, setGuideSaveFailure] = useState('');
  // Quick changes in the guide each build on the one before, stored or still being written.
  const latestWizardState = useRef<WizardState | null>(null);
  const storedWizardState = useRef<WizardState | null>(null);
  const wizardWrites = useRef(0);
  // Changes with every read of the wizard state; a write's answer from an earlier one is dropped.
  const wizardSession = useRef(0);

  const appName = useListingDraftStore((s) => s.appName);
  const storePackage = useListingDraftStore((s) => s.packageName);
  const privacyPolicyUrl = useListingDraftStore((s) => s.privacyPolicyUrl);
  const isDirty = useListingDraftStore((s) => s.isDirty);
  const lastSaved = useListingDraftStore((s) => s.lastSaved);
  const activeTab = useListingDraftStore((s) => s.activeTab);
  const setTab = useListingDraftStore((s) => s.setTab);
  const loadError = useListingDraftStore((s) => s.loadError);

  useEffect(() => {
    let current = true;
    const session = ++wizardSession.current;
    setShowGuide(false);
    setWizardState(null);
    setWizardFailure('');
    setGuideSaveFailure('');
    latestWizardState.current = null;
    storedWizardState.current = null;
    // Queued behind any save the wizard has started, so guide changes made at its completion show.
    readWizardDocument(packageName)
      .catch((e: unknown) => unreadableRead(errorText(e) || 'unknown error'))
      .then((read) => {
        if (!current || wizardSession.current !== session) return;
        if (read.kind === 'unreadable') {
          console.warn('[Kestrava] Could not read the wizard state:', read.reason);
          setWizardFailure(couldNotLoadText(`the stored wizard state for ${packageName}`, read));
          return;
        }
        const state = read.kind === 'value' ? read.value : null;
        latestWizardState.current = state;
        storedWizardState.current = state;
        setWizardState(state);
      });
    return () => {
      current = false;
    };
  }, [packageName, openRound, wizardRound]);

  useEffect(() => {
    let current = true;
    setLoading(true);
    startDraftAutosave();
    void openAppInEditor(packageName, () => current).finally(() => {
      if (current) setLoading(false);
    });
    return () => {
      current = false;
      stopDraftAutosave();
    };
  }, [packageName, openRound]);

  const save = useCallback(async () => {
    setSaving(true);
    try {
      await useListingDraftStore.getState().saveToDraft();
    } catch (e) {
      // The draft stays dirty; the autosave tries again.
      console.error('[Kestrava] Saving the draft failed:', e);
    } finally {
      setSaving(false);
    }
  }, []);

  const shortcuts = useMemo(() => ({ onSave: () => void save() }), [save]);
  useKeyboardShortcuts(shortcuts);

  // A change shows once it is stored; a failed one says so and the stored answers stay shown.
  const updateDataSafety = (changes: Record<string, unknown>) => {
    const state = latestWizardState.current;
    if (!state) return;
    const next = mergeDataSafety(state, changes);
    latestWizardState.current = next;
    const session = wizardSession.current;
    const write = ++wizardWrites.current;
    // The writes queue in order, so the row ends with the newest state and answers come in order.
    writeWizardDocument(packageName, next).then(
      () => {
        if (wizardSession.current !== session) return;
        storedWizardState.current = next;
        setWizardState(next);
        if (write === wizardWrites.current) setGuideSaveFailure('');
      },
      (e: unknown) => {
        console.warn('[Kestrava] Saving the wizard state failed:', e);
        if (wizardSession.current !== session) return;
        // The next change builds on what is stored, unless a later one is already on its way.
        if (write === wizardWrites.current) latestWizardState.current = storedWizardState.current;
        setGuideSaveFailure(`The data safety change was not saved: ${errorText(e) || 'unknown error'}`);
      },
    );
  };

  if (loading) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 text-kst-text-dim">
        <Loader2 className="h-8 w-8 animate-spin text-kst-primary" />
        <p className="font-mono text-sm">Loading listing data from Google Play...</p>
      </div>
    );
  }

  const shownPackage = storePackage || packageName;
  const unreadable = loadError !== null && storePackage === packageName;
  let tabContent;
  switch (activeTab) {
    case 1:
      tabContent = <DescriptionsTab />;
      break;
    case 2:
      tabContent = <AssetsTab />;
      break;
    case 3:
      tabContent = <ReleaseTab />;
      break;
    case 4:
      tabContent = <PublishPanel />;
      break;
    default:
      tabContent = <BasicInfoTab />;
  }

  return (
    <div className="flex h-full flex-col">
      <header className="flex items-center gap-4 border-b border-kst-border px-6 py-4">
        <button
          type="button"
          aria-label="Back"
          onClick={onBack}
          className="rounded-lg p-2 text-kst-text-dim hover:bg-kst-surface-alt hover:text-kst-text"
        >
          <ArrowLeft className="h-5 w-5" />
        </button>
        <div className="min-w-0 flex-1">
          <h1 className="truncate text-lg font-semibold text-kst-text">{appName || shownPackage}</h1>
          <p className="truncate font-mono text-xs text-kst-text-dim">{shownPackage}</p>
        </div>
        <div className="flex items-center gap-3">
          {isDirty ? (
            <span className="text-xs text-kst-warning">Unsaved changes</span>
          ) : (
            lastSaved && <span className="text-xs text-kst-text-dim">{savedLabel(lastSaved)}</span>
          )}
          {wizardState && !unreadable && (
            <button
              type="button"
              title="Reopen the Play Console setup guide"
              onClick={() => setShowGuide(true)}
              className="inline-flex items-center gap-1.5 rounded-lg border border-kst-border px-3 py-1.5 text-sm text-kst-text hover:bg-kst-surface-alt"
            >
              <ClipboardList className="h-4 w-4" /> Setup Guide
            </button>
          )}
          {!unreadable && (
            <button
              type="button"
              onClick={() => void save()}
              disabled={saving || !isDirty}
              className="inline-flex items-center gap-1.5 rounded-lg bg-kst-primary px-3 py-1.5 text-sm font-semibold text-kst-bg hover:bg-kst-primary-hover disabled:cursor-not-allowed disabled:opacity-40"
            >
              {saving ? <Loader2 className="h-4 w-4 animate-spin" /> : <Save className="h-4 w-4" />} Save Draft
            </button>
          )}
          <button
            type="button"
            onClick={() => setShowPreview((v) => !v)}
            className="inline-flex items-center gap-1.5 rounded-lg border border-kst-border px-3 py-1.5 text-sm text-kst-text hover:bg-kst-surface-alt"
          >
            {showPreview ? <EyeOff className="h-4 w-4" /> : <Eye className="h-4 w-4" />}
            {showPreview ? 'Hide' : 'Show'} Preview
          </button>
        </div>
      </header>

      {wizardFailure && !unreadable && (
        <div className="px-6 pt-4">
          <ReadFailure text={wizardFailure} onRetry={() => setWizardRound((n) => n + 1)} />
        </div>
      )}

      {unreadable ? (
        <div className="p-6">
          <ReadFailure text={draftLoadFailureText(shownPackage, loadError)} onRetry={() => setOpenRound((n) => n + 1)} />
        </div>
      ) : (
        <>
          <nav role="tablist" className="flex gap-1 border-b border-kst-border px-6">
            {editorTabs.map((tab, i) => (
              <button
                key={tab.title}
                type="button"
                role="tab"
                aria-selected={activeTab === i}
                onClick={() => setTab(i)}
                className={`-mb-px border-b-2 px-4 py-2.5 text-sm ${
                  activeTab === i
                    ? 'border-kst-primary text-kst-primary'
                    : 'border-transparent text-kst-text-dim hover:text-kst-text'
                }`}
              >
                {tab.title}
              </button>
            ))}
          </nav>

          <div className="flex min-h-0 flex-1">
            <div role="tabpanel" className={`min-w-0 flex-1 overflow-y-auto p-6 ${showPreview ? 'max-w-[60%]' : ''}`}>
              {tabContent}
            </div>
            {showPreview && <PreviewPanel />}
          </div>
        </>
      )}

      {showGuide && wizardState && !unreadable && (
        <PlayConsoleSetupGuide
          {...setupGuideSections(wizardState, { appName, packageName: shownPackage, privacyPolicyUrl })}
          onClose={() => setShowGuide(false)}
          onGoToEditor={() => setShowGuide(false)}
          onUpdateDataSafety={updateDataSafety}
          saveFailure={guideSaveFailure}
        />
      )}
    </div>
  );
}
