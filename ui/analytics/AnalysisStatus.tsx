import { Info, LoaderCircle } from 'lucide-react';

export interface AnalysisStatusProps {
  loading?: boolean;
  error?: string;
  loadingText?: string;
  onRetry?: () => void;
  emptyText?: string;
  showEmpty?: boolean;
}

/** The loading, failure or empty line shown in place of an analysis. */
export function AnalysisStatus({ loading = false, error = '', loadingText = 'Analyzing…', onRetry, emptyText, showEmpty = false }: AnalysisStatusProps) {
  if (loading) {
    return (
      <div role="status" className="flex items-center gap-2 py-6 text-sm text-kst-text-muted">
        <LoaderCircle className="h-4 w-4 animate-spin text-kst-primary" aria-hidden="true" />
        <span>{loadingText}</span>
      </div>
    );
  }
  if (error) {
    return (
      <div role="alert" className="rounded-lg border border-red-500/40 bg-red-500/10 p-4 text-sm">
        <p className="font-semibold text-red-400">Analysis failed</p>
        <p className="mt-1 whitespace-pre-wrap text-kst-text-dim">{error}</p>
        {onRetry && (
          <button type="button" onClick={onRetry} className="mt-2 text-kst-primary underline hover:no-underline">
            Try again
          </button>
        )}
      </div>
    );
  }
  if (showEmpty && emptyText) {
    return (
      <p className="flex items-center gap-2 py-4 text-sm text-kst-text-muted">
        <Info className="h-4 w-4" aria-hidden="true" />
        {emptyText}
      </p>
    );
  }
  return null;
}
