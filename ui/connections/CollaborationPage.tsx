import { formatWhole } from '../api/figures';
import {
  ArrowLeft,
  Check,
  Clock,
  Download,
  FileText,
  PenLine,
  PlusCircle,
  RefreshCw,
  Rocket,
  Settings,
  Shield,
  Trash2,
  Upload,
  X,
  type LucideIcon,
} from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import {
  clearAuditLog,
  getApprovalRequests,
  getApps,
  getAuditLog,
  getPrebuildReports,
  couldNotLoadText,
  loadDraft,
  updateApprovalRequest,
  type UnreadableRead,
  type ApprovalRequest,
  type AuditEntry,
} from '../db/index';
import { formatDbTimestamp } from '../db/timestamps';
import { errorText } from '../errors/index';
import { open, save as saveDialog } from '../shell/dialog';
import { readTextFile, writeTextFile } from '../shell/fs';
import { KeptSettingsNotice } from '../components/KeptSettingsNotice';
import { ReadFailure } from '../components/ReadFailure';
import { useSettingsStore } from '../stores/settingsStore';
import { auditActionLabel } from './auditLog';
import {
  buildProfileFile,
  buildTeamConfigFile,
  configFileText,
  defaultExportOptions,
  profileExportMessage,
  profileKeysWarning,
  teamConfigFileName,
  teamExportMessage,
  teamKeysWarning,
  type ExportOptions,
  type ExportSource,
} from './configFiles';
import { importConfigFile, type ImportMode } from './configImport';
import { parseConfigText } from './configValidation';
import { loadCustomTemplates } from './customTemplates';
import { Field, inputClass } from './FormBits';
import { importOptions, importTargets } from './importTargets';
import { ResultBox, type ResultMessage } from './StatusBits';

const tabs = ['Profiles', 'Team', 'Approvals', 'Audit Log'] as const;
type Tab = (typeof tabs)[number];

const primaryButton =
  'inline-flex items-center gap-2 rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold ' +
  'text-kst-bg hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-50';
const secondaryButton =
  'inline-flex items-center gap-2 rounded-lg border border-kst-border px-3 py-1.5 text-sm ' +
  'text-kst-text-muted hover:text-kst-text disabled:cursor-not-allowed disabled:opacity-50';

function Card({ title, text, children }: { title: string; text: string; children: ReactNode }) {
  return (
    <section className="space-y-3 rounded-xl border border-kst-border bg-kst-surface p-5">
      <div>
        <h3 className="font-semibold">{title}</h3>
        <p className="mt-1 text-sm text-kst-text-muted">{text}</p>
      </div>
      {children}
    </section>
  );
}

function Option({
  label,
  checked,
  onChange,
  children,
}: {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  children?: ReactNode;
}) {
  return (
    <div>
      <label className="flex items-center gap-2 text-sm">
        <input
          type="checkbox"
          checked={checked}
          onChange={(e) => onChange(e.target.checked)}
          className="accent-kst-primary"
        />
        {label}
      </label>
      {children}
    </div>
  );
}

function Warning({ text }: { text: string }) {
  return (
    <p role="note" className="ml-6 mt-1 rounded border border-amber-500/30 bg-amber-500/10 px-2 py-1 text-xs text-amber-300">
      {text}
    </p>
  );
}

/** What an export carries besides the settings; the keys option warns while it is on. */
function ExportOptionList({
  options,
  onChange,
  keysLabel,
  keysWarning,
}: {
  options: ExportOptions;
  onChange: (options: ExportOptions) => void;
  keysLabel: string;
  keysWarning: string;
}) {
  return (
    <>
      <Option label={keysLabel} checked={options.includeKeys} onChange={(v) => onChange({ ...options, includeKeys: v })}>
        {options.includeKeys && <Warning text={keysWarning} />}
      </Option>
      <Option
        label="Prebuild Discovery reports"
        checked={options.includeReports}
        onChange={(v) => onChange({ ...options, includeReports: v })}
      />
      <Option
        label="Screenshot Studio custom templates"
        checked={options.includeTemplates}
        onChange={(v) => onChange({ ...options, includeTemplates: v })}
      />
    </>
  );
}

// ---- Export and import ----------------------------------------------------------------------------

/** What an export writes; the templates are read only when the file is to carry them. */
async function exportSource(withTemplates: boolean): Promise<ExportSource> {
  const s = useSettingsStore.getState();
  // A file missing what could not be read would pass for the whole set: nothing is written then.
  const refuse = (what: string, read: UnreadableRead) => new Error(`${couldNotLoadText(what, read)}. Nothing was exported.`);
  const apps = [];
  const savedApps = await getApps();
  if (savedApps.kind === 'unreadable') throw refuse('the saved apps', savedApps);
  for (const app of savedApps.value) {
    const draft = await loadDraft(app.packageName);
    if (draft.kind === 'unreadable') throw refuse(`the stored draft for ${app.appName || app.packageName}`, draft);
    apps.push({ packageName: app.packageName, appName: app.appName, draft: draft.kind === 'value' ? draft.value : undefined });
  }
  const savedReports = await getPrebuildReports();
  if (savedReports.kind === 'unreadable') throw refuse('the saved reports', savedReports);
  const reports = savedReports.value.map((r) => ({
    title: r.title,
    description: r.description,
    category: r.category,
    reportType: r.reportType,
    data: r.data,
  }));
  return {
    settings: {
      developerName: s.developerName,
      developerEmail: s.developerEmail,
      developerWebsite: s.developerWebsite,
      developerPhone: s.developerPhone,
      approvalRequired: s.approvalRequired,
      appendWebsiteToDesc: s.appendWebsiteToDesc,
      brandVoice: s.brandVoice,
      geminiRpdLimit: s.geminiRpdLimit,
      geminiApiKey: s.geminiApiKey,
      notionToken: s.notionToken,
      notionPageId: s.notionPageId,
      googlePlayServiceAccountPath: s.googlePlayServiceAccountPath,
    },
    apps,
    reports,
    templates: withTemplates ? loadCustomTemplates() : [],
  };
}

/** Writes a file through the save dialog; false when the user cancelled. */
async function writeWithDialog(text: string, filterName: string, defaultPath: string): Promise<boolean> {
  const path = await saveDialog({ defaultPath, filters: [{ name: filterName, extensions: ['json'] }] });
  if (typeof path !== 'string') return false;
  await writeTextFile(path, text);
  return true;
}

/** Runs an import through the open dialog; null when the user cancelled. */
async function importWithDialog(mode: ImportMode, filterName: string): Promise<ResultMessage | null> {
  const path = await open({ multiple: false, filters: [{ name: filterName, extensions: ['json'] }] });
  if (typeof path !== 'string') return null;
  const value = parseConfigText(await readTextFile(path));
  const outcome = await importConfigFile(value, mode, importTargets, importOptions);
  return { success: true, message: outcome.message, notes: outcome.notes };
}

function useResult() {
  const [result, setResult] = useState<ResultMessage | null>(null);
  const [busy, setBusy] = useState(false);
  const run = useCallback(async (action: () => Promise<ResultMessage | null>) => {
    setBusy(true);
    setResult(null);
    try {
      const outcome = await action();
      if (outcome) setResult(outcome);
    } catch (error) {
      setResult({ success: false, message: errorText(error) });
    } finally {
      setBusy(false);
    }
  }, []);
  return { result, busy, run };
}

function ProfilesTab() {
  const [options, setOptions] = useState<ExportOptions>(defaultExportOptions);
  const { result, busy, run } = useResult();

  const exportProfile = () =>
    run(async () => {
      const file = buildProfileFile(await exportSource(options.includeTemplates), options, new Date().toISOString());
      const written = await writeWithDialog(configFileText(file), 'Kestrava Profile', 'kestrava-profile.json');
      return written ? { success: true, message: profileExportMessage(file) } : null;
    });

  return (
    <div className="space-y-4">
      <Card
        title="Export Settings Profile"
        text="Save your developer information, app list, and shared resources as a portable JSON file. Use as a backup or share with team members."
      >
        <div className="space-y-2">
          <ExportOptionList
            options={options}
            onChange={setOptions}
            keysLabel="Include API keys & service account path"
            keysWarning={profileKeysWarning}
          />
        </div>
        <button type="button" disabled={busy} onClick={() => void exportProfile()} className={primaryButton}>
          <Download size={16} /> Export Profile
        </button>
      </Card>
      <Card
        title="Import Settings Profile"
        text="Load settings from a previously exported profile. This will overwrite your current developer information and import any included resources."
      >
        <button
          type="button"
          disabled={busy}
          onClick={() => void run(() => importWithDialog('profile', 'Kestrava Profile'))}
          className={secondaryButton}
        >
          <Upload size={16} /> Choose Profile File
        </button>
      </Card>
      {result && <ResultBox result={result} />}
      <KeptSettingsNotice />
    </div>
  );
}

function TeamTab() {
  const [teamName, setTeamName] = useState('');
  const [approval, setApproval] = useState(() => useSettingsStore.getState().approvalRequired);
  const [options, setOptions] = useState<ExportOptions>(defaultExportOptions);
  const { result, busy, run } = useResult();

  const exportTeam = () =>
    run(async () => {
      const file = buildTeamConfigFile(await exportSource(options.includeTemplates), options, teamName, approval);
      const written = await writeWithDialog(configFileText(file), 'Team Config', teamConfigFileName(teamName));
      return written ? { success: true, message: teamExportMessage(file) } : null;
    });

  return (
    <div className="space-y-4">
      <Card
        title="Create Team Config"
        text="Generate a team config file that standardizes developer info, app list, and shared resources across team members."
      >
        <Field label="Team Name">
          <input
            value={teamName}
            placeholder="e.g. Morvaine LLC"
            onChange={(e) => setTeamName(e.target.value)}
            className={inputClass}
          />
        </Field>
        <Option label="Require publish approval before committing" checked={approval} onChange={setApproval} />
        <div className="space-y-2">
          <p className="text-xs font-medium text-kst-text-muted">Include in Export</p>
          <ExportOptionList
            options={options}
            onChange={setOptions}
            keysLabel="API keys (Gemini, Notion)"
            keysWarning={teamKeysWarning}
          />
        </div>
        <button type="button" disabled={busy} onClick={() => void exportTeam()} className={primaryButton}>
          <Download size={16} /> Export Team Config
        </button>
      </Card>
      <Card
        title="Join Existing Team"
        text="Import a team config file to sync developer info, team settings, and any shared resources included by your team lead."
      >
        <button
          type="button"
          disabled={busy}
          onClick={() => void run(() => importWithDialog('team', 'Team Config'))}
          className={secondaryButton}
        >
          <Upload size={16} /> Load Team Config
        </button>
      </Card>
      {result && <ResultBox result={result} />}
      <KeptSettingsNotice />
      <div className="rounded-xl border border-kst-border bg-kst-surface-alt p-5 text-sm text-kst-text-muted">
        <p className="mb-2 font-semibold text-kst-text">How Team Sharing Works</p>
        <ol className="list-decimal space-y-1 pl-5">
          <li>A team lead creates a config file with shared developer info, app list, and optional resources.</li>
          <li>Each team member loads it to sync their local instance.</li>
          <li>Each member still needs their own service account JSON file.</li>
          <li>API keys, prebuild reports, and screenshot templates are imported if included.</li>
        </ol>
      </div>
    </div>
  );
}

// ---- Approvals ------------------------------------------------------------------------------------

const filters = [
  { label: 'Pending', status: 'pending' },
  { label: 'Approved', status: 'approved' },
  { label: 'Rejected', status: 'rejected' },
  { label: 'All', status: '' },
] as const;

function StatusBadge({ status }: { status: string }) {
  const badges: Record<string, [string, LucideIcon, string]> = {
    pending: ['Pending', Clock, 'border-amber-500/30 bg-amber-500/10 text-amber-300'],
    approved: ['Approved', Check, 'border-green-500/30 bg-green-500/10 text-green-300'],
    rejected: ['Rejected', X, 'border-red-500/30 bg-red-500/10 text-red-300'],
  };
  const badge = badges[status];
  if (!badge) return <span className="text-xs text-kst-text-muted">{status}</span>;
  const [label, Icon, colours] = badge;
  return (
    <span className={`inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-xs ${colours}`}>
      <Icon size={12} /> {label}
    </span>
  );
}

function ApprovalsTab() {
  const approvalRequired = useSettingsStore((s) => s.approvalRequired);
  const [filter, setFilter] = useState<(typeof filters)[number]>(filters[0]);
  const [requests, setRequests] = useState<ApprovalRequest[]>([]);
  const [pendingCount, setPendingCount] = useState(0);
  const [reviewing, setReviewing] = useState<number | null>(null);
  const [note, setNote] = useState('');
  // Until the requests are read there is no empty list to claim; while the last read failed the
  // list shown is not what is stored, so no review is offered on it.
  const [listRead, setListRead] = useState(false);
  const [readFailure, setReadFailure] = useState<string | null>(null);
  const [reviewFailure, setReviewFailure] = useState<string | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const reload = useCallback(async () => {
    const [list, pending] = await Promise.all([getApprovalRequests(filter.status || undefined), getApprovalRequests('pending')]);
    if (!mounted.current) return;
    const failed = list.kind === 'unreadable' ? list : pending.kind === 'unreadable' ? pending : null;
    if (failed) {
      console.error('[Kestrava] Failed to load approval requests:', failed.reason);
      setReadFailure(couldNotLoadText('the approval requests', failed));
      return;
    }
    if (list.kind !== 'value' || pending.kind !== 'value') return;
    setRequests(list.value);
    setPendingCount(pending.value.length);
    setListRead(true);
    setReadFailure(null);
  }, [filter]);

  useEffect(() => {
    void reload();
  }, [reload]);

  async function review(id: number, status: 'approved' | 'rejected') {
    if (readFailure) return;
    setReviewFailure(null);
    try {
      await updateApprovalRequest(id, status, 'local', note);
    } catch (e) {
      console.error('[Kestrava] Failed to save the review:', e);
      if (mounted.current) setReviewFailure(`Could not save the review: ${errorText(e) || 'unknown error'}`);
      return;
    }
    setReviewing(null);
    setNote('');
    await reload();
  }

  return (
    <div className="space-y-4">
      <div
        className={`rounded-xl border p-4 ${
          approvalRequired ? 'border-amber-500/30 bg-amber-500/10' : 'border-kst-border bg-kst-surface'
        }`}
      >
        <p className="flex items-center gap-2 font-semibold">
          <Shield size={16} className={approvalRequired ? 'text-amber-300' : 'text-kst-text-dim'} />
          {approvalRequired ? 'Approval Required' : 'Approval Not Required'}
        </p>
        <p className="mt-1 text-sm text-kst-text-muted">
          {approvalRequired
            ? 'Publishing changes will require approval before being committed to Google Play.'
            : 'Publishing happens immediately without approval. Enable in Team Sharing or Settings.'}
        </p>
      </div>
      <div className="flex gap-2" role="tablist" aria-label="Request status">
        {filters.map((f) => (
          <button
            key={f.label}
            type="button"
            role="tab"
            aria-selected={f === filter}
            onClick={() => setFilter(f)}
            className={`inline-flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-sm ${
              f === filter ? 'bg-kst-primary/10 text-kst-primary' : 'text-kst-text-muted hover:text-kst-text'
            }`}
          >
            {f.label}
            {f.status === 'pending' && pendingCount > 0 && (
              <span className="rounded-full bg-amber-500 px-1.5 text-[10px] font-bold text-kst-bg">{formatWhole(pendingCount)}</span>
            )}
          </button>
        ))}
      </div>
      {readFailure && <ReadFailure text={readFailure} onRetry={() => void reload()} />}
      {reviewFailure && <ResultBox result={{ success: false, message: reviewFailure }} />}
      {!listRead || (readFailure && requests.length === 0) ? null : requests.length === 0 ? (
        <div className="rounded-xl border border-kst-border bg-kst-surface p-8 text-center">
          <p className="font-semibold">{['No', filter.status, 'approval requests'].filter(Boolean).join(' ')}</p>
          <p className="mt-1 text-sm text-kst-text-muted">
            {approvalRequired
              ? 'Requests appear here when someone initiates a publish.'
              : 'Enable approval workflow in Team Sharing to use this feature.'}
          </p>
        </div>
      ) : (
        <ul className="space-y-3">
          {requests.map((r) => (
            <li key={r.id} data-request-id={r.id} className="space-y-2 rounded-xl border border-kst-border bg-kst-surface p-4">
              <div className="flex flex-wrap items-center gap-3">
                <StatusBadge status={r.status} />
                <span className="font-mono text-sm">{r.packageName}</span>
                <span className="ml-auto text-xs text-kst-text-dim">{formatDbTimestamp(r.requestedAt)}</span>
              </div>
              <div className="flex gap-4 text-xs text-kst-text-muted">
                <span>Track: {r.track}</span>
                <span>By: {r.requestedBy}</span>
              </div>
              {r.reviewedAt && (
                <p className="text-xs text-kst-text-muted">
                  Reviewed by: {r.reviewedBy} · {formatDbTimestamp(r.reviewedAt)}
                </p>
              )}
              {r.reviewNote && (
                <p className="rounded-lg bg-kst-surface-alt p-2 text-sm text-kst-text-muted">{r.reviewNote}</p>
              )}
              {r.status === 'pending' &&
                !readFailure &&
                (reviewing === r.id ? (
                  <div className="space-y-2">
                    <textarea
                      rows={2}
                      value={note}
                      placeholder="Add a note (optional)..."
                      onChange={(e) => setNote(e.target.value)}
                      className={inputClass}
                    />
                    <div className="flex gap-2">
                      <button
                        type="button"
                        onClick={() => void review(r.id, 'approved')}
                        className="rounded-lg bg-green-500/20 px-3 py-1.5 text-sm text-green-300 hover:bg-green-500/30"
                      >
                        Approve
                      </button>
                      <button
                        type="button"
                        onClick={() => void review(r.id, 'rejected')}
                        className="rounded-lg bg-red-500/20 px-3 py-1.5 text-sm text-red-300 hover:bg-red-500/30"
                      >
                        Reject
                      </button>
                      <button
                        type="button"
                        onClick={() => {
                          setReviewing(null);
                          setNote('');
                        }}
                        className={secondaryButton}
                      >
                        Cancel
                      </button>
                    </div>
                  </div>
                ) : (
                  <button
                    type="button"
                    onClick={() => {
                      setReviewing(r.id);
                      setNote('');
                    }}
                    className={secondaryButton}
                  >
                    Review
                  </button>
                ))}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

// ---- Audit log ------------------------------------------------------------------------------------

const actionIcons: Record<string, [LucideIcon, string]> = {
  publish_started: [Rocket, 'text-kst-primary'],
  publish_success: [Check, 'text-green-400'],
  publish_failed: [X, 'text-red-400'],
  settings_changed: [Settings, 'text-amber-400'],
  app_added: [PlusCircle, 'text-kst-primary'],
  app_removed: [Trash2, 'text-red-400'],
  draft_saved: [PenLine, 'text-kst-text-muted'],
  approval_requested: [Shield, 'text-amber-400'],
};

function AuditLogTab() {
  const [entries, setEntries] = useState<AuditEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [confirming, setConfirming] = useState(false);
  // Why the log could not be read: no count or empty log is claimed then, and no clear offered.
  const [readFailure, setReadFailure] = useState<string | null>(null);
  const [clearFailure, setClearFailure] = useState<string | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const reload = useCallback(async () => {
    setLoading(true);
    const read = await getAuditLog(100);
    if (!mounted.current) return;
    if (read.kind === 'unreadable') {
      console.error('[Kestrava] Failed to load the audit log:', read.reason);
      setReadFailure(couldNotLoadText('the audit log', read));
      setConfirming(false);
    } else {
      setEntries(read.value);
      setReadFailure(null);
    }
    setLoading(false);
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  async function clearAll() {
    setClearFailure(null);
    try {
      await clearAuditLog();
    } catch (e) {
      console.error('[Kestrava] Failed to clear the audit log:', e);
      if (mounted.current) setClearFailure(`Could not clear the audit log: ${errorText(e) || 'unknown error'}`);
      return;
    }
    setEntries([]);
    setConfirming(false);
  }

  return (
    <div className="space-y-4">
      <div className="flex items-center gap-2">
        {!readFailure && <p className="text-sm text-kst-text-muted">{entries.length} log entries</p>}
        <button type="button" onClick={() => void reload()} className={`${secondaryButton} ml-auto`}>
          <RefreshCw size={14} /> Refresh
        </button>
        {entries.length > 0 &&
          !readFailure &&
          (confirming ? (
            <span className="flex items-center gap-2 text-sm">
              Clear all?
              <button type="button" onClick={() => void clearAll()} className="text-red-400 hover:underline">
                Yes
              </button>
              <button type="button" onClick={() => setConfirming(false)} className="text-kst-text-muted hover:underline">
                No
              </button>
            </span>
          ) : (
            <button type="button" onClick={() => setConfirming(true)} className={secondaryButton}>
              <Trash2 size={14} /> Clear
            </button>
          ))}
      </div>
      {readFailure && <ReadFailure text={readFailure} onRetry={() => void reload()} />}
      {clearFailure && <ResultBox result={{ success: false, message: clearFailure }} />}
      {readFailure ? null : loading ? (
        <p className="animate-pulse font-mono text-sm text-kst-primary">Loading...</p>
      ) : entries.length === 0 ? (
        <div className="rounded-xl border border-kst-border bg-kst-surface p-8 text-center">
          <p className="font-semibold">No audit entries yet</p>
          <p className="mt-1 text-sm text-kst-text-muted">
            Actions like publishing, saving drafts, and settings changes are recorded here.
          </p>
        </div>
      ) : (
        <ol className="space-y-0">
          {entries.map((entry, i) => {
            const [Icon, colour] = actionIcons[entry.action] ?? [FileText, 'text-kst-text-dim'];
            return (
              <li key={entry.id} data-action={entry.action} className="relative flex gap-3 pb-4">
                {i < entries.length - 1 && (
                  <span className="absolute left-4 top-8 h-[calc(100%-2rem)] w-px bg-kst-border" aria-hidden />
                )}
                <span
                  className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-full border border-kst-border bg-kst-surface ${colour}`}
                >
                  <Icon size={14} />
                </span>
                <div className="min-w-0 pt-1">
                  <p className="flex flex-wrap items-baseline gap-2 text-sm">
                    <span className="font-semibold">{auditActionLabel(entry.action)}</span>
                    <span className="text-xs text-kst-text-dim">{formatDbTimestamp(entry.timestamp)}</span>
                  </p>
                  {entry.packageName && <p className="font-mono text-xs text-kst-text-muted">{entry.packageName}</p>}
                  {entry.details && <p className="break-words text-xs text-kst-text-muted">{entry.details}</p>}
                  {entry.actor && entry.actor !== 'local' && (
                    <p className="text-xs text-kst-text-dim">by {entry.actor}</p>
                  )}
                </div>
              </li>
            );
          })}
        </ol>
      )}
    </div>
  );
}

// ---- The page -------------------------------------------------------------------------------------

export function CollaborationPage({ onBack }: { onBack: () => void }) {
  const [tab, setTab] = useState<Tab>('Profiles');
  return (
    <div className="mx-auto max-w-3xl space-y-6 p-8 text-kst-text">
      <header className="flex items-center gap-3">
        <button type="button" onClick={onBack} aria-label="Back" className="text-kst-text-muted hover:text-kst-text">
          <ArrowLeft size={20} />
        </button>
        <div>
          <h1 className="text-2xl font-bold">Collaboration</h1>
          <p className="text-sm text-kst-text-muted">Profiles, team sharing, approvals, and audit log</p>
        </div>
      </header>
      <nav className="flex gap-1 border-b border-kst-border" role="tablist">
        {tabs.map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={t === tab}
            onClick={() => setTab(t)}
            className={`-mb-px border-b-2 px-4 py-2 text-sm ${
              t === tab ? 'border-kst-primary text-kst-primary' : 'border-transparent text-kst-text-muted hover:text-kst-text'
            }`}
          >
            {t}
          </button>
        ))}
      </nav>
      {/* Each tab's state lives while the tab is shown. */}
      {tab === 'Profiles' && <ProfilesTab />}
      {tab === 'Team' && <TeamTab />}
      {tab === 'Approvals' && <ApprovalsTab />}
      {tab === 'Audit Log' && <AuditLogTab />}
    </div>
  );
}

export default CollaborationPage;
