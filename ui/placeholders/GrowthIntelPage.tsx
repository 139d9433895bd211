import { PlaceholderPage } from '../components/PlaceholderPage';
import { BackButton } from './BackButton';

export function GrowthIntelPage({ onBack }: { onBack: () => void }) {
  return (
    <PlaceholderPage title="Growth Intel">
      <BackButton onBack={onBack} />
    </PlaceholderPage>
  );
}
