// "Ask Your AI": the user copies a prompt into their own AI coding assistant, uploads the .json
// file it saved, and reviews the corrected answers before they fill the data-safety form.
// Everything shown of the reply is plain text.

import { formatCount } from '../api/figures';
import { useEffect, useRef, useState } from 'react';
import { Check, ChevronDown, ChevronUp, Copy, FileJson, Upload, X } from 'lucide-react';
import { copyToClipboard } from '../api/utils';
import { open as openDialog } from '../shell/dialog';
import { readTextFile } from '../shell/fs';
import {
  dataSafetyPrompt,
  parseDataSafetyImport,
  type DataSafetyImportData,
  type DataSafetyImportResult,
} from './dataSafetyImport';
import { accountMethodShortLabel, entryCollectionPurposes, prettifyFeatureKey } from './dataSafetyTaxonomy';
import { useFileDrop } from './useFileDrop';

export interface AskYourAiDialogProps {
  appName: string;
  onApply: (data: DataSafetyImportData) => void;
  onClose: () => void;
}

type Stage = 'prompt' | 'paste' | 'review';

const stages: { id: Stage; label: string }[] = [
  { id: 'prompt', label: 'Copy prompt' },
  { id: 'paste', label: 'Upload file' },
  { id: 'review', label: 'Review & apply' },
];

const subtitles: Record<Stage, string> = {
  prompt: 'Copy this prompt and paste it into your AI assistant',
  paste: 'Upload the .json file from your AI',
  review: 'Review what your AI found',
};

const collapsedNotesLength = 200;
const copiedPauseMs = 1000;

/** The dropped file to take: the first .json one, else the first. */
export function pickDroppedFile(paths: readonly string[]): string | undefined {
  return paths.find((p) => p.toLowerCase().endsWith('.json')) ?? paths[0];
}

export function fileDisplayName(path: string): string {
  const name = path.split(/[/\\]/).pop() ?? '';
  return name || 'file.json';
}

function ProgressLine({ stage }: { stage: Stage }) {
  const index = stages.findIndex((s) => s.id === stage);
  return (
    <ol className="flex items-center gap-2 border-b border-kst-border px-6 py-3 text-xs">
      {stages.map((s, i) => (
        <li
          key={s.id}
          aria-current={i === index ? 'step' : undefined}
          className={`flex items-center gap-1.5 ${i === index ? 'font-semibold text-kst-primary' : i < index ? 'text-kst-success' : 'text-kst-text-muted'}`}
        >
          {i < index ? <Check className="h-3.5 w-3.5" aria-hidden /> : <span className="font-mono">{i + 1}</span>}
          {s.label}
          {i < stages.length - 1 && <span className="mx-1 text-kst-text-muted">—</span>}
        </li>
      ))}
    </ol>
  );
}

function Tile({ label, value }: { label: string; value: string }) {
  return (
    <div className="rounded-lg border border-kst-border bg-kst-surface-alt p-3">
      <p className="text-xs text-kst-text-muted">{label}</p>
      <p className="text-sm font-semibold text-kst-text">{value}</p>
    </div>
  );
}

function Chips({ items }: { items: string[] }) {
  return (
    <div className="flex flex-wrap gap-1.5">
      {items.map((item) => (
        <span key={item} className="rounded-full bg-kst-primary/10 px-2 py-0.5 text-xs text-kst-primary">
          {item}
        </span>
      ))}
    </div>
  );
}

function Review({ result }: { result: Extract<DataSafetyImportResult, { success: true }> }) {
  const [notesOpen, setNotesOpen] = useState(false);
  const { data, warnings, aiNotes } = result;
  const longNotes = aiNotes !== undefined && aiNotes.length > collapsedNotesLength;
  const yesNo = (v: boolean) => (v ? 'Yes' : 'No');

  return (
    <div className="flex flex-col gap-4">
      <div>
        <p className="font-semibold text-kst-success">Successfully parsed!</p>
        <p className="text-sm text-kst-text-dim">Review the results below, then click "Apply" to fill the form.</p>
      </div>
      {warnings.length > 0 && (
        <div className="rounded-lg border border-kst-warning/30 bg-kst-warning/10 p-3 text-xs text-kst-text">
          <p className="mb-1 font-semibold">Notes:</p>
          {warnings.map((w, i) => (
            <p key={i}>• {w}</p>
          ))}
        </div>
      )}
      {aiNotes !== undefined && (
        <div className="rounded-lg border border-kst-border p-3 text-xs text-kst-text-dim">
          <div className="mb-1 flex items-center justify-between">
            <p className="font-semibold text-kst-text">AI Reasoning & Notes</p>
            {longNotes && (
              <button
                type="button"
                onClick={() => setNotesOpen((o) => !o)}
                className="flex items-center gap-1 text-kst-primary"
              >
                {notesOpen ? <ChevronUp className="h-3.5 w-3.5" aria-hidden /> : <ChevronDown className="h-3.5 w-3.5" aria-hidden />}
                {notesOpen ? 'Show less' : 'Show all'}
              </button>
            )}
          </div>
          {notesOpen || !longNotes ? (
            <p data-testid="ai-notes" className="max-h-48 overflow-y-auto whitespace-pre-wrap">
              {aiNotes}
            </p>
          ) : (
            <p data-testid="ai-notes" className="whitespace-pre-wrap">
              {`${aiNotes.slice(0, collapsedNotesLength).trim()}...`}
            </p>
          )}
        </div>
      )}
      <div className="grid grid-cols-4 gap-2">
        <Tile label="Collects Data" value={yesNo(data.collectsData)} />
        <Tile label="Encrypted" value={data.encryptsInTransit ? 'Yes (HTTPS)' : 'No'} />
        <Tile label="User Deletion" value={yesNo(data.allowsDeletion)} />
        <Tile label="Shares Data" value={yesNo(data.sharesData)} />
      </div>
      {data.dataTypes.length > 0 && (
        <div>
          <p className="mb-2 text-sm font-semibold text-kst-text">Data types ({data.dataTypes.length})</p>
          <ul className="flex flex-col gap-1.5">
            {data.dataTypes.map((entry) => {
              const how = [entry.collected && 'Collected', entry.shared && 'Shared'].filter(Boolean).join(' & ');
              const purposes = entryCollectionPurposes(entry);
              return (
                <li key={entry.type} className="rounded-lg bg-kst-surface-alt p-2 text-xs">
                  <p className="font-semibold text-kst-text">{entry.type}</p>
                  <p className="text-kst-text-dim">
                    {how}
                    {' • '}
                    {entry.isOptional ? 'Optional' : 'Required'}
                    {entry.isEphemeral && ' • Ephemeral'}
                  </p>
                  {purposes.length > 0 && <p className="text-kst-text-dim">Collected for: {purposes.join(', ')}</p>}
                  {entry.shared && <p className="text-kst-text-dim">Shared for: {entry.sharingPurposes.join(', ')}</p>}
                </li>
              );
            })}
          </ul>
        </div>
      )}
      {(data.accountCreationMethods.length > 0 || data.noAccountCreation) && (
        <div>
          <p className="mb-1 text-sm font-semibold text-kst-text">Account Creation</p>
          {data.noAccountCreation ? (
            <p className="text-xs text-kst-text-dim">No account creation</p>
          ) : (
            <Chips items={data.accountCreationMethods.map(accountMethodShortLabel)} />
          )}
        </div>
      )}
      <div>
        <p className="mb-1 text-sm font-semibold text-kst-text">Financial Features</p>
        {data.noFinancialFeatures || data.financialFeatures.length === 0 ? (
          <p className="text-xs text-kst-text-dim">No financial features</p>
        ) : (
          <Chips items={data.financialFeatures.map(prettifyFeatureKey)} />
        )}
      </div>
      <div>
        <p className="mb-1 text-sm font-semibold text-kst-text">Health Features</p>
        {data.noHealthFeatures || data.healthFeatures.length === 0 ? (
          <p className="text-xs text-kst-text-dim">No health features</p>
        ) : (
          <Chips items={data.healthFeatures.map(prettifyFeatureKey)} />
        )}
      </div>
    </div>
  );
}

export function AskYourAiDialog({ appName, onApply, onClose }: AskYourAiDialogProps) {
  const [stage, setStage] = useState<Stage>('prompt');
  const [copied, setCopied] = useState(false);
  const [copyFailed, setCopyFailed] = useState(false);
  const [fileName, setFileName] = useState<string | null>(null);
  const [fileText, setFileText] = useState<string | null>(null);
  const [result, setResult] = useState<DataSafetyImportResult | null>(null);
  const prompt = dataSafetyPrompt(appName);
  // Each load gets a number; a read that answers after a later one was started is dropped.
  const loadCount = useRef(0);
  const alive = useRef(true);
  const timer = useRef<ReturnType<typeof setTimeout>>();

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      loadCount.current += 1;
      clearTimeout(timer.current);
    };
  }, []);

  const parse = (text: string) => {
    const parsed = parseDataSafetyImport(text);
    setResult(parsed);
    if (parsed.success) setStage('review');
  };

  const loadFile = async (path: string) => {
    const load = ++loadCount.current;
    const current = () => alive.current && loadCount.current === load;
    let text: string;
    try {
      text = await readTextFile(path);
    } catch (error) {
      if (!current()) return;
      setFileName(null);
      setFileText(null);
      setResult({ success: false, error: `Could not read file: ${String(error)}`, warnings: [] });
      return;
    }
    if (!current()) return;
    setFileName(fileDisplayName(path));
    setFileText(text);
    parse(text);
  };

  const browse = async () => {
    try {
      const path = await openDialog({ multiple: false, filters: [{ name: 'JSON', extensions: ['json'] }] });
      if (path && alive.current) await loadFile(path);
    } catch (error) {
      console.error('[Kestrava] The file dialog failed:', error);
    }
  };

  const dragOver = useFileDrop(stage === 'paste', (paths) => {
    const path = pickDroppedFile(paths);
    if (path) void loadFile(path);
  });

  const copyPrompt = async () => {
    const ok = await copyToClipboard(prompt);
    if (!alive.current) return;
    setCopyFailed(!ok);
    if (!ok) return;
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      setCopied(false);
      setStage('paste');
    }, copiedPauseMs);
  };

  const backToPrompt = () => {
    loadCount.current += 1;
    setFileName(null);
    setFileText(null);
    setResult(null);
    setStage('prompt');
  };

  const failure = result && !result.success ? result.error : null;

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/70 p-4">
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Ask Your AI"
        className="flex max-h-full w-full max-w-2xl flex-col overflow-hidden rounded-xl border border-kst-border bg-kst-surface"
      >
        <header className="flex items-start justify-between px-6 pt-5 pb-3">
          <div>
            <h2 className="text-lg font-semibold text-kst-text">Ask Your AI</h2>
            <p className="text-sm text-kst-text-dim">{subtitles[stage]}</p>
          </div>
          <button type="button" onClick={onClose} aria-label="Close" className="rounded p-1 text-kst-text-muted hover:text-kst-text">
            <X className="h-5 w-5" />
          </button>
        </header>
        <ProgressLine stage={stage} />

        <div className="min-h-0 flex-1 overflow-y-auto px-6 py-4">
          {stage === 'prompt' && (
            <div className="flex flex-col gap-3">
              <p className="text-sm text-kst-text-dim">
                <span className="font-semibold text-kst-text">How it works:</span> Copy this prompt and paste it into your AI
                coding assistant (Claude, ChatGPT, Cursor, etc.) while it has access to your project. Ask it to{' '}
                <strong className="text-kst-text">save the response as a .json file</strong>, then upload that file in the next
                step. We'll parse everything automatically.
              </p>
              <div className="relative">
                <pre className="max-h-64 overflow-y-auto whitespace-pre-wrap rounded-lg border border-kst-border bg-kst-bg p-3 font-mono text-[11px] text-kst-text-dim">
                  {prompt}
                </pre>
                <button
                  type="button"
                  onClick={() => void copyPrompt()}
                  className="absolute right-2 top-2 flex items-center gap-1 rounded-md bg-kst-primary px-2.5 py-1 text-xs font-semibold text-kst-bg"
                >
                  {copied ? <Check className="h-3.5 w-3.5" aria-hidden /> : <Copy className="h-3.5 w-3.5" aria-hidden />}
                  {copied ? ' Copied!' : 'Copy Prompt'}
                </button>
              </div>
              {copyFailed && (
                <p role="alert" className="text-xs text-kst-error">
                  The prompt could not be copied. Select it above and copy it by hand.
                </p>
              )}
              <p className="text-xs text-kst-text-muted">
                After copying, paste this into your AI assistant. Ask it to save the result as a .json file, then come back.
              </p>
            </div>
          )}

          {stage === 'paste' && (
            <div className="flex flex-col gap-3">
              <p className="text-sm text-kst-text-dim">
                Upload the .json file your AI assistant generated. If it answered in the chat instead, ask it to "save that as a
                .json file".
              </p>
              <button
                type="button"
                onClick={() => void browse()}
                data-testid="drop-zone"
                className={`flex flex-col items-center gap-2 rounded-xl border-2 border-dashed p-8 text-sm transition-colors ${
                  dragOver ? 'border-kst-primary bg-kst-primary/10' : 'border-kst-border hover:border-kst-primary/50'
                }`}
              >
                {dragOver ? (
                  <>
                    <Upload className="h-8 w-8 text-kst-primary" aria-hidden />
                    <span className="font-semibold text-kst-primary">Drop it here!</span>
                  </>
                ) : fileName !== null && fileText !== null ? (
                  <>
                    <FileJson className="h-8 w-8 text-kst-primary" aria-hidden />
                    <span className="font-semibold text-kst-text">{fileName}</span>
                    <span className="text-xs text-kst-text-dim">{formatCount(fileText.length)} characters loaded</span>
                    <span className="text-xs text-kst-text-muted">Click or drop to replace</span>
                  </>
                ) : (
                  <>
                    <Upload className="h-8 w-8 text-kst-text-muted" aria-hidden />
                    <span className="font-semibold text-kst-text">Drop .json file here</span>
                    <span className="text-xs text-kst-text-muted">or click to browse files</span>
                  </>
                )}
              </button>
              {failure && (
                <p role="alert" className="rounded-lg border border-kst-error/30 bg-kst-error/10 p-3 text-sm text-kst-error">
                  {failure}
                </p>
              )}
            </div>
          )}

          {stage === 'review' && result?.success && <Review result={result} />}
        </div>

        <footer className="flex justify-between gap-2 border-t border-kst-border px-6 py-3">
          {stage === 'prompt' && (
            <>
              <button type="button" onClick={onClose} className="rounded-lg px-4 py-2 text-sm text-kst-text-dim hover:text-kst-text">
                Cancel
              </button>
              <button
                type="button"
                onClick={() => setStage('paste')}
                className="rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg"
              >
                I've copied it — Next →
              </button>
            </>
          )}
          {stage === 'paste' && (
            <>
              <button type="button" onClick={backToPrompt} className="rounded-lg px-4 py-2 text-sm text-kst-text-dim hover:text-kst-text">
                ← Back
              </button>
              {fileText !== null && failure && (
                <button
                  type="button"
                  onClick={() => parse(fileText)}
                  className="rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg"
                >
                  Retry Parse →
                </button>
              )}
            </>
          )}
          {stage === 'review' && result?.success && (
            <>
              <button
                type="button"
                onClick={() => setStage('paste')}
                className="rounded-lg px-4 py-2 text-sm text-kst-text-dim hover:text-kst-text"
              >
                ← Back
              </button>
              <button
                type="button"
                onClick={() => {
                  onApply(result.data);
                  onClose();
                }}
                className="rounded-lg bg-kst-primary px-4 py-2 text-sm font-semibold text-kst-bg"
              >
                Apply to Form
              </button>
            </>
          )}
        </footer>
      </div>
    </div>
  );
}
