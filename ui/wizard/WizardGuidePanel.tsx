import { useEffect, useRef, useState } from 'react';
import { BookOpen, Check, Copy, ExternalLink, X } from 'lucide-react';
import { copyToClipboard, openExternalUrl } from '../api/utils';
import { playConsoleUrl } from '../errors/index';
import { useWizardStore } from './useWizardStore';
import { copyableValue, wizardGuideContent, type CopyableField } from './wizardGuideContent';

const shownValueLength = 60;
const checkMarkMs = 2000;

function CopyRow({ field }: { field: CopyableField }) {
  const value = useWizardStore((s) => copyableValue(s, field.valueKey));
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);

  if (!value) {
    return (
      <div className="rounded-lg bg-kst-surface-alt px-3 py-2 text-xs">
        <span className="text-kst-text-dim">{field.label}:</span> <span className="italic text-kst-text-muted">Not set yet</span>
      </div>
    );
  }
  const shown = value.length > shownValueLength ? `${value.slice(0, shownValueLength)}...` : value;
  const copy = async () => {
    // The check mark says the text is on the clipboard; without it the user would paste stale text.
    if (!(await copyToClipboard(value))) return;
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), checkMarkMs);
  };
  return (
    <button
      type="button"
      onClick={() => void copy()}
      title={`Copy ${field.label}`}
      className="flex w-full items-center gap-2 rounded-lg bg-kst-surface-alt px-3 py-2 text-left text-xs hover:bg-kst-border"
    >
      <span className="min-w-0 flex-1 break-words">
        <span className="text-kst-text-dim">{field.label}:</span> <span className="text-kst-text">{shown}</span>
      </span>
      {copied ? (
        <Check className="h-3.5 w-3.5 shrink-0 text-kst-success" aria-label="Copied" />
      ) : (
        <Copy className="h-3.5 w-3.5 shrink-0 text-kst-text-muted" aria-hidden />
      )}
    </button>
  );
}

export function WizardGuidePanel() {
  const currentStep = useWizardStore((s) => s.currentStep);
  const toggleGuidePanel = useWizardStore((s) => s.toggleGuidePanel);
  const entry = wizardGuideContent[currentStep];
  if (!entry) return null;

  return (
    <aside
      aria-label="Play Console Guide"
      className="flex w-64 shrink-0 flex-col overflow-y-auto xl:w-80 border-l border-kst-border bg-kst-surface p-4"
    >
      <div className="mb-4 flex items-center justify-between">
        <h2 className="flex items-center gap-2 text-sm font-semibold text-kst-text">
          <BookOpen className="h-4 w-4 text-kst-primary" aria-hidden />
          Play Console Guide
        </h2>
        <button
          type="button"
          onClick={toggleGuidePanel}
          title="Hide Guide Panel"
          aria-label="Hide Guide Panel"
          className="rounded p-1 text-kst-text-muted hover:bg-kst-surface-alt hover:text-kst-text"
        >
          <X className="h-4 w-4" />
        </button>
      </div>
      <h3 className="mb-2 font-semibold text-kst-text">{entry.title}</h3>
      <span className="mb-4 self-start rounded-md bg-kst-primary/10 px-2 py-1 font-mono text-[11px] text-kst-primary">
        {entry.playConsoleLocation}
      </span>
      <ol className="mb-4 list-decimal space-y-1.5 pl-5 text-sm text-kst-text-dim">
        {entry.instructions.map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ol>
      {entry.copyableFields && entry.copyableFields.length > 0 && (
        <div className="mb-4">
          <p className="mb-2 font-mono text-xs uppercase tracking-wider text-kst-text-muted">Copy & Paste</p>
          <div className="flex flex-col gap-1.5">
            {entry.copyableFields.map((field) => (
              <CopyRow key={field.valueKey} field={field} />
            ))}
          </div>
        </div>
      )}
      <p className="mb-4 rounded-lg border border-kst-warning/20 bg-kst-warning/5 p-3 text-xs text-kst-text-dim">
        {'💡 '}
        {entry.tip}
      </p>
      <button
        type="button"
        onClick={() => void openExternalUrl(playConsoleUrl)}
        className="mt-auto flex items-center justify-center gap-2 rounded-lg border border-kst-border px-3 py-2 text-sm text-kst-text hover:bg-kst-surface-alt"
      >
        <ExternalLink className="h-4 w-4" aria-hidden />
        Open Google Play Console
      </button>
    </aside>
  );
}

/** Brings a hidden guide panel back. */
export function ShowGuidePanelButton() {
  const toggleGuidePanel = useWizardStore((s) => s.toggleGuidePanel);
  return (
    <button
      type="button"
      onClick={toggleGuidePanel}
      title="Show Guide Panel"
      aria-label="Show Guide Panel"
      className="absolute right-4 top-4 z-10 rounded-lg border border-kst-border bg-kst-surface p-2 text-kst-primary shadow-lg hover:bg-kst-surface-alt"
    >
      <BookOpen className="h-4 w-4" />
    </button>
  );
}
