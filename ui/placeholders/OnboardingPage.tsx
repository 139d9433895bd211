import { PlaceholderPage } from '../components/PlaceholderPage';

export function OnboardingPage({ onSkip }: { onComplete: () => void; onSkip: () => void }) {
  return (
    <div className="h-screen bg-kst-bg">
      <PlaceholderPage title="Onboarding">
        <button
          type="button"
          onClick={onSkip}
          className="rounded-lg border border-kst-border px-4 py-2 text-sm text-kst-text-muted hover:text-kst-text"
        >
          Skip for now
        </button>
      </PlaceholderPage>
    </div>
  );
}
