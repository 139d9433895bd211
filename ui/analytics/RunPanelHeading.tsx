import type { LucideIcon } from 'lucide-react';
import { Loader2 } from 'lucide-react';

/** The frame of the Analytics panels. */
export const panelCard = 'rounded-xl border border-kst-border bg-kst-surface p-5';

export interface RunPanelHeadingProps {
  icon: LucideIcon;
  title: string;
  loading: boolean;
  /** The run button's text for the state the panel is in. */
  runLabel: string;
  onRun: () => void;
  /** Keeps the button off (while a stored result it would replace could not be read). */
  blocked?: boolean;
}

/** A panel's title with the button that runs its analysis (spinning while it runs). */
export function RunPanelHeading({ icon: Icon, title, loading, runLabel, onRun, blocked = false }: RunPanelHeadingProps) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-3">
      <h3 className="flex items-center gap-2 text-base font-semibold text-kst-text">
        <Icon className="h-4 w-4 text-kst-primary" aria-hidden="true" />
        {title}
      </h3>
      <button
        type="button"
        onClick={onRun}
        disabled={loading || blocked}
        className="flex items-center gap-1.5 rounded-lg bg-kst-primary px-3 py-1.5 text-sm font-semibold text-kst-bg hover:opacity-90 disabled:opacity-60"
      >
        {loading && <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />}
        {runLabel}
      </button>
    </div>
  );
}
