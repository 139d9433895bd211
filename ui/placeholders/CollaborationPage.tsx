import { PlaceholderPage } from '../components/PlaceholderPage';
import { BackButton } from './BackButton';

export function CollaborationPage({ onBack }: { onBack: () => void }) {
  return (
    <PlaceholderPage title="Collaboration">
      <BackButton onBack={onBack} />
    </PlaceholderPage>
  );
}
