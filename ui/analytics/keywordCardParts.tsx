// Pieces the Keywords tab's AI cards share.

import type { ReactNode } from 'react';

export const GEMINI_KEY_HINT = 'Make sure your Gemini API key is configured in Settings.';

export function GeminiTag() {
  return <span className="rounded-full bg-kst-primary/10 px-2 py-0.5 font-mono text-[10px] text-kst-primary">Powered by Gemini</span>;
}

export function RunButton({ onClick, disabled, children }: { onClick: () => void; disabled?: boolean; children: ReactNode }) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      className="ml-auto shrink-0 rounded-lg border border-kst-primary/40 px-3 py-1.5 text-xs font-semibold text-kst-primary hover:bg-kst-primary/10 disabled:cursor-not-allowed disabled:opacity-50"
    >
      {children}
    </button>
  );
}

export function CardError({ error }: { error: string }) {
  return (
    <div role="alert" className="rounded-lg border border-red-500/30 bg-red-500/10 p-3 text-xs">
      <p className="break-words text-red-400">{error}</p>
      <p className="mt-1 text-kst-text-dim">{GEMINI_KEY_HINT}</p>
    </div>
  );
}
