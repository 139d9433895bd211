import { useRef, useState } from 'react';
import { Bot, Copy, ExternalLink, Upload } from 'lucide-react';
import { analyzeAab } from '../../api/index';
import { copyToClipboard, openExternalUrl } from '../../api/utils';
import { userErrorMessage } from '../../errors/index';
import { useMountedRef } from '../../publishing/useMountedRef';
import { open as openDialog } from '../../shell/dialog';
import { AskYourAiDialog } from '../AskYourAiDialog';
import { accountCreationMethods, deletionWithoutAccountAnswers, newDataTypeEntry, type DataTypeEntry } from '../dataSafetyTaxonomy';
import { useWizardStore, wizardTicket } from '../useWizardStore';
import type { DataSafety } from '../wizardState';
import { useAddressField } from '../useAddressField';
import { mergeScannedTypes } from './bundleScan';
import { DataTypeEntryEditor } from './DataTypeEntryEditor';
import { DeletionPageDialog } from './DeletionPageDialog';
import { BusyLabel, ChoiceCard, SectionTitle, StepFrame, Switch, inputClass, secondaryButtonClass } from './StepParts';

export { invalidDeletionUrlText } from '../useAddressField';

export const aabFilter = { name: 'Android App Bundle', extensions: ['aab'] };

/** The section change of the main Yes/No answer; "No" forgets every declared type. */
export function collectsDataAnswer(collects: boolean): Partial<DataSafety> {
  return collects ? { collectsData: true } : { collectsData: false, sharesData: false, dataTypes: [] };
}

export function toggleAccountMethod(methods: readonly string[], key: string): Partial<DataSafety> {
  const accountCreationMethods = methods.includes(key) ? methods.filter((m) => m !== key) : [...methods, key];
  return { accountCreationMethods, noAccountCreation: false };
}

export function noAccountAnswer(checked: boolean): Partial<DataSafety> {
  return checked ? { noAccountCreation: true, accountCreationMethods: [] } : { noAccountCreation: false };
}

/**
 * The Delete Account URL as typed: kept in the field until Enter or leaving it, and stored only
 * as an http(s) address, so a half-typed or unsafe value never becomes the app's link.
 */
function DeletionUrlField({ onOpenGenerator }: { onOpenGenerator: () => void }) {
  const update = useWizardStore((s) => s.updateDataSafety);
  const { error, inputProps } = useAddressField({ initial: '', onCommit: (deletionUrl) => update({ deletionUrl }) });

  return (
    <div className="space-y-2">
      <input
        type="url"
        aria-label="Delete Account URL"
        placeholder="Paste an existing URL, or generate one below"
        {...inputProps}
        className={inputClass}
      />
      {error && (
        <p role="alert" className="text-xs text-kst-error">
          {error}
        </p>
      )}
      <button type="button" onClick={onOpenGenerator} className={secondaryButtonClass}>
        Generate &amp; Publish to Notion
      </button>
      <p className="text-xs text-kst-text-dim">
        Uses AI to write a deletion instructions page and publishes it to your Notion workspace as a public URL.
      </p>
    </div>
  );
}

function DeletionUrlBox() {
  const deletionUrl = useWizardStore((s) => s.dataSafety.deletionUrl);
  const appName = useWizardStore((s) => s.appBasics.appName.trim() || 'My App');
  const update = useWizardStore((s) => s.updateDataSafety);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [copyFailed, setCopyFailed] = useState(false);

  return (
    <div className="space-y-2 rounded-lg border border-kst-border bg-kst-surface-alt p-4">
      <SectionTitle>Delete Account URL</SectionTitle>
      <p className="text-xs text-kst-text-dim">
        Google requires a public URL that explains how users can delete their account and data. This link shows on your Play Store listing.
      </p>
      {deletionUrl ? (
        <div className="space-y-2">
          <button
            type="button"
            onClick={() => void openExternalUrl(deletionUrl)}
            className="flex max-w-full items-start gap-1.5 text-left text-sm text-kst-primary hover:underline"
          >
            <ExternalLink className="mt-0.5 h-3.5 w-3.5 shrink-0" aria-hidden />
            <span className="min-w-0 break-all">{deletionUrl}</span>
          </button>
          <div className="flex flex-wrap gap-2">
            <button
              type="button"
              onClick={() => void copyToClipboard(deletionUrl).then((ok) => setCopyFailed(!ok))}
              className={secondaryButtonClass}
            >
              <Copy className="h-3.5 w-3.5" aria-hidden /> Copy URL
            </button>
            <button type="button" onClick={() => update({ deletionUrl: '' })} className={secondaryButtonClass}>
              Remove
            </button>
          </div>
          {copyFailed && <p className="text-xs text-kst-error">The address could not be copied.</p>}
        </div>
      ) : (
        <DeletionUrlField onOpenGenerator={() => setDialogOpen(true)} />
      )}
      {dialogOpen && <DeletionPageDialog appName={appName} onClose={() => setDialogOpen(false)} />}
    </div>
  );
}

export function DataSafetyStep() {
  const safety = useWizardStore((s) => s.dataSafety);
  const appName = useWizardStore((s) => s.appBasics.appName.trim() || 'My App');
  const update = useWizardStore((s) => s.updateDataSafety);
  const alive = useMountedRef();
  const [importOpen, setImportOpen] = useState(false);
  const [scanning, setScanning] = useState(false);
  const [scanError, setScanError] = useState('');
  const [newType, setNewType] = useState('');
  const importTicket = useRef<ReturnType<typeof wizardTicket> | null>(null);

  const scan = async () => {
    const ticket = wizardTicket();
    let path: string | null;
    try {
      path = await openDialog({ multiple: false, filters: [aabFilter] });
    } catch (error) {
      if (ticket.isCurrent() && alive.current) setScanError(userErrorMessage(error));
      return;
    }
    if (!path || !ticket.isCurrent()) return;
    setScanning(true);
    setScanError('');
    try {
      const analysis = await analyzeAab(path);
      if (!ticket.isCurrent()) return;
      const permissions = Array.isArray(analysis?.permissions)
        ? analysis.permissions.filter((p): p is string => typeof p === 'string')
        : [];
      const current = useWizardStore.getState().dataSafety;
      useWizardStore.getState().updateDataSafety(mergeScannedTypes(current, permissions));
    } catch (error) {
      if (ticket.isCurrent() && alive.current) setScanError(userErrorMessage(error));
    } finally {
      if (alive.current) setScanning(false);
    }
  };

  const addType = () => {
    const type = newType.trim();
    if (!type) return;
    update({ dataTypes: [...safety.dataTypes, newDataTypeEntry(type)], collectsData: true });
    setNewType('');
  };

  const updateEntry = (index: number, changes: Partial<DataTypeEntry>) =>
    update({ dataTypes: safety.dataTypes.map((entry, i) => (i === index ? { ...entry, ...changes } : entry)) });

  const removeEntry = (index: number) => {
    const dataTypes = safety.dataTypes.filter((_, i) => i !== index);
    update({ dataTypes, collectsData: dataTypes.length > 0 });
  };

  return (
    <StepFrame
      id="data-safety"
      description="Google requires you to disclose what user data your app collects and shares. This shows up on your Play Store listing."
    >
      <div className="grid grid-cols-[repeat(auto-fit,minmax(14rem,1fr))] gap-3">
        <button
          type="button"
          onClick={() => {
            importTicket.current = wizardTicket();
            setImportOpen(true);
          }}
          className="flex flex-col items-start gap-2 rounded-xl border border-kst-primary/40 bg-kst-primary/5 p-4 text-left hover:border-kst-primary"
        >
          <span className="flex items-center gap-2 text-sm font-semibold text-kst-text">
            <Bot className="h-4 w-4 text-kst-primary" aria-hidden /> Ask Your AI
          </span>
          <span className="text-xs text-kst-text-muted">
            Get a prompt to paste into Claude, ChatGPT, or Cursor. It'll analyze your code and auto-fill this entire form.
          </span>
          <span className="text-xs font-semibold text-kst-primary">Recommended for most users →</span>
        </button>
        <div className="flex flex-col items-start gap-2 rounded-xl border border-kst-border bg-kst-surface p-4">
          <span className="flex items-center gap-2 text-sm font-semibold text-kst-text">
            <Upload className="h-4 w-4 text-kst-primary" aria-hidden /> Scan AAB
          </span>
          <span className="text-xs text-kst-text-muted">Upload your .aab file to auto-detect permissions and map them to data types.</span>
          <button type="button" disabled={scanning} onClick={() => void scan()} className={secondaryButtonClass}>
            <BusyLabel busy={scanning} busyText="Analyzing...">Upload AAB</BusyLabel>
          </button>
          {safety.aabPermissions.length > 0 && (
            <span className="font-mono text-xs text-kst-text-dim">
              {safety.aabPermissions.length} permissions • {safety.dataTypes.length} types mapped
            </span>
          )}
          {scanError && (
            <p role="alert" className="break-words text-xs text-kst-error">
              {scanError}
            </p>
          )}
        </div>
      </div>

      <div className="space-y-3">
        <SectionTitle>Does your app collect or share any of the required user data types?</SectionTitle>
        <p className="text-xs text-kst-text-dim">
          This includes data collected by your app code, and data collected by any third-party libraries or SDKs used in your app.
        </p>
        <div className="space-y-2 rounded-lg border border-kst-warning/30 bg-kst-warning/10 px-4 py-3 text-xs text-kst-text-muted">
          <p className="font-semibold text-kst-warning">Most apps should answer "Yes" — here's why:</p>
          <p>
            If your app uses <strong>any</strong> of these, you collect data:
          </p>
          <ul className="list-disc space-y-0.5 pl-5">
            <li>Crash reporting (Firebase Crashlytics, Sentry, etc.)</li>
            <li>Analytics (Firebase Analytics, Mixpanel, etc.)</li>
            <li>User accounts (email, username, profile data)</li>
            <li>Advertising (AdMob, Facebook Ads — collects device ID)</li>
            <li>Push notifications (Firebase Cloud Messaging stores tokens)</li>
            <li>App usage data (which screens users visit, button taps)</li>
          </ul>
          <p>
            Only answer "No" if your app works <strong>100% offline</strong> with zero libraries that phone home.
          </p>
        </div>
        <div className="grid grid-cols-[repeat(auto-fit,minmax(8rem,1fr))] gap-3">
          <ChoiceCard selected={safety.collectsData} onSelect={() => update(collectsDataAnswer(true))} title="Yes" />
          <ChoiceCard selected={!safety.collectsData} onSelect={() => update(collectsDataAnswer(false))} title="No" />
        </div>
      </div>

      {safety.collectsData && (
        <>
          <Switch
            label="Does your app share data with third parties?"
            description="e.g., sending analytics to Firebase, crash reports to Sentry, or ad data to AdMob"
            checked={safety.sharesData}
            onChange={(sharesData) => update({ sharesData })}
          />
          <div className="space-y-3">
            <SectionTitle>Data Types</SectionTitle>
            {safety.dataTypes.length === 0 ? (
              <p className="text-xs text-kst-text-dim">No data types added yet. Upload an AAB or add manually below.</p>
            ) : (
              <ul className="space-y-2">
                {safety.dataTypes.map((entry, i) => (
                  <DataTypeEntryEditor
                    key={`${i}-${entry.type}`}
                    entry={entry}
                    onUpdate={(changes) => updateEntry(i, changes)}
                    onRemove={() => removeEntry(i)}
                  />
                ))}
              </ul>
            )}
            <div className="flex gap-2">
              <input
                type="text"
                aria-label="New data type"
                value={newType}
                placeholder="e.g. Email address"
                onChange={(e) => setNewType(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') {
                    e.preventDefault();
                    addType();
                  }
                }}
                className={inputClass}
              />
              <button type="button" onClick={addType} className={secondaryButtonClass}>
                Add
              </button>
            </div>
          </div>
        </>
      )}

      <div className="space-y-2">
        <SectionTitle>Security Practices</SectionTitle>
        <Switch
          label="Is all user data encrypted in transit?"
          description="If your app uses HTTPS for all network requests, the answer is Yes."
          checked={safety.encryptsInTransit}
          onChange={(encryptsInTransit) => update({ encryptsInTransit })}
        />
        <Switch
          label="Can users request data deletion?"
          description="Is there a way for users to ask you to delete their data?"
          checked={safety.allowsDeletion}
          onChange={(allowsDeletion) => update({ allowsDeletion })}
        />
      </div>

      {safety.allowsDeletion && (
        <div className="space-y-4">
          <input
            type="text"
            aria-label="Deletion mechanism"
            value={safety.deletionMechanism}
            placeholder="How can users request deletion? (e.g. in-app settings, email request)"
            onChange={(e) => update({ deletionMechanism: e.target.value })}
            className={inputClass}
          />
          <DeletionUrlBox />
          <fieldset className="space-y-2">
            <legend className="text-sm text-kst-text">
              Do you provide a way for users to request that some or all of their data is deleted, without requiring them to delete their
              account?
            </legend>
            <p className="text-xs text-kst-text-dim">
              This is an optional question in Play Console. Providing this functionality gives users more control over their data.
            </p>
            {deletionWithoutAccountAnswers.map((answer) => (
              <label key={answer.value} className="flex items-center gap-2 text-sm text-kst-text">
                <input
                  type="radio"
                  name="dataDeleteWithoutAccount"
                  checked={safety.dataDeleteWithoutAccount === answer.value}
                  onChange={() => update({ dataDeleteWithoutAccount: answer.value })}
                />
                {answer.label}
              </label>
            ))}
          </fieldset>
        </div>
      )}

      {safety.collectsData && (
        <div className="space-y-2">
          <SectionTitle>Account Creation</SectionTitle>
          <p className="text-xs text-kst-text-dim">
            Which methods of account creation does your app support? This includes accounts created within your app or by redirecting to a
            webpage. Select all that apply.
          </p>
          {accountCreationMethods.map((method) => (
            <label key={method.key} className="flex items-start gap-2 text-sm text-kst-text">
              <input
                type="checkbox"
                className="mt-1"
                disabled={safety.noAccountCreation}
                checked={safety.accountCreationMethods.includes(method.key)}
                onChange={() => update(toggleAccountMethod(safety.accountCreationMethods, method.key))}
              />
              <span>
                {method.label}
                {method.help && <span className="block text-xs text-kst-text-dim">{method.help}</span>}
              </span>
            </label>
          ))}
          <label className="flex items-center gap-2 text-sm text-kst-text">
            <input type="checkbox" checked={safety.noAccountCreation} onChange={(e) => update(noAccountAnswer(e.target.checked))} />
            My app does not allow users to create an account
          </label>
        </div>
      )}

      {importOpen && (
        <AskYourAiDialog
          appName={appName}
          onApply={(data) => {
            if (importTicket.current?.isCurrent()) useWizardStore.getState().updateDataSafety(data);
          }}
          onClose={() => setImportOpen(false)}
        />
      )}
    </StepFrame>
  );
}
