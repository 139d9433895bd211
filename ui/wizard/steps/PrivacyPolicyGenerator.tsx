// Writes a privacy policy with Gemini from the data-safety answers, shows it for review and
// publishes it to Notion. The policy text is the model's: it is shown as text only.

import { useState } from 'react';
import { Check, Copy, RefreshCw } from 'lucide-react';
import { copyToClipboard } from '../../api/utils';
import { userErrorMessage } from '../../errors/index';
import { useMountedRef } from '../../publishing/useMountedRef';
import { useSettingsStore } from '../../stores/settingsStore';
import { generatePrivacyPolicy } from '../pagePrompts';
import { wizardTicket } from '../useWizardStore';
import {
  fallbackPolicySummary,
  fillPolicyPlaceholders,
  placeholderPolicyEmail,
  policyPreview,
  type DataSafetySummary,
} from './privacyPolicy';
import { publishWizardPage } from './publishPage';
import { BusyLabel, inputClass, primaryButtonClass, secondaryButtonClass, WarningNote } from './StepParts';

export interface PrivacyPolicyGeneratorProps {
  summary?: DataSafetySummary | null;
  onPolicyPublished: (url: string) => void;
  /** Called with the finished text as soon as it exists (after placeholders were filled). */
  onPolicyGenerated?: (text: string) => void;
  /** A text generated earlier and kept by the caller; shown instead of the form. */
  initialText?: string;
  /** Called when the user throws the text away to generate a new one. */
  onRegenerate?: () => void;
  /** The name in the page title when the form's field was never filled in (a kept text). */
  fallbackAppName?: string;
}

export function PrivacyPolicyGenerator({
  summary,
  onPolicyPublished,
  onPolicyGenerated,
  initialText = '',
  onRegenerate,
  fallbackAppName = '',
}: PrivacyPolicyGeneratorProps) {
  const { dataTypes, purposes } = summary ?? fallbackPolicySummary;
  const developerEmail = useSettingsStore((s) => s.developerEmail);
  const [appName, setAppName] = useState('');
  const [text, setText] = useState(initialText);
  const [generating, setGenerating] = useState(false);
  const [publishing, setPublishing] = useState(false);
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState('');
  const alive = useMountedRef();

  const generate = async () => {
    const name = appName.trim();
    if (!name) {
      setError('Enter an app name first');
      return;
    }
    const ticket = wizardTicket();
    setGenerating(true);
    setError('');
    try {
      const answer = await generatePrivacyPolicy(name, dataTypes, purposes);
      if (!ticket.isCurrent()) return;
      const settings = useSettingsStore.getState();
      const policy = fillPolicyPlaceholders(answer, settings.developerEmail, settings.developerName);
      if (alive.current) setText(policy);
      onPolicyGenerated?.(policy);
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
      const name = appName.trim() || fallbackAppName.trim() || 'My App';
      const url = await publishWizardPage(`Privacy Policy — ${name}`, text);
      if (ticket.isCurrent()) onPolicyPublished(url);
    } catch (e) {
      if (ticket.isCurrent() && alive.current) setError(userErrorMessage(e));
    } finally {
      if (alive.current) setPublishing(false);
    }
  };

  const copy = async () => {
    const ok = await copyToClipboard(text);
    if (!alive.current) return;
    setCopied(ok);
    if (!ok) setError('The policy could not be copied to the clipboard.');
  };

  return (
    <div className="space-y-3 rounded-xl border border-kst-border bg-kst-surface p-4">
      {!text ? (
        <>
          <label className="block space-y-1">
            <span className="text-xs font-medium text-kst-text-muted">App Name</span>
            <input
              type="text"
              value={appName}
              placeholder="Your App Name"
              onChange={(e) => {
                setAppName(e.target.value);
                setError('');
              }}
              className={inputClass}
            />
          </label>
          <p className="break-words text-xs text-kst-text-dim">Data types: {dataTypes.join(', ')}</p>
          {developerEmail.trim() === '' && (
            <WarningNote>
              No developer e-mail is set in Settings: the policy would publish the placeholder address {placeholderPolicyEmail}.
            </WarningNote>
          )}
          <button type="button" disabled={generating || appName === ''} onClick={() => void generate()} className={primaryButtonClass}>
            <BusyLabel busy={generating} busyText="Generating...">Generate Privacy Policy</BusyLabel>
          </button>
        </>
      ) : (
        <>
          <p className="text-sm font-semibold text-kst-success">Privacy Policy Generated</p>
          <pre
            aria-label="Policy preview"
            className="max-h-64 overflow-y-auto whitespace-pre-wrap break-words rounded-lg border border-kst-border bg-kst-surface-alt p-3 font-sans text-xs text-kst-text"
          >
            {policyPreview(text)}
          </pre>
          <div className="flex flex-wrap gap-2">
            <button type="button" disabled={publishing} onClick={() => void publish()} className={primaryButtonClass}>
              <BusyLabel busy={publishing} busyText="Publishing...">Publish to Notion</BusyLabel>
            </button>
            <button
              type="button"
              disabled={publishing}
              onClick={() => {
                setText('');
                setCopied(false);
                setError('');
                onRegenerate?.();
              }}
              className={secondaryButtonClass}
            >
              <RefreshCw className="h-3.5 w-3.5" aria-hidden /> Regenerate
            </button>
            <button type="button" onClick={() => void copy()} className={secondaryButtonClass}>
              {copied ? <Check className="h-3.5 w-3.5 text-kst-success" aria-hidden /> : <Copy className="h-3.5 w-3.5" aria-hidden />} Copy Text
            </button>
          </div>
        </>
      )}
      {error && (
        <p role="alert" className="break-words rounded-lg border border-kst-error/30 bg-kst-error/10 px-3 py-2 text-xs text-kst-error">
          {error}
        </p>
      )}
    </div>
  );
}
