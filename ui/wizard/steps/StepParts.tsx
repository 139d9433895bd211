// The pieces every step view is built from: the frame with its title and navigation, choice
// cards, switches, Yes/No answers, busy labels, warning notes and character counters.

import { formatWhole } from '../../api/figures';
import type { ReactNode } from 'react';
import { Loader2 } from 'lucide-react';
import { useWizardStore } from '../useWizardStore';
import { counterColorClass } from '../wizardFields';
import { wizardStepIndex, wizardSteps, type WizardStepId } from '../wizardSteps';

export const inputClass =
  'w-full min-w-0 rounded-lg border border-kst-border bg-kst-surface-alt px-3 py-2 text-sm text-kst-text ' +
  'placeholder:text-kst-text-dim focus:border-kst-primary focus:outline-none';

export const primaryButtonClass =
  'flex items-center justify-center gap-2 rounded-lg bg-kst-primary px-5 py-2 text-sm font-semibold text-kst-bg ' +
  'hover:bg-kst-primary-hover disabled:cursor-not-allowed disabled:opacity-50';

export const secondaryButtonClass =
  'flex items-center justify-center gap-1.5 rounded-lg border border-kst-border px-3 py-1.5 text-sm text-kst-text ' +
  'hover:bg-kst-surface-alt disabled:cursor-not-allowed disabled:opacity-50';

/** A button's label that turns into a spinner and `busyText` while its work runs. */
export function BusyLabel({ busy, busyText, children }: { busy: boolean; busyText: string; children: ReactNode }) {
  if (!busy) return <>{children}</>;
  return (
    <>
      <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
      {` ${busyText}`}
    </>
  );
}

/** A small amber note under a form, for something the user may want to fix before going on. */
export function WarningNote({ children }: { children: ReactNode }) {
  return <p className="rounded-lg border border-kst-warning/30 bg-kst-warning/10 px-3 py-2 text-xs text-kst-warning">{children}</p>;
}

export function BackButton() {
  const goBack = useWizardStore((s) => s.goBack);
  return (
    <button
      type="button"
      onClick={goBack}
      className="rounded-lg border border-kst-border px-4 py-2 text-sm text-kst-text-dim hover:text-kst-text"
    >
      ← Back
    </button>
  );
}

export function ContinueButton({ id, enabled = true, label = 'Continue →' }: { id: WizardStepId; enabled?: boolean; label?: string }) {
  const goNext = useWizardStore((s) => s.goNext);
  const markStepComplete = useWizardStore((s) => s.markStepComplete);
  return (
    <button
      type="button"
      disabled={!enabled}
      onClick={() => {
        markStepComplete(id);
        goNext();
      }}
      className={primaryButtonClass}
    >
      {label}
    </button>
  );
}

/** A step's page: its number, title and lead, the form, then the navigation row. */
export function StepFrame({
  id,
  description,
  children,
  footer,
}: {
  id: WizardStepId;
  description: string;
  children: ReactNode;
  /** The navigation row; "← Back" (from step 2 on) and Continue unless given. */
  footer?: ReactNode;
}) {
  const index = wizardStepIndex(id);
  const step = wizardSteps[index];
  return (
    <section aria-label={step.label} className="mx-auto flex min-w-0 max-w-3xl flex-col gap-6 break-words">
      <header>
        <p className="font-mono text-xs uppercase tracking-wider text-kst-text-muted">
          Step {formatWhole(index + 1)} of {wizardSteps.length}
        </p>
        <h2 className="text-2xl font-semibold text-kst-text">{step.label}</h2>
        <p className="mt-1 text-sm text-kst-text-dim">{description}</p>
      </header>
      {children}
      <div className="flex flex-wrap items-center justify-between gap-3 border-t border-kst-border pt-4">
        {footer ?? (
          <>
            {index > 0 ? <BackButton /> : <span />}
            <ContinueButton id={id} />
          </>
        )}
      </div>
    </section>
  );
}

export function SectionTitle({ children }: { children: ReactNode }) {
  return <h3 className="text-sm font-semibold text-kst-text">{children}</h3>;
}

export function ChoiceCard({
  selected,
  onSelect,
  title,
  text,
  disabled = false,
  children,
}: {
  selected: boolean;
  onSelect: () => void;
  title: string;
  text?: string;
  disabled?: boolean;
  children?: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      disabled={disabled}
      onClick={onSelect}
      className={`flex min-w-0 flex-col items-start gap-1 break-words rounded-xl border p-4 text-left transition-colors disabled:cursor-not-allowed disabled:opacity-40 ${
        selected ? 'border-kst-primary bg-kst-primary/10' : 'border-kst-border bg-kst-surface hover:border-kst-primary/50'
      }`}
    >
      <span className="text-sm font-semibold text-kst-text">{title}</span>
      {text && <span className="text-xs text-kst-text-dim">{text}</span>}
      {children}
    </button>
  );
}

export function Switch({
  label,
  description,
  checked,
  onChange,
}: {
  label: string;
  description?: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <div className="flex items-start justify-between gap-4 rounded-lg border border-kst-border bg-kst-surface px-4 py-3">
      <div className="min-w-0">
        <p className="text-sm text-kst-text">{label}</p>
        {description && <p className="text-xs text-kst-text-dim">{description}</p>}
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={label}
        onClick={() => onChange(!checked)}
        className={`relative h-6 w-11 shrink-0 rounded-full transition-colors ${checked ? 'bg-kst-primary' : 'bg-kst-surface-alt'}`}
      >
        <span
          className={`absolute top-0.5 h-5 w-5 rounded-full bg-kst-text transition-transform ${checked ? 'translate-x-5' : 'translate-x-0.5'}`}
          aria-hidden
        />
      </button>
    </div>
  );
}

/** Yes/No buttons: a chosen Yes in the warning colour, a chosen No in the success colour. */
export function YesNo({ label, value, onChange }: { label: string; value: boolean; onChange: (value: boolean) => void }) {
  const base = 'rounded-lg border px-4 py-1.5 text-sm font-medium';
  return (
    <div role="group" aria-label={label} className="flex gap-2">
      <button
        type="button"
        aria-pressed={value}
        onClick={() => onChange(true)}
        className={`${base} ${value ? 'border-kst-warning bg-kst-warning/15 text-kst-warning' : 'border-kst-border text-kst-text-dim'}`}
      >
        Yes
      </button>
      <button
        type="button"
        aria-pressed={!value}
        onClick={() => onChange(false)}
        className={`${base} ${!value ? 'border-kst-success bg-kst-success/15 text-kst-success' : 'border-kst-border text-kst-text-dim'}`}
      >
        No
      </button>
    </div>
  );
}

export function Counter({ count, limit }: { count: number; limit: number }) {
  return (
    <span className={`font-mono text-xs ${counterColorClass(count, limit)}`}>
      {formatWhole(count)}/{formatWhole(limit)}
    </span>
  );
}
