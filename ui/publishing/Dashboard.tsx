import { formatWhole } from '../api/figures';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { AlertTriangle, Check, Loader2, Plus, RefreshCw, Stethoscope, Trash2, X } from 'lucide-react';
import { checkAppExists, setServiceAccountPath } from '../api/index';
import { addApp, addAuditEntry, couldNotLoadText, getApps, removeApp, type SavedApp } from '../db/index';
import { ReadFailure } from '../components/ReadFailure';
import { errorText } from '../errors/index';
import { confirm } from '../shell/dialog';
import { invoke } from '../shell/invoke';
import type { ViewState } from '../stores/navigationStore';
import { useSettingsStore } from '../stores/settingsStore';
import {
  ALL_PASSED_TEXT,
  DEFAULT_DIAGNOSTIC_PACKAGE,
  SOME_FAILED_TEXT,
  readDiagnosticSteps,
  statusExplanationsFor,
  type DiagnosticStep,
} from './diagnostics';
import { isValidPackageName } from './packageName';
import { PublishHistory } from './PublishHistory';
import { useMountedRef } from './useMountedRef';

const NO_SERVICE_ACCOUNT = 'No service account configured. Go to Settings.';

function audit(action: string, details: string, packageName: string) {
  addAuditEntry(action, details, packageName).catch((e) => console.warn('[Kestrava] Audit entry failed:', e));
}

/** Pushes the stored key-file path to the core before a check; false when none is stored. */
async function ensureServiceAccount(): Promise<boolean> {
  const path = useSettingsStore.getState().googlePlayServiceAccountPath;
  if (!path) return false;
  await setServiceAccountPath(path);
  return true;
}

function SetupNotice({ onNavigate }: { onNavigate: (view: ViewState) => void }) {
  const servicePath = useSettingsStore((s) => s.googlePlayServiceAccountPath);
  const geminiKey = useSettingsStore((s) => s.geminiApiKey);
  if (servicePath && geminiKey) return null;
  const text =
    !servicePath && !geminiKey
      ? "Service Account and Gemini API key are not configured. Publishing and AI features won't work until these are set up."
      : !geminiKey
        ? 'No Gemini API key configured. AI-powered features like ASO analysis, competitor discovery, and strategy generation are disabled.'
        : "No Google Play Service Account configured. You won't be able to publish until this is set up.";
  return (
    <div className="flex gap-3 rounded-lg border border-kst-warning/40 bg-kst-warning/10 p-4">
      <AlertTriangle className="h-5 w-5 shrink-0 text-kst-warning" />
      <div className="space-y-1">
        <div className="text-sm font-semibold text-kst-warning">Setup Incomplete</div>
        <p className="text-sm text-kst-text-muted">{text}</p>
        <button type="button" onClick={() => onNavigate({ page: 'settings' })} className="text-sm text-kst-primary hover:underline">
          Go to Settings →
        </button>
      </div>
    </div>
  );
}

function DiagnosticStepBox({ step }: { step: DiagnosticStep }) {
  const ok = step.success;
  const httpOk = step.statusCode >= 200 && step.statusCode <= 299;
  return (
    <li
      data-success={ok}
      className={`rounded-lg border p-3 ${ok ? 'border-kst-success/40 bg-kst-success/5' : 'border-kst-error/40 bg-kst-error/5'}`}
    >
      <div className="mb-1 flex items-center gap-2">
        {ok ? <Check className="h-4 w-4 text-kst-success" /> : <X className="h-4 w-4 text-kst-error" />}
        <span className="text-sm font-medium text-kst-text">{step.step}</span>
        {step.statusCode > 0 && (
          <span
            className={`rounded px-1.5 py-0.5 font-mono text-[10px] ${
              httpOk ? 'bg-kst-success/15 text-kst-success' : 'bg-kst-error/15 text-kst-error'
            }`}
          >
            HTTP {formatWhole(step.statusCode)}
          </span>
        )}
      </div>
      <pre className="max-h-48 overflow-y-auto whitespace-pre-wrap break-all font-mono text-xs text-kst-text-muted">{step.body}</pre>
    </li>
  );
}

/** A package-name box with the button that acts on it; Enter acts too, unless it is already busy. */
function PackageEntry({
  label,
  value,
  placeholder,
  busy,
  action,
  autoFocus,
  onChange,
  onSubmit,
  children,
}: {
  label: string;
  value: string;
  placeholder: string;
  busy: boolean;
  action: string;
  autoFocus?: boolean;
  onChange: (text: string) => void;
  onSubmit: () => void;
  children?: ReactNode;
}) {
  return (
    <div className="flex gap-2">
      <input
        autoFocus={autoFocus}
        aria-label={label}
        value={value}
        placeholder={placeholder}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !busy) onSubmit();
        }}
        className="kst-input flex-1 rounded-lg border border-kst-border bg-kst-bg px-3 py-2 font-mono text-sm"
      />
      <button
        type="button"
        onClick={onSubmit}
        disabled={busy}
        className="inline-flex items-center gap-2 rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg hover:bg-kst-primary-hover disabled:opacity-50"
      >
        {busy && <Loader2 className="h-4 w-4 animate-spin" />} {action}
      </button>
      {children}
    </div>
  );
}

function DiagnosticPanel() {
  const [input, setInput] = useState('');
  const [running, setRunning] = useState(false);
  const [steps, setSteps] = useState<DiagnosticStep[]>([]);
  const [error, setError] = useState<string | null>(null);

  const run = async () => {
    const packageName = input.trim() || DEFAULT_DIAGNOSTIC_PACKAGE;
    setSteps([]);
    setError(null);
    setRunning(true);
    try {
      const path = useSettingsStore.getState().googlePlayServiceAccountPath;
      if (path) await setServiceAccountPath(path);
      setSteps(readDiagnosticSteps(await invoke<unknown>('diagnose_app', { packageName })));
    } catch (e) {
      setError(errorText(e) || 'Diagnostic failed');
    } finally {
      setRunning(false);
    }
  };

  const allPassed = steps.length > 0 && steps.every((s) => s.success);
  return (
    <section aria-label="API Diagnostic Tool" className="space-y-3 rounded-xl border border-kst-border bg-kst-surface p-5">
      <div>
        <h2 className="text-base font-semibold text-kst-text">API Diagnostic Tool</h2>
        <p className="text-sm text-kst-text-dim">
          Runs a step-by-step check against the Google Play API. Shows the raw HTTP status and response body at each stage so
          you can see exactly where things break.
        </p>
      </div>
      <PackageEntry
        label="Package to diagnose"
        value={input}
        placeholder={DEFAULT_DIAGNOSTIC_PACKAGE}
        busy={running}
        action="Run"
        onChange={setInput}
        onSubmit={() => void run()}
      />
      {error && (
        <div role="alert" className="whitespace-pre-wrap rounded-lg border border-kst-error/40 bg-kst-error/10 p-3 text-sm text-kst-error">
          {error}
        </div>
      )}
      {steps.length > 0 && (
        <>
          <ol className="space-y-2">
            {steps.map((step, i) => (
              <DiagnosticStepBox key={`${i}-${step.step}`} step={step} />
            ))}
          </ol>
          {allPassed ? (
            <p className="text-sm text-kst-success">{ALL_PASSED_TEXT}</p>
          ) : (
            <div className="space-y-1 text-sm text-kst-text-muted">
              <p className="text-kst-error">{SOME_FAILED_TEXT}</p>
              {statusExplanationsFor(steps).map((e) => (
                <p key={e.code}>
                  <strong className="text-kst-text">{e.label}</strong>
                  {e.text}
                </p>
              ))}
            </div>
          )}
        </>
      )}
    </section>
  );
}

function AppCard({
  app,
  rechecking,
  actionsOff = false,
  onOpen,
  onRecheck,
  onRemove,
}: {
  app: SavedApp;
  rechecking: boolean;
  /** While the list on screen is not the stored one, nothing may change it. */
  actionsOff?: boolean;
  onOpen: () => void;
  onRecheck: () => void;
  onRemove: () => void;
}) {
  const isNew = app.isNew === 1;
  return (
    <li data-package={app.packageName}>
      <div
        role="button"
        tabIndex={0}
        onClick={onOpen}
        onKeyDown={(e) => {
          if (e.key === 'Enter') onOpen();
        }}
        className="group relative cursor-pointer rounded-xl border border-kst-border bg-kst-surface p-4 hover:border-kst-primary/50"
      >
        <div className="flex items-center gap-2 pr-16">
          <span className="truncate font-semibold text-kst-text" data-testid="app-name">
            {app.appName || app.packageName}
          </span>
          <span
            className={`rounded px-1.5 py-0.5 font-mono text-[10px] ${
              isNew ? 'bg-kst-warning/15 text-kst-warning' : 'bg-kst-success/15 text-kst-success'
            }`}
          >
            {isNew ? 'NEW' : 'EXISTING'}
          </span>
          {app.hasDraft === 1 && (
            <span className="rounded bg-kst-info/15 px-1.5 py-0.5 font-mono text-[10px] text-kst-info">DRAFT</span>
          )}
        </div>
        <p className="mt-1 truncate font-mono text-xs text-kst-text-dim">{app.packageName}</p>
        <p className="mt-2 text-xs text-kst-text-muted">
          {isNew
            ? '→ Opens Pre-Flight Wizard (detected as new). Hit ↻ to re-check.'
            : '→ Opens Listing Editor with live Play Store data'}
        </p>
        <div className="absolute right-3 top-3 hidden gap-1 group-hover:flex group-focus-within:flex">
          <button
            type="button"
            aria-label="Re-check"
            title="Re-check if app exists on Google Play (updates NEW/EXISTING status)"
            disabled={rechecking || actionsOff}
            onClick={(e) => {
              e.stopPropagation();
              onRecheck();
            }}
            className="rounded p-1.5 text-kst-text-dim hover:bg-kst-surface-alt hover:text-kst-text disabled:opacity-50"
          >
            {rechecking ? <Loader2 className="h-4 w-4 animate-spin" /> : <RefreshCw className="h-4 w-4" />}
          </button>
          <button
            type="button"
            aria-label="Remove app"
            title="Remove app"
            disabled={actionsOff}
            onClick={(e) => {
              e.stopPropagation();
              onRemove();
            }}
            className="rounded p-1.5 text-kst-text-dim hover:bg-kst-error/10 hover:text-kst-error disabled:opacity-50"
          >
            <Trash2 className="h-4 w-4" />
          </button>
        </div>
      </div>
    </li>
  );
}

export function Dashboard({ onNavigate }: { onNavigate: (view: ViewState) => void }) {
  const [apps, setApps] = useState<SavedApp[]>([]);
  const [showAdd, setShowAdd] = useState(false);
  const [input, setInput] = useState('');
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [rechecking, setRechecking] = useState<string | null>(null);
  const [showDiagnostics, setShowDiagnostics] = useState(false);
  // Whether the saved apps have been read, and why the last read failed. Until a read succeeds
  // the page claims no empty list; while the last one failed it offers no add, re-check or
  // removal, since the list on screen is not what is stored.
  const [listRead, setListRead] = useState(false);
  const [readFailure, setReadFailure] = useState<string | null>(null);
  const mounted = useMountedRef();

  const reload = useCallback(async () => {
    const read = await getApps();
    if (!mounted.current) return;
    if (read.kind === 'unreadable') {
      // The previous list stays on screen, marked as not read.
      console.error('[Kestrava] Failed to load apps:', read.reason);
      setReadFailure(couldNotLoadText('the saved apps', read));
      return;
    }
    setApps(read.value);
    setListRead(true);
    setReadFailure(null);
  }, []);
  const listUsable = readFailure === null;

  useEffect(() => {
    void reload();
  }, [reload]);

  const closeAddForm = () => {
    setShowAdd(false);
    setInput('');
    setError(null);
  };

  /** Asks Google Play about the package; null, with the error shown, while no key file is set. */
  const lookUp = async (packageName: string) => {
    if (!(await ensureServiceAccount())) {
      setError(NO_SERVICE_ACCOUNT);
      return null;
    }
    return checkAppExists(packageName);
  };

  const add = async () => {
    const packageName = input.trim();
    if (!packageName || adding || !listUsable) return;
    if (!isValidPackageName(packageName)) {
      setError('Invalid package name format (e.g., com.example.app)');
      return;
    }
    setAdding(true);
    setError(null);
    try {
      const result = await lookUp(packageName);
      if (!result) return;
      if (result.exists) {
        const name = result.listing?.title || packageName;
        await addApp(packageName, name, false);
        audit('app_added', `Existing app: ${name}`, packageName);
      } else {
        await addApp(packageName, packageName, true);
        audit('app_added', 'New app (not yet on Play Store)', packageName);
      }
      await reload();
      if (mounted.current) {
        setInput('');
        setShowAdd(false);
      }
    } catch (e) {
      if (mounted.current) setError(errorText(e) || 'Failed to check app');
    } finally {
      if (mounted.current) setAdding(false);
    }
  };

  const recheck = async (packageName: string) => {
    if (!listUsable) return;
    setRechecking(packageName);
    setError(null);
    try {
      const result = await lookUp(packageName);
      if (!result) return;
      if (result.exists) {
        await addApp(packageName, result.listing?.title || packageName, false);
        await reload();
      } else if (mounted.current) {
        setError(
          `Re-check: "${packageName}" returned not found (404). The service account may not have access yet.`,
        );
      }
    } catch (e) {
      if (mounted.current) setError(errorText(e) || 'Re-check failed');
    } finally {
      if (mounted.current) setRechecking(null);
    }
  };

  const remove = async (packageName: string) => {
    if (!listUsable) return;
    try {
      const yes = await confirm(
        `Remove "${packageName}" from the dashboard?\n\nThis will delete all drafts and wizard progress for this app.`,
        { title: 'Confirm Removal', kind: 'warning' },
      );
      if (!yes) return;
      await removeApp(packageName);
      audit('app_removed', packageName, packageName);
      await reload();
    } catch (e) {
      console.error('[Kestrava] Failed to remove app:', e);
      // A refused delete says so; the list is read again, so it shows what is still stored.
      if (mounted.current) setError(`Could not remove "${packageName}": ${errorText(e) || 'unknown error'}`);
      await reload();
    }
  };

  const openApp = (app: SavedApp) =>
    onNavigate({ page: app.isNew === 1 ? 'wizard' : 'editor', packageName: app.packageName });

  return (
    <div className="h-full overflow-y-auto">
      <div className="mx-auto max-w-5xl space-y-6 p-8">
        <div className="flex items-start justify-between gap-4">
          <div>
            <h1 className="text-2xl font-bold text-kst-text">Dashboard</h1>
            <p className="text-sm text-kst-text-dim">Manage your Google Play apps</p>
          </div>
          <div className="flex gap-2">
            <button
              type="button"
              title="Run API diagnostics"
              onClick={() => setShowDiagnostics((v) => !v)}
              className="inline-flex items-center gap-2 rounded-lg border border-kst-border px-4 py-2 text-sm text-kst-text hover:bg-kst-surface-alt"
            >
              <Stethoscope className="h-4 w-4" /> Diagnose
            </button>
            <button
              type="button"
              onClick={() => setShowAdd(true)}
              disabled={!listUsable}
              className="inline-flex items-center gap-2 rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg hover:bg-kst-primary-hover disabled:opacity-50"
            >
              <Plus className="h-4 w-4" /> Add App
            </button>
          </div>
        </div>

        <SetupNotice onNavigate={onNavigate} />

        {showDiagnostics && <DiagnosticPanel />}

        {error && (
          <div role="alert" className="flex items-start gap-3 rounded-lg border border-kst-error/40 bg-kst-error/10 p-3">
            <p className="flex-1 whitespace-pre-wrap break-words text-sm text-kst-error">{error}</p>
            <button type="button" onClick={() => setError(null)} className="text-xs text-kst-text-muted hover:text-kst-text">
              Dismiss
            </button>
          </div>
        )}

        {readFailure && <ReadFailure text={readFailure} onRetry={() => void reload()} />}

        {showAdd && listUsable && (
          <div className="space-y-2 rounded-xl border border-kst-border bg-kst-surface p-4">
            <PackageEntry
              label="Package name"
              value={input}
              placeholder="com.example.yourapp"
              busy={adding}
              action="Add"
              autoFocus
              onChange={(text) => {
                setInput(text);
                setError(null);
              }}
              onSubmit={() => void add()}
            >
              <button
                type="button"
                onClick={closeAddForm}
                className="rounded-lg border border-kst-border px-4 py-2 text-sm text-kst-text hover:bg-kst-surface-alt"
              >
                Cancel
              </button>
            </PackageEntry>
            {adding && (
              <p className="text-xs text-kst-text-dim">
                Contacting Google Play API... (checking if app exists on your developer account)
              </p>
            )}
          </div>
        )}

        {!listRead ? null : apps.length === 0 ? (
          readFailure ? null : (
          <p className="rounded-xl border border-dashed border-kst-border p-8 text-center text-sm text-kst-text-dim">
            No apps yet. Click "Add App" to get started.
          </p>
          )
        ) : (
          <ul className="grid grid-cols-2 gap-4" aria-label="Apps">
            {apps.map((app) => (
              <AppCard
                key={app.packageName}
                app={app}
                rechecking={rechecking === app.packageName}
                onOpen={() => openApp(app)}
                actionsOff={!listUsable}
                onRecheck={() => void recheck(app.packageName)}
                onRemove={() => void remove(app.packageName)}
              />
            ))}
          </ul>
        )}

        <PublishHistory limit={10} />
      </div>
    </div>
  );
}
