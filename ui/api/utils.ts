// Small helpers many pages share: links out, the clipboard, score colours.

import { writeText } from '../shell/clipboard';

// The only schemes the opener may hand to the system, and the only ones worth a new window.
const externalSchemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);

function externalScheme(url: string): boolean {
  try {
    return externalSchemes.has(new URL(url).protocol);
  } catch {
    return false;
  }
}

function openInNewWindow(url: string): void {
  window.open(url, '_blank', 'noopener,noreferrer');
}

/**
 * Opens a web page (or a mailto/tel address) in the system's handler; falls back to a new
 * browser window. Any other address (file:, javascript:, app-internal) is refused and logged,
 * never opened inside the app. Never rejects.
 */
export async function openExternalUrl(url: string): Promise<void> {
  if (!externalScheme(url)) {
    console.warn('[Kestrava] Refused to open URL with an unsupported scheme:', url);
    return;
  }
  try {
    const opener: { openUrl?: unknown } = await import('../shell/opener');
    if (typeof opener.openUrl !== 'function') {
      openInNewWindow(url);
      return;
    }
    await (opener.openUrl as (target: string) => Promise<void>)(url);
  } catch (error) {
    console.error('[Kestrava] Failed to open URL:', url, error);
    try {
      openInNewWindow(url);
    } catch (fallbackError) {
      console.error('[Kestrava] Failed to open URL:', url, fallbackError);
    }
  }
}

/** Copies a text; true when the clipboard facility or the browser's clipboard took it. */
export async function copyToClipboard(text: string): Promise<boolean> {
  try {
    await writeText(text);
    return true;
  } catch (facilityError) {
    try {
      if (!navigator.clipboard?.writeText) throw new Error('no clipboard interface');
      await navigator.clipboard.writeText(text);
      return true;
    } catch (browserError) {
      console.warn('[Kestrava] Copy to clipboard failed:', facilityError, browserError);
      return false;
    }
  }
}

function scoreBand<T>(score: number, good: T, fair: T, poor: T): T {
  if (score >= 75) return good;
  if (score >= 50) return fair;
  return poor;
}

/** Text colour of a score from 0 to 100. */
export function scoreTextClass(score: number): string {
  return scoreBand(score, 'text-green-400', 'text-amber-400', 'text-red-400');
}

/** Bar colour of a score from 0 to 100. */
export function scoreBarClass(score: number): string {
  return scoreBand(score, 'bg-green-400', 'bg-amber-400', 'bg-red-400');
}

/** Panel background and border of a score from 0 to 100. */
export function scorePanelClass(score: number): string {
  return scoreBand(
    score,
    'bg-green-500/10 border-green-500/20',
    'bg-amber-500/10 border-amber-500/20',
    'bg-red-500/10 border-red-500/20',
  );
}
