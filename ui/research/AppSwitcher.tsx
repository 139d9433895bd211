import { useCallback, useEffect, useRef, useState } from 'react';
import { ChevronDown, ChevronLeft, ChevronRight, Smartphone, TriangleAlert, X } from 'lucide-react';
import { getApps } from '../db/index';
import { useNavigationStore, type SelectedApp } from '../stores/navigationStore';
import { useListingDraftStore } from '../publishing/useListingDraftStore';
import { loadAppIntoDraft, useAppSwitchFailure } from './appLoader';

/** Index of the previous (-1) or next (+1) app; from an app not in the list, next is the first and previous the last. */
export function stepIndex(current: number, count: number, direction: -1 | 1): number {
  if (direction === 1) return current < 0 || current >= count - 1 ? 0 : current + 1;
  return current <= 0 ? count - 1 : current - 1;
}

/** Picks the research pages' app: a drop-down of the saved apps, with previous and next. */
export function AppSwitcher() {
  const [apps, setApps] = useState<SelectedApp[]>([]);
  const [open, setOpen] = useState(false);
  const selected = useNavigationStore((s) => s.selectedApp);
  const failure = useAppSwitchFailure();
  const root = useRef<HTMLDivElement>(null);
  const mounted = useRef(true);

  const readApps = useCallback(() => {
    // An unreadable list keeps the apps shown before; the switcher writes nothing.
    void getApps().then((read) => {
      if (read.kind === 'unreadable') console.warn('[Kestrava] Could not read the saved apps:', read.reason);
      else if (mounted.current) {
        setApps(read.value.map((r) => ({ packageName: r.packageName, appName: r.appName, isNew: Boolean(r.isNew) })));
      }
    });
  }, []);

  useEffect(() => {
    mounted.current = true;
    readApps();
    return () => {
      mounted.current = false;
    };
  }, [readApps]);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  if (apps.length === 0) return null;

  const index = selected ? apps.findIndex((a) => a.packageName === selected.packageName) : -1;
  const label = selected?.appName || selected?.packageName || 'No app selected';

  const pick = (app: SelectedApp) => {
    const previous = useNavigationStore.getState().selectedApp;
    useNavigationStore.getState().setSelectedApp({ packageName: app.packageName, appName: app.appName, isNew: app.isNew });
    setOpen(false);
    if (useListingDraftStore.getState().packageName !== app.packageName) void loadAppIntoDraft(app.packageName, previous);
  };

  const toggle = () => {
    // Pages stay mounted while hidden, so apps added elsewhere since are read again here.
    if (!open) readApps();
    setOpen(!open);
  };

  const arrowClass =
    'flex h-8 w-8 items-center justify-center rounded-lg border border-kst-border bg-kst-surface text-kst-text-dim hover:text-kst-text';

  return (
    <div ref={root} className="relative flex items-center gap-1">
      {apps.length >= 2 && (
        <button type="button" title="Previous app" aria-label="Previous app" className={arrowClass} onClick={() => pick(apps[stepIndex(index, apps.length, -1)])}>
          <ChevronLeft className="h-4 w-4" />
        </button>
      )}
      <button
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={toggle}
        className="flex h-8 items-center gap-2 rounded-lg border border-kst-border bg-kst-surface px-3 text-sm text-kst-text hover:border-kst-primary/50"
      >
        <Smartphone className="h-4 w-4 shrink-0 text-kst-primary" />
        <span className="max-w-[240px] truncate">{label}</span>
        <ChevronDown className={`h-4 w-4 shrink-0 text-kst-text-dim transition-transform ${open ? 'rotate-180' : ''}`} />
      </button>
      {apps.length >= 2 && (
        <button type="button" title="Next app" aria-label="Next app" className={arrowClass} onClick={() => pick(apps[stepIndex(index, apps.length, 1)])}>
          <ChevronRight className="h-4 w-4" />
        </button>
      )}
      {failure.message && !open && (
        <div
          role="alert"
          className="absolute right-0 top-full z-50 mt-1 flex w-[320px] items-start gap-2 rounded-lg border border-red-500/40 bg-kst-surface p-3 text-xs text-red-400 shadow-xl"
        >
          <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
          <span className="min-w-0 flex-1 break-words">{failure.message}</span>
          <button type="button" aria-label="Dismiss" title="Dismiss" onClick={failure.dismiss} className="shrink-0 text-kst-text-dim hover:text-kst-text">
            <X className="h-3.5 w-3.5" aria-hidden="true" />
          </button>
        </div>
      )}
      {open && (
        <div
          role="listbox"
          aria-label="Apps"
          className="absolute left-0 top-full z-50 mt-1 max-h-[280px] min-w-[260px] overflow-y-auto rounded-lg border border-kst-border bg-kst-surface py-1 shadow-xl"
        >
          {apps.map((app) => {
            const isSelected = app.packageName === selected?.packageName;
            return (
              <button
                key={app.packageName}
                type="button"
                role="option"
                aria-selected={isSelected}
                onClick={() => pick(app)}
                className={`flex w-full items-center gap-2 px-3 py-2 text-left hover:bg-kst-surface-alt ${
                  isSelected ? 'bg-kst-primary/10 text-kst-primary' : 'text-kst-text'
                }`}
              >
                <Smartphone className="h-4 w-4 shrink-0" />
                <span className="min-w-0">
                  <span className="block truncate text-sm">{app.appName || app.packageName}</span>
                  <span className="block truncate font-mono text-[11px] text-kst-text-muted">{app.packageName}</span>
                </span>
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
