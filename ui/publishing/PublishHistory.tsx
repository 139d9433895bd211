import { formatWhole } from '../api/figures';
import { useEffect, useState } from 'react';
import { CheckCircle2, ChevronDown, ChevronRight, History, Loader2, XCircle } from 'lucide-react';
import { getPublishLogs, valueOrThrow, type PublishLogRow } from '../db/index';
import { ReadFailure } from '../components/ReadFailure';
import { errorText } from '../errors/index';
import { dbTimestampMs } from '../db/timestamps';
import { formatDateTime, formatRelativeTime } from './formatTime';

const trackBadgeColours: Record<string, string> = {
  production: 'bg-kst-success/15 text-kst-success',
  beta: 'bg-kst-warning/15 text-kst-warning',
  alpha: 'bg-kst-info/15 text-kst-info',
};

export function TrackBadge({ track }: { track: string }) {
  const colours = trackBadgeColours[track] ?? 'bg-kst-surface-alt text-kst-text-dim';
  return <span className={`rounded px-1.5 py-0.5 font-mono text-[10px] ${colours}`}>{track}</span>;
}

export function PublishLogEntry({ entry, compact }: { entry: PublishLogRow; compact: boolean }) {
  const [open, setOpen] = useState(false);
  const success = entry.status === 'success';
  const expandable = Boolean(entry.errorMessage);
  const Row = expandable ? 'button' : 'div';
  return (
    <li className="rounded-md border border-kst-border bg-kst-surface" data-status={entry.status}>
      <Row
        {...(expandable ? { type: 'button' as const, onClick: () => setOpen((v) => !v), 'aria-expanded': open } : {})}
        className="flex w-full items-center gap-2 px-3 py-2 text-left"
      >
        {success ? (
          <CheckCircle2 aria-label="success" className="h-4 w-4 shrink-0 text-kst-success" />
        ) : (
          <XCircle aria-label="failed" className="h-4 w-4 shrink-0 text-kst-error" />
        )}
        {!compact && <span className="min-w-0 truncate font-mono text-xs text-kst-text">{entry.packageName}</span>}
        <TrackBadge track={entry.track || 'internal'} />
        <span className="ml-auto text-xs text-kst-text-dim" title={formatDateTime(entry.timestamp)}>
          {formatRelativeTime(entry.timestamp)}
        </span>
        {expandable &&
          (open ? (
            <ChevronDown className="h-3.5 w-3.5 text-kst-text-dim" />
          ) : (
            <ChevronRight className="h-3.5 w-3.5 text-kst-text-dim" />
          ))}
      </Row>
      {expandable && open && (
        <pre className="whitespace-pre-wrap break-words border-t border-kst-border px-3 py-2 font-mono text-xs text-kst-error">
          {entry.errorMessage}
        </pre>
      )}
    </li>
  );
}

const FIRST_SHOWN = 5;

/** Newest first by the logged time, read as UTC; rows with an unreadable time go last. */
function newestFirst(rows: PublishLogRow[]): PublishLogRow[] {
  const time = (r: PublishLogRow) => dbTimestampMs(r.timestamp) ?? -Infinity;
  return [...rows].sort((a, b) => time(b) - time(a) || b.id - a.id);
}

export function PublishHistory({
  packageName,
  limit = 20,
  compact = false,
}: {
  packageName?: string;
  limit?: number;
  compact?: boolean;
}) {
  const [entries, setEntries] = useState<PublishLogRow[]>([]);
  const [loading, setLoading] = useState(true);
  const [showAll, setShowAll] = useState(false);
  // Why the history could not be read; a failed read is not an empty history.
  const [readError, setReadError] = useState('');
  const [readRound, setReadRound] = useState(0);

  useEffect(() => {
    let current = true;
    setLoading(true);
    setShowAll(false);
    getPublishLogs(packageName)
      .then((read) => {
        if (!current) return;
        setEntries(newestFirst(valueOrThrow(read)).slice(0, limit));
        setReadError('');
      })
      .catch((e) => {
        console.error('[Kestrava] Failed to load publish history:', e);
        if (current) setReadError(errorText(e) || 'unknown error');
      })
      .finally(() => {
        if (current) setLoading(false);
      });
    // A slow answer for the previous app must not land in this one's history.
    return () => {
      current = false;
    };
  }, [packageName, limit, readRound]);

  if (loading) {
    return (
      <div className="flex justify-center py-6" aria-label="Loading publish history">
        <Loader2 className="h-5 w-5 animate-spin text-kst-primary" />
      </div>
    );
  }

  if (readError) {
    return <ReadFailure text={`Could not load the publish history: ${readError}`} onRetry={() => setReadRound((n) => n + 1)} />;
  }

  if (entries.length === 0) {
    return (
      <div className="rounded-lg border border-dashed border-kst-border p-6 text-center">
        <History className="mx-auto mb-2 h-6 w-6 text-kst-text-dim" />
        <p className="text-sm text-kst-text">No publish history yet</p>
        <p className="text-xs text-kst-text-dim">Publish your first update to see it here</p>
      </div>
    );
  }

  const shown = showAll ? entries : entries.slice(0, FIRST_SHOWN);
  const hidden = entries.length - shown.length;
  return (
    <section aria-label="Publish History">
      <div className="mb-2 flex items-center gap-2">
        <History className="h-4 w-4 text-kst-text-dim" />
        <h3 className="text-sm font-semibold text-kst-text">Publish History</h3>
        <span className="text-xs text-kst-text-dim">
          {entries.length} {entries.length === 1 ? 'entry' : 'entries'}
        </span>
      </div>
      <ul className="space-y-1.5">
        {shown.map((entry) => (
          <PublishLogEntry key={entry.id} entry={entry} compact={compact} />
        ))}
      </ul>
      {hidden > 0 && (
        <button
          type="button"
          onClick={() => setShowAll(true)}
          className="mt-2 text-xs text-kst-primary hover:underline"
        >
          Show {formatWhole(hidden)} more
        </button>
      )}
    </section>
  );
}
