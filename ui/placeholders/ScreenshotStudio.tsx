import { PlaceholderPage } from '../components/PlaceholderPage';
import { BackButton } from './BackButton';

export function ScreenshotStudio({ onBack }: { onBack: () => void }) {
  return (
    <PlaceholderPage title="Screenshot Studio">
      <BackButton onBack={onBack} />
    </PlaceholderPage>
  );
}
