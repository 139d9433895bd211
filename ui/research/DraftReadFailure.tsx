import { ReadFailure } from '../components/ReadFailure';
import { draftLoadFailureText, useListingDraftStore } from '../publishing/useListingDraftStore';
import { useNavigationStore } from '../stores/navigationStore';
import { loadAppIntoDraft } from './appLoader';

/** The research pages' line for a selected app whose stored draft could not be read. */
export function DraftReadFailure() {
  const selected = useNavigationStore((s) => s.selectedApp);
  const draftPackage = useListingDraftStore((s) => s.packageName);
  const loadError = useListingDraftStore((s) => s.loadError);
  if (!selected || loadError === null || draftPackage !== selected.packageName) return null;
  return (
    <div className="shrink-0 px-6 pt-4">
      <ReadFailure
        text={draftLoadFailureText(selected.appName || selected.packageName, loadError)}
        onRetry={() => void loadAppIntoDraft(selected.packageName)}
      />
    </div>
  );
}
