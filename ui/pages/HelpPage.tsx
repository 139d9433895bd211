import { ExternalLink, Keyboard } from 'lucide-react';
import { openExternalUrl } from '../api/utils';

export interface KeyboardShortcut {
  keys: string;
  action: string;
}

export const keyboardShortcuts: readonly KeyboardShortcut[] = [
  { keys: 'Ctrl + S', action: 'Save current draft' },
  { keys: 'Ctrl + Enter', action: 'Open publish dialog' },
  { keys: 'Ctrl + G', action: 'Generate AI descriptions (in AI mode)' },
  { keys: 'Escape', action: 'Close modals and dialogs' },
];

const quickStart = [
  '1. Add your app\'s package name on the Dashboard',
  '2. Kestrava checks if the app exists on Google Play',
  '3. Existing apps open the Listing Editor — edit and publish',
  '4. New apps open the Pre-Flight Wizard — complete all 8 steps',
  '5. Review your changes, then publish with one click',
];

export const helpResources = [
  { label: 'Google Play Console', url: 'https://play.google.com/console' },
  { label: 'Google AI Studio', url: 'https://aistudio.google.com/' },
  { label: 'Notion Integrations', url: 'https://www.notion.so/my-integrations' },
] as const;

export function HelpPage() {
  return (
    <div className="h-full overflow-y-auto">
      <div className="mx-auto max-w-2xl space-y-8 px-6 py-8">
        <h1 className="text-2xl font-bold text-kst-text">Help</h1>

        <section>
          <h2 className="mb-3 flex items-center gap-2 text-lg font-semibold text-kst-text">
            <Keyboard size={18} className="text-kst-primary" aria-hidden />
            Keyboard Shortcuts
          </h2>
          <ul className="divide-y divide-kst-border rounded-lg border border-kst-border bg-kst-surface">
            {keyboardShortcuts.map((shortcut) => (
              <li key={shortcut.keys} className="flex items-center justify-between px-4 py-2.5 text-sm">
                <span className="text-kst-text-muted">{shortcut.action}</span>
                <kbd className="rounded border border-kst-border bg-kst-bg px-2 py-0.5 font-mono text-xs text-kst-primary">
                  {shortcut.keys}
                </kbd>
              </li>
            ))}
          </ul>
        </section>

        <section>
          <h2 className="mb-3 text-lg font-semibold text-kst-text">Quick Start</h2>
          <div className="space-y-2 text-sm text-kst-text-muted">
            {quickStart.map((step) => (
              <p key={step}>{step}</p>
            ))}
          </div>
        </section>

        <section>
          <h2 className="mb-3 text-lg font-semibold text-kst-text">Resources</h2>
          <div className="flex flex-wrap gap-2">
            {helpResources.map((resource) => (
              <button
                key={resource.label}
                type="button"
                onClick={() => void openExternalUrl(resource.url)}
                className="kst-btn-secondary flex items-center gap-2 rounded-lg border border-kst-border bg-kst-surface px-3 py-2 text-sm text-kst-text-muted hover:border-kst-primary/50 hover:text-kst-text"
              >
                <ExternalLink size={14} aria-hidden />
                {resource.label}
              </button>
            ))}
          </div>
        </section>
      </div>
    </div>
  );
}
