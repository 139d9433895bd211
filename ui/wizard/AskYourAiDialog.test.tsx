import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { installFakeIpc, type FakeIpc } from '../test/fakeIpc';
import type { InvokeArgs } from '../shell/invoke';
import type { DragDropEvent, ShellEvent } from '../shell/event';
import { AskYourAiDialog, fileDisplayName, pickDroppedFile } from './AskYourAiDialog';
import { useWizardStore } from './useWizardStore';

const goodAnswer = JSON.stringify({ collectsData: true, dataTypes: [{ type: 'Crash logs', collectionPurposes: ['Analytics'] }], noAccountCreation: true });

let ipc: FakeIpc;
let files: Record<string, string | (() => Promise<string>)>;
let clipboardWorks: boolean;
let pickedPath: string | null;
let dropHandlers: ((e: ShellEvent<unknown>) => void)[];

function handle(cmd: string, args: InvokeArgs): unknown {
  switch (cmd) {
    case 'plugin:clipboard-manager|write_text':
      if (!clipboardWorks) throw 'no clipboard';
      return null;
    case 'plugin:dialog|open':
      return pickedPath;
    case 'plugin:fs|read_text_file': {
      const file = files[String(args.path)];
      if (file === undefined) throw `failed to open file at path: ${String(args.path)}`;
      return typeof file === 'function' ? file() : file;
    }
    default:
      throw `Command ${cmd} not found`;
  }
}

beforeEach(() => {
  files = {};
  clipboardWorks = true;
  pickedPath = null;
  dropHandlers = [];
  ipc = installFakeIpc(handle);
  window.__KESTRAVA_IPC__!.listen = async (event, handler) => {
    if (event === 'drag-drop') dropHandlers.push(handler);
    return () => {
      dropHandlers = dropHandlers.filter((h) => h !== handler);
    };
  };
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  ipc.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const drop = (payload: DragDropEvent) => act(() => dropHandlers.forEach((h) => h({ event: 'drag-drop', payload })));

function openDialog(props: Partial<Parameters<typeof AskYourAiDialog>[0]> = {}) {
  const onApply = vi.fn();
  const onClose = vi.fn();
  render(<AskYourAiDialog appName="Rocket" onApply={onApply} onClose={onClose} {...props} />);
  return { onApply, onClose };
}
async function toUpload() {
  fireEvent.click(screen.getByRole('button', { name: "I've copied it — Next →" }));
  await screen.findByText('Drop .json file here');
  await waitFor(() => expect(dropHandlers).toHaveLength(1));
}

describe('copying the prompt', () => {
  it('moves on only when the clipboard took the prompt', async () => {
    clipboardWorks = false;
    openDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Copy Prompt' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('could not be copied');
    expect(screen.queryByText(/Copied!/)).not.toBeInTheDocument();
    clipboardWorks = true;
    fireEvent.click(screen.getByRole('button', { name: 'Copy Prompt' }));
    expect(await screen.findByText(/Copied!/)).toBeInTheDocument();
    expect(await screen.findByText('Upload the .json file from your AI')).toBeInTheDocument();
    const copied = ipc.callsOf('plugin:clipboard-manager|write_text').map((c) => String(c.args.text));
    expect(copied).toHaveLength(2);
    expect(copied[1].endsWith('- App name: "Rocket"')).toBe(true);
  });
});

describe('uploading', () => {
  it('loads the .json of a .txt and a .json dropped together, and listens only on the upload stage', async () => {
    files = { '/home/u/notes.txt': 'not it', 'C:\\work\\answer.json': goodAnswer };
    openDialog();
    expect(dropHandlers).toHaveLength(0);
    await toUpload();
    drop({ type: 'over', position: { x: 1, y: 1 } });
    expect(screen.getByText('Drop it here!')).toBeInTheDocument();
    drop({ type: 'drop', paths: ['/home/u/notes.txt', 'C:\\work\\answer.json'], position: { x: 1, y: 1 } });
    expect(await screen.findByText('Successfully parsed!')).toBeInTheDocument();
    expect(ipc.callsOf('plugin:fs|read_text_file').map((c) => c.args.path)).toEqual(['C:\\work\\answer.json']);
    await waitFor(() => expect(dropHandlers).toHaveLength(0));
  });

  it('shows the later of two files when the earlier read answers last', async () => {
    let releaseA: (text: string) => void = () => {};
    files = {
      '/a.json': () => new Promise<string>((resolve) => (releaseA = resolve)),
      '/b.json': JSON.stringify({ collectsData: false, sharesData: true }),
    };
    openDialog();
    await toUpload();
    drop({ type: 'drop', paths: ['/a.json'], position: { x: 0, y: 0 } });
    await waitFor(() => expect(ipc.callsOf('plugin:fs|read_text_file')).toHaveLength(1));
    drop({ type: 'drop', paths: ['/b.json'], position: { x: 0, y: 0 } });
    await screen.findByText('Successfully parsed!');
    await act(async () => releaseA(goodAnswer));
    expect(screen.getByText('Shares Data').nextElementSibling).toHaveTextContent('Yes');
    expect(screen.queryByText('Data types (1)')).not.toBeInTheDocument();
  });

  it('shows read and parse failures in the dialog, and parses again on demand', async () => {
    files = { '/bad.json': 'Here: {"collectsData": true,, }' };
    pickedPath = '/missing.json';
    openDialog();
    await toUpload();
    fireEvent.click(screen.getByTestId('drop-zone'));
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not read file: failed to open file at path: /missing.json');
    pickedPath = '/bad.json';
    fireEvent.click(screen.getByTestId('drop-zone'));
    expect(await screen.findByText("Found JSON-like content but it couldn't be parsed. Try uploading the .json file directly instead.")).toBeInTheDocument();
    expect(screen.getByText('bad.json')).toBeInTheDocument();
    expect(screen.getByText('31 characters loaded')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Retry Parse →' }));
    expect(screen.getByRole('alert')).toBeInTheDocument();
    expect(ipc.callsOf('plugin:dialog|open')[0].args).toMatchObject({ options: { filters: [{ name: 'JSON', extensions: ['json'] }] } });
  });

  it.each([
    [['/a.txt', '/b.JSON', '/c.json'], '/b.JSON'],
    [['/a.txt', '/b.md'], '/a.txt'],
    [[], undefined],
  ])('picks from %j the file %j', (paths, expected) => {
    expect(pickDroppedFile(paths)).toBe(expected);
  });

  it.each([
    ['/home/u/answer.json', 'answer.json'],
    ['C:\\Users\\u\\answer.json', 'answer.json'],
    ['/home/u/', 'file.json'],
  ])('names %j as %j', (path, name) => {
    expect(fileDisplayName(path)).toBe(name);
  });
});

describe('review and apply', () => {
  it('shows the reply as text and applies only the import keys', async () => {
    const reply = [
      '# Findings',
      'I found <img src=x onerror="window.__pwned = 1"> in the code. See <a href="javascript:alert(1)">here</a>.',
      '```json',
      JSON.stringify({
        collectsData: true,
        sharesData: true,
        dataTypes: [{ type: 'Crash logs', shared: true, collectionPurposes: ['Analytics'], sharingPurposes: ['Analytics'] }, { type: '<b>Bold</b>' }],
        accountCreationMethods: ['oauth'],
        financialFeatures: ['mobile_payments'],
        aabPermissions: ['android.permission.EVIL'],
        deletionMechanism: 'overwritten?',
      }),
      '```',
    ].join('\n');
    files = { '/r.json': reply };
    pickedPath = '/r.json';
    useWizardStore.getState().resetWizard();
    useWizardStore.getState().updateDataSafety({ aabPermissions: ['android.permission.CAMERA'], deletionMechanism: 'Email us' });
    const { onClose } = openDialog({ onApply: (d) => useWizardStore.getState().updateDataSafety(d) });
    await toUpload();
    fireEvent.click(screen.getByTestId('drop-zone'));
    await screen.findByText('Successfully parsed!');
    const notes = screen.getByTestId('ai-notes');
    expect(notes.textContent).toContain('<img src=x onerror="window.__pwned = 1">');
    expect(notes.querySelector('img, a')).toBeNull();
    expect(document.querySelector('[role="dialog"] a[href]')).toBeNull();
    expect(screen.getByText(/"<b>Bold<\/b>" is not a recognized Play Console data type/)).toBeInTheDocument();
    expect(screen.getByText('Data types (1)')).toBeInTheDocument();
    expect(screen.getByText('Collected & Shared • Required')).toBeInTheDocument();
    expect(screen.getByText('Shared for: Analytics')).toBeInTheDocument();
    expect(screen.getByText('OAuth')).toBeInTheDocument();
    expect(screen.getByText('Mobile Payments')).toBeInTheDocument();
    expect(screen.getByText('No health features')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Apply to Form' }));
    expect(onClose).toHaveBeenCalled();
    const ds = useWizardStore.getState().dataSafety;
    expect(ds.aabPermissions).toEqual(['android.permission.CAMERA']);
    expect(ds.deletionMechanism).toBe('Email us');
    expect(ds).toMatchObject({ collectsData: true, sharesData: true, accountCreationMethods: ['oauth'] });
    expect((window as unknown as Record<string, unknown>).__pwned).toBeUndefined();
    useWizardStore.getState().resetWizard();
  });

  it('collapses long notes to 200 characters with a toggle', async () => {
    const prose = `${'word '.repeat(60)}end`;
    files = { '/n.json': `${prose}\n{"collectsData": false}` };
    pickedPath = '/n.json';
    openDialog();
    await toUpload();
    fireEvent.click(screen.getByTestId('drop-zone'));
    await screen.findByText('Successfully parsed!');
    expect(screen.getByTestId('ai-notes').textContent).toBe(`${prose.slice(0, 200).trim()}...`);
    fireEvent.click(screen.getByRole('button', { name: 'Show all' }));
    expect(screen.getByTestId('ai-notes').textContent).toBe(prose);
  });
});
