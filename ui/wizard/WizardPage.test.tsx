import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { sharedTestDatabase } from '../test/fileDatabase';
import type { InvokeArgs } from '../shell/invoke';
import { useNavigationStore } from '../stores/navigationStore';
import { useSettingsStore } from '../stores/settingsStore';
import { finishFailedText, finishFailureMessage } from './finishWizard';
import { installStatementGates, isWizardWrite, type StatementGates } from '../test/statementGates';
import { useWizardStore } from './useWizardStore';
import { WizardPage } from './WizardPage';
import { wizardStateKey } from './wizardState';
import { counterColorClass, isValidUrl } from './wizardFields';

let clipboardWorks = true;
let failing: (query: string, values: unknown[]) => string | undefined = () => undefined;
const shell = sharedTestDatabase({
  emptyBeforeEach: ['settings', 'apps', 'drafts', 'audit_log'],
  failWith: (q, v) => failing(q, v),
  otherCommands: (cmd: string, _args: InvokeArgs) => {
    if (cmd === 'plugin:clipboard-manager|write_text') {
      if (!clipboardWorks) throw 'clipboard unavailable';
      return null;
    }
    if (cmd === 'plugin:opener|open_url') return null;
    throw `Command ${cmd} not found`;
  },
});
let gates: StatementGates;
beforeAll(() => {
  gates = installStatementGates();
});

const pkg = 'com.example.app';
const store = () => useWizardStore.getState();
const storeState = (doc: unknown) =>
  shell.raw.prepare('INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)').run(wizardStateKey(pkg), JSON.stringify(doc));
const stored = (): Record<string, any> | null => {
  const row = shell.raw.prepare('SELECT value FROM settings WHERE key = ?').get(wizardStateKey(pkg)) as { value: string } | undefined;
  return row ? JSON.parse(row.value) : null;
};
const wizardWrites = () => shell.ipc.calls.filter((c) => isWizardWrite(pkg)(String(c.args.query), c.args.values as unknown[])).length;
const storedDraft = (): Record<string, any> | null => {
  const row = shell.raw.prepare('SELECT data FROM drafts WHERE package_name = ?').get(pkg) as { data: string } | undefined;
  return row ? JSON.parse(row.data) : null;
};

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  clipboardWorks = true;
  failing = () => undefined;
  gates.clear();
  shell.raw.prepare("INSERT INTO apps (package_name, app_name, is_new) VALUES (?, 'Example', 1)").run(pkg);
  useSettingsStore.getState().set({ developerEmail: 'dev@corp.io', developerPhone: '', developerWebsite: 'https://corp.io' });
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(async () => {
  cleanup();
  await shell.ipc.settled();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function openWizard(onBack = () => {}) {
  const view = render(<WizardPage packageName={pkg} onBack={onBack} />);
  expect(screen.getByText('Loading wizard...')).toBeInTheDocument();
  await screen.findByText('Pre-Flight Wizard');
  return view;
}
const sidebarRow = (label: string) => within(screen.getByRole('complementary', { name: 'Wizard Steps' })).getByRole('button', { name: new RegExp(label) });
const continueButton = () => screen.getByRole('button', { name: 'Continue →' });

describe('page shell and saving', () => {
  it('stores nothing when Continue is clicked twice without a change, even on leaving', async () => {
    storeState({ appBasics: { appName: 'Rocket' }, storeListing: { shortDescription: 'Short', fullDescription: 'Full' } });
    const view = await openWizard();
    fireEvent.click(screen.getByRole('button', { name: 'Continue to Store Listing →' }));
    fireEvent.click(continueButton());
    expect(screen.getByRole('heading', { name: 'Content Rating' })).toBeInTheDocument();
    expect(screen.getByText('Progress').parentElement).toHaveTextContent('2/8');
    view.unmount();
    await shell.ipc.settled();
    expect(wizardWrites()).toBe(0);
  });

  it('saves a change on the next step change, with the step and every completion mark', async () => {
    await openWizard();
    act(() => store().updateAppBasics({ appName: 'Rocket' }));
    expect(screen.getByText('Unsaved')).toBeInTheDocument();
    expect(screen.getByText('Pre-Flight Wizard').nextElementSibling).toHaveTextContent('Rocket');
    fireEvent.click(screen.getByRole('button', { name: 'Continue to Store Listing →' }));
    await waitFor(() => expect(stored()).toMatchObject({ currentStep: 'store-listing', completedSteps: ['app-basics'] }));
    expect(stored()!.appBasics.appName).toBe('Rocket');
    await waitFor(() => expect(screen.queryByText('Unsaved')).not.toBeInTheDocument());
  });

  it('saves the last edit when the page is left, after its state was reset', async () => {
    const onBack = vi.fn();
    const view = await openWizard(onBack);
    act(() => store().updateDeclarations({ isNewsApp: true }));
    fireEvent.click(screen.getByRole('button', { name: 'Back to Dashboard' }));
    expect(onBack).toHaveBeenCalled();
    view.unmount();
    expect(store().packageName).toBeNull();
    await shell.ipc.settled();
    expect(stored()!.declarations.isNewsApp).toBe(true);
  });

  it('takes Ctrl+S and Cmd+S from the browser, not Ctrl+Shift+S, and does nothing while clean', async () => {
    await openWizard();
    const press = (init: KeyboardEventInit) => {
      const event = new KeyboardEvent('keydown', { ...init, cancelable: true, bubbles: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(press({ key: 's', ctrlKey: true })).toBe(true);
    await shell.ipc.settled();
    expect(wizardWrites()).toBe(0);
    act(() => store().updateAppAccess({ testUsername: 'r' }));
    expect(press({ key: 'S', ctrlKey: true, shiftKey: true })).toBe(false);
    await shell.ipc.settled();
    expect(wizardWrites()).toBe(0);
    expect(press({ key: 's', metaKey: true })).toBe(true);
    await waitFor(() => expect(stored()?.appAccess.testUsername).toBe('r'));
  });

  it('opens at the stored step and lets completed and earlier rows be clicked', async () => {
    storeState({ currentStep: 'store-listing', completedSteps: ['app-basics', 'store-listing', 'content-rating', 'target-audience', 'data-safety', 'app-access'] });
    await openWizard();
    expect(screen.getByRole('heading', { name: 'Store Listing' })).toBeInTheDocument();
    expect(sidebarRow('App Access')).toBeEnabled();
    expect(sidebarRow('Declarations')).toBeDisabled();
    expect(screen.getByText('Progress').parentElement).toHaveTextContent('6/8');
    fireEvent.click(sidebarRow('App Access'));
    expect(screen.getByRole('heading', { name: 'App Access' })).toBeInTheDocument();
  });

  it('locks the rows after the current step when none is completed', async () => {
    storeState({ currentStep: 'content-rating' });
    await openWizard();
    const enabled = ['App Basics', 'Store Listing', 'Content Rating', 'Target Audience', 'Data Safety', 'App Access', 'Declarations', 'Privacy Policy'].map(
      (label) => !(sidebarRow(label) as HTMLButtonElement).disabled,
    );
    expect(enabled).toEqual([true, true, true, false, false, false, false, false]);
  });
});

describe('guide panel', () => {
  it('copies a set value and shows the check mark only when the clipboard took it', async () => {
    storeState({ appBasics: { appName: 'Rocket' } });
    await openWizard();
    const panel = screen.getByRole('complementary', { name: 'Play Console Guide' });
    expect(within(panel).getByText('Create Your App in Play Console')).toBeInTheDocument();
    clipboardWorks = false;
    fireEvent.click(within(panel).getByRole('button', { name: /App Name:/ }));
    await shell.ipc.settled();
    expect(within(panel).queryByLabelText('Copied')).not.toBeInTheDocument();
    clipboardWorks = true;
    fireEvent.click(within(panel).getByRole('button', { name: /App Name:/ }));
    expect(await within(panel).findByLabelText('Copied')).toBeInTheDocument();
    const copies = shell.ipc.callsOf('plugin:clipboard-manager|write_text').map((c) => c.args.text);
    expect(copies).toEqual(['Rocket', 'Rocket']);
  });

  it('shows "Not set yet" for empty values, cuts long ones, hides and comes back', async () => {
    storeState({ currentStep: 'store-listing', storeListing: { shortDescription: 'x'.repeat(70) } });
    await openWizard();
    const panel = screen.getByRole('complementary', { name: 'Play Console Guide' });
    expect(within(panel).getByText(`${'x'.repeat(60)}...`)).toBeInTheDocument();
    expect(within(panel).getByText('Full Description:').parentElement).toHaveTextContent('Full Description: Not set yet');
    fireEvent.click(within(panel).getByRole('button', { name: 'Hide Guide Panel' }));
    expect(screen.queryByRole('complementary', { name: 'Play Console Guide' })).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Show Guide Panel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Open Google Play Console' }));
    await waitFor(() => expect(shell.ipc.callsOf('plugin:opener|open_url').map((c) => c.args.url)).toEqual(['https://play.google.com/console']));
  });
});

describe('completion', () => {
  const atLastStep = (privacyPolicy: Record<string, unknown>) =>
    storeState({
      currentStep: 'privacy-policy',
      completedSteps: ['app-basics'],
      appBasics: { appName: 'Rocket' },
      storeListing: { shortDescription: 'Short', fullDescription: 'Full', iconPath: '/i.png', featureGraphicPath: null },
      privacyPolicy,
    });
  const finish = () => fireEvent.click(screen.getByRole('button', { name: 'Finish & Open Editor' }));

  it('writes the draft, clears the new flag, logs the audit entry and hands over to the editor', async () => {
    atLastStep({ method: 'existing_url', existingUrl: '  https://rocket.app/privacy ' });
    const setView = vi.spyOn(useNavigationStore.getState(), 'setView');
    await openWizard();
    finish();
    const guide = await screen.findByRole('dialog', { name: 'Play Console Setup Guide' });
    const draft = storedDraft()!;
    expect(Object.keys(draft)).toHaveLength(13);
    expect(draft).toMatchObject({
      packageName: pkg,
      appName: 'Rocket',
      shortDescription: 'Short',
      fullDescription: 'Full',
      releaseNotes: '',
      category: '',
      contactEmail: 'dev@corp.io',
      contactPhone: '',
      contactWebsite: 'https://corp.io',
      privacyPolicyUrl: 'https://rocket.app/privacy',
      assets: { iconPath: '/i.png', featureGraphicPath: '', screenshotPaths: [] },
      release: { aabPath: '', track: 'internal', rolloutPercentage: 100 },
    });
    expect(draft.savedAt).toMatch(/^\d{4}-\d\d-\d\dT.*Z$/);
    expect(shell.raw.prepare('SELECT is_new, has_draft, app_name FROM apps WHERE package_name = ?').get(pkg)).toEqual({
      is_new: 0,
      has_draft: 1,
      app_name: 'Rocket',
    });
    expect(stored()!.completedSteps).toEqual(['app-basics', 'privacy-policy']);
    await waitFor(() =>
      expect(shell.raw.prepare('SELECT action, details, package_name FROM audit_log').all()).toEqual([
        { action: 'wizard_completed', details: 'Pre-flight complete for Rocket. Draft created.', package_name: pkg },
      ]),
    );
    fireEvent.click(within(guide).getByRole('button', { name: 'Skip to Listing Editor →' }));
    expect(setView).toHaveBeenCalledWith('editor');
  });

  it.each([
    [{ method: 'notion_auto', existingUrl: 'https://old', notionUrl: 'https://notion.site/p' }, 'https://notion.site/p'],
    [{ method: 'text_only', existingUrl: 'https://old', generatedText: 'Our policy.' }, ''],
  ])('writes the privacy address of %j', async (policy, expected) => {
    atLastStep(policy);
    await openWizard();
    finish();
    await screen.findByRole('dialog', { name: 'Play Console Setup Guide' });
    expect(storedDraft()!.privacyPolicyUrl).toBe(expected);
  });

  it('stops when the state cannot be stored, and shows the fixed sentence', async () => {
    atLastStep({ method: 'text_only', generatedText: 'Our policy.' });
    await openWizard();
    failing = (q, v) => (isWizardWrite(pkg)(q, v) ? 'database is locked' : undefined);
    finish();
    expect(await screen.findByRole('alert')).toHaveTextContent(finishFailedText);
    expect(storedDraft()).toBeNull();
    expect(shell.raw.prepare('SELECT is_new FROM apps').get()).toEqual({ is_new: 1 });
    expect(errors).toHaveBeenCalledWith('Failed to finish wizard:', expect.anything());
    expect(screen.getByRole('button', { name: 'Finish & Open Editor' })).toBeEnabled();
  });

  it('shows the busy state while the draft is written and keeps a draft when the app row then fails', async () => {
    atLastStep({ method: 'text_only', generatedText: 'Our policy.' });
    await openWizard();
    const held = gates.hold((q) => q.startsWith('INSERT OR REPLACE INTO drafts'));
    failing = (q) => (q.startsWith('INSERT INTO apps') ? 'disk I/O error' : undefined);
    finish();
    await held.arrived;
    expect(screen.getByRole('button', { name: /Creating draft/ })).toBeDisabled();
    held.release();
    expect(await screen.findByRole('alert')).toHaveTextContent(finishFailedText);
    expect(storedDraft()).not.toBeNull();
  });

  it.each([
    [new Error('Disk is full'), 'Disk is full'],
    ['Disk is full', finishFailedText],
    [{ message: 'looks like an error' }, finishFailedText],
    [new Error(''), finishFailedText],
  ])('shows %j as %j', (error, message) => {
    expect(finishFailureMessage(error)).toBe(message);
  });
});

describe('step helpers', () => {
  it.each([
    ['https://example.com/privacy', true],
    ['  http://example.com  ', true],
    ['example.com', false],
    ['/privacy', false],
    ['javascript:alert(1)', false],
    ['mailto:a@b.c', false],
    ['file:///etc/passwd', false],
    ['https://', false],
    ['', false],
  ])('isValidUrl(%j) is %s', (text, valid) => {
    expect(isValidUrl(text)).toBe(valid);
  });

  it.each([
    [0, 80, 'text-kst-text-dim'],
    [72, 80, 'text-kst-text-dim'],
    [73, 80, 'text-amber-400'],
    [80, 80, 'text-amber-400'],
    [81, 80, 'text-red-400'],
  ])('counterColorClass(%i, %i) is %s', (count, limit, cls) => {
    expect(counterColorClass(count, limit)).toBe(cls);
  });
});
