// The wizard state document's reads and writes at each place that reads it, against a real
// database file: the wizard page, and the listing editor on its way to the Setup Guide. A state
// that cannot be read says why and is never written over; one that can keeps every key it holds.

import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { sharedTestDatabase } from '../test/fileDatabase';
import { installStatementGates, isWizardRead, isWizardWrite, type StatementGates } from '../test/statementGates';
import { ListingEditor } from '../publishing/ListingEditor';
import { useSettingsStore } from '../stores/settingsStore';
import { useWizardStore } from './useWizardStore';
import { WizardPage } from './WizardPage';
import { wizardStateKey } from './wizardState';

const pkg = 'com.example.kite';
let refuseWizardReads = false;
let refuseWizardWrites = 0;
let refuseDraftReads = false;
const shell = sharedTestDatabase({
  emptyBeforeEach: ['settings', 'apps', 'drafts', 'audit_log'],
  failWith: (query, values) => {
    if (refuseWizardReads && isWizardRead(pkg)(query, values)) return 'database is locked';
    if (refuseDraftReads && query.startsWith('SELECT data FROM drafts')) return 'database is locked';
    if (refuseWizardWrites > 0 && isWizardWrite(pkg)(query, values)) {
      refuseWizardWrites -= 1;
      return 'database is locked';
    }
    return undefined;
  },
  otherCommands: (cmd: string) => {
    if (cmd === 'plugin:clipboard-manager|write_text' || cmd === 'plugin:opener|open_url') return null;
    throw `Command ${cmd} not found`;
  },
});
let gates: StatementGates;
beforeAll(() => {
  gates = installStatementGates();
});

const storeRow = (text: string) =>
  shell.raw.prepare('INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)').run(wizardStateKey(pkg), text);
const rowText = (): string | undefined =>
  (shell.raw.prepare('SELECT value FROM settings WHERE key = ?').get(wizardStateKey(pkg)) as { value: string } | undefined)?.value;
const wizardWrites = () => shell.ipc.calls.filter((c) => isWizardWrite(pkg)(String(c.args.query), c.args.values as unknown[])).length;
/** Lists (or objects under "k") nested `levels` deep. */
const nested = (levels: number) => '['.repeat(levels) + ']'.repeat(levels);

// Uncaught errors reach the window; none may come from a stored value.
let windowErrors: unknown[] = [];
const onWindowError = (event: ErrorEvent) => windowErrors.push(event.error ?? event.message);
beforeEach(() => {
  refuseWizardReads = false;
  refuseWizardWrites = 0;
  refuseDraftReads = false;
  windowErrors = [];
  window.addEventListener('error', onWindowError);
  useSettingsStore.getState().set({ developerEmail: '', developerPhone: '', developerWebsite: '' });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(async () => {
  await shell.ipc.settled();
  gates.clear();
  cleanup();
  useWizardStore.getState().resetWizard();
  window.removeEventListener('error', onWindowError);
  vi.restoreAllMocks();
});

const good = { currentStep: 'privacy-policy', appBasics: { appName: 'Kite' }, dataSafety: { collectsData: false, encryptsInTransit: true, dataTypes: [] } };
const deepState = JSON.stringify({ ...good, launchChecklist: 'DEEP' }).replace('"DEEP"', nested(5_000));

const unreadable: Array<[string, () => void, RegExp]> = [
  ['refused', () => {
    storeRow(JSON.stringify(good));
    refuseWizardReads = true;
  }, /: database is locked/],
  ['cut off', () => storeRow(JSON.stringify(good).slice(0, 40)), /JSON/],
  ['nested 5,000 deep', () => storeRow(deepState), /: the stored value is nested too deeply/],
];

/** Each place: shows the state, then does everything that would write the state. */
const places: Array<[string, { open: () => Promise<void>; tryToWrite: () => Promise<void> }]> = [
  [
    'the wizard page',
    {
      open: async () => {
        render(<WizardPage packageName={pkg} onBack={() => {}} />);
        await waitFor(() => expect(useWizardStore.getState().isLoaded).toBe(true));
      },
      tryToWrite: async () => {
        useWizardStore.getState().updateAppBasics({ appName: 'Typed anyway' });
        await useWizardStore.getState().saveToDb({ force: true });
        cleanup();
      },
    },
  ],
  [
    'the listing editor',
    {
      open: async () => {
        render(<ListingEditor packageName={pkg} onBack={() => {}} />);
        await screen.findByRole('tablist');
      },
      tryToWrite: async () => {
        // The guide is the editor's only writer of the state; it cannot be opened.
        expect(screen.queryByRole('button', { name: /Setup Guide/ })).toBeNull();
      },
    },
  ],
];

describe.each(places)('%s', (_place, { open, tryToWrite }) => {
  it.each(unreadable)('a stored state %s says why, with Retry, and nothing is written over it', async (_name, arrange, reason) => {
    arrange();
    const before = rowText();
    await open();
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(`Could not load the stored wizard state for ${pkg}:`);
    expect(alert.textContent).toMatch(reason);
    expect(within(alert).getByRole('button', { name: 'Retry' })).toBeTruthy();
    await tryToWrite();
    expect(wizardWrites()).toBe(0);
    expect(rowText()).toBe(before);
    expect(windowErrors).toEqual([]);
  });

  it('reads the state once Retry finds it readable', async () => {
    storeRow(JSON.stringify(good));
    refuseWizardReads = true;
    await open();
    const alert = await screen.findByRole('alert');
    refuseWizardReads = false;
    fireEvent.click(within(alert).getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });
});

describe('the nesting bound at its edge', () => {
  // The document itself is the first level: under "k", 99 more make 100.
  const at = (levels: number) => JSON.stringify({ ...good, k: 'K' }).replace('"K"', nested(levels - 1));

  it.each([
    ['the wizard page', async () => {
      await useWizardStore.getState().initWizard(pkg);
      return useWizardStore.getState().loadError;
    }],
    ['the listing editor', async () => {
      render(<ListingEditor packageName={pkg} onBack={() => {}} />);
      await screen.findByRole('tablist');
      await waitFor(() => expect(screen.queryByRole('button', { name: /Setup Guide/ }) ?? screen.queryByRole('alert')).not.toBeNull());
      return screen.queryByRole('alert')?.textContent ?? null;
    }],
  ])('%s keeps 100 levels and refuses 101', async (_place, load) => {
    storeRow(at(100));
    expect(await load()).toBeNull();
    cleanup();
    useWizardStore.getState().resetWizard();
    storeRow(at(101));
    expect(await load()).toMatch(/the stored value is nested too deeply/);
  });

  it('writes a 100-level state back exactly as it was stored', async () => {
    const text = JSON.stringify(completeDocument({ k: JSON.parse(nested(99)) }));
    storeRow(text);
    await useWizardStore.getState().initWizard(pkg);
    expect(await useWizardStore.getState().saveToDb({ force: true })).toBe(true);
    expect(rowText()).toBe(text);
  });
});

/** A document as the wizard writes it: every key in its order, every section field. */
function completeDocument(kept: Record<string, unknown> = {}, levels: { section?: Record<string, unknown>; entry?: Record<string, unknown> } = {}) {
  const state = useWizardStore.getState();
  state.resetWizard();
  return {
    currentStep: 'data-safety',
    appBasics: { ...useWizardStore.getState().appBasics, appName: 'Kite', packageName: pkg },
    storeListing: useWizardStore.getState().storeListing,
    contentRating: useWizardStore.getState().contentRating,
    targetAudience: useWizardStore.getState().targetAudience,
    dataSafety: {
      ...useWizardStore.getState().dataSafety,
      collectsData: true,
      dataTypes: [
        {
          type: 'Crash logs',
          collected: true,
          shared: false,
          purpose: 'Analytics',
          collectionPurposes: ['Analytics'],
          sharingPurposes: [],
          isOptional: false,
          isEphemeral: false,
          ...levels.entry,
        },
      ],
    },
    appAccess: useWizardStore.getState().appAccess,
    declarations: { ...useWizardStore.getState().declarations, ...levels.section },
    privacyPolicy: useWizardStore.getState().privacyPolicy,
    completedSteps: ['app-basics', 'store-listing'],
    ...kept,
  };
}

describe('keys this version does not know', () => {
  const launchChecklist = { items: [{ id: 'icon', done: true }], version: 3 };

  it.each([
    ['at the top', { launchChecklist }, {}],
    ['in a section', {}, { section: { futureAnswer: { nested: [1, { two: 2 }] } } }],
    ['in a data-type entry', {}, { entry: { retention: { days: 30 } } }],
    ['at every level at once', { launchChecklist, zz: null }, { section: { futureAnswer: 'x' }, entry: { retention: 'forever' } }],
  ])('%s: a save after a change keeps them, after the known ones', async (_name, kept, levels) => {
    const doc = completeDocument(kept, levels);
    storeRow(JSON.stringify(doc));
    await useWizardStore.getState().initWizard(pkg);
    useWizardStore.getState().updateAppAccess({ testUsername: 'reviewer' });
    expect(await useWizardStore.getState().saveToDb()).toBe(true);
    const expected = { ...doc, appAccess: { ...doc.appAccess, testUsername: 'reviewer' } };
    expect(rowText()).toBe(JSON.stringify(expected));
  });

  it('a valid document is written back in its exact stored form', async () => {
    const text = JSON.stringify(completeDocument({ launchChecklist }, { section: { futureAnswer: [1] }, entry: { note: 'n' } }));
    storeRow(text);
    await useWizardStore.getState().initWizard(pkg);
    expect(await useWizardStore.getState().saveToDb({ force: true })).toBe(true);
    expect(rowText()).toBe(text);
  });

  it('a key such as __proto__ stays a plain key of the document', async () => {
    const text = JSON.stringify(completeDocument()).replace(/}$/, ',"__proto__":{"polluted":true}}');
    storeRow(text);
    await useWizardStore.getState().initWizard(pkg);
    expect(await useWizardStore.getState().saveToDb({ force: true })).toBe(true);
    expect(rowText()).toBe(text);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });
});

describe('the Setup Guide in the listing editor', () => {
  async function openGuide() {
    render(<ListingEditor packageName={pkg} onBack={() => {}} />);
    fireEvent.click(await screen.findByRole('button', { name: /Setup Guide/ }));
    const guide = screen.getByRole('dialog', { name: 'Play Console Setup Guide' });
    fireEvent.click(within(guide).getByRole('button', { name: /Actually, my app does collect data/ }));
    return guide;
  }
  const deletionSwitch = (guide: HTMLElement) => within(guide).getByRole('switch', { name: 'Users can request data deletion?' });

  it('shows a change once it is stored, and keeps it off with the reason when the write fails', async () => {
    storeRow(JSON.stringify(good));
    const guide = await openGuide();
    expect(deletionSwitch(guide)).toHaveAttribute('aria-checked', 'false');

    const held = gates.hold(isWizardWrite(pkg));
    fireEvent.click(deletionSwitch(guide));
    await held.arrived;
    // Not yet stored: not yet shown.
    expect(deletionSwitch(guide)).toHaveAttribute('aria-checked', 'false');
    held.release();
    await waitFor(() => expect(deletionSwitch(guide)).toHaveAttribute('aria-checked', 'true'));
    expect(JSON.parse(rowText()!).dataSafety.allowsDeletion).toBe(true);

    refuseWizardWrites = 1;
    fireEvent.click(deletionSwitch(guide));
    expect(await within(guide).findByRole('alert')).toHaveTextContent('The data safety change was not saved: database is locked');
    expect(deletionSwitch(guide)).toHaveAttribute('aria-checked', 'true');
    expect(JSON.parse(rowText()!).dataSafety.allowsDeletion).toBe(true);

    // The next change builds on what is stored, not on the change that was lost.
    fireEvent.click(within(guide).getByRole('switch', { name: 'All data encrypted in transit? (HTTPS)' }));
    await waitFor(() => expect(within(guide).queryByRole('alert')).toBeNull());
    expect(JSON.parse(rowText()!).dataSafety).toMatchObject({ allowsDeletion: true, encryptsInTransit: false });
    expect(deletionSwitch(guide)).toHaveAttribute('aria-checked', 'true');
    expect(windowErrors).toEqual([]);
  });
});

describe('finishing the wizard over a stored draft', () => {
  const draftText = (): string | undefined =>
    (shell.raw.prepare('SELECT data FROM drafts WHERE package_name = ?').get(pkg) as { data: string } | undefined)?.data;
  const storeDraft = (text: string) =>
    shell.raw.prepare("INSERT OR REPLACE INTO drafts (package_name, data, saved_at) VALUES (?, ?, datetime('now'))").run(pkg, text);
  const isNew = () => (shell.raw.prepare('SELECT is_new FROM apps WHERE package_name = ?').get(pkg) as { is_new: number }).is_new;
  const storedDraft = {
    packageName: pkg,
    appName: 'Old name',
    shortDescription: 'Old short',
    fullDescription: 'Old full',
    releaseNotes: 'Fixes the kite string',
    category: 'SPORTS',
    contactEmail: 'old@kite.io',
    contactPhone: '+1 555',
    contactWebsite: 'https://old.kite.io',
    privacyPolicyUrl: 'https://old.kite.io/p',
    assets: { iconPath: '/old.png', featureGraphicPath: '/old-f.png', screenshotPaths: ['/a.png'], tabletShots: ['/t.png'] },
    release: { aabPath: '/kite.aab', track: 'beta', rolloutPercentage: 20, staged: { halt: false } },
    savedAt: '2026-01-01T00:00:00.000Z',
    localizations: { de: { title: 'Drachen' } },
  };

  async function finishAtLastStep() {
    shell.raw.prepare("INSERT OR REPLACE INTO apps (package_name, app_name, is_new) VALUES (?, 'Kite', 1)").run(pkg);
    useSettingsStore.getState().set({ developerEmail: 'dev@kite.io', developerPhone: '', developerWebsite: 'https://kite.io' });
    storeRow(
      JSON.stringify({
        currentStep: 'privacy-policy',
        completedSteps: ['app-basics'],
        appBasics: { appName: 'Kite' },
        storeListing: { shortDescription: 'New short', fullDescription: 'New full', iconPath: '/new.png', featureGraphicPath: null },
        privacyPolicy: { method: 'existing_url', existingUrl: 'https://kite.io/privacy' },
      }),
    );
    render(<WizardPage packageName={pkg} onBack={() => {}} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Finish & Open Editor' }));
  }

  it('merges the answers into the stored draft and keeps what the wizard does not ask', async () => {
    storeDraft(JSON.stringify(storedDraft));
    await finishAtLastStep();
    await screen.findByRole('dialog', { name: 'Play Console Setup Guide' });
    const { savedAt, ...written } = JSON.parse(draftText()!);
    expect(savedAt).not.toBe(storedDraft.savedAt);
    const { savedAt: _old, localizations, ...known } = storedDraft;
    expect(written).toEqual({
      ...known,
      appName: 'Kite',
      shortDescription: 'New short',
      fullDescription: 'New full',
      contactEmail: 'dev@kite.io',
      contactPhone: '',
      contactWebsite: 'https://kite.io',
      privacyPolicyUrl: 'https://kite.io/privacy',
      assets: { iconPath: '/new.png', featureGraphicPath: '', screenshotPaths: [], tabletShots: ['/t.png'] },
      localizations,
    });
    expect(isNew()).toBe(0);
  });

  it('writes the fresh draft when none is stored', async () => {
    await finishAtLastStep();
    await screen.findByRole('dialog', { name: 'Play Console Setup Guide' });
    expect(JSON.parse(draftText()!)).toMatchObject({ releaseNotes: '', category: '', release: { aabPath: '', track: 'internal', rolloutPercentage: 100 } });
  });

  it.each<[string, () => void, RegExp]>([
    ['refused', () => {
      storeDraft(JSON.stringify(storedDraft));
      refuseDraftReads = true;
    }, /: database is locked/],
    ['cut off', () => storeDraft(JSON.stringify(storedDraft).slice(0, 60)), /JSON/],
    ['nested 5,000 deep', () => storeDraft(JSON.stringify({ ...storedDraft, localizations: 'DEEP' }).replace('"DEEP"', nested(5_000))), /: the stored value is nested too deeply/],
  ])('a stored draft %s stops the finish with the reason, and nothing is written', async (_name, arrange, reason) => {
    arrange();
    const before = draftText();
    await finishAtLastStep();
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Could not load the stored draft for Kite:');
    expect(alert.textContent).toMatch(reason);
    expect(draftText()).toBe(before);
    expect(wizardWrites()).toBe(0);
    expect(isNew()).toBe(1);
    expect(screen.queryByRole('dialog', { name: 'Play Console Setup Guide' })).toBeNull();
    expect(windowErrors).toEqual([]);
  });
});
