import { useEffect } from 'react';
import { ArrowLeft, Loader2, Save } from 'lucide-react';
import { ReadFailure } from '../components/ReadFailure';
import { useWizardStore } from './useWizardStore';
import { ShowGuidePanelButton, WizardGuidePanel } from './WizardGuidePanel';
import { WizardStepSidebar } from './WizardStepSidebar';
import { WizardStepView } from './WizardStepView';

export interface WizardPageProps {
  packageName: string;
  onBack: () => void;
}

const save = () => void useWizardStore.getState().saveToDb();

function BackButton({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-label="Back to Dashboard"
      title="Back to Dashboard"
      className="rounded-lg p-2 text-kst-text-dim hover:bg-kst-surface-alt hover:text-kst-text"
    >
      <ArrowLeft className="h-5 w-5" />
    </button>
  );
}

export function WizardPage({ packageName, onBack }: WizardPageProps) {
  const isLoaded = useWizardStore((s) => s.isLoaded);
  const loadError = useWizardStore((s) => s.loadError);
  const isDirty = useWizardStore((s) => s.isDirty);
  const isSaving = useWizardStore((s) => s.isSaving);
  const currentStep = useWizardStore((s) => s.currentStep);
  const showGuidePanel = useWizardStore((s) => s.showGuidePanel);
  const title = useWizardStore((s) => s.appBasics.appName || s.appBasics.packageName || 'New App');

  useEffect(() => {
    const store = useWizardStore.getState();
    if (packageName) void store.initWizard(packageName);
    return () => {
      // The save takes its snapshot before the reset below.
      const state = useWizardStore.getState();
      void state.saveToDb();
      state.resetWizard();
    };
  }, [packageName]);

  useEffect(() => {
    if (useWizardStore.getState().isDirty) save();
  }, [currentStep]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key === 's') {
        event.preventDefault();
        save();
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  if (!isLoaded) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 text-kst-text-dim">
        <Loader2 className="h-8 w-8 animate-spin text-kst-primary" aria-hidden />
        <p className="font-mono text-sm">Loading wizard...</p>
      </div>
    );
  }

  if (loadError !== null) {
    // The stored answers stay as they are until they can be read; no step is shown over defaults.
    return (
      <div className="flex h-full flex-col">
        <header className="flex items-center gap-4 border-b border-kst-border px-6 py-4">
          <BackButton onClick={onBack} />
          <h1 className="text-lg font-semibold text-kst-text">Pre-Flight Wizard</h1>
        </header>
        <div className="p-6">
          <ReadFailure
            text={`Could not load the stored wizard state for ${packageName}: ${loadError}`}
            onRetry={() => void useWizardStore.getState().initWizard(packageName)}
          />
        </div>
      </div>
    );
  }

  return (
    <div className="flex h-full min-h-0">
      <WizardStepSidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <header className="flex items-center gap-4 border-b border-kst-border px-6 py-4">
          <BackButton
            onClick={() => {
              save();
              onBack();
            }}
          />
          <div className="min-w-0 flex-1">
            <h1 className="text-lg font-semibold text-kst-text">Pre-Flight Wizard</h1>
            <p className="truncate font-mono text-xs text-kst-text-dim">{title}</p>
          </div>
          {isSaving ? (
            <span className="flex items-center gap-1 text-xs text-kst-text-dim">
              <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden /> Saving...
            </span>
          ) : isDirty ? (
            <span className="flex items-center gap-1.5 text-xs text-kst-warning">
              <span className="h-1.5 w-1.5 rounded-full bg-kst-warning" aria-hidden />
              Unsaved
            </span>
          ) : null}
          <button
            type="button"
            onClick={save}
            className="flex items-center gap-1.5 rounded-lg border border-kst-border px-3 py-1.5 text-sm text-kst-text hover:bg-kst-surface-alt"
          >
            <Save className="h-4 w-4" aria-hidden />
            Save
          </button>
        </header>
        <div className="relative flex min-h-0 flex-1">
          {/* With the panel hidden, its floating button keeps a strip of its own at the right. */}
          <div className={`min-w-0 flex-1 overflow-y-auto p-6 ${showGuidePanel ? '' : 'pr-16'}`}>
            <WizardStepView />
          </div>
          {showGuidePanel ? <WizardGuidePanel /> : <ShowGuidePanelButton />}
        </div>
      </div>
    </div>
  );
}
