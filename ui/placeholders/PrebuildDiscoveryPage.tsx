import { PlaceholderPage } from '../components/PlaceholderPage';
import { BackButton } from './BackButton';

export function PrebuildDiscoveryPage({ onBack }: { onBack: () => void }) {
  return (
    <PlaceholderPage title="Prebuild Discovery">
      <BackButton onBack={onBack} />
    </PlaceholderPage>
  );
}
