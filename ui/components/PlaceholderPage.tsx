import type { ReactNode } from 'react';

interface PlaceholderPageProps {
  title: string;
  children?: ReactNode;
}

/** Stands in for a view that this version does not have yet. */
export function PlaceholderPage({ title, children }: PlaceholderPageProps) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">
      <h1 className="text-2xl font-bold text-kst-text">{title}</h1>
      <p className="text-sm text-kst-text-muted">This page is not available in this version yet.</p>
      {children}
    </div>
  );
}
