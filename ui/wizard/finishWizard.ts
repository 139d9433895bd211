// The wizard's completion: the answers become the app's listing draft, the app stops being new,
// and the Play Console Setup Guide takes over.

import { addApp, addAuditEntry, loadDraft, saveDraft } from '../db/index';
import { readFailureText, unreadableRead, type StoredRead } from '../db/storedRead';
import { errorText } from '../errors/index';
import {
  buildDraftDocument,
  defaultRelease,
  noDraftExtra,
  readDraftDocument,
  type DraftContent,
  type DraftExtra,
  type ListingDraftDocument,
} from '../publishing/listingDraft';
import { draftLoadFailureText } from '../publishing/useListingDraftStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useWizardStore, wizardTicket, type WizardStoreState } from './useWizardStore';
import { chosenPrivacyPolicyAddress } from './wizardFields';

export const finishFailedText = 'Something went wrong saving your data. Try again.';

export interface DeveloperContact {
  developerEmail?: string;
  developerPhone?: string;
  developerWebsite?: string;
}

/** The app's stored draft as read for the merge: its content and the keys this version does not know. */
export interface StoredDraft {
  content: DraftContent;
  extra: DraftExtra;
}

/**
 * The draft the wizard's answers make. Over a stored draft, the wizard's fields replace its own
 * and everything the wizard does not ask (release notes, category, the release, keys of a newer
 * version at every level) stays as it was stored.
 */
export function wizardDraftDocument(
  state: Pick<WizardStoreState, 'appBasics' | 'storeListing' | 'privacyPolicy'>,
  contact: DeveloperContact,
  now: Date,
  stored: StoredDraft | null = null,
): ListingDraftDocument {
  const { appBasics, storeListing } = state;
  return buildDraftDocument(
    {
      packageName: appBasics.packageName,
      appName: appBasics.appName,
      shortDescription: storeListing.shortDescription,
      fullDescription: storeListing.fullDescription,
      releaseNotes: stored?.content.releaseNotes ?? '',
      category: stored?.content.category ?? '',
      contactEmail: contact.developerEmail ?? '',
      contactPhone: contact.developerPhone ?? '',
      contactWebsite: contact.developerWebsite ?? '',
      privacyPolicyUrl: chosenPrivacyPolicyAddress(state.privacyPolicy).trim(),
      assets: {
        iconPath: storeListing.iconPath ?? '',
        featureGraphicPath: storeListing.featureGraphicPath ?? '',
        screenshotPaths: Array.isArray(storeListing.screenshotPaths) ? storeListing.screenshotPaths : [],
      },
      release: stored ? { ...stored.content.release } : { ...defaultRelease },
    },
    now,
    stored?.extra ?? noDraftExtra,
  );
}

/**
 * The app's stored draft, or null when it has none. One that cannot be read stops the finish
 * with its reason: a draft built without it would be written over it.
 */
async function readStoredDraft(packageName: string, appLabel: string): Promise<StoredDraft | null> {
  let read: StoredRead<unknown>;
  try {
    read = await loadDraft(packageName);
  } catch (error) {
    read = unreadableRead(errorText(error) || 'unknown error');
  }
  if (read.kind === 'unreadable') throw new Error(draftLoadFailureText(appLabel, readFailureText(read)));
  if (read.kind === 'none') return null;
  const { content, extra } = readDraftDocument(read.value, packageName);
  return { content, extra };
}

/** The line a failed completion shows: an error's own message, else the fixed sentence. */
export function finishFailureMessage(error: unknown): string {
  return error instanceof Error && error.message ? error.message : finishFailedText;
}

/**
 * Reads the stored draft, marks the last step complete, stores the state (forced: the mark alone
 * would not make it dirty), writes the draft merged into the stored one and clears the app's new
 * flag. Rejects at the first failure; nothing done before it is undone. An unreadable stored draft
 * stops it before anything is written.
 */
export async function finishWizard(): Promise<void> {
  const ticket = wizardTicket();
  const before = useWizardStore.getState().appBasics;
  const stored = await readStoredDraft(before.packageName, before.appName || before.packageName);
  // The page was left, or another app loaded, while the draft was read: nothing to finish.
  if (!ticket.isCurrent()) throw finishFailedText;
  const store = useWizardStore.getState();
  store.markStepComplete('privacy-policy');
  // Taken now: the page may be left while the writes run.
  const state = useWizardStore.getState();
  if (!(await state.saveToDb({ force: true }))) throw finishFailedText;
  const { appBasics } = state;
  const packageName = appBasics.packageName;
  const appLabel = appBasics.appName || packageName;
  const settings = useSettingsStore.getState();
  await saveDraft(packageName, wizardDraftDocument(state, settings, new Date(), stored));
  await addApp(packageName, appLabel, false);
  addAuditEntry('wizard_completed', `Pre-flight complete for ${appLabel}. Draft created.`, packageName).catch((e) =>
    console.warn('[Kestrava] Writing the audit entry failed:', e),
  );
}
