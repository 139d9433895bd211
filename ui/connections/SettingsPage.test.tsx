import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { InvokeArgs } from '../shell/invoke';
import { installSqliteShell, type SqliteShell } from '../test/sqliteShell';
import { readTextFileAnswer } from './testFixtures';

let shell: SqliteShell;
let files: Map<string, string>;
let nextOpen: string | null;
let corePath: string | null;
let authAnswer: () => unknown;
/** While set, statements starting with this text are refused with "database is locked". */
let refusing: string | undefined;

const keyFile = (project: string) =>
  JSON.stringify({ client_email: `bot@${project}.iam.gserviceaccount.com`, project_id: project, private_key: 'x' });

function answer(cmd: string, args: InvokeArgs): unknown {
  switch (cmd) {
    case 'plugin:dialog|open':
      return nextOpen;
    case 'plugin:fs|read_text_file':
      return readTextFileAnswer(files, args);
    case 'set_service_account_path':
      if (!files.has(String(args.path))) throw 'File does not exist';
      corePath = String(args.path);
      return null;
    case 'read_service_account_info': {
      if (corePath === null) throw 'Service account path not set';
      const key = JSON.parse(files.get(corePath)!) as Record<string, unknown>;
      return { clientEmail: key.client_email, projectId: key.project_id };
    }
    case 'test_google_auth':
      return authAnswer();
    default:
      throw `Command ${cmd} not found`;
  }
}

beforeEach(() => {
  files = new Map([
    ['/keys/a.json', keyFile('proj-a')],
    ['/keys/b.json', keyFile('proj-b')],
  ]);
  nextOpen = null;
  corePath = null;
  authAnswer = () => true;
  refusing = undefined;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  shell.close();
});

async function start(stored: Record<string, string> = {}) {
  shell = installSqliteShell({
    otherCommands: answer,
    failWith: (query) => (refusing !== undefined && query.trimStart().startsWith(refusing) ? 'database is locked' : undefined),
  });
  vi.resetModules();
  const db = await import('../db/index');
  for (const [key, value] of Object.entries(stored)) await db.setSetting(key, value);
  const { useSettingsStore } = await import('../stores/settingsStore');
  await useSettingsStore.getState().load();
  const { SettingsPage } = await import('./SettingsPage');
  render(<SettingsPage />);
  return { db, useSettingsStore, user: userEvent.setup() };
}

function settingsRows(): Record<string, string> {
  const rows = shell.raw.prepare('SELECT key, value FROM settings').all() as { key: string; value: string }[];
  return Object.fromEntries(rows.map((r) => [r.key, r.value]));
}

describe('the settings page', () => {
  it('starts from the stored values and shows the stored key file', async () => {
    corePath = '/keys/a.json';
    await start({
      googlePlayServiceAccountPath: '/keys/a.json',
      developerName: 'Morvaine',
      geminiRpdLimit: '0',
      brandVoice: '',
    });
    expect(screen.getByPlaceholderText('Name')).toHaveValue('Morvaine');
    expect(screen.getByLabelText('Gemini Daily Request Limit (RPD)')).toHaveValue(500);
    expect(screen.getByRole('radio', { name: /Professional/ })).toHaveAttribute('aria-checked', 'true');
    expect(await screen.findByText('bot@proj-a.iam.gserviceaccount.com')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Replace JSON' })).toBeInTheDocument();
  });

  it('shows a missing key file and keeps the test disabled', async () => {
    await start();
    expect(screen.getByText('No service account configured.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Test Connection' })).toBeDisabled();
  });

  it.each([
    ['0', '500'],
    ['', '500'],
    ['-5', '1'],
    ['750', '750'],
  ])('stores a daily limit typed as %j as %s', async (typed, stored) => {
    const { user } = await start();
    const field = screen.getByLabelText('Gemini Daily Request Limit (RPD)');
    await user.clear(field);
    if (typed) await user.type(field, typed);
    await user.click(screen.getByRole('button', { name: 'Save Settings' }));
    await waitFor(() => expect(settingsRows().geminiRpdLimit).toBe(stored));
  });

  it('saves every setting, shows "Saved!" for two seconds and writes the audit entry', async () => {
    const { db, user } = await start();
    await user.type(screen.getByPlaceholderText('Email'), 'dev@example.test');
    await user.click(screen.getByRole('radio', { name: /Luxury/ }));
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await user.click(screen.getByRole('button', { name: 'Save Settings' }));
    expect(await screen.findByRole('button', { name: 'Saved!' })).toBeInTheDocument();
    const rows = settingsRows();
    expect(Object.keys(rows)).toHaveLength(16);
    expect(rows).toMatchObject({ developerEmail: 'dev@example.test', brandVoice: 'luxury', approvalRequired: 'false' });
    await waitFor(async () =>
      expect(db.valueOrThrow(await db.getAuditLog())).toMatchObject([
        { action: 'settings_changed', details: 'Developer info and API keys updated', actor: 'local' },
      ]),
    );
    await act(async () => {
      vi.advanceTimersByTime(2000);
    });
    expect(screen.getByRole('button', { name: 'Save Settings' })).toBeInTheDocument();
  });

  it('a refused save says why, never "Saved!", writes no audit entry and leaves no rejection', async () => {
    const unhandled: unknown[] = [];
    const onUnhandled = (reason: unknown) => unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    try {
      const { user } = await start({ developerName: 'Old Name' });
      refusing = 'INSERT OR REPLACE INTO settings';
      await user.click(screen.getByRole('button', { name: 'Save Settings' }));
      expect((await screen.findByRole('alert')).textContent).toBe('Could not save the settings: database is locked');
      expect(screen.queryByText('Saved!')).toBeNull();
      expect(screen.getByRole('button', { name: 'Save Settings' })).not.toBeDisabled();
      expect(shell.raw.prepare('SELECT COUNT(*) AS n FROM audit_log').get()).toEqual({ n: 0 });
      await new Promise((r) => setTimeout(r, 0));
      expect(unhandled).toEqual([]);
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
  });

  it('keeps the append option locked without a website, saving a stored true unchanged', async () => {
    const { user } = await start({ appendWebsiteToDesc: 'true' });
    const option = screen.getByLabelText(/Append website to descriptions/);
    expect(option).toBeDisabled();
    expect(option).toBeChecked();
    expect(screen.getByText('Fill in your Developer Website above to enable this option.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Save Settings' }));
    await waitFor(() => expect(settingsRows().appendWebsiteToDesc).toBe('true'));

    await user.type(screen.getByPlaceholderText('Website'), 'https://morvaine.test');
    expect(option).toBeEnabled();
    expect(
      screen.getByText(
        'Adds "Learn more at https://morvaine.test" to the end of AI-generated full descriptions. Drives traffic to your site.',
      ),
    ).toBeInTheDocument();
  });

  it('shows the e-mail of each newly chosen file and tests the chosen one', async () => {
    const { user } = await start();
    nextOpen = '/keys/a.json';
    await user.click(screen.getByRole('button', { name: 'Choose JSON File' }));
    expect(await screen.findByText('bot@proj-a.iam.gserviceaccount.com')).toBeInTheDocument();
    nextOpen = '/keys/b.json';
    await user.click(screen.getByRole('button', { name: 'Replace JSON' }));
    expect(await screen.findByText('bot@proj-b.iam.gserviceaccount.com')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Test Connection' }));
    expect(await screen.findByText('Connection successful — service account is authenticated.')).toBeInTheDocument();
    expect(shell.ipc.callsOf('set_service_account_path').at(-1)?.args).toEqual({ path: '/keys/b.json' });
  });

  it('shows a failed test classified, with its action', async () => {
    authAnswer = () => {
      throw 'Token exchange failed: {"error":"invalid_grant"}';
    };
    const { user } = await start({ googlePlayServiceAccountPath: '/keys/a.json' });
    await user.click(screen.getByRole('button', { name: 'Test Connection' }));
    const box = await screen.findByRole('alert');
    expect(box).toHaveTextContent('Authentication Expired');
    expect(box).toHaveTextContent('💡 Go to Settings → Google Account and sign in again.');
  });

  it('runs onboarding again after a reload', async () => {
    const reload = vi.fn();
    const location = window.location;
    Object.defineProperty(window, 'location', { configurable: true, value: { ...location, reload } });
    try {
      const { user } = await start({ onboardingComplete: 'true' });
      await user.click(screen.getByRole('button', { name: 'Re-run Setup Wizard' }));
      await waitFor(() => expect(reload).toHaveBeenCalledOnce());
      expect(settingsRows().onboardingComplete).toBe('false');
    } finally {
      Object.defineProperty(window, 'location', { configurable: true, value: location });
    }
  });
});
