// Loads an app into the listing draft store for the research pages (Growth Intel, Analytics).

import { create } from 'zustand';
import { errorText } from '../errors/index';
import { beginAppOpen, fillDraftForApp } from '../publishing/openApp';
import { defaultAssets, defaultRelease, defaultRemoteAssets } from '../publishing/listingDraft';
import { initialDraftState, useListingDraftStore, type ListingDraftData } from '../publishing/useListingDraftStore';
import { useNavigationStore, type SelectedApp } from '../stores/navigationStore';

/** Why the last switch to another app did not happen; the app switcher shows it. */
export const useAppSwitchFailure = create<{ message: string; dismiss: () => void }>()((set) => ({
  message: '',
  dismiss: () => set({ message: '' }),
}));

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
 * The switch to `packageName` is given up because the edits of the app the draft store holds could
 * not be saved: the selection goes back to that app, whose edits stay, and the reason is shown.
 */
function keepHeldApp(held: ListingDraftData, packageName: string, previous: SelectedApp | null | undefined, error: unknown) {
  const navigation = useNavigationStore.getState();
  const wanted = navigation.selectedApp;
  const heldName = held.appName || held.packageName;
  const wantedName = (wanted?.packageName === packageName && wanted.appName) || packageName;
  useAppSwitchFailure.setState({
    message: `Could not save your edits to ${heldName}, so ${wantedName} was not opened: ${errorText(error)}`,
  });
  if (wanted?.packageName === packageName) {
    navigation.setSelectedApp(
      previous?.packageName === held.packageName ? previous : { packageName: held.packageName, appName: held.appName, isNew: false },
    );
  }
}

/**
 * Fills the draft store for `packageName`: its saved draft, else its Google Play listing, then
 * the contact defaults and its store images. Never throws. A later load (of any app, here or in
 * the editor) overtakes this one, which then writes nothing more; only the latest load clears
 * `isLoading`. A second request for the package already loading is ignored. When unsaved edits
 * of the app held so far cannot be saved first, nothing is loaded and the selection returns to
 * that app (`previous`, the selection before the switch, when it is that app).
 */
export async function loadAppIntoDraft(packageName: string, previous?: SelectedApp | null): Promise<void> {
  if (inFlight && inFlight.packageName === packageName && inFlight.isCurrent()) return;
  const isCurrent = beginAppOpen();
  const mine = { packageName, isCurrent };
  inFlight = mine;
  useAppSwitchFailure.getState().dismiss();
  try {
    const held = useListingDraftStore.getState();
    if (held.isDirty && held.packageName) {
      // The blank draft would drop edits nobody saved yet.
      try {
        await held.saveToDraft();
      } catch (e) {
        console.error(`[Kestrava] Could not save the edits of ${held.packageName}; ${packageName} was not loaded:`, e);
        if (isCurrent()) keepHeldApp(held, packageName, previous, e);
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
