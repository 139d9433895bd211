import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { setSetting } from '../../db/index';
import type { InvokeArgs } from '../../shell/invoke';
import { useSettingsStore } from '../../stores/settingsStore';
import { commandTable } from '../../test/fakeIpc';
import { sharedTestDatabase } from '../../test/fileDatabase';
import { sharedGeminiFake } from '../../test/geminiFake';
import { newDataTypeEntry, type DataTypeEntry } from '../dataSafetyTaxonomy';
import { useWizardStore } from '../useWizardStore';
import { WizardPage } from '../WizardPage';
import { defaultWizardSections, wizardStateKey, type DataSafety } from '../wizardState';
import { WizardStepView } from '../WizardStepView';
import { mergeScannedTypes } from './bundleScan';
import { invalidDeletionUrlText } from './DataSafetyStep';
import { noPageAddressText } from './publishPage';

type Handler = (args: InvokeArgs) => unknown;
let handlers: Record<string, Handler>;
const shell = sharedTestDatabase({
  emptyBeforeEach: ['settings', 'gemini_usage', 'apps'],
  otherCommands: commandTable(() => handlers),
});
const fake = sharedGeminiFake();

const pkg = 'com.morvaine.tidewell';
const perm = (name: string) => `android.permission.${name}`;
const store = () => useWizardStore.getState();
const safety = () => store().dataSafety;

function showDataSafety(changes: Partial<DataSafety> = {}) {
  const sections = defaultWizardSections(pkg);
  act(() => {
    useWizardStore.setState({
      ...sections,
      appBasics: { ...sections.appBasics, appName: 'Tidewell' },
      dataSafety: { ...sections.dataSafety, ...changes },
      packageName: pkg,
      currentStep: 'data-safety',
      isLoaded: true,
      isDirty: false,
      session: store().session + 1,
    });
  });
  return render(<WizardStepView />);
}

const entry = (type: string, changes: Partial<DataTypeEntry> = {}): DataTypeEntry => ({ ...newDataTypeEntry(type), ...changes });

beforeEach(async () => {
  handlers = {};
  await setSetting('geminiApiKey', 'test-key');
  useSettingsStore.getState().set({ geminiApiKey: 'test-key', developerName: 'Morvaine', developerEmail: 'dev@morvaine.io' });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(async () => {
  cleanup();
  await shell.ipc.settled();
  vi.restoreAllMocks();
  act(() => store().resetWizard());
});

describe('mergeScannedTypes', () => {
  const contacts = entry('Contacts', { shared: true, purpose: 'Personalization', collectionPurposes: ['Personalization'], isOptional: true });
  it.each([
    {
      name: 'three permissions of one type add one App interactions entry with the first row’s purpose',
      current: [] as DataTypeEntry[],
      permissions: [perm('INTERNET'), perm('ACCESS_NETWORK_STATE'), perm('POST_NOTIFICATIONS')],
      types: [['App interactions', 'App functionality']],
      collectsData: true,
    },
    {
      name: 'contacts permissions add nothing beside a Contacts entry, which keeps its answers',
      current: [contacts],
      permissions: [perm('READ_CONTACTS'), perm('WRITE_CONTACTS')],
      types: [['Contacts', 'Personalization']],
      collectsData: true,
    },
    {
      name: 'a bundle without a known permission and no entries collects nothing',
      current: [],
      permissions: ['com.example.CUSTOM', perm('SOMETHING_NEW')],
      types: [],
      collectsData: false,
    },
    {
      name: 'INTERNET twice gives one entry',
      current: [],
      permissions: [perm('INTERNET'), perm('INTERNET')],
      types: [['App interactions', 'App functionality']],
      collectsData: true,
    },
  ])('$name', ({ current, permissions, types, collectsData }) => {
    const merged = mergeScannedTypes({ dataTypes: current }, permissions);
    expect(merged.dataTypes.map((e) => [e.type, e.purpose])).toEqual(types);
    expect(merged.collectsData).toBe(collectsData);
    expect(merged.aabPermissions).toEqual(permissions);
    if (current.length > 0) expect(merged.dataTypes[0]).toEqual(current[0]);
    for (const added of merged.dataTypes.slice(current.length)) {
      expect(added).toEqual({ ...entry(added.type), purpose: added.purpose, collectionPurposes: [added.purpose] });
    }
  });
});

describe('the bundle scan', () => {
  it('maps a scan of CAMERA and INTERNET and reports the counts', async () => {
    handlers['plugin:dialog|open'] = (args) => {
      expect((args.options as { filters: unknown }).filters).toEqual([{ name: 'Android App Bundle', extensions: ['aab'] }]);
      return '/builds/app.aab';
    };
    handlers.analyze_aab = (args) => {
      expect(args).toEqual({ aabPath: '/builds/app.aab' });
      return { packageName: pkg, versionCode: '3', versionName: '1.0', permissions: [perm('CAMERA'), perm('INTERNET')] };
    };
    showDataSafety({ collectsData: false });
    fireEvent.click(screen.getByRole('button', { name: 'Upload AAB' }));
    expect(await screen.findByText('2 permissions • 2 types mapped')).toBeInTheDocument();
    expect(safety().dataTypes.map((e) => e.type)).toEqual(['Photos', 'App interactions']);
    expect(safety().collectsData).toBe(true);
  });

  it('leaves the section as it was when the scan is rejected or the dialog cancelled', async () => {
    handlers['plugin:dialog|open'] = () => '/builds/broken.aab';
    handlers.analyze_aab = () => {
      throw 'Failed to open AAB: invalid zip archive';
    };
    showDataSafety({ collectsData: true, dataTypes: [entry('Crash logs')], aabPermissions: [perm('VIBRATE')] });
    const before = structuredClone(safety());
    fireEvent.click(screen.getByRole('button', { name: 'Upload AAB' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/\S/);
    expect(safety()).toEqual(before);
    expect(screen.getByRole('button', { name: 'Upload AAB' })).toBeEnabled();
    handlers['plugin:dialog|open'] = () => null;
    fireEvent.click(screen.getByRole('button', { name: 'Upload AAB' }));
    await shell.ipc.settled();
    expect(shell.ipc.callsOf('analyze_aab')).toHaveLength(1);
    expect(safety()).toEqual(before);
  });

  it('drops a scan that answers after the wizard reopened on another app', async () => {
    const other = 'com.morvaine.other';
    shell.raw.prepare("INSERT INTO apps (package_name, app_name, is_new) VALUES (?, 'A', 1), (?, 'B', 1)").run(pkg, other);
    shell.raw.prepare('INSERT INTO settings (key, value) VALUES (?, ?)').run(wizardStateKey(pkg), JSON.stringify({ currentStep: 'data-safety' }));
    let answer!: (value: unknown) => void;
    handlers['plugin:dialog|open'] = () => '/builds/app.aab';
    handlers.analyze_aab = () => new Promise((resolve) => (answer = resolve));
    const view = render(<WizardPage packageName={pkg} onBack={() => {}} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Upload AAB' }));
    await screen.findByText(/Analyzing/);
    view.rerender(<WizardPage packageName={other} onBack={() => {}} />);
    await waitFor(() => expect(store()).toMatchObject({ packageName: other, isLoaded: true }));
    answer({ packageName: pkg, versionCode: '1', versionName: '1', permissions: [perm('CAMERA')] });
    await shell.ipc.settled();
    await new Promise((r) => setTimeout(r, 20));
    expect(safety()).toEqual(defaultWizardSections(other).dataSafety);
    expect(store().isDirty).toBe(false);
    expect(shell.raw.prepare('SELECT value FROM settings WHERE key = ?').get(wizardStateKey(other))).toBeUndefined();
  });
});

describe('the answers', () => {
  it('"No" discards every type; "Yes" again starts empty; removing the last one answers No', () => {
    showDataSafety({ collectsData: true, sharesData: true, dataTypes: [entry('Photos'), entry('Crash logs')] });
    fireEvent.click(screen.getByRole('button', { name: 'No' }));
    expect(safety()).toMatchObject({ collectsData: false, sharesData: false, dataTypes: [] });
    expect(screen.queryByText('Data Types')).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Yes' }));
    expect(screen.getByText('No data types added yet. Upload an AAB or add manually below.')).toBeInTheDocument();
    const field = screen.getByLabelText('New data type');
    fireEvent.change(field, { target: { value: '  Email address ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(safety().dataTypes).toEqual([entry('Email address')]);
    expect(field).toHaveValue('');
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    expect(safety().dataTypes).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Remove Email address' }));
    expect(safety()).toMatchObject({ collectsData: false, dataTypes: [] });
    expect(screen.queryByText('Account Creation')).not.toBeInTheDocument();
  });

  it('"no account" clears the chosen methods, unchecking leaves them empty, and the methods lock meanwhile', () => {
    showDataSafety({ collectsData: true, dataTypes: [entry('Name')] });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Username and password' }));
    fireEvent.click(screen.getByRole('checkbox', { name: /^OAuth/ }));
    expect(safety().accountCreationMethods).toEqual(['username_password', 'oauth']);
    const none = screen.getByRole('checkbox', { name: 'My app does not allow users to create an account' });
    fireEvent.click(none);
    expect(safety()).toMatchObject({ noAccountCreation: true, accountCreationMethods: [] });
    expect(screen.getByRole('checkbox', { name: 'Username and password' })).toBeDisabled();
    fireEvent.click(none);
    expect(safety()).toMatchObject({ noAccountCreation: false, accountCreationMethods: [] });
  });

  it('starts a purpose choice from an older entry’s single purpose', () => {
    showDataSafety({ collectsData: true, dataTypes: [entry('Crash logs', { purpose: 'Analytics', collectionPurposes: [] })] });
    const card = screen.getByRole('listitem', { name: 'Crash logs' });
    const collected = within(card).getByRole('group', { name: 'Why collected?' });
    expect(within(collected).getByRole('button', { name: 'Analytics' })).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(within(collected).getByRole('button', { name: 'Personalization' }));
    expect(safety().dataTypes[0]).toMatchObject({ collectionPurposes: ['Analytics', 'Personalization'], purpose: 'Analytics' });
    fireEvent.click(within(collected).getByRole('button', { name: 'Analytics' }));
    expect(safety().dataTypes[0]).toMatchObject({ collectionPurposes: ['Personalization'], purpose: 'Personalization' });
    fireEvent.click(within(card).getByRole('checkbox', { name: 'Shared' }));
    fireEvent.click(within(within(card).getByRole('group', { name: 'Why shared?' })).getByRole('button', { name: 'Advertising or marketing' }));
    expect(safety().dataTypes[0]).toMatchObject({ shared: true, sharingPurposes: ['Advertising or marketing'] });
  });

  it('keeps the Delete Account URL in its field while typing and stores only an http(s) address', () => {
    showDataSafety({ allowsDeletion: true });
    const field = screen.getByLabelText('Delete Account URL');
    fireEvent.change(field, { target: { value: 'h' } });
    expect(screen.getByLabelText('Delete Account URL')).toHaveValue('h');
    expect(safety().deletionUrl).toBe('');
    fireEvent.change(field, { target: { value: 'javascript:alert(1)' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByRole('alert')).toHaveTextContent(invalidDeletionUrlText);
    expect(safety().deletionUrl).toBe('');
    fireEvent.blur(field);
    expect(safety().deletionUrl).toBe('');
    fireEvent.change(field, { target: { value: '  https://tidewell.app/delete-account  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(safety().deletionUrl).toBe('https://tidewell.app/delete-account');
    expect(screen.getByRole('button', { name: 'https://tidewell.app/delete-account' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(safety().deletionUrl).toBe('');
  });
});

describe('the deletion page', () => {
  beforeEach(async () => {
    await setSetting('notionToken', 'secret-token');
    await setSetting('notionPageId', 'parent-page');
  });

  const openDialog = async () => {
    showDataSafety({ collectsData: true, allowsDeletion: true, deletionMechanism: 'Settings → Delete account', dataTypes: [entry('Photos'), entry('Crash logs', { collected: false })] });
    fireEvent.click(screen.getByRole('button', { name: 'Generate & Publish to Notion' }));
    const dialog = screen.getByRole('dialog', { name: 'Generate Account Deletion Page' });
    expect(dialog).toHaveTextContent('Data types:Photos, Crash logs');
    fake.script({ text: 'How to delete your Tidewell account\n<script>alert(1)</script>' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Generate Page' }));
    expect(await within(dialog).findByText(/Content generated/)).toBeInTheDocument();
    expect(within(dialog).getByText(/<script>alert\(1\)<\/script>/)).toBeInTheDocument();
    return dialog;
  };

  it('publishes the generated page and keeps its address as the Delete Account URL', async () => {
    handlers.notion_create_page = (args) => {
      expect(args).toMatchObject({ token: 'secret-token', parentPageId: 'parent-page', title: 'Account Deletion — Tidewell' });
      return { pageId: 'p1', url: 'https://www.notion.so/Account-Deletion-p1' };
    };
    handlers.notion_append_blocks = () => null;
    const dialog = await openDialog();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Publish to Notion' }));
    expect(await within(dialog).findByText('Published successfully!')).toBeInTheDocument();
    expect(safety().deletionUrl).toBe('https://www.notion.so/Account-Deletion-p1');
    expect(shell.ipc.callsOf('notion_append_blocks')[0].args.textContent).toContain('How to delete your Tidewell account');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it.each(['', 'javascript:alert(1)', 'notion.so/page'])('treats a published address %j as a failure', async (url) => {
    handlers.notion_create_page = () => ({ pageId: 'p1', url });
    handlers.notion_append_blocks = () => null;
    const dialog = await openDialog();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Publish to Notion' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent(noPageAddressText.slice(0, 30));
    expect(within(dialog).queryByText('Published successfully!')).not.toBeInTheDocument();
    expect(safety().deletionUrl).toBe('');
  });

  it('warns when no developer e-mail would be published', () => {
    useSettingsStore.getState().set({ developerEmail: '' });
    showDataSafety({ allowsDeletion: true });
    fireEvent.click(screen.getByRole('button', { name: 'Generate & Publish to Notion' }));
    expect(screen.getByRole('dialog')).toHaveTextContent('placeholder address support@example.com');
  });
});
