import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { setSetting } from '../../db/index';
import type { InvokeArgs } from '../../shell/invoke';
import type { DragDropEvent, ShellEvent } from '../../shell/event';
import { useSettingsStore } from '../../stores/settingsStore';
import { sharedTestDatabase } from '../../test/fileDatabase';
import { sharedGeminiFake } from '../../test/geminiFake';
import { useWizardStore } from '../useWizardStore';
import { WizardPage } from '../WizardPage';
import { defaultWizardSections, wizardStateKey } from '../wizardState';
import { WizardStepView } from '../WizardStepView';
import { documentTooLongText, unreadableDocumentText } from './featureDocument';
import { noGeminiKeyReason, noShortDescriptionReason } from './StoreListingStep';

let files: Record<string, string>;
let dialogAnswers: (string | string[] | null)[];
let dropHandlers: ((e: ShellEvent<unknown>) => void)[];
const shell = sharedTestDatabase({
  emptyBeforeEach: ['settings', 'gemini_usage', 'apps'],
  otherCommands: (cmd: string, args: InvokeArgs) => {
    if (cmd === 'plugin:dialog|open') return dialogAnswers.shift() ?? null;
    if (cmd === 'plugin:fs|read_text_file') {
      const text = files[String(args.path)];
      if (text === undefined) throw `failed to open file at path: ${String(args.path)}`;
      return text;
    }
    throw `Command ${cmd} not found`;
  },
});
const fake = sharedGeminiFake();

const pkg = 'com.morvaine.tidewell';
const store = () => useWizardStore.getState();
const prompts = () => fake.requests.map((r) => (r.body as { contents: [{ parts: [{ text: string }] }] }).contents[0].parts[0].text);

function showStep(step: 'app-basics' | 'store-listing', changes: Partial<ReturnType<typeof defaultWizardSections>> = {}) {
  act(() => {
    useWizardStore.setState({
      ...defaultWizardSections(pkg),
      ...changes,
      packageName: pkg,
      currentStep: step,
      isLoaded: true,
      isDirty: false,
      session: store().session + 1,
    });
  });
  return render(<WizardStepView />);
}

const withAi = (featureList = 'Tide tables\nMoon phases') => ({
  appBasics: { ...defaultWizardSections(pkg).appBasics, appName: 'Tidewell' },
  storeListing: { ...defaultWizardSections(pkg).storeListing, useAi: true, featureList },
});

const descriptionReply = (shortDescription: string, fullDescription: string) => ({
  text: JSON.stringify({ shortDescription, fullDescription, keywords: [] }),
});

beforeEach(async () => {
  files = {};
  dialogAnswers = [];
  dropHandlers = [];
  await setSetting('geminiApiKey', 'test-key');
  useSettingsStore.getState().set({ geminiApiKey: 'test-key', appendWebsiteToDesc: false, developerWebsite: '', brandVoice: 'professional' });
  window.__KESTRAVA_IPC__!.listen = async (event, handler) => {
    if (event === 'drag-drop') dropHandlers.push(handler);
    return () => {
      dropHandlers = dropHandlers.filter((h) => h !== handler);
    };
  };
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(async () => {
  cleanup();
  await shell.ipc.settled();
  vi.restoreAllMocks();
  act(() => store().resetWizard());
});

describe('App Basics', () => {
  it('colours the name counter amber from 28 characters and refuses the 31st', () => {
    showStep('app-basics');
    const name = screen.getByPlaceholderText('My Awesome App');
    const next = screen.getByRole('button', { name: 'Continue to Store Listing →' });
    expect(next).toBeDisabled();
    fireEvent.change(name, { target: { value: 'x'.repeat(27) } });
    expect(screen.getByText('27/30')).toHaveClass('text-kst-text-dim');
    fireEvent.change(name, { target: { value: 'x'.repeat(28) } });
    expect(screen.getByText('28/30')).toHaveClass('text-amber-400');
    fireEvent.change(name, { target: { value: 'y'.repeat(31) } });
    expect(store().appBasics.appName).toBe('y'.repeat(30));
    expect(name).toHaveAttribute('maxLength', '30');
    expect(next).toBeEnabled();
    fireEvent.change(name, { target: { value: '   ' } });
    expect(next).toBeDisabled();
  });

  it('warns that Paid is final and shows the package read-only', () => {
    showStep('app-basics');
    fireEvent.click(screen.getByRole('button', { name: /^Paid/ }));
    expect(store().appBasics.pricingModel).toBe('paid');
    expect(screen.getByText('⚠️ This cannot be changed to Free later.')).toBeInTheDocument();
    expect(screen.getByDisplayValue(pkg)).toHaveAttribute('readOnly');
    expect(screen.getAllByRole('option').map((o) => o.getAttribute('value'))).toEqual([
      'en-US', 'en-GB', 'es-ES', 'es-419', 'fr-FR', 'de-DE', 'it-IT', 'pt-BR', 'ja-JP', 'ko-KR', 'zh-CN', 'zh-TW',
    ]);
  });
});

describe('Store Listing: generating descriptions', () => {
  it.each([
    ['its last ". " at 3500 is cut after that full stop', 3500, 3501],
    ['its last ". " at 2500 keeps the first 4000', 2500, 4000],
  ])('stores a 4200-character description whose %s', async (_name, stop, expected) => {
    const full = 'a'.repeat(stop) + '. ' + 'b'.repeat(4200 - stop - 2);
    fake.script(descriptionReply('S'.repeat(95), full));
    showStep('store-listing', withAi());
    fireEvent.click(screen.getByRole('button', { name: 'Generate' }));
    await waitFor(() => expect(store().storeListing.fullDescription).not.toBe(''));
    expect(store().storeListing.fullDescription).toHaveLength(expected);
    expect(store().storeListing.fullDescription).toBe(full.slice(0, expected));
    expect(store().storeListing.shortDescription).toBe('S'.repeat(80));
    expect(screen.getByText('80/80')).toBeInTheDocument();
    expect(prompts()[0]).toContain('Tidewell');
  });

  it.each([
    [true, 'https://tidewell.app', true],
    [false, 'https://tidewell.app', false],
    [true, '   ', false],
  ])('with appendWebsiteToDesc %s and the site %j passes the site: %s', async (append, site, passed) => {
    useSettingsStore.getState().set({ appendWebsiteToDesc: append, developerWebsite: site });
    fake.script(descriptionReply('Tides at a glance', 'Tide tables. '.repeat(300)));
    showStep('store-listing', withAi());
    fireEvent.click(screen.getByRole('button', { name: 'Generate' }));
    await waitFor(() => expect(store().storeListing.shortDescription).toBe('Tides at a glance'));
    expect(prompts()[0].includes('Learn more at')).toBe(passed);
    if (passed) expect(prompts()[0]).toContain('Learn more at https://tidewell.app');
  });

  it('is disabled without a Gemini key or features, and shows a failure without touching the texts', async () => {
    useSettingsStore.getState().set({ geminiApiKey: '' });
    const view = showStep('store-listing', withAi());
    expect(screen.getByRole('button', { name: 'Generate' })).toBeDisabled();
    view.unmount();
    useSettingsStore.getState().set({ geminiApiKey: 'test-key' });
    showStep('store-listing', { ...withAi('  '), storeListing: { ...withAi().storeListing, featureList: '  ', shortDescription: 'Mine' } });
    expect(screen.getByRole('button', { name: 'Generate' })).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Feature list'), { target: { value: 'Tide tables' } });
    fake.script({ status: 500, body: 'backend exploded' });
    fireEvent.click(screen.getByRole('button', { name: 'Generate' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/\S/);
    expect(store().storeListing.shortDescription).toBe('Mine');
    expect(fake.requests).toHaveLength(1);
  });
});

describe('Store Listing: the feature document', () => {
  const longText = 'x'.repeat(100_001);
  it.each([
    ['/docs/features.md', '# Tides\n- Moon phases', true, ''],
    ['/docs/features.txt', 'Tide tables', true, ''],
    ['/docs/features.pdf', '%PDF-1.7 tides', false, unreadableDocumentText],
    ['/docs/features.docx', 'PK tides', false, unreadableDocumentText],
    ['/docs/notes.txt', 'Tides\u0000\u0001', false, unreadableDocumentText],
    ['/docs/notes.md', 'Tides \uFFFD\uFFFD', false, unreadableDocumentText],
    ['/docs/huge.md', longText, false, documentTooLongText],
    ['/docs/missing.md', undefined, false, unreadableDocumentText],
  ])('%s: loaded %s', async (path, text, loaded, message) => {
    if (text !== undefined) files[path] = text;
    dialogAnswers = [path];
    showStep('store-listing', withAi('My own list'));
    fireEvent.click(screen.getByRole('button', { name: /Drag a feature doc here/ }));
    await waitFor(() => expect(store().storeListing.featureDocPath).toBe(path));
    expect(screen.getByText(path.split('/').pop()!)).toBeInTheDocument();
    if (loaded) {
      expect(store().storeListing.featureList).toBe(text);
      expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    } else {
      expect(screen.getByRole('alert')).toHaveTextContent(message);
      expect(store().storeListing.featureList).toBe('My own list');
    }
    if (path.endsWith('.pdf') || path.endsWith('.docx')) {
      expect(shell.ipc.callsOf('plugin:fs|read_text_file')).toHaveLength(0);
    }
  });

  it('takes the first dropped path, and the remove button keeps the list', async () => {
    files['/docs/drop.md'] = 'Dropped features';
    showStep('store-listing', withAi(''));
    await waitFor(() => expect(dropHandlers).toHaveLength(1));
    act(() => dropHandlers.forEach((h) => h({ event: 'drag-drop', payload: { type: 'over', position: { x: 1, y: 1 } } satisfies DragDropEvent })));
    act(() =>
      dropHandlers.forEach((h) =>
        h({ event: 'drag-drop', payload: { type: 'drop', paths: ['/docs/drop.md', '/docs/other.md'], position: { x: 1, y: 1 } } satisfies DragDropEvent }),
      ),
    );
    await waitFor(() => expect(store().storeListing.featureList).toBe('Dropped features'));
    fireEvent.click(screen.getByRole('button', { name: 'Remove document' }));
    expect(store().storeListing).toMatchObject({ featureDocPath: null, featureList: 'Dropped features' });
    expect(screen.getByText('Drag a feature doc here or click to upload')).toBeInTheDocument();
  });
});

describe('Store Listing: images, dialog and tags', () => {
  it('keeps the first 8 of two picks of 5 screenshots', async () => {
    const pick = (from: number) => Array.from({ length: 5 }, (_, i) => `/shots/${from + i}.png`);
    dialogAnswers = [pick(1), pick(6)];
    showStep('store-listing');
    fireEvent.click(screen.getByRole('button', { name: /Screenshots \(0\/8\)/ }));
    await screen.findByText('Screenshots (5/8)');
    fireEvent.click(screen.getByRole('button', { name: /Screenshots \(5\/8\)/ }));
    await screen.findByText('Screenshots (8/8)');
    expect(store().storeListing.screenshotPaths).toEqual([...pick(1), '/shots/6.png', '/shots/7.png', '/shots/8.png']);
    fireEvent.click(screen.getByRole('button', { name: 'Remove screenshot 1' }));
    expect(store().storeListing.screenshotPaths[0]).toBe('/shots/2.png');
  });

  it('edits the full description in the dialog only on Save Changes', () => {
    showStep('store-listing', { storeListing: { ...defaultWizardSections(pkg).storeListing, fullDescription: 'Old' } });
    fireEvent.click(screen.getByRole('button', { name: 'View All' }));
    fireEvent.change(screen.getByLabelText('Full description text'), { target: { value: 'Draft' } });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(store().storeListing.fullDescription).toBe('Old');
    fireEvent.click(screen.getByRole('button', { name: 'View All' }));
    fireEvent.change(screen.getByLabelText('Full description text'), { target: { value: 'New' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    expect(store().storeListing.fullDescription).toBe('New');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('disables Suggest Tags with its reason, and shows the tags as text', async () => {
    useSettingsStore.getState().set({ geminiApiKey: '' });
    const full = { ...defaultWizardSections(pkg).storeListing, fullDescription: 'Tides and moon phases' };
    const view = showStep('store-listing', { storeListing: full });
    expect(screen.getByRole('button', { name: 'Suggest Tags' })).toBeDisabled();
    expect(screen.getByText(noGeminiKeyReason)).toBeInTheDocument();
    view.unmount();
    useSettingsStore.getState().set({ geminiApiKey: 'test-key' });
    showStep('store-listing', { storeListing: full });
    expect(screen.getByRole('button', { name: 'Suggest Tags' })).toBeDisabled();
    expect(screen.getByText(noShortDescriptionReason)).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText('A short, punchy description'), { target: { value: 'Tides' } });
    fake.script({
      text: JSON.stringify({ tags: [{ tag: '<img src=x onerror=alert(1)>', reason: 'Sailors', relevance: 'high' }] }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Suggest Tags' }));
    expect(await screen.findByText('<img src=x onerror=alert(1)>')).toHaveAttribute('title', 'Sailors');
    expect(document.querySelector('img[src="x"]')).toBeNull();
    expect(screen.getByText('HIGH')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Re-analyze' })).toBeEnabled();
  });
});

describe('Store Listing: stale answers', () => {
  it('drops a generation that answers after the wizard reopened on another app', async () => {
    const other = 'com.morvaine.other';
    shell.raw.prepare("INSERT INTO apps (package_name, app_name, is_new) VALUES (?, 'A', 1), (?, 'B', 1)").run(pkg, other);
    shell.raw
      .prepare('INSERT INTO settings (key, value) VALUES (?, ?)')
      .run(wizardStateKey(pkg), JSON.stringify({ currentStep: 'store-listing', ...withAi() }));
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const realFetch = globalThis.fetch;
    vi.spyOn(globalThis, 'fetch').mockImplementation(async (...args) => {
      await gate;
      return realFetch(...args);
    });
    fake.script(descriptionReply('Late short', 'Late full. '.repeat(300)));
    const view = render(<WizardPage packageName={pkg} onBack={() => {}} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Generate' }));
    await screen.findByText(/Generating/);
    view.rerender(<WizardPage packageName={other} onBack={() => {}} />);
    await waitFor(() => expect(store()).toMatchObject({ packageName: other, isLoaded: true }));
    release();
    await waitFor(() => expect(fake.requests).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 50));
    await shell.ipc.settled();
    expect(store().storeListing).toMatchObject({ shortDescription: '', fullDescription: '' });
    expect(store().isDirty).toBe(false);
    const row = shell.raw.prepare('SELECT value FROM settings WHERE key = ?').get(wizardStateKey(other));
    expect(row).toBeUndefined();
    const own = shell.raw.prepare('SELECT value FROM settings WHERE key = ?').get(wizardStateKey(pkg)) as { value: string };
    expect(JSON.parse(own.value).storeListing.shortDescription).toBe('');
  });
});
