import { formatPercent, formatWhole } from '../api/figures';
import { useEffect, useMemo, useState } from 'react';
import { Check, Circle, ExternalLink, Loader2, SkipForward, X } from 'lucide-react';
import { publishProgress, type PublishStepRecord } from './publishPipeline';
import { openExternalUrl } from '../api/utils';
import { useKeyboardShortcuts } from '../api/useKeyboardShortcuts';

export interface PublishProgressDialogProps {
  open: boolean;
  steps: PublishStepRecord[];
  onClose: () => void;
  onRetry?: () => void;
  onRetryFromBeginning?: () => void;
}

const primaryButton =
  'rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg hover:bg-kst-primary-hover';
const secondaryButton =
  'rounded-lg border border-kst-border px-4 py-2 text-sm text-kst-text hover:bg-kst-surface-alt';

function StepIcon({ status }: { status: PublishStepRecord['status'] }) {
  switch (status) {
    case 'running':
      return <Loader2 aria-label="running" className="h-4 w-4 animate-spin text-kst-primary" />;
    case 'done':
      return <Check aria-label="done" className="h-4 w-4 text-kst-success" />;
    case 'error':
      return <X aria-label="failed" className="h-4 w-4 text-kst-error" />;
    case 'skipped':
      return <SkipForward aria-label="skipped" className="h-4 w-4 text-kst-text-muted" />;
    default:
      return <Circle aria-label="pending" className="h-4 w-4 text-kst-text-muted" />;
  }
}

function connectorClass(status: PublishStepRecord['status']): string {
  if (status === 'done') return 'bg-kst-success';
  if (status === 'error') return 'bg-kst-error';
  return 'bg-kst-border';
}

export function PublishProgressDialog({
  open,
  steps,
  onClose,
  onRetry,
  onRetryFromBeginning,
}: PublishProgressDialogProps) {
  const progress = publishProgress(steps);
  const { ended, succeeded, failed, running } = progress;

  // Fades in and grows from 95 % when it opens.
  const [entered, setEntered] = useState(false);
  useEffect(() => {
    if (!open) {
      setEntered(false);
      return;
    }
    const frame = requestAnimationFrame(() => setEntered(true));
    return () => cancelAnimationFrame(frame);
  }, [open]);

  // While a run is going the dialog cannot be closed, not even with Escape.
  const shortcuts = useMemo(() => ({ onEscape: open && ended ? onClose : undefined }), [open, ended, onClose]);
  useKeyboardShortcuts(shortcuts);

  if (!open) return null;

  let title: string;
  let subtitle: string;
  if (succeeded) {
    title = 'Published Successfully!';
    subtitle = 'Your app is live on Google Play';
  } else if (failed) {
    title = 'Publish Failed';
    subtitle = failed.errorMessage || 'An error occurred';
  } else {
    title = 'Publishing...';
    subtitle = running ? running.label : 'Preparing...';
  }

  return (
    <div
      className={`fixed inset-0 z-50 flex items-center justify-center bg-black/70 transition-opacity duration-300 ${
        entered ? 'opacity-100' : 'opacity-0'
      }`}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Publish progress"
        className={`w-full max-w-lg rounded-xl border border-kst-border bg-kst-surface shadow-2xl transition-transform duration-300 ${
          entered ? 'scale-100' : 'scale-95'
        }`}
      >
        <div className="flex items-start justify-between gap-4 border-b border-kst-border p-5">
          <div className="min-w-0">
            <h2
              className={`text-lg font-semibold ${
                succeeded ? 'text-kst-success' : failed ? 'text-kst-error' : 'text-kst-text'
              }`}
            >
              {title}
            </h2>
            <p className="mt-1 break-words text-sm text-kst-text-dim">{subtitle}</p>
          </div>
          {ended && (
            <button
              type="button"
              aria-label="Close"
              onClick={onClose}
              className="rounded p-1 text-kst-text-dim hover:bg-kst-surface-alt hover:text-kst-text"
            >
              <X className="h-5 w-5" />
            </button>
          )}
        </div>

        <div className="px-5 pt-4">
          <div className="h-2 w-full overflow-hidden rounded-full bg-kst-surface-alt">
            <div
              className={`h-full transition-all duration-300 ${failed ? 'bg-kst-error' : 'bg-kst-primary'}`}
              style={{ width: `${(progress.finished / Math.max(progress.total, 1)) * 100}%` }}
            />
          </div>
          <div className="mt-1 flex justify-between font-mono text-xs text-kst-text-dim">
            <span data-testid="publish-progress-count">
              {formatWhole(progress.finished)}/{formatWhole(progress.total)} steps
            </span>
            <span>{formatPercent(progress.percent)}</span>
          </div>
        </div>

        <ol className="max-h-[50vh] overflow-y-auto px-5 py-4">
          {steps.map((step, i) => (
            <li key={step.id} data-step={step.id} data-status={step.status}>
              <div className="flex items-start gap-3">
                <span className="mt-0.5">
                  <StepIcon status={step.status} />
                </span>
                <div className="min-w-0 flex-1">
                  <div
                    className={`text-sm ${
                      step.status === 'pending' ? 'text-kst-text-muted' : 'text-kst-text'
                    }`}
                  >
                    {step.label}
                  </div>
                  {step.status === 'error' && step.errorMessage && (
                    <div className="mt-0.5 truncate text-xs text-kst-error" title={step.errorMessage}>
                      {step.errorMessage}
                    </div>
                  )}
                  {step.status === 'error' && step.actionUrl && (
                    <button
                      type="button"
                      onClick={() => void openExternalUrl(step.actionUrl!)}
                      className="mt-1 inline-flex items-center gap-1 rounded border border-kst-border px-2 py-0.5 text-xs text-kst-text hover:bg-kst-surface-alt"
                    >
                      <ExternalLink className="h-3 w-3" /> Open in Play Console
                    </button>
                  )}
                  {step.status === 'running' && step.subLabel && (
                    <div className="mt-0.5 text-xs text-kst-text-dim">{step.subLabel}</div>
                  )}
                  {step.status === 'skipped' && <div className="mt-0.5 text-xs text-kst-text-muted">Skipped</div>}
                </div>
              </div>
              {i < steps.length - 1 && <div className={`my-1 ml-[7px] h-3 w-0.5 ${connectorClass(step.status)}`} />}
            </li>
          ))}
        </ol>

        {ended && (
          <div className="flex justify-end gap-2 border-t border-kst-border p-4">
            {succeeded ? (
              <button type="button" onClick={onClose} className={primaryButton}>
                Done
              </button>
            ) : (
              <>
                {onRetryFromBeginning && (
                  <button type="button" onClick={onRetryFromBeginning} className={secondaryButton}>
                    Retry All
                  </button>
                )}
                {onRetry && (
                  <button type="button" onClick={onRetry} className={primaryButton}>
                    Retry from Failed Step
                  </button>
                )}
              </>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
