import { useListingDraftStore } from './useListingDraftStore';

/**
 * Remembers which app's draft was open when a slow action (an AI call, a dialog, a lookup)
 * started. Its answer may only touch the draft while the same app is still open: the user can
 * switch apps while it runs, and the other app's draft must never receive it.
 */
export function draftTicket(): { packageName: string; isCurrent(): boolean } {
  const { packageName, session } = useListingDraftStore.getState();
  return {
    packageName,
    isCurrent: () => {
      const now = useListingDraftStore.getState();
      return now.session === session && now.packageName === packageName;
    },
  };
}
