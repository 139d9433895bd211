import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Bell, ChevronDown, ChevronUp, X } from 'lucide-react';
import type { ViewId } from '../app/viewState';
import { ReadFailure } from '../components/ReadFailure';
import { getAiCache, getApps, getSessionSnapshot, saveSessionSnapshot, valueOrThrow, type StoredRead, type TableRead } from '../db/index';

/** The read's value (null when nothing is stored); an unreadable read rejects with its reason. */
function readOrReject<T>(read: Promise<StoredRead<T> | TableRead<T>>): Promise<T | null> {
  return read.then((stored) => valueOrThrow(stored));
}
import { userErrorMessage } from '../errors/index';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import { computeAsoScore } from '../research/aso';
import { useNavigationStore } from '../stores/navigationStore';
import {
  alertStyle, alertsHeading, buildSessionSnapshot, computeSessionAlerts, createSnapshotKeeper, isDraftLoadedFor, readSessionSnapshot,
  type KeptState, type SessionAlert,
} from './sessionAlerts';

async function writeSnapshot({ packageName, draft }: KeptState): Promise<void> {
  // Whatever package the save is for (not only the one compared at mount), the stored snapshot is
  // read first: one that cannot be read rejects here, and nothing is written over it.
  await readOrReject(getSessionSnapshot(packageName));
  const [apps, reviewIntel, brand] = await Promise.all([
    getApps().then((read) => valueOrThrow(read)),
    readOrReject(getAiCache(packageName, 'reviewIntel')),
    readOrReject(getAiCache(packageName, 'brand')),
  ]);
  // A draft counts when it is stored and not yet published, or when edits of it are not saved yet.
  const stored = apps.some((a) => a.packageName === packageName && a.hasDraft === 1);
  const snapshot = buildSessionSnapshot({ packageName, draft, hasDraft: stored || draft.isDirty, reviewIntel, brand, savedAt: new Date() });
  await saveSessionSnapshot(packageName, snapshot);
}

/** How a failed read names what it read: "… could not be loaded: " and the reason follow. */
const readName = {
  snapshot: "The last session's snapshot",
  reviewIntel: 'The saved review analysis',
  brand: 'The saved brand authority',
} as const;
type AlertRead = keyof typeof readName;

/** The banner above the main dashboard with what changed for the selected app since the last visit. */
export function LaunchAlerts(_props: { onNavigate: (page: ViewId) => void }) {
  const packageName = useNavigationStore((s) => s.selectedApp?.packageName ?? '');
  const draft = useListingDraftStore();
  const keeper = useMemo(() => createSnapshotKeeper(writeSnapshot), []);

  const [alerts, setAlerts] = useState<SessionAlert[]>([]);
  const [expanded, setExpanded] = useState(true);
  const [dismissed, setDismissed] = useState(false);
  /** The reads of the comparison that failed, with the reason. */
  const [readErrors, setReadErrors] = useState<Partial<Record<AlertRead, string>>>({});

  // The comparison is made once per mount, for the first package selected, against the snapshot
  // stored before this mount.
  const compared = useRef<{ packageName: string; read: Promise<unknown>; started: boolean; readFailed?: boolean } | null>(null);
  useEffect(() => {
    if (!packageName || compared.current) return;
    const read = readOrReject(getSessionSnapshot(packageName));
    keeper.awaitRead(packageName, read);
    compared.current = { packageName, read, started: false };
  }, [packageName, keeper]);

  /**
   * Compares the stored snapshot with the present state. Each read stands alone: a failed one
   * shows its reason with Retry and adds no alerts, the others still do. A snapshot that could not
   * be read is read again by the next try; until it is read, nothing is saved over it.
   */
  const compare = useCallback(
    (asoScore: number) => {
      const pending = compared.current;
      if (!pending) return;
      const { packageName: app } = pending;
      if (pending.readFailed) {
        pending.read = readOrReject(getSessionSnapshot(app));
        pending.readFailed = false;
        keeper.awaitRead(app, pending.read);
      }
      const reason = (result: PromiseSettledResult<unknown>) => (result.status === 'rejected' ? userErrorMessage(result.reason) : undefined);
      void (async () => {
        const [snapshot, reviewIntel, brand] = await Promise.allSettled([
          pending.read,
          readOrReject(getAiCache(app, 'reviewIntel')),
          readOrReject(getAiCache(app, 'brand')),
        ]);
        const failed = { snapshot: reason(snapshot), reviewIntel: reason(reviewIntel), brand: reason(brand) };
        for (const [what, why] of Object.entries(failed)) {
          if (why !== undefined) console.warn(`[LaunchAlerts] ${readName[what as AlertRead]} could not be loaded:`, why);
        }
        if (failed.snapshot !== undefined) pending.readFailed = true;
        setReadErrors(Object.fromEntries(Object.entries(failed).filter(([, why]) => why !== undefined)));
        const previous = snapshot.status === 'fulfilled' ? readSessionSnapshot(snapshot.value) : null;
        if (!previous) return;
        const value = (result: PromiseSettledResult<unknown>) => (result.status === 'fulfilled' ? result.value : null);
        setAlerts(computeSessionAlerts(previous, { asoScore, reviewIntel: value(reviewIntel), brand: value(brand) }));
      })();
    },
    [keeper],
  );

  useEffect(() => {
    const pending = compared.current;
    if (!pending || pending.started || pending.packageName !== packageName || !isDraftLoadedFor(draft, packageName)) return;
    pending.started = true;
    compare(computeAsoScore(draft).score);
  }, [packageName, draft, compare]);

  // Runs its cleanup with the state as it was before each change and at unmount.
  useEffect(() => keeper.track({ packageName, draft }), [keeper, packageName, draft]);

  const failures = (Object.keys(readName) as AlertRead[]).flatMap((what) => {
    const why = readErrors[what];
    return why === undefined
      ? []
      : [<ReadFailure key={what} text={`${readName[what]} could not be loaded: ${why}`} onRetry={() => compare(computeAsoScore(draft).score)} />];
  });
  if (failures.length > 0 && alerts.length === 0) {
    return (
      <section aria-label="Alerts since last session" className="shrink-0 border-b border-kst-border bg-kst-surface/60 px-6 py-3">
        {failures}
      </section>
    );
  }
  if (dismissed || alerts.length === 0) return null;

  return (
    <section aria-label="Alerts since last session" className="shrink-0 border-b border-kst-border bg-kst-surface/60 px-6 py-3">
      <div className="flex items-center gap-3">
        <button
          type="button"
          aria-expanded={expanded}
          onClick={() => setExpanded((e) => !e)}
          className="flex items-center gap-2 text-sm font-semibold text-kst-text hover:text-kst-primary"
        >
          <Bell className="h-4 w-4 text-kst-primary" aria-hidden="true" />
          {alertsHeading(alerts.length)}
          {expanded ? <ChevronUp className="h-4 w-4" aria-hidden="true" /> : <ChevronDown className="h-4 w-4" aria-hidden="true" />}
        </button>
        <button
          type="button"
          onClick={() => setDismissed(true)}
          className="ml-auto text-xs text-kst-text-muted hover:text-kst-text"
        >
          Dismiss all
        </button>
      </div>
      {failures}
      {expanded && (
        <ul className="mt-3 grid gap-2">
          {alerts.map((alert) => {
            const { tint, icon: Icon } = alertStyle(alert.type);
            return (
              <li
                key={alert.id}
                data-alert={alert.id}
                className="flex min-w-0 items-center gap-3 rounded-lg border border-kst-border bg-kst-surface px-3 py-2"
              >
                <span className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-lg ${tint}`}>
                  <Icon className="h-4 w-4" aria-hidden="true" />
                </span>
                <div className="min-w-0 flex-1">
                  <p className="truncate text-sm font-medium text-kst-text">{alert.title}</p>
                  <p className="truncate text-xs text-kst-text-muted" title={alert.detail}>
                    {alert.detail}
                  </p>
                </div>
                <button
                  type="button"
                  aria-label={`Dismiss: ${alert.title}`}
                  title="Dismiss"
                  onClick={() => setAlerts((list) => list.filter((a) => a.id !== alert.id))}
                  className="shrink-0 rounded p-1 text-kst-text-dim hover:bg-kst-surface-alt hover:text-kst-text"
                >
                  <X className="h-4 w-4" aria-hidden="true" />
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
