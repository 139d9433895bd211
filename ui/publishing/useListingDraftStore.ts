// The one app the listing editor edits and the research pages analyse, with its saved form.

import { create } from 'zustand';
import { addAuditEntry, deleteDraft, loadDraft, saveDraft, valueOrThrow } from '../db/index';
import { errorText } from '../errors/index';
import type { AppDetails, Listing } from '../api/types';
import {
  buildDraftDocument,
  defaultAssets,
  defaultRelease,
  defaultRemoteAssets,
  noDraftExtra,
  readDraftDocument,
  type DraftAssets,
  type DraftContent,
  type DraftExtra,
  type DraftField,
  type DraftRelease,
  type RemoteAssets,
} from './listingDraft';

export interface ListingDraftData extends DraftContent {
  remoteAssets: RemoteAssets;
  isDirty: boolean;
  isLoading: boolean;
  lastSaved: string | null;
  activeTab: number;
  /**
   * Why the stored draft of `packageName` could not be read, or null. While it is set the store
   * holds none of that draft: nothing may score it, feed a prompt with it or save over it.
   */
  loadError: string | null;
  /** What the stored draft holds that this version does not know; written back by a save. */
  extra: DraftExtra;
}

export interface ListingDraftState extends ListingDraftData {
  /**
   * Counts every change of the draft's contents. A save clears `isDirty` only when the count is
   * still what it was when the save took its copy, so edits made while a write is in flight stay
   * dirty.
   */
  changeCount: number;
  /**
   * Counts every switch to another app (reset, load). Database answers that arrive after a switch
   * belong to the app that was left and are dropped.
   */
  session: number;

  setField(field: DraftField, value: string): void;
  setAssets(assets: Partial<DraftAssets>): void;
  setRelease(release: Partial<DraftRelease>): void;
  setRemoteAssets(remote: Partial<RemoteAssets>): void;
  setTab(index: number): void;
  loadFromApi(data: { packageName: string; listing: Listing | null; details: AppDetails | null }): void;
  loadFromDraft(packageName: string): Promise<boolean>;
  saveToDraft(): Promise<void>;
  deleteDraftData(): Promise<void>;
  reset(): void;
}

export const initialDraftState: ListingDraftData = {
  packageName: '',
  appName: '',
  shortDescription: '',
  fullDescription: '',
  releaseNotes: '',
  category: '',
  contactEmail: '',
  contactPhone: '',
  contactWebsite: '',
  privacyPolicyUrl: '',
  assets: defaultAssets,
  release: defaultRelease,
  remoteAssets: defaultRemoteAssets,
  isDirty: false,
  isLoading: false,
  lastSaved: null,
  activeTab: 0,
  loadError: null,
  extra: noDraftExtra,
};

/**
 * True when the store holds the stored or live listing of `packageName` completely read: its own
 * app, not half-way through a load, and not a draft whose read failed.
 */
export function isDraftReadFor(draft: Pick<ListingDraftData, 'packageName' | 'isLoading' | 'loadError'>, packageName: string): boolean {
  return packageName !== '' && draft.packageName === packageName && !draft.isLoading && draft.loadError === null;
}

/** The line shown where a stored draft could not be read. */
export function draftLoadFailureText(appLabel: string, reason: string): string {
  return `Could not load the stored draft for ${appLabel}: ${reason}`;
}

const str = (value: string | null | undefined): string => value ?? '';

export const useListingDraftStore = create<ListingDraftState>()((set, get) => ({
  ...initialDraftState,
  changeCount: 0,
  session: 0,

  setField: (field, value) =>
    set((s) => ({ [field]: value, isDirty: true, changeCount: s.changeCount + 1 }) as Partial<ListingDraftState>),

  setAssets: (assets) =>
    set((s) => ({ assets: { ...s.assets, ...assets }, isDirty: true, changeCount: s.changeCount + 1 })),

  setRelease: (release) =>
    set((s) => ({ release: { ...s.release, ...release }, isDirty: true, changeCount: s.changeCount + 1 })),

  setRemoteAssets: (remote) => set((s) => ({ remoteAssets: { ...s.remoteAssets, ...remote } })),

  setTab: (index) => set({ activeTab: index }),

  loadFromApi: ({ packageName, listing, details }) =>
    set((s) => {
      const next: Partial<ListingDraftState> = {
        packageName,
        isDirty: false,
        changeCount: s.changeCount + 1,
        session: s.packageName === packageName ? s.session : s.session + 1,
      };
      if (listing) {
        next.appName = str(listing.title);
        next.shortDescription = str(listing.shortDescription);
        next.fullDescription = str(listing.fullDescription);
      }
      if (details) {
        next.contactEmail = str(details.contactEmail);
        next.contactPhone = str(details.contactPhone);
        next.contactWebsite = str(details.contactWebsite);
        next.privacyPolicyUrl = str(details.privacyPolicyUrl);
      }
      return next;
    }),

  loadFromDraft: async (packageName) => {
    const session = get().session + 1;
    set({ session });
    let doc: unknown;
    try {
      // An unreadable draft throws its reason (and where the db layer kept its text).
      doc = valueOrThrow(await loadDraft(packageName));
    } catch (e) {
      // The stored draft is there but unreadable: it is kept out of the store, and no listing
      // from elsewhere is put in its place.
      if (get().session === session) {
        set((s) => ({ packageName, loadError: errorText(e) || 'unknown error', isDirty: false, changeCount: s.changeCount + 1 }));
      }
      throw e;
    }
    // Another app was opened while the draft was read: this answer is not for it.
    if (get().session !== session || doc === null) return false;
    const { content, savedAt, extra } = readDraftDocument(doc, packageName);
    set((s) => ({ ...content, extra, loadError: null, isDirty: false, lastSaved: savedAt, changeCount: s.changeCount + 1 }));
    return true;
  },

  saveToDraft: async () => {
    const before = get();
    const packageName = before.packageName;
    // A draft that could not be read is still stored as it was; a save would replace it.
    if (!packageName || before.loadError !== null) return;
    const doc = buildDraftDocument(before, new Date(), before.extra);
    await saveDraft(packageName, doc);
    addAuditEntry('draft_saved', `App: ${before.appName || packageName}`, packageName).catch((e) =>
      console.warn('[Kestrava] Audit entry failed:', e),
    );
    const now = get();
    if (now.session !== before.session || now.packageName !== packageName) return;
    set({
      isDirty: now.changeCount === before.changeCount ? false : now.isDirty,
      // Overlapping saves may finish in any order; the newest document is the one stored last.
      lastSaved: now.lastSaved !== null && now.lastSaved > doc.savedAt ? now.lastSaved : doc.savedAt,
    });
  },

  deleteDraftData: async () => {
    const before = get();
    if (before.packageName) await deleteDraft(before.packageName);
    const now = get();
    if (now.session !== before.session || now.packageName !== before.packageName) return;
    set({ isDirty: now.changeCount === before.changeCount ? false : now.isDirty, lastSaved: null });
  },

  reset: () =>
    set((s) => ({ ...initialDraftState, changeCount: s.changeCount + 1, session: s.session + 1 })),
}));

export const AUTOSAVE_INTERVAL_MS = 30_000;
let autosaveTimer: ReturnType<typeof setInterval> | null = null;

function autosaveTick(): void {
  const { isDirty, packageName, loadError, saveToDraft } = useListingDraftStore.getState();
  if (!isDirty || !packageName || loadError !== null) return;
  // A failed write leaves the draft dirty, so the next tick tries again.
  saveToDraft().catch((e) => console.error('[Kestrava] Draft autosave failed:', e));
}

/** Starts the process's one autosave timer; a second start changes nothing. */
export function startDraftAutosave(): void {
  if (autosaveTimer !== null) return;
  autosaveTimer = setInterval(autosaveTick, AUTOSAVE_INTERVAL_MS);
}

export function stopDraftAutosave(): void {
  if (autosaveTimer === null) return;
  clearInterval(autosaveTimer);
  autosaveTimer = null;
}
