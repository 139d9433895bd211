// Loads an app into the listing draft store for the research pages (Growth Intel, Analytics).

import { beginAppOpen, fillDraftForApp } from '../publishing/openApp';
import { defaultAssets, defaultRelease, defaultRemoteAssets } from '../publishing/listingDraft';
import { initialDraftState, useListingDraftStore, type ListingDraftData } from '../publishing/useListingDraftStore';

/** The package being loaded, with the check that tells whether its load is still the latest. */
let inFlight: { packageName: string; isCurrent: () => boolean } | null = null;

function blankDraft(): ListingDraftData {
  // Fresh copies of the nested defaults so that nothing a loaded draft changes leaks into the shared ones.
  return {
    ...initialDraftState,
    assets: { ...defaultAssets, screenshotPaths: [] },
    release: { ...defaultRelease },
    remoteAssets: { ...defaultRemoteAssets, iconUrls: [], featureGraphicUrls: [], screenshotUrls: [] },
    isLoading: true,
  };
}

/**
 * Fills the draft store for `packageName`: its saved draft, else its Google Play listing, then
 * the contact defaults and its store images. Never throws. A later load (of any app, here or in
 * the editor) overtakes this one, which then writes nothing more; only the latest load clears
 * `isLoading`. A second request for the package already loading is ignored.
 */
export async function loadAppIntoDraft(packageName: string): Promise<void> {
  if (inFlight && inFlight.packageName === packageName && inFlight.isCurrent()) return;
  const isCurrent = beginAppOpen();
  const mine = { packageName, isCurrent };
  inFlight = mine;
  try {
    const held = useListingDraftStore.getState();
    if (held.isDirty && held.packageName) {
      // The blank draft would drop edits nobody saved yet.
      try {
        await held.saveToDraft();
      } catch (e) {
        console.error(`[Kestrava] Could not save the edits of ${held.packageName}; ${packageName} was not loaded:`, e);
        return;
      }
      if (!isCurrent()) return;
    }
    useListingDraftStore.setState((s) => ({ ...blankDraft(), changeCount: s.changeCount + 1, session: s.session + 1 }));
    await fillDraftForApp(packageName, isCurrent);
  } catch (e) {
    console.warn(`[Kestrava] Loading ${packageName} failed:`, e);
  } finally {
    if (isCurrent()) {
      useListingDraftStore.setState({ isLoading: false });
    }
    if (inFlight === mine) inFlight = null;
  }
}
