import { formatWhole } from '../api/figures';
import { useCallback, useMemo, useRef, useState } from 'react';
import { AlertTriangle, ShieldCheck } from 'lucide-react';
import * as api from '../api/index';
import { useKeyboardShortcuts } from '../api/useKeyboardShortcuts';
import * as db from '../db/index';
import { userErrorMessage } from '../errors/index';
import { useSettingsStore } from '../stores/settingsStore';
import { PublishHistory } from './PublishHistory';
import { PublishProgressDialog } from './PublishProgressDialog';
import {
  passApprovalGate,
  pendingSteps,
  runPublish,
  type PublishDeps,
  type PublishDraft,
  type PublishStepRecord,
} from './publishPipeline';
import { draftTicket } from './draftTicket';
import { useListingDraftStore } from './useListingDraftStore';
import { useMountedRef } from './useMountedRef';
import { useListingValidation, ValidationPanel } from './ValidationPanel';

const publishDeps: PublishDeps = {
  api,
  records: {
    addAuditEntry: db.addAuditEntry,
    addPublishLog: db.addPublishLog,
    // Through the store when it still shows the published app, so its dirty marker follows.
    deleteDraft: (packageName) => {
      const store = useListingDraftStore.getState();
      return store.packageName === packageName ? store.deleteDraftData() : db.deleteDraft(packageName);
    },
  },
};

function draftForRun(): PublishDraft {
  const s = useListingDraftStore.getState();
  return {
    packageName: s.packageName,
    appName: s.appName,
    shortDescription: s.shortDescription,
    fullDescription: s.fullDescription,
    contactEmail: s.contactEmail,
    contactPhone: s.contactPhone,
    contactWebsite: s.contactWebsite,
    assets: { ...s.assets, screenshotPaths: [...s.assets.screenshotPaths] },
    release: { ...s.release },
  };
}

export function PublishPanel() {
  const validation = useListingValidation();
  const packageName = useListingDraftStore((s) => s.packageName);
  const [runStatus, setRunStatus] = useState<'idle' | 'publishing'>('idle');
  const [steps, setSteps] = useState<PublishStepRecord[]>(pendingSteps);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [showHistory, setShowHistory] = useState(false);
  const [failedStep, setFailedStep] = useState<number | null>(null);
  const [approvalRequested, setApprovalRequested] = useState(false);
  const [gateError, setGateError] = useState<string | null>(null);
  // Set from the press until the run (or the approval request) is under way, so a double press
  // cannot start two runs or file two requests.
  const starting = useRef(false);

  const mounted = useMountedRef();

  const run = useCallback(async (draft: PublishDraft = draftForRun()) => {
    const { developerEmail, developerPhone, developerWebsite } = useSettingsStore.getState();
    setSteps(pendingSteps());
    setFailedStep(null);
    setDialogOpen(true);
    setRunStatus('publishing');
    const outcome = await runPublish(publishDeps, draft, { developerEmail, developerPhone, developerWebsite }, setSteps);
    setFailedStep(outcome.failedStep);
    // A failure before the commit keeps the run open until the dialog is closed.
    if (outcome.success || outcome.failedStep === 9) setRunStatus('idle');
  }, []);

  const startPublish = useCallback(async () => {
    if (!validation.isValid || starting.current || runStatus !== 'idle') return;
    starting.current = true;
    setGateError(null);
    try {
      // The draft as it was at the press is what the gate approves and the run publishes.
      const draft = draftForRun();
      const ticket = draftTicket();
      const gate = await passApprovalGate(
        db,
        useSettingsStore.getState().approvalRequired,
        draft.packageName,
        draft.release.track,
      );
      // Another app opened, or the editor closed, while the gate was read: publish nothing.
      if (!mounted.current || !ticket.isCurrent()) return;
      if (gate === 'requested') {
        setApprovalRequested(true);
        return;
      }
      await run(draft);
    } catch (e) {
      setGateError(userErrorMessage(e));
    } finally {
      starting.current = false;
    }
  }, [validation.isValid, runStatus, run]);

  const shortcuts = useMemo(
    () => ({
      onPublish: () => {
        if (validation.isValid && runStatus === 'idle') void startPublish();
      },
    }),
    [validation.isValid, runStatus, startPublish],
  );
  useKeyboardShortcuts(shortcuts);

  const closeDialog = useCallback(() => {
    setDialogOpen(false);
    setRunStatus('idle');
  }, []);

  const retry = useCallback(() => void run(), [run]);

  const { warningCount } = validation;

  return (
    <div className="space-y-5">
      <section>
        <h3 className="mb-3 text-base font-semibold text-kst-text">Pre-Publish Check</h3>
        <ValidationPanel onPublish={() => void startPublish()} />
      </section>

      {validation.isValid && warningCount > 0 && (
        <div className="flex gap-3 rounded-lg border border-kst-warning/40 bg-kst-warning/10 p-3">
          <AlertTriangle className="h-5 w-5 shrink-0 text-kst-warning" />
          <div>
            <div className="text-sm font-semibold text-kst-warning">
              {formatWhole(warningCount)} {warningCount === 1 ? 'warning' : 'warnings'} found
            </div>
            <div className="text-xs text-kst-text-dim">
              Warnings won't prevent publishing but may affect your listing quality
            </div>
          </div>
        </div>
      )}

      {approvalRequested && (
        <div role="status" className="flex gap-3 rounded-lg border border-kst-info/40 bg-kst-info/10 p-3">
          <ShieldCheck className="h-5 w-5 shrink-0 text-kst-info" />
          <div>
            <div className="text-sm font-semibold text-kst-info">Approval Requested</div>
            <div className="text-xs text-kst-text-dim">
              This publish requires approval before it can be committed. Go to Collaboration → Approvals to review it.
            </div>
          </div>
        </div>
      )}

      {gateError && (
        <div role="alert" className="rounded-lg border border-kst-error/40 bg-kst-error/10 p-3 text-sm text-kst-error">
          {gateError}
        </div>
      )}

      <div>
        <button
          type="button"
          onClick={() => setShowHistory((v) => !v)}
          className="text-sm text-kst-primary hover:underline"
        >
          {showHistory ? 'Hide' : 'Show'} Publish History
        </button>
        {showHistory && (
          <div className="mt-3">
            <PublishHistory packageName={packageName} compact />
          </div>
        )}
      </div>

      <PublishProgressDialog
        open={dialogOpen}
        steps={steps}
        onClose={closeDialog}
        onRetry={failedStep !== null ? retry : undefined}
        onRetryFromBeginning={failedStep !== null ? retry : undefined}
      />
    </div>
  );
}
