// What changed for the selected app since an earlier visit of the dashboard: the snapshot kept per
// package, the alerts drawn from comparing it with the present state, and the keeper that decides
// when a new snapshot is written.

import { Award, FilePen, Info, MessageSquare, Star, TrendingDown, TrendingUp, type LucideIcon } from 'lucide-react';
import { formatChange, formatCount, formatPercent, formatScore, formatScoreOutOf, readScore } from '../api/figures';
import { computeAsoScore, type AsoDraftInput } from '../research/aso';
import { isDraftReadFor } from '../publishing/useListingDraftStore';
import { asNumber, asText, isRecord } from './prompts/replyShape';
import { negativeShare, readReviewSummary, reviewSummaryOf, reviewTotal, type ReviewSummary } from './reviewSummary';

export const SNAPSHOT_INTERVAL_MS = 300_000;

/** The stored document; exactly these six keys. */
export interface SessionSnapshot {
  packageName: string;
  asoScore: number | null;
  hasDraft: boolean;
  reviewSentiment: ReviewSummary | null;
  brandScore: number | null;
  savedAt: string;
}

export type AlertType = 'aso-improved' | 'aso-declined' | 'new-reviews' | 'sentiment-shift' | 'draft-reminder' | 'brand-change';

export interface SessionAlert {
  id: string;
  type: AlertType | string;
  title: string;
  detail: string;
}

/** The draft store's parts the snapshot and the alerts read. */
export interface AlertDraft extends AsoDraftInput {
  packageName: string;
  isLoading: boolean;
  loadError: string | null;
  isDirty: boolean;
  remoteAssets: { loaded: boolean };
}

/**
 * True when the draft store holds `packageName` completely: its own app, not half-way through a
 * load (the research loader's flag) and with its store images listed (the editor's last step).
 * Anything less would score the blank or the previous app's draft under this package.
 */
export function isDraftLoadedFor(draft: AlertDraft, packageName: string): boolean {
  return isDraftReadFor(draft, packageName) && draft.remoteAssets.loaded;
}

/**
 * The `overallScore` of a cached brand result (stored already corrected against its factors),
 * held to 0..100 like the ASO tab shows it; null without a result.
 */
export function brandScoreOf(brand: unknown): number | null {
  if (!isRecord(brand)) return null;
  return Math.min(100, Math.max(0, asNumber(brand.overallScore) ?? 0));
}

export interface SnapshotInput {
  packageName: string;
  draft: AsoDraftInput;
  /** A stored, unpublished draft or unsaved edits of this app. */
  hasDraft: boolean;
  reviewIntel: unknown;
  brand: unknown;
  savedAt: Date;
}

export function buildSessionSnapshot(input: SnapshotInput): SessionSnapshot {
  return {
    packageName: input.packageName,
    asoScore: computeAsoScore(input.draft).score,
    hasDraft: input.hasDraft,
    reviewSentiment: reviewSummaryOf(input.reviewIntel),
    brandScore: brandScoreOf(input.brand),
    savedAt: input.savedAt.toISOString(),
  };
}

/** A stored snapshot in its shape; anything but an object reads as no snapshot. */
export function readSessionSnapshot(value: unknown): SessionSnapshot | null {
  if (!isRecord(value)) return null;
  return {
    packageName: asText(value.packageName),
    asoScore: asNumber(value.asoScore) ?? null,
    hasDraft: value.hasDraft === true,
    reviewSentiment: readReviewSummary(value.reviewSentiment),
    brandScore: asNumber(value.brandScore) ?? null,
    savedAt: asText(value.savedAt),
  };
}

export interface PresentState {
  asoScore: number;
  reviewIntel: unknown;
  brand: unknown;
}

const OUT_OF_100 = { low: 0, high: 100 } as const;

/** The alerts since `previous`, in the order the banner lists them. */
export function computeSessionAlerts(previous: SessionSnapshot, present: PresentState): SessionAlert[] {
  const alerts: SessionAlert[] = [];

  // A stored snapshot is read back as it was written, so its scores are held to the scale here.
  const current = readScore(present.asoScore, OUT_OF_100) ?? 0;
  const asoBefore = readScore(previous.asoScore, OUT_OF_100);
  if (asoBefore !== null && asoBefore !== current) {
    const difference = current - asoBefore;
    const change = formatChange(difference, OUT_OF_100);
    const scores = `${formatScore(asoBefore, OUT_OF_100)} → ${formatScoreOutOf(current, OUT_OF_100)}`;
    alerts.push(
      difference > 0
        ? { id: 'aso-up', type: 'aso-improved', title: `ASO Score improved +${change}`, detail: scores }
        : {
            id: 'aso-down',
            type: 'aso-declined',
            title: `ASO Score dropped -${change}`,
            detail: `${scores} — review your listing`,
          },
    );
  }

  if (previous.hasDraft) {
    alerts.push({
      id: 'draft',
      type: 'draft-reminder',
      title: 'Unsaved draft detected',
      detail: 'You have unpublished changes — review and publish when ready',
    });
  }

  const sentiment = reviewSummaryOf(present.reviewIntel);
  if (sentiment && previous.reviewSentiment) {
    const before = reviewTotal(previous.reviewSentiment);
    const now = reviewTotal(sentiment);
    if (now > before) {
      alerts.push({ id: 'new-reviews', type: 'new-reviews', title: `${formatCount(now - before)} new review(s) analyzed`, detail: `Total analyzed: ${formatCount(now)} reviews` });
    }
    const shareBefore = negativeShare(previous.reviewSentiment);
    const shareNow = negativeShare(sentiment);
    if (shareNow - shareBefore > 10) {
      alerts.push({
        id: 'sentiment',
        type: 'sentiment-shift',
        title: 'Negative sentiment rising',
        detail: `Negative reviews: ${formatPercent(shareBefore)} → ${formatPercent(shareNow)}`,
      });
    }
  }

  const brand = brandScoreOf(present.brand);
  const brandBefore = readScore(previous.brandScore, OUT_OF_100);
  if (brand !== null && brandBefore !== null) {
    const difference = brand - brandBefore;
    if (Math.abs(difference) >= 5) {
      const rising = difference > 0;
      alerts.push({
        id: 'brand',
        type: 'brand-change',
        title: `Brand Authority ${rising ? 'improved' : 'dropped'} ${rising ? '+' : '-'}${formatChange(difference, OUT_OF_100)}`,
        detail: `${formatScore(brandBefore, OUT_OF_100)} → ${formatScoreOutOf(brand, OUT_OF_100)}`,
      });
    }
  }

  return alerts;
}

export function alertsHeading(count: number): string {
  return `${formatCount(count)} alert${count > 1 ? 's' : ''} since last session`;
}

export interface AlertStyle {
  /** Icon background and colour. */
  tint: string;
  icon: LucideIcon;
}

const alertStyles: Record<AlertType, AlertStyle> = {
  'aso-improved': { tint: 'bg-emerald-500/15 text-emerald-400', icon: TrendingUp },
  'aso-declined': { tint: 'bg-red-500/15 text-red-400', icon: TrendingDown },
  'new-reviews': { tint: 'bg-blue-500/15 text-blue-400', icon: MessageSquare },
  'sentiment-shift': { tint: 'bg-amber-500/15 text-amber-400', icon: Star },
  'draft-reminder': { tint: 'bg-kst-primary/15 text-kst-primary', icon: FilePen },
  'brand-change': { tint: 'bg-violet-500/15 text-violet-400', icon: Award },
};

const defaultStyle: AlertStyle = { tint: 'bg-kst-surface-alt text-kst-text-muted', icon: Info };

export function alertStyle(type: string): AlertStyle {
  return Object.prototype.hasOwnProperty.call(alertStyles, type) ? alertStyles[type as AlertType] : defaultStyle;
}

// ---------------------------------------------------------------------------------------------
// When snapshots are written

export interface KeptState {
  packageName: string;
  draft: AlertDraft;
}

export interface SnapshotKeeper {
  /**
   * The state shown from now on. Restarts the timer, which saves this state once it has stood for
   * `SNAPSHOT_INTERVAL_MS`; the returned function saves it when it is left (the next change, or
   * the banner going away) and stops the timer.
   */
  track(state: KeptState): () => void;
  /** Saves of `packageName` wait for this read, so they never overwrite what is being compared. */
  awaitRead(packageName: string, read: Promise<unknown>): void;
}

/**
 * One keeper per mount of the banner. `write` builds and stores the document for a state; only
 * the first save that can run does (a package is selected and its draft is fully loaded), until
 * the timer clears the flag again.
 */
export function createSnapshotKeeper(write: (state: KeptState) => Promise<void>, intervalMs = SNAPSHOT_INTERVAL_MS): SnapshotKeeper {
  let saved = false;
  const reads = new Map<string, Promise<unknown>>();

  const save = (state: KeptState) => {
    if (saved || !isDraftLoadedFor(state.draft, state.packageName)) return;
    saved = true;
    const read = reads.get(state.packageName) ?? Promise.resolve();
    // A snapshot that could not be read is not saved over: the banner shows why, and its Retry
    // reads it again (a new awaitRead) before the next save may run.
    void read
      .then(
        () => write(state),
        (e: unknown) => {
          saved = false;
          console.warn('[LaunchAlerts] The stored snapshot could not be read; nothing is saved over it:', e);
        },
      )
      .catch((e) => console.warn('[LaunchAlerts] Failed to save snapshot:', e));
  };

  return {
    track(state) {
      const timer = setTimeout(() => {
        saved = false;
        save(state);
      }, intervalMs);
      return () => {
        clearTimeout(timer);
        save(state);
      };
    },
    awaitRead(packageName, read) {
      reads.set(packageName, read);
    },
  };
}
