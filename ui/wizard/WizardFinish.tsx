// The last step's button: runs the completion, shows its failure, then the Setup Guide, whose
// ways out open the listing editor.

import { useState } from 'react';
import { Loader2 } from 'lucide-react';
import { useNavigationStore } from '../stores/navigationStore';
import { PlayConsoleSetupGuide } from './setupGuide/PlayConsoleSetupGuide';
import { finishFailureMessage, finishWizard } from './finishWizard';
import { useWizardStore } from './useWizardStore';

export function useWizardFinish() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [guideShown, setGuideShown] = useState(false);
  const finish = async () => {
    setBusy(true);
    setError(null);
    try {
      await finishWizard();
      setBusy(false);
      setGuideShown(true);
    } catch (e) {
      console.error('Failed to finish wizard:', e);
      setBusy(false);
      setError(finishFailureMessage(e));
    }
  };
  const leaveGuide = () => {
    setGuideShown(false);
    useNavigationStore.getState().setView('editor');
  };
  return { busy, error, guideShown, finish, leaveGuide };
}

export function WizardFinishButton({ ready = true }: { ready?: boolean }) {
  const { busy, error, guideShown, finish, leaveGuide } = useWizardFinish();
  const sections = useWizardStore((s) => s);
  const updateDataSafety = useWizardStore((s) => s.updateDataSafety);

  return (
    <>
      {error && (
        <p role="alert" className="rounded-lg border border-kst-error/30 bg-kst-error/10 px-3 py-2 text-sm text-kst-error">
          {error}
        </p>
      )}
      <button
        type="button"
        disabled={!ready || busy}
        onClick={() => void finish()}
        className="flex items-center gap-2 rounded-lg bg-kst-primary px-5 py-2 text-sm font-semibold text-kst-bg hover:bg-kst-primary-hover disabled:cursor-not-allowed disabled:opacity-50"
      >
        {busy ? (
          <>
            <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
            Creating draft...
          </>
        ) : (
          'Finish & Open Editor'
        )}
      </button>
      {guideShown && (
        <PlayConsoleSetupGuide
          appBasics={{ ...sections.appBasics }}
          contentRating={{ ...sections.contentRating }}
          targetAudience={{ ...sections.targetAudience }}
          dataSafety={{ ...sections.dataSafety }}
          appAccess={{ ...sections.appAccess }}
          declarations={{ ...sections.declarations }}
          privacyPolicy={{ ...sections.privacyPolicy }}
          onUpdateDataSafety={(changes) => {
            updateDataSafety(changes);
            // Saved at once: the window may be closed from the guide, before the page is left.
            void useWizardStore.getState().saveToDb();
          }}
          onClose={leaveGuide}
          onGoToEditor={leaveGuide}
        />
      )}
    </>
  );
}
