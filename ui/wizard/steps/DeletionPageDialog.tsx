// Writes an account-deletion instructions page with Gemini and publishes it to Notion; the
// page's address becomes the app's Delete Account URL.

import { useState } from 'react';
import { userErrorMessage } from '../../errors/index';
import { useMountedRef } from '../../publishing/useMountedRef';
import { useSettingsStore } from '../../stores/settingsStore';
import { generateAccountDeletionPage } from '../pagePrompts';
import { useWizardStore, wizardTicket } from '../useWizardStore';
import { placeholderSupportEmail } from './privacyPolicy';
import { publishWizardPage } from './publishPage';
import { BusyLabel, primaryButtonClass, secondaryButtonClass, WarningNote } from './StepParts';

export interface DeletionPageDialogProps {
  appName: string;
  onClose: () => void;
}

export function DeletionPageDialog({ appName, onClose }: DeletionPageDialogProps) {
  const dataSafety = useWizardStore((s) => s.dataSafety);
  const developerName = useSettingsStore((s) => s.developerName);
  const developerEmail = useSettingsStore((s) => s.developerEmail);
  const [text, setText] = useState('');
  const [generating, setGenerating] = useState(false);
  const [publishing, setPublishing] = useState(false);
  const [published, setPublished] = useState(false);
  const [error, setError] = useState('');
  const alive = useMountedRef();

  const types = dataSafety.dataTypes.map((entry) => entry.type);
  const noEmail = developerEmail.trim() === '';

  const generate = async () => {
    const ticket = wizardTicket();
    setGenerating(true);
    setError('');
    try {
      const page = await generateAccountDeletionPage(
        appName,
        developerName.trim() || 'Developer',
        developerEmail.trim() || placeholderSupportEmail,
        types,
        dataSafety.deletionMechanism,
      );
      if (ticket.isCurrent() && alive.current) setText(page);
    } catch (e) {
      if (ticket.isCurrent() && alive.current) setError(userErrorMessage(e));
    } finally {
      if (alive.current) setGenerating(false);
    }
  };

  const publish = async () => {
    const ticket = wizardTicket();
    setPublishing(true);
    setError('');
    try {
      const url = await publishWizardPage(`Account Deletion — ${appName}`, text);
      if (!ticket.isCurrent()) return;
      useWizardStore.getState().updateDataSafety({ deletionUrl: url });
      if (alive.current) setPublished(true);
    } catch (e) {
      if (ticket.isCurrent() && alive.current) setError(userErrorMessage(e));
    } finally {
      if (alive.current) setPublishing(false);
    }
  };

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/70 p-6">
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Generate Account Deletion Page"
        className="flex max-h-full w-full max-w-2xl flex-col gap-4 overflow-y-auto rounded-xl border border-kst-border bg-kst-bg p-6"
      >
        <div className="flex items-center justify-between">
          <h2 className="text-lg font-semibold text-kst-text">Generate Account Deletion Page</h2>
          <button type="button" aria-label="Close" onClick={onClose} className="text-xl leading-none text-kst-text-dim hover:text-kst-text">
            ×
          </button>
        </div>

        {published ? (
          <div className="space-y-3">
            <p className="text-sm font-semibold text-kst-success">Published successfully!</p>
            <p className="text-sm text-kst-text-muted">
              The URL has been saved. You'll paste this into Play Console when you fill out the Data Safety section.
            </p>
            <button type="button" onClick={onClose} className={primaryButtonClass}>
              Done
            </button>
          </div>
        ) : text ? (
          <div className="space-y-3">
            <p className="text-sm text-kst-success"> Content generated — review below:</p>
            <pre className="max-h-80 overflow-y-auto whitespace-pre-wrap break-words rounded-lg border border-kst-border bg-kst-surface p-4 font-sans text-xs text-kst-text">
              {text}
            </pre>
            <div className="flex gap-3">
              <button type="button" disabled={publishing} onClick={() => void publish()} className={primaryButtonClass}>
                <BusyLabel busy={publishing} busyText="Publishing...">Publish to Notion</BusyLabel>
              </button>
              <button
                type="button"
                disabled={publishing}
                onClick={() => {
                  setText('');
                  setError('');
                }}
                className={secondaryButtonClass}
              >
                Regenerate
              </button>
            </div>
          </div>
        ) : (
          <div className="space-y-3">
            <p className="text-sm text-kst-text-muted">
              This will generate a clear, simple page explaining how users can delete their account and data, then publish it to Notion.
            </p>
            <dl className="space-y-1 rounded-lg border border-kst-border bg-kst-surface p-4 text-sm">
              <div className="flex gap-2">
                <dt className="text-kst-text-dim">App:</dt>
                <dd className="break-words text-kst-text">{appName}</dd>
              </div>
              <div className="flex gap-2">
                <dt className="text-kst-text-dim">Deletion method:</dt>
                <dd className="break-words text-kst-text">{dataSafety.deletionMechanism || 'Not specified'}</dd>
              </div>
              <div className="flex gap-2">
                <dt className="text-kst-text-dim">Data types:</dt>
                <dd className="break-words text-kst-text">{types.length > 0 ? types.join(', ') : 'None specified'}</dd>
              </div>
            </dl>
            {noEmail && (
              <WarningNote>
                No developer e-mail is set in Settings: the page would publish the placeholder address {placeholderSupportEmail}.
              </WarningNote>
            )}
            <button type="button" disabled={generating} onClick={() => void generate()} className={primaryButtonClass}>
              <BusyLabel busy={generating} busyText="Generating...">Generate Page</BusyLabel>
            </button>
          </div>
        )}

        {error && (
          <p role="alert" className="break-words rounded-lg border border-kst-error/30 bg-kst-error/10 px-3 py-2 text-sm text-kst-error">
            {error}
          </p>
        )}
      </div>
    </div>
  );
}
