import { PlaceholderPage } from '../components/PlaceholderPage';
import { BackButton } from './BackButton';

export function AnalyticsPage({ onBack }: { onBack: () => void }) {
  return (
    <PlaceholderPage title="Analytics">
      <BackButton onBack={onBack} />
    </PlaceholderPage>
  );
}
