import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { publishableDraft } from '../test/drafts';
import { sharedTestDatabase } from '../test/fileDatabase';
import type { InvokeArgs } from '../shell/invoke';
import { useSettingsStore } from '../stores/settingsStore';
import { PublishPanel } from './PublishPanel';
import { useListingDraftStore } from './useListingDraftStore';

let play: (cmd: string, args: InvokeArgs) => unknown;
// One database for the file (the db layer keeps its handle); every test starts from empty tables.
const shell = sharedTestDatabase({
  otherCommands: (cmd, args) => play(cmd, args),
  emptyBeforeEach: ['apps', 'drafts', 'audit_log', 'publish_logs', 'approval_requests'],
});

const draft = { ...publishableDraft, release: { ...publishableDraft.release, track: 'beta' } };

const playCalls = () => shell.ipc.calls.filter((c) => !c.cmd.startsWith('plugin:')).map((c) => c.cmd);
const rows = (sql: string) => shell.raw.prepare(sql).all();

beforeEach(() => {
  play = (cmd) => {
    if (cmd === 'create_edit') return { id: 'e1', expiryTimeSeconds: null };
    if (cmd === 'upload_bundle') return { versionCode: 7 };
    return null;
  };
  shell.raw.prepare("INSERT INTO apps (package_name, app_name, has_draft) VALUES ('com.example.app', 'Example', 1)").run();
  shell.raw.prepare("INSERT INTO drafts (package_name, data) VALUES ('com.example.app', '{}')").run();
  useSettingsStore.getState().set({ approvalRequired: false, developerEmail: '', developerPhone: '', developerWebsite: '' });
  useListingDraftStore.getState().reset();
  useListingDraftStore.setState(draft);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(async () => {
  // Bookkeeping writes started without waiting finish before the next test empties the tables.
  await shell.ipc.settled();
  cleanup();
  await shell.ipc.settled();
  vi.restoreAllMocks();
});

describe('PublishPanel', () => {
  it('publishes the draft in ten steps and records the run', async () => {
    render(<PublishPanel />);
    fireEvent.click(screen.getByRole('button', { name: /Publish to Google Play/ }));
    const dialog = await screen.findByRole('dialog');
    await within(dialog).findByText('Published Successfully!');
    expect(within(dialog).getByText('10/10 steps')).toBeInTheDocument();
    expect(within(dialog).getByText('100%')).toBeInTheDocument();
    expect(playCalls()).toEqual([
      'create_edit', 'update_listing', 'update_details', 'upload_image', 'upload_image',
      'delete_all_images', 'upload_image', 'upload_image', 'upload_image', 'upload_image',
      'upload_bundle', 'update_track', 'validate_edit', 'commit_edit',
    ]);
    expect(shell.ipc.callsOf('update_track')[0].args).toEqual({ packageName: 'com.example.app', editId: 'e1', track: 'beta', versionCode: '7' });
    await waitFor(() => expect(rows('SELECT * FROM drafts')).toEqual([]));
    expect(rows('SELECT action, details FROM audit_log ORDER BY id')).toEqual([
      { action: 'publish_started', details: 'Track: beta' },
      { action: 'publish_success', details: 'Track: beta' },
    ]);
    expect(rows('SELECT package_name, track, status, error_message FROM publish_logs')).toEqual([
      { package_name: 'com.example.app', track: 'beta', status: 'success', error_message: null },
    ]);
    expect(rows('SELECT has_draft FROM apps')).toEqual([{ has_draft: 0 }]);

    fireEvent.click(within(dialog).getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('ends a refused listing on its step and retries with a new edit', async () => {
    play = (cmd) => {
      if (cmd === 'create_edit') return { id: `e${shell.ipc.callsOf('create_edit').length}`, expiryTimeSeconds: null };
      if (cmd === 'update_listing') throw 'Update listing failed: {"error":{"code":400,"message":"Title is invalid"}}';
      return null;
    };
    render(<PublishPanel />);
    fireEvent.click(screen.getByRole('button', { name: /Publish to Google Play/ }));
    const dialog = await screen.findByRole('dialog');
    await within(dialog).findByText('Publish Failed');
    expect(within(dialog).getByText('1/10 steps')).toBeInTheDocument();
    expect(within(dialog).queryByRole('button', { name: 'Done' })).toBeNull();
    expect(playCalls()).toEqual(['create_edit', 'update_listing']);
    await waitFor(() =>
      expect(rows("SELECT details FROM audit_log WHERE action = 'publish_failed'")).toEqual([
        { details: 'Step 1: Update listing failed: {"error":{"code":400,"message":"Title is invalid"}}' },
      ]),
    );
    expect(rows('SELECT * FROM publish_logs')).toEqual([]);
    expect(rows('SELECT * FROM drafts')).toHaveLength(1);

    fireEvent.click(within(dialog).getByRole('button', { name: 'Retry from Failed Step' }));
    await waitFor(() => expect(shell.ipc.callsOf('update_listing')).toHaveLength(2));
    expect(shell.ipc.callsOf('create_edit')).toHaveLength(2);
    expect(shell.ipc.callsOf('update_listing')[1].args.editId).toBe('e2');
    await within(dialog).findByText('Publish Failed');

    // Escape closes an ended run.
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('files an approval request instead of publishing while none is approved', async () => {
    useSettingsStore.getState().set({ approvalRequired: true });
    shell.raw.prepare("INSERT INTO approval_requests (package_name, track, status) VALUES ('com.other.app', 'beta', 'approved')").run();
    render(<PublishPanel />);
    fireEvent.click(screen.getByRole('button', { name: /Publish to Google Play/ }));
    await screen.findByText('Approval Requested');
    expect(playCalls()).toEqual([]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(rows("SELECT package_name, track, status FROM approval_requests WHERE package_name = 'com.example.app'")).toEqual([
      { package_name: 'com.example.app', track: 'beta', status: 'pending' },
    ]);
    await waitFor(() =>
      expect(rows('SELECT action, details FROM audit_log')).toEqual([{ action: 'approval_requested', details: 'Track: beta' }]),
    );
  });

  it('runs once the app has an approved request', async () => {
    useSettingsStore.getState().set({ approvalRequired: true });
    shell.raw.prepare("INSERT INTO approval_requests (package_name, track, status) VALUES ('com.example.app', 'internal', 'approved')").run();
    render(<PublishPanel />);
    fireEvent.click(screen.getByRole('button', { name: /Publish to Google Play/ }));
    await screen.findByText('Published Successfully!');
  });

  it('publishes nothing when another app opens while the approval gate is read', async () => {
    useSettingsStore.getState().set({ approvalRequired: true });
    shell.raw.prepare("INSERT INTO approval_requests (package_name, track, status) VALUES ('com.example.app', 'beta', 'approved')").run();
    render(<PublishPanel />);
    fireEvent.click(screen.getByRole('button', { name: /Publish to Google Play/ }));
    act(() => {
      useListingDraftStore.getState().reset();
      useListingDraftStore.setState({ ...draft, packageName: 'com.example.other' });
    });
    await shell.ipc.settled();
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(playCalls()).toEqual([]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(rows("SELECT * FROM approval_requests WHERE status = 'pending'")).toEqual([]);
  });

  it('starts on Ctrl+Enter only while the draft is valid', async () => {
    useListingDraftStore.setState({ appName: '' });
    render(<PublishPanel />);
    const press = () =>
      act(() => {
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, cancelable: true }));
      });
    press();
    await new Promise((r) => setTimeout(r, 20));
    expect(playCalls()).toEqual([]);
    act(() => useListingDraftStore.getState().setField('appName', 'Example'));
    press();
    await screen.findByText('Published Successfully!');
  });
});
