import { PlaceholderPage } from '../components/PlaceholderPage';
import { AppSwitcher } from '../research/AppSwitcher';
import { BackButton } from './BackButton';

export function GrowthIntelPage({ onBack }: { onBack: () => void }) {
  return (
    <div className="flex h-full flex-col">
      <header className="flex shrink-0 items-center justify-end border-b border-kst-border px-6 py-3">
        <AppSwitcher />
      </header>
      <div className="min-h-0 flex-1">
        <PlaceholderPage title="Growth Intel">
          <BackButton onBack={onBack} />
        </PlaceholderPage>
      </div>
    </div>
  );
}
