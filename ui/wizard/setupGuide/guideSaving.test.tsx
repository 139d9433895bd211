// The guide's data-safety changes as its two callers store them: the wizard at its completion
// and the listing editor from the saved wizard state, against a real database file.

import { useEffect, useState } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { sharedTestDatabase } from '../../test/fileDatabase';
import { ListingEditor } from '../../publishing/ListingEditor';
import { useNavigationStore } from '../../stores/navigationStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { installStatementGates, isWizardWrite, type StatementGates } from '../../test/statementGates';
import { WizardPage } from '../WizardPage';
import { wizardStateKey } from '../wizardState';

const shell = sharedTestDatabase({
  emptyBeforeEach: ['settings', 'apps', 'drafts', 'audit_log'],
  otherCommands: (cmd: string) => {
    if (cmd === 'plugin:clipboard-manager|write_text' || cmd === 'plugin:opener|open_url') return null;
    throw `Command ${cmd} not found`;
  },
});
let gates: StatementGates;
beforeAll(() => {
  gates = installStatementGates();
});

const pkg = 'com.example.rocket';
const storeState = (doc: unknown) =>
  shell.raw.prepare('INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)').run(wizardStateKey(pkg), JSON.stringify(doc));
const stored = (): Record<string, any> | null => {
  const row = shell.raw.prepare('SELECT value FROM settings WHERE key = ?').get(wizardStateKey(pkg)) as { value: string } | undefined;
  return row ? JSON.parse(row.value) : null;
};
const storedTypes = () => (stored()?.dataSafety?.dataTypes ?? []).map((e: { type: string }) => e.type);

beforeEach(() => {
  useSettingsStore.getState().set({ developerEmail: '', developerPhone: '', developerWebsite: '' });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(async () => {
  await shell.ipc.settled();
  gates.clear();
  cleanup();
  useNavigationStore.getState()._setNavigateCallback(() => {});
  vi.restoreAllMocks();
});

async function openEditorGuide() {
  render(<ListingEditor packageName={pkg} onBack={() => {}} />);
  fireEvent.click(await screen.findByRole('button', { name: /Setup Guide/ }));
  return screen.getByRole('dialog', { name: 'Play Console Setup Guide' });
}
const dataSafetyCard = (guide: HTMLElement) => within(guide).getByRole('region', { name: '6. Data Safety' });

describe('editor', () => {
  it('stores the shown defaults with the first change of a state without data safety, and keeps unknown keys', async () => {
    const seeded = { currentStep: 'privacy-policy', appBasics: { appName: 'Rocket' }, futureKey: { nested: [1, 2] } };
    storeState(seeded);
    const guide = await openEditorGuide();
    fireEvent.click(within(guide).getByRole('button', { name: /Actually, my app does collect data/ }));
    fireEvent.click(within(guide).getByRole('switch', { name: 'Users can request data deletion?' }));
    await waitFor(() => expect(stored()!.dataSafety).toMatchObject({ allowsDeletion: true }));
    expect(stored()).toEqual({
      ...seeded,
      dataSafety: { collectsData: false, sharesData: false, dataTypes: [], encryptsInTransit: true, allowsDeletion: true },
    });
  });

  it('ends with the last of several quick changes in the row, each built on the one before', async () => {
    storeState({ currentStep: 'privacy-policy', dataSafety: { collectsData: false, encryptsInTransit: true, dataTypes: [] } });
    const guide = await openEditorGuide();
    fireEvent.click(within(guide).getByRole('button', { name: /Actually, my app does collect data/ }));
    // The first write waits in the database; the later ones queue behind it.
    const first = gates.hold(isWizardWrite(pkg));
    fireEvent.click(within(guide).getByRole('switch', { name: 'All data encrypted in transit? (HTTPS)' }));
    fireEvent.click(within(guide).getByRole('switch', { name: 'Users can request data deletion?' }));
    fireEvent.click(within(guide).getByRole('button', { name: '+ Device identifiers' }));
    await first.arrived;
    expect(stored()!.dataSafety.encryptsInTransit).toBe(true);
    first.release();
    await shell.ipc.settled();
    expect(stored()!.dataSafety).toEqual({
      collectsData: false,
      encryptsInTransit: false,
      allowsDeletion: true,
      dataTypes: [expect.objectContaining({ type: 'Device or other IDs', collected: true })],
    });
  });
});

describe('wizard completion', () => {
  function Root() {
    const [view, setView] = useState<'wizard' | 'editor'>('wizard');
    useEffect(() => useNavigationStore.getState()._setNavigateCallback((v) => v === 'editor' && setView('editor')), []);
    return view === 'wizard' ? <WizardPage packageName={pkg} onBack={() => {}} /> : <ListingEditor packageName={pkg} onBack={() => {}} />;
  }

  it('saves guide changes at once, and the editor reads them even while the last save is still being written', async () => {
    storeState({
      currentStep: 'privacy-policy',
      completedSteps: ['app-basics'],
      appBasics: { appName: 'Rocket' },
      privacyPolicy: { method: 'existing_url', existingUrl: 'https://rocket.app/privacy' },
      dataSafety: { collectsData: false, dataTypes: [] },
    });
    render(<Root />);
    fireEvent.click(await screen.findByRole('button', { name: 'Finish & Open Editor' }));
    const guide = await screen.findByRole('dialog', { name: 'Play Console Setup Guide' });
    fireEvent.click(within(guide).getByRole('button', { name: /Actually, my app does collect data/ }));
    fireEvent.click(within(guide).getByRole('button', { name: '+ Crash reports & analytics' }));
    // Stored before the page is left: closing the window now loses nothing.
    await waitFor(() => expect(storedTypes()).toEqual(['Crash logs', 'Diagnostics', 'App interactions']));

    const done = gates.hold(isWizardWrite(pkg));
    fireEvent.click(within(guide).getByRole('button', { name: 'Done editing' }));
    await done.arrived;
    fireEvent.click(within(guide).getByRole('button', { name: 'Skip to Listing Editor →' }));
    await screen.findByRole('tablist');
    done.release();

    const editorGuide = await openEditorGuideShown();
    const card = dataSafetyCard(editorGuide);
    expect(card).toHaveTextContent('Step 3: Data types');
    expect(within(card).getAllByText('Crash logs')[0]).toHaveAttribute('data-matched', 'true');
    await shell.ipc.settled();
    expect(stored()!.dataSafety).toMatchObject({ collectsData: true });
    expect(stored()!.completedSteps).toEqual(['app-basics', 'privacy-policy']);
    // Two pages and a dozen database round trips: more than the default allows on a busy machine.
  });
});

async function openEditorGuideShown() {
  fireEvent.click(await screen.findByRole('button', { name: /Setup Guide/ }));
  return screen.getByRole('dialog', { name: 'Play Console Setup Guide' });
}
