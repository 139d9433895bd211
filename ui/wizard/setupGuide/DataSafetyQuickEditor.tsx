// The compact data-safety editor inside the guide's Data Safety card; every change goes out at
// once, so closing the guide loses nothing.

import { useEffect, useRef, useState } from 'react';
import { Pencil, Sparkles } from 'lucide-react';
import { AskYourAiDialog } from '../AskYourAiDialog';
import { accountCreationMethods, deletionWithoutAccountAnswers } from '../dataSafetyTaxonomy';
import { useAddressField } from '../useAddressField';
import { DataTypePicker } from './DataTypePicker';
import { readGuideSection, type GuideSection } from './guideValues';

export interface DataSafetyQuickEditorProps {
  dataSafety: GuideSection;
  onUpdate: (changes: GuideSection) => void;
  onDone: () => void;
  appName: string;
}

function Switch({ label, checked, onChange }: { label: string; checked: boolean; onChange: (value: boolean) => void }) {
  return (
    <div className="flex items-center justify-between gap-3 text-sm text-kst-text">
      <span className="min-w-0">{label}</span>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={label}
        onClick={() => onChange(!checked)}
        className={`relative h-5 w-9 shrink-0 rounded-full transition-colors ${checked ? 'bg-kst-primary' : 'bg-kst-border'}`}
      >
        <span className={`absolute top-0.5 h-4 w-4 rounded-full bg-kst-bg transition-all ${checked ? 'left-[18px]' : 'left-0.5'}`} />
      </button>
    </div>
  );
}

/**
 * The delete-account address: what is typed stays in the field until Enter or leaving it, and
 * only an http(s) address (or an emptied field) is stored.
 */
function DeletionAddress({ stored, onUpdate }: { stored: string; onUpdate: (changes: GuideSection) => void }) {
  const { error, show, inputProps } = useAddressField({
    initial: stored,
    clearable: true,
    onCommit: (deletionUrl) => {
      if (deletionUrl !== stored) onUpdate({ deletionUrl });
    },
  });
  // An address set elsewhere (the AI import) replaces what the field shows.
  const shown = useRef(stored);
  useEffect(() => {
    if (stored !== shown.current) show(stored);
    shown.current = stored;
  }, [stored, show]);

  return (
    <>
      <input
        type="url"
        aria-label="Delete account URL"
        placeholder="https://your-workspace.notion.site/Delete-your-account"
        {...inputProps}
        className="min-w-0 rounded-md border border-kst-border bg-kst-bg px-2.5 py-1.5 text-xs text-kst-text placeholder:text-kst-text-dim focus:border-kst-primary focus:outline-none"
      />
      {error && (
        <p role="alert" className="text-xs text-kst-error">
          {error}
        </p>
      )}
    </>
  );
}

export function DataSafetyQuickEditor({ dataSafety, onUpdate, onDone, appName }: DataSafetyQuickEditorProps) {
  const [askingAi, setAskingAi] = useState(false);
  const d = readGuideSection(dataSafety);
  const methods = d.texts('accountCreationMethods');
  const noAccount = d.flag('noAccountCreation');
  const deletionChoice = d.text('dataDeleteWithoutAccount') || 'no';

  const toggleMethod = (key: string, on: boolean) =>
    onUpdate({
      accountCreationMethods: on ? [...methods.filter((m) => m !== key), key] : methods.filter((m) => m !== key),
      noAccountCreation: false,
    });

  return (
    <div className="flex min-w-0 flex-col gap-3 rounded-md border border-kst-primary/30 bg-kst-bg/40 p-3">
      <div className="flex items-center justify-between gap-2">
        <p className="flex items-center gap-1.5 text-sm font-semibold text-kst-text">
          <Pencil className="h-4 w-4 text-kst-primary" aria-hidden /> Edit Data Safety
        </p>
        <button
          type="button"
          onClick={onDone}
          className="rounded-lg bg-kst-primary px-3 py-1 text-xs font-semibold text-kst-bg hover:bg-kst-primary-hover"
        >
          Done editing
        </button>
      </div>

      <button
        type="button"
        onClick={() => setAskingAi(true)}
        className="flex min-w-0 items-start gap-2 rounded-md border border-kst-primary/30 bg-kst-primary/5 p-2.5 text-left hover:bg-kst-primary/10"
      >
        <Sparkles className="mt-0.5 h-4 w-4 shrink-0 text-kst-primary" aria-hidden />
        <span className="min-w-0">
          <span className="block text-sm font-semibold text-kst-text">Ask Your AI to fill this out</span>
          <span className="block text-xs text-kst-text-dim">Paste a prompt into Claude/ChatGPT — it'll analyze your code</span>
        </span>
      </button>
      <div className="flex items-center gap-2 text-[11px] uppercase tracking-wide text-kst-text-dim">
        <span className="h-px flex-1 bg-kst-border" />
        or fill manually
        <span className="h-px flex-1 bg-kst-border" />
      </div>

      <Switch
        label="All data encrypted in transit? (HTTPS)"
        checked={d.flag('encryptsInTransit')}
        onChange={(v) => onUpdate({ encryptsInTransit: v })}
      />
      <Switch label="Users can request data deletion?" checked={d.flag('allowsDeletion')} onChange={(v) => onUpdate({ allowsDeletion: v })} />
      {d.flag('allowsDeletion') && (
        <div className="flex flex-col gap-2 pl-2">
          <DeletionAddress stored={d.text('deletionUrl')} onUpdate={onUpdate} />
          <fieldset className="flex flex-col gap-1">
            <legend className="mb-1 text-xs text-kst-text">Can users delete data without deleting their account?</legend>
            {deletionWithoutAccountAnswers.map((a) => (
              <label key={a.value} className="flex items-center gap-1.5 text-xs text-kst-text-muted">
                <input
                  type="radio"
                  name="guide-delete-without-account"
                  checked={deletionChoice === a.value}
                  onChange={() => onUpdate({ dataDeleteWithoutAccount: a.value })}
                />
                {a.compactLabel}
              </label>
            ))}
          </fieldset>
        </div>
      )}

      <fieldset className="flex flex-col gap-1">
        <legend className="mb-1 text-sm text-kst-text">Account creation methods:</legend>
        {accountCreationMethods.map((m) => (
          <label key={m.key} className={`flex items-center gap-1.5 text-xs ${noAccount ? 'text-kst-text-dim' : 'text-kst-text-muted'}`}>
            <input
              type="checkbox"
              disabled={noAccount}
              checked={methods.includes(m.key)}
              onChange={(e) => toggleMethod(m.key, e.target.checked)}
            />
            {m.label}
          </label>
        ))}
        <label className="mt-1 flex items-center gap-1.5 text-xs text-kst-text-muted">
          <input
            type="checkbox"
            checked={noAccount}
            onChange={(e) =>
              onUpdate(e.target.checked ? { noAccountCreation: true, accountCreationMethods: [] } : { noAccountCreation: false })
            }
          />
          My app does not allow users to create an account
        </label>
      </fieldset>

      <DataTypePicker dataSafety={dataSafety} onUpdate={onUpdate} />
      <p className="text-xs text-kst-text-dim">Changes are saved automatically. Click "Done editing" when you're ready.</p>

      {askingAi && (
        <AskYourAiDialog
          appName={appName || 'My App'}
          onApply={(data) => {
            onUpdate({ ...data });
            setAskingAi(false);
          }}
          onClose={() => setAskingAi(false)}
        />
      )}
    </div>
  );
}
