import { useEffect, useRef, useState, type SVGProps } from 'react';
import { Check, Download, Loader2, Moon, Sun } from 'lucide-react';
import { errorText } from '../errors/index';
import type { ReportTheme } from './reportKit';
import { reportFileName } from './reportFileName';
import { saveReportFile } from './saveReportFile';

/** The icon set's flat-trend symbol: one horizontal stroke. */
export function MinusIcon({ size = 24, strokeWidth = 2, ...props }: SVGProps<SVGSVGElement> & { size?: number | string }) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      {...props}
    >
      <path d="M5 12h14" />
    </svg>
  );
}

export const EXPORT_MESSAGE_MS = 2500;

interface PdfExportButtonProps {
  /** Draws the report in the theme and returns the file's bytes. */
  onExport: (theme: ReportTheme) => Uint8Array | Promise<Uint8Array>;
  /** The report's name; the proposed file name is made from it. */
  filename: string;
  className?: string;
}

type Message = { kind: 'done' | 'failed'; text: string } | null;

/** What an export button says when the report, the dialog or the write failed. */
export const exportFailureText = (e: unknown) => {
  const text = errorText(e).replace(/\s+/g, ' ').trim();
  return `Export failed${text ? `: ${text.length > 80 ? `${text.slice(0, 79)}…` : text}` : ''}`;
};

/** Switches the background a report is exported with; dark is what the pages show, light prints better. */
export function ReportThemeToggle({ theme, onChange }: { theme: ReportTheme; onChange: (t: ReportTheme) => void }) {
  const light = theme === 'light';
  return (
    <button
      type="button"
      onClick={() => onChange(light ? 'dark' : 'light')}
      title={
        light
          ? 'Export with light background — click to switch to dark'
          : 'Export with dark background — click to switch to light (print-friendly)'
      }
      className="flex items-center gap-1.5 rounded-lg border border-kst-border bg-kst-surface px-3 py-1.5 text-xs text-kst-text-dim hover:text-kst-text"
    >
      {light ? <Sun className="h-3.5 w-3.5" /> : <Moon className="h-3.5 w-3.5" />}
      {light ? 'Light Export' : 'Dark Export'}
    </button>
  );
}

export function PdfExportButton({ onExport, filename, className }: PdfExportButtonProps) {
  const [theme, setTheme] = useState<ReportTheme>('dark');
  const [message, setMessage] = useState<Message>(null);
  const [busy, setBusy] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (timer.current) clearTimeout(timer.current);
    };
  }, []);

  const show = (next: Message) => {
    if (!mounted.current) return;
    if (timer.current) clearTimeout(timer.current);
    setMessage(next);
    timer.current = setTimeout(() => {
      timer.current = null;
      if (mounted.current) setMessage(null);
    }, EXPORT_MESSAGE_MS);
  };

  const exportPdf = async () => {
    if (busy) return;
    setBusy(true);
    setMessage(null);
    try {
      const bytes = await onExport(theme);
      const path = await saveReportFile(bytes, reportFileName(filename));
      // A cancelled dialog is the user's choice: nothing to say.
      if (path) show({ kind: 'done', text: 'PDF exported!' });
    } catch (e) {
      console.error('[Kestrava] PDF export failed:', e);
      show({ kind: 'failed', text: exportFailureText(e) });
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  return (
    <div className={`flex items-center gap-2 ${className ?? ''}`}>
      <button
        type="button"
        onClick={() => void exportPdf()}
        disabled={busy}
        className="flex items-center gap-1.5 rounded-lg bg-kst-primary px-3 py-1.5 text-xs font-semibold text-kst-bg hover:opacity-90 disabled:opacity-60"
      >
        {busy ? <Loader2 className="h-3.5 w-3.5 animate-spin" /> : <Download className="h-3.5 w-3.5" />}
        Export PDF
      </button>
      <ReportThemeToggle theme={theme} onChange={setTheme} />
      {message && (
        <span
          role="status"
          className={`flex items-center gap-1 text-xs ${message.kind === 'done' ? 'text-kst-primary' : 'text-red-400'}`}
        >
          {message.kind === 'done' && <Check className="h-3.5 w-3.5" />}
          {message.text}
        </span>
      )}
    </div>
  );
}
