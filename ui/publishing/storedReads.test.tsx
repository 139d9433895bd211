// Every page that reads something stored, with that read failing: a database error, or a row whose
// text was cut off. Each shows the reason with Retry, shows no blank stand-in, offers no save and
// writes nothing over the row; after Retry it shows what is stored.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactElement } from 'react';
import { GrowthDashboardTab } from '../analytics/GrowthDashboardTab';
import { DraftReadFailure } from '../research/DraftReadFailure';
import GrowthIntelPage from '../research/GrowthIntelPage';
import PrebuildDiscoveryPage from '../research/PrebuildDiscoveryPage';
import { loadAppIntoDraft } from '../research/appLoader';
import type { InvokeArgs } from '../shell/invoke';
import { useNavigationStore } from '../stores/navigationStore';
import { sharedTestDatabase } from '../test/fileDatabase';
import { resetPageState } from '../test/pageState';
import { WizardPage } from '../wizard/WizardPage';
import { useWizardStore } from '../wizard/useWizardStore';
import { wizardStateKey } from '../wizard/wizardState';
import { ListingEditor } from './ListingEditor';
import { PublishHistory } from './PublishHistory';
import { useListingDraftStore } from './useListingDraftStore';

const malformed = 'database disk image is malformed';
/** While set, the statements it matches fail as a damaged database file fails them. */
let failing: ((query: string, values: unknown[]) => boolean) | null = null;

function playSide(cmd: string): unknown {
  switch (cmd) {
    case 'check_app_exists':
      return { exists: true, listing: { language: 'en-US', title: 'Live title', shortDescription: 'Live short', fullDescription: 'Live full' }, details: null };
    case 'create_edit':
      return { id: 'tmp-1', expiryTimeSeconds: null };
    case 'list_images':
      return [];
    case 'delete_edit':
      return null;
    default:
      throw `Command ${cmd} not found`;
  }
}

const shell = sharedTestDatabase({
  failWith: (query, values) => (failing?.(query, values) ? malformed : undefined),
  otherCommands: (cmd: string, _args: InvokeArgs) => playSide(cmd),
  emptyBeforeEach: ['apps', 'drafts', 'settings', 'ai_cache', 'prebuild_reports', 'audit_log', 'publish_logs'],
});
resetPageState(shell, { quietWarnings: true });
beforeEach(() => {
  failing = null;
  vi.spyOn(console, 'error').mockImplementation(() => {});
  useWizardStore.getState().resetWizard();
});

const pkg = 'com.example.tally';
const draftDoc = JSON.stringify({
  packageName: pkg,
  appName: 'Tally Stored',
  shortDescription: 'Count anything fast',
  fullDescription: 'Tally counts things.',
  category: 'TOOLS',
  savedAt: '2026-03-01T09:30:00.000Z',
});
const wizardDoc = JSON.stringify({ currentStep: 'declarations', appBasics: { appName: 'Tally Wizard' }, completedSteps: ['app-basics'] });
const cut = (text: string) => text.slice(0, Math.floor(text.length / 2));

const draftRead = (query: string) => query.startsWith('SELECT data FROM drafts');
const wizardRead = (query: string, values: unknown[]) => query.startsWith('SELECT value FROM settings WHERE key') && values[0] === wizardStateKey(pkg);
const reportsRead = (query: string) => query.includes('FROM prebuild_reports');

function seedApp(draft: string | null) {
  shell.raw.prepare('INSERT INTO apps (package_name, app_name, is_new, has_draft) VALUES (?, ?, 0, 1)').run(pkg, 'Tally');
  if (draft !== null) shell.raw.prepare('INSERT INTO drafts (package_name, data) VALUES (?, ?)').run(pkg, draft);
  useNavigationStore.getState().setSelectedApp({ packageName: pkg, appName: 'Tally', isNew: false });
}
const seedWizard = (text: string) => shell.raw.prepare('INSERT INTO settings (key, value) VALUES (?, ?)').run(wizardStateKey(pkg), text);
const seedReport = () =>
  shell.raw
    .prepare("INSERT INTO prebuild_reports (title, description, category, report_type, data) VALUES ('Market: kept', 'kept', '', 'market', ?)")
    .run(JSON.stringify({ verdict: 'green-light' }));

const row = (table: string, where: string, value: string) =>
  (shell.raw.prepare(`SELECT * FROM ${table} WHERE ${where} = ?`).get(value) as Record<string, unknown> | undefined) ?? null;
const writesTo = (pattern: RegExp) =>
  shell.ipc.calls.filter((c) => c.cmd === 'plugin:sql|execute' && pattern.test(String(c.args.query))).map((c) => String(c.args.query));
const pressSave = () => fireEvent.keyDown(window, { key: 's', ctrlKey: true });

interface Place {
  name: string;
  seed(): void;
  /** Makes the read fail; returns how to make it succeed again. */
  breakRead(): () => void;
  view(): ReactElement;
  /** Starts what the page does on its own once shown (the research pages' app load). */
  start?(): Promise<void>;
  failure: RegExp;
  /** Every write the page could make over the unreadable value; none may run. */
  tryWrites(): Promise<void>;
  writes: RegExp;
  /** What must be stored unchanged, and what the page shows once Retry has read it. */
  stored(): unknown;
  shownAfterRetry: RegExp | (() => void);
}

const draftFails = () => {
  failing = draftRead;
  return () => (failing = null);
};
const draftCut = () => {
  shell.raw.prepare('UPDATE drafts SET data = ? WHERE package_name = ?').run(cut(draftDoc), pkg);
  return () => shell.raw.prepare('UPDATE drafts SET data = ? WHERE package_name = ?').run(draftDoc, pkg);
};
const saveTheDraft = async () => {
  pressSave();
  useListingDraftStore.getState().setField('shortDescription', 'typed over');
  await act(() => useListingDraftStore.getState().saveToDraft());
};

const editorPlace = (name: string, breakRead: () => () => void, failure: RegExp): Place => ({
  name,
  seed: () => seedApp(draftDoc),
  breakRead,
  view: () => <ListingEditor packageName={pkg} onBack={() => {}} />,
  failure,
  tryWrites: saveTheDraft,
  writes: /INTO drafts|UPDATE apps|INTO audit_log/,
  stored: () => row('drafts', 'package_name', pkg)?.data,
  shownAfterRetry: /Tally Stored/,
});

const places: Place[] = [
  editorPlace('the listing editor, the draft read failing', draftFails, new RegExp(`^Could not load the stored draft for ${pkg}: ${malformed}$`)),
  editorPlace('the listing editor, the stored draft cut off', draftCut, new RegExp(`^Could not load the stored draft for ${pkg}: .*JSON`)),
  {
    name: 'Growth Intel, the draft read failing',
    seed: () => seedApp(draftDoc),
    breakRead: draftFails,
    view: () => <GrowthIntelPage onBack={() => {}} />,
    failure: new RegExp(`^Could not load the stored draft for Tally: ${malformed}$`),
    tryWrites: async () => {
      const calculate = screen.getByRole('button', { name: 'Calculate Projections' });
      expect(calculate).toBeDisabled();
      fireEvent.click(calculate);
      await saveTheDraft();
    },
    writes: /INTO ai_cache|INTO drafts/,
    stored: () => row('drafts', 'package_name', pkg)?.data,
    shownAfterRetry: /Tally Stored \(Tools\)/,
  },
  {
    name: 'the growth dashboard, the draft read failing',
    seed: () => seedApp(draftDoc),
    breakRead: draftFails,
    view: () => (
      <>
        <DraftReadFailure />
        <GrowthDashboardTab onNavigateTab={() => {}} onRefreshAll={() => {}} refreshing={false} barrierData={null} breakoutData={null} brandData={null} conversionData={null} />
      </>
    ),
    start: () => loadAppIntoDraft(pkg),
    failure: new RegExp(`^Could not load the stored draft for Tally: ${malformed}$`),
    tryWrites: async () => {
      // The blank store is not scored as the app's listing.
      expect(screen.queryByText(/\/100$/)).toBeNull();
      await saveTheDraft();
    },
    writes: /INTO drafts|INTO aso_snapshots/,
    stored: () => row('drafts', 'package_name', pkg)?.data,
    shownAfterRetry: /Tally Stored — health overview/,
  },
  {
    name: 'the wizard, the state read failing',
    seed: () => {
      seedApp(null);
      seedWizard(wizardDoc);
    },
    breakRead: () => {
      failing = wizardRead;
      return () => (failing = null);
    },
    view: () => <WizardPage packageName={pkg} onBack={() => {}} />,
    failure: new RegExp(`^Could not load the stored wizard state for ${pkg}: ${malformed}$`),
    tryWrites: async () => {
      expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
      pressSave();
      useWizardStore.getState().updateAppBasics({ appName: 'typed over' });
      expect(await useWizardStore.getState().saveToDb({ force: true })).toBe(false);
    },
    writes: /INTO settings/,
    stored: () => row('settings', 'key', wizardStateKey(pkg))?.value,
    shownAfterRetry: () => expect(useWizardStore.getState().appBasics.appName).toBe('Tally Wizard'),
  },
  {
    name: 'the wizard, the stored state cut off',
    seed: () => {
      seedApp(null);
      seedWizard(wizardDoc);
    },
    breakRead: () => {
      shell.raw.prepare('UPDATE settings SET value = ? WHERE key = ?').run(cut(wizardDoc), wizardStateKey(pkg));
      return () => shell.raw.prepare('UPDATE settings SET value = ? WHERE key = ?').run(wizardDoc, wizardStateKey(pkg));
    },
    view: () => <WizardPage packageName={pkg} onBack={() => {}} />,
    failure: new RegExp(`^Could not load the stored wizard state for ${pkg}: .*JSON`),
    tryWrites: async () => {
      expect(await useWizardStore.getState().saveToDb({ force: true })).toBe(false);
    },
    writes: /INTO settings/,
    stored: () => row('settings', 'key', wizardStateKey(pkg))?.value,
    shownAfterRetry: () => expect(useWizardStore.getState().currentStep).toBe('declarations'),
  },
  {
    name: 'the saved Prebuild reports, the list read failing',
    seed: seedReport,
    breakRead: () => {
      failing = reportsRead;
      return () => (failing = null);
    },
    view: () => <PrebuildDiscoveryPage onBack={() => {}} />,
    start: async () => {
      fireEvent.click(screen.getByRole('tab', { name: /Saved/ }));
    },
    failure: new RegExp(`^Could not load the saved reports: ${malformed}$`),
    tryWrites: async () => {
      expect(screen.queryByText('No saved reports yet.')).toBeNull();
    },
    writes: /prebuild_reports/,
    stored: () => row('prebuild_reports', 'title', 'Market: kept')?.data,
    shownAfterRetry: /Market: kept/,
  },
  {
    name: 'the publish history, the log read failing',
    seed: () =>
      shell.raw
        .prepare("INSERT INTO publish_logs (package_name, track, status, version_code) VALUES (?, 'beta', 'success', '42')")
        .run(pkg),
    breakRead: () => {
      failing = (query) => query.includes('FROM publish_logs');
      return () => (failing = null);
    },
    view: () => <PublishHistory packageName={pkg} />,
    failure: new RegExp(`^Could not load the publish history: ${malformed}$`),
    tryWrites: async () => {
      expect(screen.queryByText('No publish history yet')).toBeNull();
    },
    writes: /publish_logs/,
    stored: () => row('publish_logs', 'package_name', pkg)?.version_code,
    shownAfterRetry: /1 entry/,
  },
];

describe('a stored value whose read fails', () => {
  it.each(places.map((p) => [p.name, p] as const))('%s: says why, writes nothing over it and shows it after Retry', async (_name, place) => {
    place.seed();
    const before = place.stored();
    const repair = place.breakRead();
    const broken = place.stored();
    render(place.view());
    await place.start?.();
    const alert = await screen.findByRole('alert', {}, { timeout: 5000 });
    expect(alert.textContent).toMatch(/Retry$/);
    expect(alert.textContent!.replace(/Retry$/, '')).toMatch(place.failure);
    expect(screen.queryByRole('button', { name: /Save Draft/ })).toBeNull();
    expect(useListingDraftStore.getState().appName).not.toBe('Live title');

    shell.ipc.calls.length = 0;
    await place.tryWrites();
    await shell.ipc.settled();
    expect(writesTo(place.writes)).toEqual([]);
    expect(place.stored()).toBe(broken);

    repair();
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => {
      expect(screen.queryByRole('alert')).toBeNull();
      if (typeof place.shownAfterRetry === 'function') place.shownAfterRetry();
      else expect(document.body.textContent).toMatch(place.shownAfterRetry);
    });
    expect(place.stored()).toBe(before);
  });
});
