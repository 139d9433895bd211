import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { sharedTestDatabase } from '../test/fileDatabase';
import type { InvokeArgs } from '../shell/invoke';
import { useSettingsStore } from '../stores/settingsStore';
import { ListingEditor } from './ListingEditor';
import { useListingDraftStore } from './useListingDraftStore';

let handler: (cmd: string, args: InvokeArgs) => unknown;
const shell = sharedTestDatabase({
  otherCommands: (cmd, args) => handler(cmd, args),
  emptyBeforeEach: ['apps', 'drafts', 'settings', 'audit_log'],
});

/** The Play side of an app that exists, with one image of each kind. */
function existingApp(cmd: string, args: InvokeArgs): unknown {
  switch (cmd) {
    case 'check_app_exists':
      return {
        exists: true,
        listing: { language: 'en-US', title: 'From Play', shortDescription: 'Play short', fullDescription: 'Play full' },
        details: { defaultLanguage: 'en-US', contactEmail: 'play@x.io', contactPhone: null, contactWebsite: null },
      };
    case 'create_edit':
      return { id: 'tmp-1', expiryTimeSeconds: null };
    case 'list_images':
      return [`https://play/${String(args.imageType)}.png`];
    case 'delete_edit':
      return null;
    default:
      throw `Command ${cmd} not found`;
  }
}

// The store preview reads the public store page on its own; only the Play commands count here.
const playCalls = () =>
  shell.ipc.calls.filter((c) => !c.cmd.startsWith('plugin:') && c.cmd !== 'fetch_public_listing').map((c) => c.cmd);
const store = () => useListingDraftStore.getState();

beforeEach(() => {
  handler = existingApp;
  useSettingsStore.getState().set({ developerEmail: 'dev@corp.io', developerPhone: '', developerWebsite: 'https://corp.io' });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(async () => {
  // Bookkeeping writes started without waiting finish before the database goes away.
  await new Promise((resolve) => setTimeout(resolve, 30));
  cleanup();
  vi.restoreAllMocks();
});

function storeDraft(pkg: string, doc: Record<string, unknown>) {
  shell.raw.prepare('INSERT INTO drafts (package_name, data) VALUES (?, ?)').run(pkg, JSON.stringify(doc));
}

async function openEditor(pkg = 'com.example.app') {
  const view = render(<ListingEditor packageName={pkg} onBack={() => {}} />);
  expect(screen.getByText('Loading listing data from Google Play...')).toBeInTheDocument();
  await screen.findByRole('tablist');
  return view;
}

describe('opening an app', () => {
  it('shows a stored draft without asking Google Play whether the app exists', async () => {
    storeDraft('com.example.app', { appName: 'Drafted', contactEmail: '', savedAt: '2025-01-05T15:07:09.004Z' });
    await openEditor();
    expect(playCalls()).toEqual(['create_edit', 'list_images', 'list_images', 'list_images', 'delete_edit']);
    expect(shell.ipc.callsOf('delete_edit')[0].args).toEqual({ packageName: 'com.example.app', editId: 'tmp-1' });
    expect(screen.getByRole('heading', { name: 'Drafted' })).toBeInTheDocument();
    expect(store()).toMatchObject({
      contactEmail: 'dev@corp.io',
      contactWebsite: 'https://corp.io',
      isDirty: false,
      activeTab: 0,
      remoteAssets: { iconUrls: ['https://play/icon.png'], screenshotUrls: ['https://play/phoneScreenshots.png'], loaded: true },
    });
    expect(screen.queryByText('Unsaved changes')).toBeNull();
    expect(screen.getByText(/^Saved /)).toBeInTheDocument();
  });

  it('fills a new draft from Google Play when there is none', async () => {
    await openEditor();
    expect(playCalls()[0]).toBe('check_app_exists');
    expect(store()).toMatchObject({ appName: 'From Play', shortDescription: 'Play short', contactEmail: 'play@x.io', contactWebsite: 'https://corp.io', isDirty: false });
  });

  it('opens an app unknown to Google Play with only its package and the developer contacts', async () => {
    handler = (cmd) => {
      if (cmd === 'check_app_exists') return { exists: false, listing: null, details: null };
      if (cmd === 'create_edit') throw 'Create edit failed: {"error":{"code":404,"status":"NOT_FOUND"}}';
      throw `unexpected ${cmd}`;
    };
    await openEditor('com.brand.new');
    expect(playCalls()).toEqual(['check_app_exists', 'create_edit']);
    expect(store()).toMatchObject({
      packageName: 'com.brand.new',
      appName: '',
      contactEmail: 'dev@corp.io',
      isDirty: false,
      remoteAssets: { iconUrls: [], featureGraphicUrls: [], screenshotUrls: [], loaded: true },
    });
    expect(screen.getByRole('heading', { name: 'com.brand.new' })).toBeInTheDocument();
    expect(screen.queryByText('Unsaved changes')).toBeNull();
  });

  it('still opens when the existence check fails', async () => {
    handler = (cmd) => {
      if (cmd === 'check_app_exists') throw 'Permission denied (403). The service account does not have access';
      throw 'no';
    };
    await openEditor('com.locked.app');
    expect(store()).toMatchObject({ packageName: 'com.locked.app', isDirty: false, remoteAssets: { loaded: true } });
  });

  it('drops the answers for an app the user has already left', async () => {
    let releaseSlow!: () => void;
    const slowCheck = new Promise<void>((resolve) => (releaseSlow = resolve));
    handler = async (cmd, args) => {
      if (cmd === 'check_app_exists' && args.packageName === 'com.slow.app') {
        await slowCheck;
        return { exists: true, listing: { title: 'Slow listing' }, details: { contactEmail: 'slow@x.io' } };
      }
      return existingApp(cmd, args);
    };
    const view = render(<ListingEditor packageName="com.slow.app" onBack={() => {}} />);
    await waitFor(() => expect(shell.ipc.callsOf('check_app_exists')).toHaveLength(1));
    view.rerender(<ListingEditor packageName="com.example.app" onBack={() => {}} />);
    await screen.findByRole('tablist');
    releaseSlow();
    await new Promise((r) => setTimeout(r, 30));
    expect(store()).toMatchObject({ packageName: 'com.example.app', appName: 'From Play', contactEmail: 'play@x.io' });
    // The app that was left never opened a temporary edit.
    expect(shell.ipc.callsOf('create_edit').map((c) => c.args.packageName)).toEqual(['com.example.app']);
  });

  it('deletes the temporary edit even when the user left while the images were listed', async () => {
    let releaseLists!: () => void;
    const lists = new Promise<void>((resolve) => (releaseLists = resolve));
    handler = async (cmd, args) => {
      if (cmd === 'list_images' && args.packageName === 'com.first.app') await lists;
      return existingApp(cmd, args);
    };
    const view = render(<ListingEditor packageName="com.first.app" onBack={() => {}} />);
    await waitFor(() => expect(shell.ipc.callsOf('list_images')).toHaveLength(3));
    view.rerender(<ListingEditor packageName="com.example.app" onBack={() => {}} />);
    await screen.findByRole('tablist');
    releaseLists();
    await waitFor(() =>
      expect(shell.ipc.callsOf('delete_edit').map((c) => c.args.packageName).sort()).toEqual(['com.example.app', 'com.first.app']),
    );
    expect(store().packageName).toBe('com.example.app');
    expect(store().remoteAssets.iconUrls).toEqual(['https://play/icon.png']);
  });
});

describe('the editor frame', () => {
  it('marks edits, saves with Ctrl+S (not with Ctrl+Shift+S) and even when clean', async () => {
    await openEditor();
    fireEvent.change(screen.getByLabelText('App Name'), { target: { value: 'Renamed' } });
    expect(screen.getByText('Unsaved changes')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Renamed' })).toBeInTheDocument();

    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'S', ctrlKey: true, shiftKey: true }));
    });
    await new Promise((r) => setTimeout(r, 20));
    expect(shell.raw.prepare('SELECT COUNT(*) AS n FROM drafts').get()).toEqual({ n: 0 });

    const press = new KeyboardEvent('keydown', { key: 's', ctrlKey: true, cancelable: true });
    act(() => {
      window.dispatchEvent(press);
    });
    expect(press.defaultPrevented).toBe(true);
    await waitFor(() => expect(screen.queryByText('Unsaved changes')).toBeNull());
    const saved = JSON.parse((shell.raw.prepare('SELECT data FROM drafts').get() as { data: string }).data);
    expect(saved.appName).toBe('Renamed');
    expect(screen.getByRole('button', { name: /Save Draft/ })).toBeDisabled();

    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true }));
    });
    await waitFor(() => expect(shell.statements().filter((q) => q.startsWith('INSERT OR REPLACE INTO drafts'))).toHaveLength(2));
  });

  it('shows the Setup Guide button only for a readable wizard state', async () => {
    shell.raw.prepare("INSERT INTO settings (key, value) VALUES ('wizard_state_com.example.app', 'not json')").run();
    const view = await openEditor();
    expect(screen.queryByRole('button', { name: /Setup Guide/ })).toBeNull();
    view.unmount();
    shell.raw.prepare("UPDATE settings SET value = ? WHERE key = 'wizard_state_com.example.app'").run(JSON.stringify({ currentStep: 'privacy-policy', appBasics: { appName: 'Wizard name' } }));
    await openEditor();
    const guide = await screen.findByRole('button', { name: /Setup Guide/ });
    expect(guide).toHaveAttribute('title', 'Reopen the Play Console setup guide');
    fireEvent.click(guide);
    expect(screen.getByRole('dialog', { name: 'Play Console Setup Guide' })).toHaveTextContent('Wizard name');
  });

  it('switches tabs and hides the preview', async () => {
    await openEditor();
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['Basic Info', 'Descriptions', 'Assets', 'Release', 'Review']);
    expect(screen.getByRole('complementary', { name: 'Store preview' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /Hide Preview/ }));
    expect(screen.queryByRole('complementary', { name: 'Store preview' })).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: 'Review' }));
    expect(screen.getByText('Pre-Publish Check')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('tab', { name: 'Descriptions' }));
    expect(store().activeTab).toBe(1);
  });
});

describe('Basic Info tab', () => {
  it('binds the fields, limits typing to 30 and counts a longer stored name in red', async () => {
    storeDraft('com.example.app', { appName: 'x'.repeat(31), category: '' });
    await openEditor();
    const name = screen.getByLabelText('App Name');
    expect(name).toHaveAttribute('maxLength', '30');
    expect(screen.getByText('31/30')).toHaveClass('text-kst-error');
    expect(screen.getByLabelText('Package Name')).toHaveAttribute('readOnly');
    const category = screen.getByLabelText('Category') as HTMLSelectElement;
    expect(category.options).toHaveLength(50);
    expect(category.options[0].textContent).toBe('Select a category...');
    fireEvent.change(category, { target: { value: 'GAME_PUZZLE' } });
    fireEvent.change(screen.getByLabelText('Privacy Policy URL'), { target: { value: 'https://x.io/p' } });
    expect(store()).toMatchObject({ category: 'GAME_PUZZLE', privacyPolicyUrl: 'https://x.io/p', isDirty: true });
  });
});

describe('Release tab', () => {
  async function openRelease(dialogAnswer: unknown, analysis: (args: InvokeArgs) => unknown) {
    handler = (cmd, args) => {
      if (cmd === 'plugin:dialog|open') return dialogAnswer;
      if (cmd === 'analyze_aab') return analysis(args);
      return existingApp(cmd, args);
    };
    await openEditor();
    fireEvent.click(screen.getByRole('tab', { name: 'Release' }));
  }

  it('analyses a chosen bundle and shows it', async () => {
    await openRelease('/b/app.aab', () => ({
      packageName: 'com.example.app',
      versionCode: '42',
      versionName: '1.2.0',
      permissions: ['android.permission.CAMERA', 'com.example.permission.android.permission.X'],
    }));
    fireEvent.click(screen.getByRole('button', { name: 'Choose AAB File' }));
    await screen.findByText('AAB Analysis');
    expect(shell.ipc.callsOf('plugin:dialog|open')[0].args).toMatchObject({
      options: { multiple: false, filters: [{ name: 'AAB', extensions: ['aab'] }] },
    });
    expect(screen.getByText('1.2.0')).toBeInTheDocument();
    expect(screen.getByText('Permissions (2)')).toBeInTheDocument();
    expect(screen.getByText('CAMERA')).toBeInTheDocument();
    expect(screen.getByText('com.example.permission.X')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Replace AAB' })).toBeInTheDocument();
    expect(store()).toMatchObject({ release: { aabPath: '/b/app.aab' }, isDirty: true });
  });

  it('keeps the chosen bundle when its analysis fails', async () => {
    await openRelease('/b/broken.aab', () => {
      throw 'Cannot read AAB: No such file or directory';
    });
    fireEvent.click(screen.getByRole('button', { name: 'Choose AAB File' }));
    await screen.findByText(/Cannot read AAB: No such file or directory/);
    expect(store()).toMatchObject({ release: { aabPath: '/b/broken.aab' }, isDirty: true });
  });

  it('does nothing when the dialog is cancelled', async () => {
    await openRelease(null, () => null);
    fireEvent.click(screen.getByRole('button', { name: 'Choose AAB File' }));
    await waitFor(() => expect(shell.ipc.callsOf('plugin:dialog|open')).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 10));
    expect(store().isDirty).toBe(false);
    expect(shell.ipc.callsOf('analyze_aab')).toHaveLength(0);
  });

  it('never writes a bundle chosen for one app into the draft of the app opened meanwhile', async () => {
    let choose!: (path: string) => void;
    await openRelease(new Promise<string>((resolve) => (choose = resolve)), () => null);
    fireEvent.click(screen.getByRole('button', { name: 'Choose AAB File' }));
    await waitFor(() => expect(shell.ipc.callsOf('plugin:dialog|open')).toHaveLength(1));
    act(() => {
      useListingDraftStore.getState().reset();
      useListingDraftStore.getState().loadFromApi({ packageName: 'com.example.other', listing: null, details: null });
    });
    await act(async () => choose('/b/first-app.aab'));
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(store()).toMatchObject({ packageName: 'com.example.other', isDirty: false, release: { aabPath: '' } });
    expect(shell.ipc.callsOf('analyze_aab')).toHaveLength(0);
  });

  it('shows the rollout slider for production only and keeps its value', async () => {
    await openRelease(null, () => null);
    expect(screen.queryByLabelText('Staged Rollout Percentage')).toBeNull();
    fireEvent.click(screen.getByLabelText(/Production/));
    const slider = screen.getByLabelText('Staged Rollout Percentage');
    fireEvent.change(slider, { target: { value: '35' } });
    expect(screen.getByText('35%')).toBeInTheDocument();
    fireEvent.click(screen.getByLabelText(/Closed Testing/));
    expect(screen.queryByLabelText('Staged Rollout Percentage')).toBeNull();
    expect(store().release).toMatchObject({ track: 'alpha', rolloutPercentage: 35 });
  });

  // The stored draft's rollout is shown as a whole share of 1-100, whatever the row holds.
  it.each([
    ['12.1', '12%'],
    [String(10 / 3), '3%'],
    ['-0', '1%'],
    ['1e308', '100%'],
    ['-7', '1%'],
    ['"NaN"', '100%'],
  ])('shows a stored rollout of %s as %s', async (stored, shown) => {
    shell.raw
      .prepare('INSERT INTO drafts (package_name, data) VALUES (?, ?)')
      .run('com.example.app', `{"appName":"Drafted","release":{"aabPath":"","track":"production","rolloutPercentage":${stored}}}`);
    await openRelease(null, () => null);
    const slider = await screen.findByLabelText('Staged Rollout Percentage');
    expect(slider.parentElement?.textContent).toBe(shown);
  });
});
