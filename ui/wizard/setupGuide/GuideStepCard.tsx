// The guide's building blocks: one collapsible card per console task, and the lines inside it.
// Every value shown may come from an AI reply or a typed field; it is rendered as text only.

import { formatWhole } from '../../api/figures';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { AlertTriangle, Check, CheckCircle2, ChevronDown, ChevronRight, Circle, Copy, type LucideIcon } from 'lucide-react';
import { copyToClipboard } from '../../api/utils';

export function ApiBadge() {
  return (
    <span className="rounded bg-kst-info/15 px-1.5 py-0.5 font-mono text-[10px] font-semibold uppercase text-kst-info">
      API
    </span>
  );
}

export interface GuideStepCardProps {
  number: number;
  title: string;
  icon: LucideIcon;
  consolePath: string;
  ticked: boolean;
  onToggle: () => void;
  api?: boolean;
  children: ReactNode;
}

export function GuideStepCard({ number, title, icon: Icon, consolePath, ticked, onToggle, api = false, children }: GuideStepCardProps) {
  const [expanded, setExpanded] = useState(!ticked);
  // Ticking puts a finished task out of the way; unticking brings it back.
  const toggle = () => {
    setExpanded(ticked);
    onToggle();
  };
  const bodyId = `guide-card-${number}`;
  return (
    <section
      aria-label={`${number}. ${title}`}
      className={`min-w-0 rounded-lg border ${ticked ? 'border-kst-success/30 bg-kst-success/5' : 'border-kst-border bg-kst-surface-alt/40'}`}
    >
      <div className="flex min-w-0 items-center gap-2 px-3 py-2.5">
        <button
          type="button"
          onClick={toggle}
          title={ticked ? 'Mark incomplete' : 'Mark complete'}
          aria-label={ticked ? 'Mark incomplete' : 'Mark complete'}
          aria-pressed={ticked}
          className="shrink-0 rounded-full text-kst-text-dim hover:text-kst-primary"
        >
          {ticked ? <CheckCircle2 className="h-5 w-5 text-kst-success" /> : <Circle className="h-5 w-5" />}
        </button>
        <button
          type="button"
          onClick={() => setExpanded((v) => !v)}
          aria-expanded={expanded}
          aria-controls={bodyId}
          className="flex min-w-0 flex-1 items-center gap-2 text-left"
        >
          <Icon className="h-4 w-4 shrink-0 text-kst-primary" aria-hidden />
          <span className="min-w-0 flex-1">
            <span className="flex min-w-0 items-center gap-2">
              <span className={`truncate text-sm font-semibold ${ticked ? 'text-kst-text-dim line-through' : 'text-kst-text'}`}>
                {formatWhole(number)}. {title}
              </span>
              {api && <ApiBadge />}
            </span>
            <span className="block truncate font-mono text-[11px] text-kst-text-dim">{consolePath}</span>
          </span>
          {expanded ? (
            <ChevronDown className="h-4 w-4 shrink-0 text-kst-text-dim" aria-hidden />
          ) : (
            <ChevronRight className="h-4 w-4 shrink-0 text-kst-text-dim" aria-hidden />
          )}
        </button>
      </div>
      {expanded && (
        <div id={bodyId} className="flex min-w-0 flex-col gap-2 border-t border-kst-border/60 px-4 py-3 text-sm text-kst-text-muted">
          {children}
          {!api && (
            <button
              type="button"
              onClick={toggle}
              className={`mt-1 self-start rounded-lg px-3 py-1.5 text-xs font-semibold ${
                ticked
                  ? 'border border-kst-border text-kst-text-dim hover:text-kst-text'
                  : 'bg-kst-primary/15 text-kst-primary hover:bg-kst-primary/25'
              }`}
            >
              {ticked ? 'Undo' : "Done — I've entered this ✓"}
            </button>
          )}
        </div>
      )}
    </section>
  );
}

export function GuideBullet({ text, bold = false }: { text: ReactNode; bold?: boolean }) {
  return (
    <p className={`flex min-w-0 gap-2 break-words ${bold ? 'font-semibold text-kst-text' : ''}`}>
      <span aria-hidden className="text-kst-primary">
        •
      </span>
      <span className="min-w-0">{text}</span>
    </p>
  );
}

export function GuideAnswer({ label, value }: { label: string; value: string }) {
  return (
    <div className="min-w-0">
      <p className="text-[11px] text-kst-text-dim">{label}</p>
      <p className="mt-0.5 flex min-w-0 items-start gap-1.5 rounded-md bg-kst-primary/10 px-2 py-1 text-sm font-medium text-kst-primary">
        <Check className="mt-0.5 h-3.5 w-3.5 shrink-0" aria-hidden />
        <span className="min-w-0 break-words">{value}</span>
      </p>
    </div>
  );
}

const copiedMs = 1500;

export function GuideCopyValueRow({ label, value }: { label: string; value: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      clearTimeout(timer.current);
    };
  }, []);
  if (!value) return null;
  const copy = async () => {
    const ok = await copyToClipboard(value);
    if (!alive.current) return;
    clearTimeout(timer.current);
    setCopied(ok);
    if (ok) timer.current = setTimeout(() => setCopied(false), copiedMs);
  };
  return (
    <div className="flex min-w-0 items-start gap-2 rounded-md border border-kst-border bg-kst-bg/60 px-2.5 py-1.5">
      <div className="min-w-0 flex-1">
        <p className="text-[11px] text-kst-text-dim">{label}</p>
        <p className="whitespace-pre-wrap break-all font-mono text-xs text-kst-text">{value}</p>
      </div>
      <button
        type="button"
        onClick={() => void copy()}
        title="Copy to clipboard"
        aria-label={`Copy ${label}`}
        className="shrink-0 rounded p-1 text-kst-text-dim hover:bg-kst-surface-alt hover:text-kst-text"
      >
        {copied ? <Check className="h-4 w-4 text-kst-success" aria-label="Copied" /> : <Copy className="h-4 w-4" />}
      </button>
    </div>
  );
}

export function GuideBox({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="flex min-w-0 flex-col gap-2 rounded-md border border-kst-border bg-kst-bg/40 p-3">
      <p className="font-mono text-xs font-semibold uppercase tracking-wide text-kst-text">{title}</p>
      {children}
    </div>
  );
}

export function GuideWarning({ children }: { children: ReactNode }) {
  return (
    <p role="note" className="flex min-w-0 gap-2 rounded-md border border-kst-warning/30 bg-kst-warning/10 px-2.5 py-2 text-xs text-kst-warning">
      <AlertTriangle className="mt-0.5 h-3.5 w-3.5 shrink-0" aria-hidden />
      <span className="min-w-0 break-words">{children}</span>
    </p>
  );
}

export function GuideSubheading({ text }: { text: string }) {
  return <p className="mt-1 text-xs font-semibold text-kst-text">{text}</p>;
}
