import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { NO_NOTION_TOKEN } from '../../connections/notion';
import { setSetting } from '../../db/index';
import type { InvokeArgs } from '../../shell/invoke';
import { useSettingsStore } from '../../stores/settingsStore';
import { commandTable } from '../../test/fakeIpc';
import { sharedTestDatabase } from '../../test/fileDatabase';
import { sharedGeminiFake } from '../../test/geminiFake';
import { newDataTypeEntry } from '../dataSafetyTaxonomy';
import { generateAccountDeletionPage, generatePrivacyPolicy } from '../pagePrompts';
import { useWizardStore } from '../useWizardStore';
import { defaultPrivacyPolicy, defaultWizardSections, type PrivacyPolicy, type WizardSections } from '../wizardState';
import { WizardStepView } from '../WizardStepView';
import { dataSafetySummary, policyMethodAvailable, privacyPolicyReady } from './privacyPolicy';

type Handler = (args: InvokeArgs) => unknown;
let handlers: Record<string, Handler>;
const shell = sharedTestDatabase({
  emptyBeforeEach: ['settings', 'gemini_usage'],
  otherCommands: commandTable(() => handlers),
});
const fake = sharedGeminiFake();

const pkg = 'com.morvaine.tidewell';
const store = () => useWizardStore.getState();
const requestBodies = () =>
  fake.requests.map((r) => r.body as { contents: [{ parts: [{ text: string }] }]; generationConfig: Record<string, unknown> });
const prompts = () => requestBodies().map((b) => b.contents[0].parts[0].text);

function showPolicy(policy: Partial<PrivacyPolicy>, sections: Partial<WizardSections> = {}) {
  act(() => {
    useWizardStore.setState({
      ...defaultWizardSections(pkg),
      ...sections,
      privacyPolicy: { ...defaultPrivacyPolicy, ...policy },
      packageName: pkg,
      currentStep: 'privacy-policy',
      isLoaded: true,
      isDirty: false,
      completedSteps: new Set(['app-basics', 'store-listing']),
      session: store().session + 1,
    });
  });
  return render(<WizardStepView />);
}

const finishButton = () => screen.getByRole('button', { name: 'Finish & Open Editor' });

beforeEach(async () => {
  handlers = {};
  await setSetting('geminiApiKey', 'test-key');
  useSettingsStore.getState().set({ geminiApiKey: 'test-key', notionToken: '', notionPageId: '', developerName: 'Morvaine', developerEmail: 'dev@morvaine.io' });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(async () => {
  cleanup();
  await shell.ipc.settled();
  vi.useRealTimers();
  vi.restoreAllMocks();
  act(() => store().resetWizard());
});

describe('readiness and availability', () => {
  it.each([
    [{ method: 'existing_url', existingUrl: 'tidewell.app' }, false],
    [{ method: 'existing_url', existingUrl: 'javascript:alert(1)' }, false],
    [{ method: 'existing_url', existingUrl: '   ' }, false],
    [{ method: 'existing_url', existingUrl: ' https://tidewell.app/privacy ' }, true],
    [{ method: 'notion_auto', notionUrl: null }, false],
    [{ method: 'notion_auto', notionUrl: 'https://www.notion.so/p' }, true],
    [{ method: 'text_only', generatedText: ' \n ' }, false],
    [{ method: 'text_only', generatedText: 'Our policy.' }, true],
  ] as [Partial<PrivacyPolicy>, boolean][])('%j is ready: %s', (policy, ready) => {
    expect(privacyPolicyReady({ ...defaultPrivacyPolicy, ...policy })).toBe(ready);
  });

  it.each([
    [{ geminiApiKey: '', notionToken: '', notionPageId: '' }, [true, false, false]],
    [{ geminiApiKey: 'k', notionToken: '', notionPageId: '' }, [true, false, true]],
    [{ geminiApiKey: 'k', notionToken: 't', notionPageId: '' }, [true, false, true]],
    [{ geminiApiKey: '', notionToken: 't', notionPageId: 'p' }, [true, false, false]],
    [{ geminiApiKey: 'k', notionToken: 't', notionPageId: 'p' }, [true, true, true]],
  ])('with %j the methods are available: %j', (keys, expected) => {
    expect((['existing_url', 'notion_auto', 'text_only'] as const).map((m) => policyMethodAvailable(m, keys))).toEqual(expected);
  });

  it('dims unavailable cards but keeps a stored method selected', () => {
    useSettingsStore.getState().set({ geminiApiKey: '' });
    showPolicy({ method: 'text_only' });
    expect(screen.getByRole('button', { name: /^Auto-publish/ })).toBeDisabled();
    expect(screen.getByRole('button', { name: /^Text Only/ })).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(screen.getByRole('button', { name: /^Existing URL/ }));
    expect(store().privacyPolicy.method).toBe('existing_url');
    expect(screen.getByRole('button', { name: /^Text Only/ })).toBeDisabled();
  });

  it('shows " Enter a valid URL" for a bare host and enables Finish for an https address', () => {
    showPolicy({ method: 'existing_url' });
    const field = screen.getByRole('textbox');
    fireEvent.change(field, { target: { value: 'tidewell.app' } });
    expect(screen.getByRole('alert')).toHaveTextContent('Enter a valid URL');
    expect(finishButton()).toBeDisabled();
    expect(screen.queryByText('What happens next:')).not.toBeInTheDocument();
    fireEvent.change(field, { target: { value: 'https://tidewell.app/privacy' } });
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(finishButton()).toBeEnabled();
    expect(screen.getByText('What happens next:')).toBeInTheDocument();
    expect(screen.getAllByLabelText('Done')).toHaveLength(3);
  });
});

describe('the page prompts', () => {
  it('writes the bare data line, the fixed date and the usage label of a policy', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-04T12:00:00Z'));
    fake.script({ text: 'POLICY' });
    await expect(generatePrivacyPolicy('Tidewell', [], ['Analytics'])).resolves.toBe('POLICY');
    const prompt = prompts()[0];
    expect(prompt.split('\n')).toContain('Data collected: ');
    expect(prompt).toContain('Purposes: "Analytics"');
    expect(prompt).toContain('March 4, 2026');
    expect(prompt).not.toContain('as the current date');
    expect(requestBodies()[0].generationConfig).toEqual({ temperature: 0.7, maxOutputTokens: 8192 });
  });

  it('fills the deletion page fallbacks, and both generators log their usage rows', async () => {
    fake.setDefault({ text: 'PAGE' });
    await generateAccountDeletionPage('Tidewell', 'Morvaine', 'dev@morvaine.io', [], '');
    await generateAccountDeletionPage('Tidewell', 'Morvaine', 'dev@morvaine.io', ['Photos', 'Crash logs'], 'In-app settings');
    await generatePrivacyPolicy('Tidewell', ['Photos'], []);
    const [fallback, given] = prompts();
    expect(fallback).toContain('Data types collected: App usage data, device identifiers\n');
    expect(fallback).toContain('How users delete their account: Contact developer via email\n');
    expect(given).toContain('Data types collected: "Photos", "Crash logs"\n');
    expect(given).toContain('How users delete their account: "In-app settings"\n');
    expect(given).toContain('Contact email: "dev@morvaine.io"');
    expect(requestBodies()[0].generationConfig).toEqual({ temperature: 0.7, maxOutputTokens: 8192 });
    await waitFor(() =>
      expect(shell.raw.prepare('SELECT feature FROM gemini_usage ORDER BY id').all()).toEqual([
        { feature: 'account-deletion' },
        { feature: 'account-deletion' },
        { feature: 'privacy-policy' },
      ]),
    );
  });

  it('summarises the collected types and their distinct purposes in order', () => {
    const entries = [
      { ...newDataTypeEntry('Photos'), purpose: 'App functionality' },
      { ...newDataTypeEntry('Crash logs'), collected: false, purpose: 'Analytics' },
      { ...newDataTypeEntry('Email address'), purpose: 'Account management' },
      { ...newDataTypeEntry('Name'), purpose: 'App functionality' },
      newDataTypeEntry('Contacts'),
    ];
    expect(dataSafetySummary({ dataTypes: entries })).toEqual({
      dataTypes: ['Photos', 'Email address', 'Name', 'Contacts'],
      purposes: ['App functionality', 'Account management'],
    });
  });
});

describe('the generator', () => {
  const generate = async (policyText: string, name = 'Tidewell') => {
    fake.script({ text: policyText });
    fireEvent.change(screen.getByPlaceholderText('Your App Name'), { target: { value: name } });
    fireEvent.click(screen.getByRole('button', { name: 'Generate Privacy Policy' }));
    return screen.findByText('Privacy Policy Generated');
  };

  it('replaces both placeholders and previews 500 characters plus "..."', async () => {
    showPolicy({ method: 'text_only' });
    expect(screen.getByText('Data types:', { exact: false })).toHaveTextContent(/^Data types:$/);
    const head = 'Contact [YOUR EMAIL] or [DEVELOPER NAME]. [YOUR EMAIL]';
    const filledHead = 'Contact dev@morvaine.io or Morvaine. dev@morvaine.io';
    await generate(head + 'x'.repeat(501 - filledHead.length));
    const filled = filledHead + 'x'.repeat(501 - filledHead.length);
    expect(store().privacyPolicy.generatedText).toBe(filled);
    expect(filled).toHaveLength(501);
    expect(screen.getByLabelText('Policy preview').textContent).toBe(filled.slice(0, 500) + '...');
  });

  it('shows a 500-character policy whole, and uses the placeholders without settings', async () => {
    useSettingsStore.getState().set({ developerEmail: '', developerName: '' });
    showPolicy({ method: 'text_only' });
    expect(screen.getByText(/placeholder address privacy@example.com/)).toBeInTheDocument();
    const text = '[YOUR EMAIL] [DEVELOPER NAME] ';
    await generate(text + 'y'.repeat(500 - 'privacy@example.com Developer '.length));
    expect(screen.getByLabelText('Policy preview').textContent).toHaveLength(500);
    expect(screen.getByLabelText('Policy preview').textContent).toMatch(/^privacy@example.com Developer y+$/);
  });

  it('makes Text Only ready without Notion; a failing publish keeps it ready and Regenerate clears it', async () => {
    showPolicy({ method: 'text_only' }, { dataSafety: { ...defaultWizardSections(pkg).dataSafety, dataTypes: [newDataTypeEntry('Photos')] } });
    expect(finishButton()).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Generate Privacy Policy' }));
    expect(fake.requests).toHaveLength(0);
    await generate('Our policy.');
    expect(prompts()[0]).toContain('Data collected: "Photos"');
    expect(screen.getByText(/Policy generated\. Host it/)).toBeInTheDocument();
    expect(finishButton()).toBeEnabled();
    fireEvent.click(screen.getByRole('button', { name: 'Publish to Notion' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/\S/);
    expect(shell.ipc.callsOf('notion_create_page')).toHaveLength(0);
    expect(finishButton()).toBeEnabled();
    handlers['plugin:clipboard-manager|write_text'] = () => null;
    fireEvent.click(screen.getByRole('button', { name: /Copy Text/ }));
    await waitFor(() => expect(shell.ipc.callsOf('plugin:clipboard-manager|write_text').map((c) => c.args.text)).toEqual(['Our policy.']));
    fireEvent.click(screen.getByRole('button', { name: /Regenerate/ }));
    expect(store().privacyPolicy.generatedText).toBe('');
    expect(finishButton()).toBeDisabled();
    expect(screen.getByPlaceholderText('Your App Name')).toBeInTheDocument();
    expect(NO_NOTION_TOKEN).toMatch(/Notion/);
  });

  it('auto-publishes to Notion and keeps the address in both fields', async () => {
    await setSetting('notionToken', 'secret-token');
    await setSetting('notionPageId', 'parent');
    useSettingsStore.getState().set({ notionToken: 'secret-token', notionPageId: 'parent' });
    handlers.notion_create_page = (args) => ({ pageId: 'p9', url: `https://www.notion.so/${encodeURIComponent(String(args.title))}-p9` });
    handlers.notion_append_blocks = () => null;
    showPolicy({ method: 'notion_auto' });
    await generate('Policy body');
    fireEvent.click(screen.getByRole('button', { name: 'Publish to Notion' }));
    expect(await screen.findByText('Policy Published')).toBeInTheDocument();
    expect(shell.ipc.callsOf('notion_create_page')[0].args.title).toBe('Privacy Policy — Tidewell');
    const url = store().privacyPolicy.notionUrl!;
    expect(store().privacyPolicy.existingUrl).toBe(url);
    expect(finishButton()).toBeEnabled();
    fireEvent.click(screen.getByRole('button', { name: /^Existing URL/ }));
    expect(screen.getByRole('textbox')).toHaveValue(url);
    expect(finishButton()).toBeEnabled();
  });
});
