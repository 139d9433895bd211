// The wizard's completion: the answers become the app's listing draft, the app stops being new,
// and the Play Console Setup Guide takes over.

import { addApp, addAuditEntry, saveDraft } from '../db/index';
import { buildDraftDocument, type ListingDraftDocument } from '../publishing/listingDraft';
import { useSettingsStore } from '../stores/settingsStore';
import { useWizardStore, type WizardStoreState } from './useWizardStore';
import { chosenPrivacyPolicyAddress } from './wizardFields';

export const finishFailedText = 'Something went wrong saving your data. Try again.';

export interface DeveloperContact {
  developerEmail?: string;
  developerPhone?: string;
  developerWebsite?: string;
}

export function wizardDraftDocument(
  state: Pick<WizardStoreState, 'appBasics' | 'storeListing' | 'privacyPolicy'>,
  contact: DeveloperContact,
  now: Date,
): ListingDraftDocument {
  const { appBasics, storeListing } = state;
  return buildDraftDocument(
    {
      packageName: appBasics.packageName,
      appName: appBasics.appName,
      shortDescription: storeListing.shortDescription,
      fullDescription: storeListing.fullDescription,
      releaseNotes: '',
      category: '',
      contactEmail: contact.developerEmail ?? '',
      contactPhone: contact.developerPhone ?? '',
      contactWebsite: contact.developerWebsite ?? '',
      privacyPolicyUrl: chosenPrivacyPolicyAddress(state.privacyPolicy).trim(),
      assets: {
        iconPath: storeListing.iconPath ?? '',
        featureGraphicPath: storeListing.featureGraphicPath ?? '',
        screenshotPaths: Array.isArray(storeListing.screenshotPaths) ? storeListing.screenshotPaths : [],
      },
      release: { aabPath: '', track: 'internal', rolloutPercentage: 100 },
    },
    now,
  );
}

/** The line a failed completion shows: an error's own message, else the fixed sentence. */
export function finishFailureMessage(error: unknown): string {
  return error instanceof Error && error.message ? error.message : finishFailedText;
}

/**
 * Marks the last step complete, stores the state (forced: the mark alone would not make it dirty),
 * writes the draft and clears the app's new flag. Rejects at the first failure; nothing done
 * before it is undone.
 */
export async function finishWizard(): Promise<void> {
  const store = useWizardStore.getState();
  store.markStepComplete('privacy-policy');
  // Taken now: the page may be left while the writes run.
  const state = useWizardStore.getState();
  if (!(await state.saveToDb({ force: true }))) throw finishFailedText;
  const { appBasics } = state;
  const packageName = appBasics.packageName;
  const appLabel = appBasics.appName || packageName;
  const settings = useSettingsStore.getState();
  await saveDraft(packageName, wizardDraftDocument(state, settings, new Date()));
  await addApp(packageName, appLabel, false);
  addAuditEntry('wizard_completed', `Pre-flight complete for ${appLabel}. Draft created.`, packageName).catch((e) =>
    console.warn('[Kestrava] Writing the audit entry failed:', e),
  );
}
