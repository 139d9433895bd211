export function BackButton({ onBack }: { onBack: () => void }) {
  return (
    <button
      type="button"
      onClick={onBack}
      className="rounded-lg border border-kst-border px-4 py-2 text-sm text-kst-text-muted hover:text-kst-text"
    >
      Back to Dashboard
    </button>
  );
}
