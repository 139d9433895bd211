import { PlaceholderPage } from '../components/PlaceholderPage';
import { BackButton } from './BackButton';

export function SetupWizard({ packageName, onBack }: { packageName: string; onBack: () => void }) {
  return (
    <PlaceholderPage title="Pre-Flight Wizard">
      <p className="font-mono text-xs text-kst-text-dim">{packageName}</p>
      <BackButton onBack={onBack} />
    </PlaceholderPage>
  );
}
