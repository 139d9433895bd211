// Fills the listing draft store for one app: from its saved draft, else from Google Play; then
// the developer's contact defaults and the lists of the app's current store images. The listing
// editor and the research pages' app loader share it.

import { checkAppExists, createEdit, deleteEdit, listImages } from '../api/index';
import { useSettingsStore } from '../stores/settingsStore';
import { useListingDraftStore, type ListingDraftState } from './useListingDraftStore';

const remoteImageTypes = ['icon', 'featureGraphic', 'phoneScreenshots'] as const;

function urlList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

let openCount = 0;

/**
 * Marks the start of filling the draft store for an app. The returned check turns false as soon
 * as another app starts opening, from the editor or from a research page: the store then belongs
 * to that app and the earlier answers must not reach it.
 */
export function beginAppOpen(): () => boolean {
  const mine = ++openCount;
  return () => openCount === mine;
}

/**
 * The draft store's sequence for one app, run on a draft already reset for it. `isCurrent` turns
 * false once the store has moved on; from then on nothing more is written into the store, though
 * a temporary edit already opened is still deleted.
 */
export async function fillDraftForApp(packageName: string, isCurrent: () => boolean): Promise<void> {
  const store = useListingDraftStore.getState();

  let found = false;
  try {
    found = await store.loadFromDraft(packageName);
  } catch (e) {
    // The store now carries the reason. Nothing is filled in around the unreadable draft: the live
    // listing or the contact defaults would pass for it, and a save would write them over it.
    console.warn('[Kestrava] Failed to read the stored draft:', e);
    return;
  }
  if (!isCurrent()) return;

  if (!found) {
    try {
      const existence = await checkAppExists(packageName);
      if (!isCurrent()) return;
      store.loadFromApi({ packageName, listing: existence.listing ?? null, details: existence.details ?? null });
    } catch {
      if (!isCurrent()) return;
      useListingDraftStore.setState({ packageName });
    }
  }

  const { developerEmail, developerPhone, developerWebsite } = useSettingsStore.getState();
  const draft = useListingDraftStore.getState();
  const filled: Partial<ListingDraftState> = {};
  if (!draft.contactEmail && developerEmail) filled.contactEmail = developerEmail;
  if (!draft.contactPhone && developerPhone) filled.contactPhone = developerPhone;
  if (!draft.contactWebsite && developerWebsite) filled.contactWebsite = developerWebsite;
  // The developer's defaults are not a change of the draft.
  useListingDraftStore.setState({ ...filled, isDirty: false });

  let editId: string | null = null;
  try {
    editId = (await createEdit(packageName)).id;
    const id = editId;
    const [iconUrls, featureGraphicUrls, screenshotUrls] = await Promise.all(
      remoteImageTypes.map((type) => listImages(packageName, id, type).then(urlList, () => [] as string[])),
    );
    if (isCurrent()) store.setRemoteAssets({ iconUrls, featureGraphicUrls, screenshotUrls, loaded: true });
  } catch (e) {
    console.warn('[Kestrava] Could not fetch remote images:', e);
    if (isCurrent()) store.setRemoteAssets({ loaded: true });
  } finally {
    // The temporary edit goes even when the store has moved on meanwhile.
    if (editId !== null) {
      await deleteEdit(packageName, editId).catch((e) => console.warn('[Kestrava] Failed to delete the temporary edit:', e));
    }
  }
}

/**
 * Opens an app in the listing editor. `isCurrent` turns false once the editor has moved on to
 * another app (or closed).
 */
export async function openAppInEditor(packageName: string, isCurrent: () => boolean): Promise<void> {
  const latest = beginAppOpen();
  useListingDraftStore.getState().reset();
  await fillDraftForApp(packageName, () => isCurrent() && latest());
}
