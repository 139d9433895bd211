import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { sharedTestDatabase } from '../test/fileDatabase';
import { installStatementGates, isWizardRead, isWizardWrite, type StatementGates } from '../test/statementGates';
import { useWizardStore, wizardTicket } from './useWizardStore';
import { wizardSectionKeys, wizardStateKey } from './wizardState';

let failWizardWrites = 0;
const shell = sharedTestDatabase({
  emptyBeforeEach: ['settings'],
  failWith: (query, values) => {
    if (failWizardWrites > 0 && isWizardWrite()(query, values)) {
      failWizardWrites -= 1;
      return 'database is locked';
    }
    return undefined;
  },
});
let gates: StatementGates;
beforeAll(() => {
  gates = installStatementGates();
});

const pkg = 'com.example.app';
const store = () => useWizardStore.getState();
const storeRow = (key: string, value: string) =>
  shell.raw.prepare('INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)').run(key, value);
const stored = (name = pkg): Record<string, any> | null => {
  const row = shell.raw.prepare('SELECT value FROM settings WHERE key = ?').get(wizardStateKey(name)) as
    | { value: string }
    | undefined;
  return row ? JSON.parse(row.value) : null;
};
const wizardWrites = () => shell.ipc.calls.filter((c) => isWizardWrite()(String(c.args.query), c.args.values as unknown[])).length;

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  failWizardWrites = 0;
  gates.clear();
  store().resetWizard();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(async () => {
  await shell.ipc.settled();
  vi.restoreAllMocks();
});

describe('loading a stored state', () => {
  const progress = () => `${store().completedSteps.size}/8`;

  it('opens at App Basics with the defaults when no state is stored', async () => {
    await store().initWizard(pkg);
    const s = store();
    expect(s).toMatchObject({ isLoaded: true, isDirty: false, currentStep: 'app-basics', packageName: pkg, loadError: null });
    expect(s.appBasics).toEqual({ appType: 'app', pricingModel: 'free', appName: '', defaultLanguage: 'en-US', packageName: pkg });
    expect(s.dataSafety.encryptsInTransit).toBe(true);
    expect(progress()).toBe('0/8');
    expect(errors.mock.calls.some((c: unknown[]) => c[0] === 'Failed to load wizard state:')).toBe(false);
  });

  // A stored state that cannot be read is not taken for none: the defaults would be saved over it.
  it.each([
    ['text that is not JSON', '{bad', /JSON/],
    ['text cut off', '{"appBasics": {"appName": "Fo', /JSON/],
    ['null', 'null', /not an object/],
    ['a number', '5', /not an object/],
    ['a list', '[]', /not an object/],
  ])('%s is reported, and no save writes over it', async (_name, value, reason) => {
    storeRow(wizardStateKey(pkg), value);
    await store().initWizard(pkg);
    expect(store()).toMatchObject({ isLoaded: true, packageName: pkg });
    expect(store().loadError).toMatch(reason);
    store().updateAppBasics({ appName: 'Typed anyway' });
    expect(await store().saveToDb()).toBe(false);
    expect(await store().saveToDb({ force: true })).toBe(false);
    expect(wizardWrites()).toBe(0);
    const row = shell.raw.prepare('SELECT value FROM settings WHERE key = ?').get(wizardStateKey(pkg)) as { value: string };
    expect(row.value).toBe(value);
  });

  it('merges stored sections over the defaults and keeps the wizard’s own package name', async () => {
    storeRow(
      wizardStateKey(pkg),
      JSON.stringify({ appBasics: { appName: 'Foo', packageName: 'com.other' }, dataSafety: { collectsData: true } }),
    );
    await store().initWizard(pkg);
    const s = store();
    expect(s.currentStep).toBe('app-basics');
    expect(s.appBasics.appName).toBe('Foo');
    expect(s.appBasics.packageName).toBe(pkg);
    expect(s.dataSafety).toMatchObject({ collectsData: true, encryptsInTransit: true, dataTypes: [] });
    expect(progress()).toBe('0/8');
  });

  it('replaces what the wizard could not show', async () => {
    storeRow(
      wizardStateKey(pkg),
      JSON.stringify({
        currentStep: 'bogus',
        completedSteps: ['store-listing', 'bogus', 'app-basics', 'store-listing', 7],
        appBasics: { appName: 42, appType: 'rocket', defaultLanguage: 'de-DE' },
        storeListing: { iconPath: '/icon.png', screenshotPaths: 'x' },
        dataSafety: { dataTypes: 'x', deletionUrl: null },
        privacyPolicy: 'nope',
      }),
    );
    await store().initWizard(pkg);
    const s = store();
    expect(s.currentStep).toBe('app-basics');
    expect([...s.completedSteps]).toEqual(['store-listing', 'app-basics']);
    expect(s.appBasics).toMatchObject({ appName: '', appType: 'app', defaultLanguage: 'de-DE' });
    expect(s.storeListing).toMatchObject({ iconPath: '/icon.png', screenshotPaths: [] });
    expect(s.dataSafety).toMatchObject({ dataTypes: [], deletionUrl: '' });
    expect(s.privacyPolicy.method).toBe('existing_url');
  });

  it('restores a known step and keeps unknown fields through the next save', async () => {
    storeRow(
      wizardStateKey(pkg),
      JSON.stringify({
        currentStep: 'data-safety',
        completedSteps: ['app-basics'],
        declarations: { isNewsApp: true, futureAnswer: { nested: [1] } },
      }),
    );
    await store().initWizard(pkg);
    expect(store().currentStep).toBe('data-safety');
    store().updateAppAccess({ testUsername: 'reviewer' });
    expect(await store().saveToDb()).toBe(true);
    const doc = stored()!;
    expect(Object.keys(doc)).toEqual([
      'currentStep',
      'appBasics',
      'storeListing',
      'contentRating',
      'targetAudience',
      'dataSafety',
      'appAccess',
      'declarations',
      'privacyPolicy',
      'completedSteps',
    ]);
    expect(doc.declarations).toMatchObject({ isNewsApp: true, futureAnswer: { nested: [1] } });
    expect(doc.appAccess.testUsername).toBe('reviewer');
    expect(doc.currentStep).toBe('data-safety');
  });

  it('leaves B’s state when A’s load answers after B was opened', async () => {
    storeRow(wizardStateKey('com.a'), JSON.stringify({ appBasics: { appName: 'App A' }, currentStep: 'declarations' }));
    storeRow(wizardStateKey('com.b'), JSON.stringify({ appBasics: { appName: 'App B' } }));
    const heldRead = gates.hold(isWizardRead('com.a'));
    const loadA = store().initWizard('com.a');
    await heldRead.arrived;
    await store().initWizard('com.b');
    heldRead.release();
    await loadA;
    expect(store()).toMatchObject({ packageName: 'com.b', currentStep: 'app-basics', isLoaded: true });
    expect(store().appBasics).toMatchObject({ appName: 'App B', packageName: 'com.b' });
  });
});

describe('saving', () => {
  beforeEach(async () => {
    await store().initWizard(pkg);
  });

  it('writes nothing for navigation and completion marks alone', async () => {
    store().markStepComplete('app-basics');
    store().goNext();
    store().goNext();
    store().goBack();
    expect(store().isDirty).toBe(false);
    expect(await store().saveToDb()).toBe(true);
    expect(wizardWrites()).toBe(0);
  });

  it('stores the current step and completion marks, in first-completion order, once anything changed', async () => {
    store().markStepComplete('store-listing');
    store().markStepComplete('app-basics');
    store().markStepComplete('store-listing');
    store().goToStep('content-rating');
    store().updateContentRating({ hasViolence: true });
    expect(store().isDirty).toBe(true);
    await store().saveToDb();
    expect(stored()).toMatchObject({ currentStep: 'content-rating', completedSteps: ['store-listing', 'app-basics'] });
    expect(store()).toMatchObject({ isDirty: false, isSaving: false });
  });

  it('keeps an edit made while a write is held open dirty, and writes it next', async () => {
    store().updateAppBasics({ appName: 'First' });
    const held = gates.hold(isWizardWrite(pkg));
    const first = store().saveToDb();
    await held.arrived;
    expect(store().isSaving).toBe(true);
    store().updateAppBasics({ appName: 'Second' });
    held.release();
    expect(await first).toBe(true);
    expect(stored()!.appBasics.appName).toBe('First');
    expect(store()).toMatchObject({ isDirty: true, isSaving: false });
    await store().saveToDb();
    expect(stored()!.appBasics.appName).toBe('Second');
    expect(store().isDirty).toBe(false);
  });

  it('never lets a slow write land on top of a later one', async () => {
    store().updateAppBasics({ appName: 'Older' });
    const held = gates.hold(isWizardWrite(pkg));
    const older = store().saveToDb();
    await held.arrived;
    store().updateAppBasics({ appName: 'Newer' });
    const newer = store().saveToDb();
    await new Promise((r) => setTimeout(r, 20));
    held.release();
    await Promise.all([older, newer]);
    expect(stored()!.appBasics.appName).toBe('Newer');
    expect(store().isDirty).toBe(false);
  });

  it('reports a failed write and stays dirty', async () => {
    store().updateAppBasics({ appName: 'Lost?' });
    failWizardWrites = 1;
    expect(await store().saveToDb()).toBe(false);
    expect(store()).toMatchObject({ isDirty: true, isSaving: false });
    expect(errors).toHaveBeenCalledWith('Failed to save wizard state:', 'database is locked');
    expect(await store().saveToDb()).toBe(true);
    expect(stored()!.appBasics.appName).toBe('Lost?');
  });

  it('writes the snapshot taken before a reset, and a read waits for it', async () => {
    store().updateTargetAudience({ containsAds: true });
    const held = gates.hold(isWizardWrite(pkg));
    const last = store().saveToDb();
    store().resetWizard();
    await held.arrived;
    const reload = store().initWizard(pkg);
    held.release();
    await Promise.all([last, reload]);
    expect(store().targetAudience.containsAds).toBe(true);
    expect(store().isDirty).toBe(false);
  });
});

describe('the store itself', () => {
  it('keeps the guide panel choice through reset and load', async () => {
    expect(store().showGuidePanel).toBe(true);
    store().toggleGuidePanel();
    store().resetWizard();
    await store().initWizard(pkg);
    expect(store().showGuidePanel).toBe(false);
    store().toggleGuidePanel();
  });

  it('moves between steps within the list', async () => {
    await store().initWizard(pkg);
    store().goBack();
    expect(store().currentStep).toBe('app-basics');
    store().goToStep('privacy-policy');
    store().goNext();
    expect(store().currentStep).toBe('privacy-policy');
    store().markStepComplete('declarations');
    store().markStepIncomplete('declarations');
    expect(store().completedSteps.size).toBe(0);
  });

  it('hands out tickets that lapse when another app is loaded', async () => {
    await store().initWizard('com.a');
    const ticket = wizardTicket();
    expect(ticket.isCurrent()).toBe(true);
    await store().initWizard('com.a');
    expect(ticket.isCurrent()).toBe(false);
    expect(ticket.packageName).toBe('com.a');
  });
});

describe('a stored field nested 20,000 deep', () => {
  const deepText = '['.repeat(20_000) + ']'.repeat(20_000);

  it.each(wizardSectionKeys.map((key) => [key]))('in %s makes the state unreadable: it is kept, the reason says where, and no save replaces it', async (section) => {
    const text = JSON.stringify({
      currentStep: 'declarations',
      appBasics: { appName: 'Deep Kept' },
      [section]: { ...(section === 'appBasics' ? { appName: 'Deep Kept' } : {}), later: 'kept', future: 'DEEP' },
    }).replace('"DEEP"', deepText);
    storeRow(wizardStateKey(pkg), text);
    await store().initWizard(pkg);
    expect(store()).toMatchObject({ isLoaded: true, loadError: expect.stringMatching(/^the stored value is nested too deeply; it was kept as kept row \d+$/) });
    expect(await store().saveToDb({ force: true })).toBe(false);
    // The file is shared by the tests of this file; earlier ones keep texts of their own.
    const kept = shell.raw.prepare('SELECT id FROM kept_rows WHERE source = ? AND row_key = ? AND data = ?').all('settings', wizardStateKey(pkg), text);
    expect(kept).toHaveLength(1);
    expect(store().loadError).toBe(`the stored value is nested too deeply; it was kept as kept row ${(kept[0] as { id: number }).id}`);
    expect(shell.raw.prepare('SELECT value FROM settings WHERE key = ?').get(wizardStateKey(pkg))).toEqual({ value: text });
  });
});
