// Stands in for the Play Console Setup Guide until it is built: the same properties, the two
// ways out.

import type { SetupGuideSections } from '../publishing/setupGuide';

export type PlayConsoleSetupGuideProps = SetupGuideSections & {
  onClose: () => void;
  onGoToEditor: () => void;
  onUpdateDataSafety?: (changes: Record<string, unknown>) => void;
};

export function PlayConsoleSetupGuide(props: PlayConsoleSetupGuideProps) {
  const appLabel = String(props.appBasics.appName || props.appBasics.packageName || '');
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/70">
      <div
        role="dialog"
        aria-label="Play Console Setup Guide"
        className="w-full max-w-md rounded-xl border border-kst-border bg-kst-surface p-6"
      >
        <h2 className="mb-2 text-lg font-semibold text-kst-text">Play Console Setup Guide</h2>
        <p className="mb-4 text-sm text-kst-text-dim">{appLabel}</p>
        <div className="flex justify-end gap-2">
          <button
            type="button"
            onClick={props.onClose}
            className="rounded-lg border border-kst-border px-4 py-2 text-sm text-kst-text-dim hover:text-kst-text"
          >
            I'll finish later
          </button>
          <button
            type="button"
            onClick={props.onGoToEditor}
            className="rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg hover:bg-kst-primary-hover"
          >
            Skip to Listing Editor →
          </button>
        </div>
      </div>
    </div>
  );
}
