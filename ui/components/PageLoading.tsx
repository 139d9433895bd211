export function PageLoading() {
  return (
    <div className="flex h-full items-center justify-center">
      <p className="animate-pulse font-mono text-sm text-kst-primary">Loading...</p>
    </div>
  );
}
