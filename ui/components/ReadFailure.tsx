import { RefreshCw, TriangleAlert } from 'lucide-react';

/**
 * The line shown where something stored could not be read: its reason, with Retry where reading
 * again may help. What was shown before stays around it; nothing here writes.
 */
export function ReadFailure({ text, onRetry }: { text: string; onRetry?: () => void }) {
  return (
    <div role="alert" className="flex items-start gap-2 rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-sm text-red-400">
      <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
      <span className="min-w-0 flex-1 whitespace-pre-wrap break-words">{text}</span>
      {onRetry && (
        <button
          type="button"
          onClick={onRetry}
          className="inline-flex shrink-0 items-center gap-1.5 rounded-lg border border-kst-border px-2.5 py-1 text-xs text-kst-text hover:bg-kst-surface-alt"
        >
          <RefreshCw className="h-3.5 w-3.5" aria-hidden="true" />
          Retry
        </button>
      )}
    </div>
  );
}
