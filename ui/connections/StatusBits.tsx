import { AlertCircle, CheckCircle2, Loader2 } from 'lucide-react';
import type { TestStatus } from './testState';

/** Spinner while testing, green check on pass, red alert on fail, nothing when idle. */
export function StepStatusIcon({ status }: { status: TestStatus }) {
  switch (status) {
    case 'testing':
      return <Loader2 size={16} className="animate-spin text-kst-primary" aria-label="Testing" />;
    case 'pass':
      return <CheckCircle2 size={16} className="text-green-400" aria-label="Passed" />;
    case 'fail':
      return <AlertCircle size={16} className="text-red-400" aria-label="Failed" />;
    default:
      return null;
  }
}

export interface ResultMessage {
  success: boolean;
  message: string;
  /** Values of an imported file that were dropped, one line each. */
  notes?: string[];
}

/** Green with a check for success, red with an alert for failure. */
export function ResultBox({ result }: { result: ResultMessage }) {
  const Icon = result.success ? CheckCircle2 : AlertCircle;
  return (
    <div
      role={result.success ? 'status' : 'alert'}
      className={`flex gap-2 rounded-lg border p-3 text-sm ${
        result.success
          ? 'border-green-500/30 bg-green-500/10 text-green-300'
          : 'border-red-500/30 bg-red-500/10 text-red-300'
      }`}
    >
      <Icon size={16} className="mt-0.5 shrink-0" />
      <div className="min-w-0 break-words">
        <p>{result.message}</p>
        {result.notes && result.notes.length > 0 && (
          <ul className="mt-2 list-disc space-y-0.5 pl-4 text-xs text-amber-300">
            {result.notes.map((note, i) => (
              <li key={i}>{note}</li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
