import type { ComponentType } from 'react';
import { ArrowLeft } from 'lucide-react';
import { AppSwitcher } from './AppSwitcher';
import { DraftReadFailure } from './DraftReadFailure';

export interface PageTab<Id extends string> {
  id: Id;
  label: string;
  icon: ComponentType<{ className?: string }>;
}

export interface TabbedPageHeaderProps<Id extends string> {
  title: string;
  /** The tab list's accessible name. */
  tabsLabel: string;
  tabs: ReadonlyArray<PageTab<Id>>;
  active: Id;
  onSelect: (id: Id) => void;
  onBack: () => void;
}

/** The head of a per-app page: back, title and app switcher, then its tabs. */
export function TabbedPageHeader<Id extends string>({ title, tabsLabel, tabs, active, onSelect, onBack }: TabbedPageHeaderProps<Id>) {
  return (
    <>
      <header className="flex shrink-0 items-center gap-3 border-b border-kst-border px-6 py-3">
        <button
          type="button"
          onClick={onBack}
          aria-label="Back to Dashboard"
          title="Back to Dashboard"
          className="rounded-lg p-2 text-kst-text-muted hover:bg-kst-surface-alt hover:text-kst-text"
        >
          <ArrowLeft className="h-5 w-5" aria-hidden="true" />
        </button>
        <h1 className="text-xl font-bold text-kst-text">{title}</h1>
        <div className="ml-auto">
          <AppSwitcher />
        </div>
      </header>
      <nav role="tablist" aria-label={tabsLabel} className="flex shrink-0 overflow-x-auto border-b border-kst-border px-6">
        {tabs.map(({ id, label, icon: Icon }) => {
          const selected = id === active;
          return (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={selected}
              onClick={() => onSelect(id)}
              className={`flex shrink-0 items-center gap-2 whitespace-nowrap border-b-2 px-4 py-3 text-sm font-medium ${
                selected ? 'border-kst-primary text-kst-primary' : 'border-transparent text-kst-text-muted hover:text-kst-text'
              }`}
            >
              <Icon className="h-4 w-4" aria-hidden="true" />
              {label}
            </button>
          );
        })}
      </nav>
      <DraftReadFailure />
    </>
  );
}
