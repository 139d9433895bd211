/** A read that failed: its reason, and a way to try it again. */
export function ReadFailure({ text, onRetry }: { text: string; onRetry: () => void }) {
  return (
    <p role="alert" className="mt-2 flex flex-wrap items-center gap-2 text-sm text-kst-error">
      <span className="min-w-0 break-words">{text}</span>
      <button type="button" onClick={onRetry} className="underline hover:no-underline">
        Retry
      </button>
    </p>
  );
}
