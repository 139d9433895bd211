import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { sharedTestDatabase } from '../test/fileDatabase';
import type { InvokeArgs } from '../shell/invoke';
import { useSettingsStore } from '../stores/settingsStore';
import { Dashboard } from './Dashboard';

let handler: (cmd: string, args: InvokeArgs) => unknown;
/** While set, the saved apps' read fails with this text. */
let refuseApps: string | undefined;
/** While set, statements starting with this text are refused with "database is locked". */
let refusing: string | undefined;
const shell = sharedTestDatabase({
  otherCommands: (cmd, args) => handler(cmd, args),
  failWith: (query) => {
    if (refusing !== undefined && query.trimStart().startsWith(refusing)) return 'database is locked';
    return refuseApps !== undefined && query.trimStart().startsWith('SELECT') && /FROM apps/.test(query) ? refuseApps : undefined;
  },
  emptyBeforeEach: ['apps', 'drafts', 'audit_log', 'publish_logs'],
});

const known: Record<string, string> = { 'com.known.app': 'Known Title' };

function play(cmd: string, args: InvokeArgs): unknown {
  if (cmd === 'set_service_account_path') return null;
  if (cmd === 'check_app_exists') {
    const title = known[String(args.packageName)];
    return title ? { exists: true, listing: { title }, details: null } : { exists: false, listing: null, details: null };
  }
  throw `Command ${cmd} not found`;
}

beforeEach(() => {
  refuseApps = undefined;
  refusing = undefined;
  handler = play;
  useSettingsStore.getState().set({ googlePlayServiceAccountPath: '/keys/sa.json', geminiApiKey: 'k' });
});
afterEach(async () => {
  // Bookkeeping writes started without waiting finish before the database goes away.
  await new Promise((resolve) => setTimeout(resolve, 30));
  cleanup();
  vi.restoreAllMocks();
});

const audit = () => shell.raw.prepare('SELECT action, details, package_name AS pkg FROM audit_log ORDER BY id').all();
const appRows = () => shell.raw.prepare('SELECT package_name AS pkg, app_name AS name, is_new AS isNew FROM apps').all();

async function addApp(pkg: string) {
  fireEvent.click(screen.getByRole('button', { name: /Add App/ }));
  const input = screen.getByPlaceholderText('com.example.yourapp');
  expect(input).toHaveFocus();
  fireEvent.change(input, { target: { value: `  ${pkg} ` } });
  fireEvent.keyDown(input, { key: 'Enter' });
}

describe('Dashboard with the saved apps unread', () => {
  const lockedLine = 'Could not load the saved apps: database is locked';

  it('says why with Retry instead of "No apps yet", and offers no add until the list is read', async () => {
    shell.raw.prepare("INSERT INTO apps (package_name, app_name) VALUES ('com.kept.app', 'Kept')").run();
    refuseApps = 'database is locked';
    render(<Dashboard onNavigate={() => {}} />);
    const alert = await screen.findByText(lockedLine);
    expect(screen.queryByText('No apps yet. Click "Add App" to get started.')).toBeNull();
    expect(screen.getByRole('button', { name: /Add App/ })).toBeDisabled();
    refuseApps = undefined;
    fireEvent.click(within(alert.closest('[role="alert"]') as HTMLElement).getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('Kept')).toBeInTheDocument();
    expect(screen.queryByText(lockedLine)).toBeNull();
    expect(screen.getByRole('button', { name: /Add App/ })).toBeEnabled();
  });

  it('keeps the list shown but turns off re-check and removal when a later read fails', async () => {
    shell.raw.prepare("INSERT INTO apps (package_name, app_name) VALUES ('com.kept.app', 'Kept')").run();
    const asked: string[] = [];
    handler = (cmd, args) => (cmd.startsWith('plugin:dialog|') ? (asked.push(cmd), true) : play(cmd, args));
    render(<Dashboard onNavigate={() => {}} />);
    const card = (await screen.findByText('Kept')).closest('li')!;
    refuseApps = 'database is locked';
    await addApp('com.known.app');
    expect(await screen.findByText(lockedLine)).toBeInTheDocument();
    expect(screen.getByText('Kept')).toBeInTheDocument();
    expect(within(card).getByRole('button', { name: 'Remove app' })).toBeDisabled();
    expect(within(card).getByRole('button', { name: 'Re-check' })).toBeDisabled();
    fireEvent.click(within(card).getByRole('button', { name: 'Remove app' }));
    expect(asked).toEqual([]);
    expect(screen.getByRole('button', { name: /Add App/ })).toBeDisabled();
    expect(appRows()).toContainEqual({ pkg: 'com.kept.app', name: 'Kept', isNew: 0 });
  });
});

describe('Dashboard', () => {
  it('adds an app Google Play knows under its store title', async () => {
    render(<Dashboard onNavigate={() => {}} />);
    expect(await screen.findByText('No apps yet. Click "Add App" to get started.')).toBeInTheDocument();
    await addApp('com.known.app');
    const card = await screen.findByText('Known Title');
    expect(within(card.closest('li')!).getByText('EXISTING')).toBeInTheDocument();
    expect(screen.queryByPlaceholderText('com.example.yourapp')).toBeNull();
    expect(shell.ipc.calls.filter((c) => !c.cmd.startsWith('plugin:')).map((c) => [c.cmd, c.args])).toEqual([
      ['set_service_account_path', { path: '/keys/sa.json' }],
      ['check_app_exists', { packageName: 'com.known.app' }],
    ]);
    expect(appRows()).toEqual([{ pkg: 'com.known.app', name: 'Known Title', isNew: 0 }]);
    await waitFor(() => expect(audit()).toEqual([{ action: 'app_added', details: 'Existing app: Known Title', pkg: 'com.known.app' }]));
  });

  it('adds an unknown app as new, named by its package, and opens it in the wizard', async () => {
    const onNavigate = vi.fn();
    render(<Dashboard onNavigate={onNavigate} />);
    await addApp('com.brand.new');
    const card = (await screen.findByText('NEW')).closest('li')!;
    expect(within(card).getByTestId('app-name')).toHaveTextContent('com.brand.new');
    expect(within(card).getByText('→ Opens Pre-Flight Wizard (detected as new). Hit ↻ to re-check.')).toBeInTheDocument();
    await waitFor(() => expect(audit()).toEqual([{ action: 'app_added', details: 'New app (not yet on Play Store)', pkg: 'com.brand.new' }]));
    fireEvent.click(within(card).getByTestId('app-name'));
    expect(onNavigate).toHaveBeenCalledWith({ page: 'wizard', packageName: 'com.brand.new' });
  });

  it.each([
    ['com.example_app', 'Invalid package name format (e.g., com.example.app)'],
    ['example', 'Invalid package name format (e.g., com.example.app)'],
  ])('refuses %s before any call', async (pkg, message) => {
    render(<Dashboard onNavigate={() => {}} />);
    await addApp(pkg);
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(shell.ipc.calls.filter((c) => !c.cmd.startsWith('plugin:'))).toEqual([]);
  });

  it('asks for a service account before checking', async () => {
    useSettingsStore.getState().set({ googlePlayServiceAccountPath: '' });
    render(<Dashboard onNavigate={() => {}} />);
    expect(screen.getByText('Setup Incomplete')).toBeInTheDocument();
    expect(screen.getByText("No Google Play Service Account configured. You won't be able to publish until this is set up.")).toBeInTheDocument();
    await addApp('com.known.app');
    expect(await screen.findByText('No service account configured. Go to Settings.')).toBeInTheDocument();
    expect(shell.ipc.callsOf('check_app_exists')).toEqual([]);
  });

  it('shows a failed check as its own text until dismissed', async () => {
    handler = (cmd) => {
      if (cmd === 'check_app_exists') throw "Permission denied (403). The service account does not have access to 'com.locked.app'.";
      return null;
    };
    render(<Dashboard onNavigate={() => {}} />);
    await addApp('com.locked.app');
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent("Permission denied (403). The service account does not have access to 'com.locked.app'.");
    fireEvent.click(within(alert).getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(appRows()).toEqual([]);
  });

  it('re-checks a new app into an existing one, or says it is still not found', async () => {
    shell.raw.prepare("INSERT INTO apps (package_name, app_name, is_new) VALUES ('com.known.app', 'com.known.app', 1), ('com.still.new', 'com.still.new', 1)").run();
    const onNavigate = vi.fn();
    render(<Dashboard onNavigate={onNavigate} />);
    const knownCard = (await screen.findByText('com.known.app', { selector: '[data-testid=app-name]' })).closest('li')!;
    fireEvent.click(within(knownCard).getByRole('button', { name: 'Re-check' }));
    await screen.findByText('Known Title');
    expect(onNavigate).not.toHaveBeenCalled();
    const stillCard = screen.getByText('com.still.new', { selector: '[data-testid=app-name]' }).closest('li')!;
    fireEvent.click(within(stillCard).getByRole('button', { name: 'Re-check' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Re-check: "com.still.new" returned not found (404). The service account may not have access yet.',
    );
    expect(audit()).toEqual([]);
    fireEvent.click(screen.getByText('Known Title'));
    expect(onNavigate).toHaveBeenCalledWith({ page: 'editor', packageName: 'com.known.app' });
  });

  it('removes an app after the confirmation', async () => {
    shell.raw.prepare("INSERT INTO apps (package_name, app_name) VALUES ('com.gone.app', 'Gone'), ('com.kept.app', 'Kept')").run();
    const answers = [false, true];
    handler = (cmd, args) => (cmd.startsWith('plugin:dialog|') ? answers.shift() : play(cmd, args));
    render(<Dashboard onNavigate={() => {}} />);
    const card = (await screen.findByText('Gone')).closest('li')!;
    fireEvent.click(within(card).getByRole('button', { name: 'Remove app' }));
    await waitFor(() => expect(shell.ipc.calls.filter((c) => c.cmd.startsWith('plugin:dialog|'))).toHaveLength(1));
    const [ask] = shell.ipc.calls.filter((c) => c.cmd.startsWith('plugin:dialog|'));
    expect(JSON.stringify(ask.args)).toContain(
      JSON.stringify('Remove "com.gone.app" from the dashboard?\n\nThis will delete all drafts and wizard progress for this app.'),
    );
    expect(JSON.stringify(ask.args)).toContain('Confirm Removal');
    expect(screen.getByText('Gone')).toBeInTheDocument();

    fireEvent.click(within(card).getByRole('button', { name: 'Remove app' }));
    await waitFor(() => expect(screen.queryByText('Gone')).toBeNull());
    expect(screen.getByText('Kept')).toBeInTheDocument();
    expect(audit()).toEqual([{ action: 'app_removed', details: 'com.gone.app', pkg: 'com.gone.app' }]);
  });

  it('a refused removal says why and keeps the app listed and stored', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    shell.raw.prepare("INSERT INTO apps (package_name, app_name) VALUES ('com.held.app', 'Held')").run();
    handler = (cmd, args) => (cmd.startsWith('plugin:dialog|') ? true : play(cmd, args));
    render(<Dashboard onNavigate={() => {}} />);
    const card = (await screen.findByText('Held')).closest('li')!;
    refusing = 'DELETE FROM apps';
    fireEvent.click(within(card).getByRole('button', { name: 'Remove app' }));
    expect((await screen.findByRole('alert')).textContent).toContain('Could not remove "com.held.app": database is locked');
    expect(screen.getByText('Held')).toBeInTheDocument();
    expect(shell.raw.prepare('SELECT package_name FROM apps').all()).toEqual([{ package_name: 'com.held.app' }]);
    expect(audit()).toEqual([]);
  });

  it('diagnoses the default package and explains the failed statuses', async () => {
    handler = (cmd, args) => {
      if (cmd === 'diagnose_app')
        return [
          { step: 'Service Account Path', statusCode: 0, body: 'Set to: /keys/sa.json', success: true },
          { step: 'Get OAuth Access Token', statusCode: 200, body: 'OK — token starts with: ya29...', success: true },
          { step: 'Create Edit Response', statusCode: 403, body: '{"error":{"code":403}}', success: false },
        ];
      return play(cmd, args);
    };
    render(<Dashboard onNavigate={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: /Diagnose/ }));
    fireEvent.click(within(screen.getByRole('region', { name: 'API Diagnostic Tool' })).getByRole('button', { name: 'Run' }));
    await screen.findByText('Create Edit Response');
    expect(shell.ipc.callsOf('diagnose_app')[0].args).toEqual({ packageName: 'com.morvaine.quorvelle' });
    expect(shell.ipc.callsOf('set_service_account_path')).toHaveLength(1);
    expect(screen.getByText('HTTP 403')).toBeInTheDocument();
    expect(screen.getByText('HTTP 200')).toBeInTheDocument();
    expect(screen.getByText('One or more steps failed. Check the HTTP status codes above.')).toBeInTheDocument();
    expect(screen.getByText('403 = Permission Denied.')).toBeInTheDocument();
    expect(screen.queryByText('404 = Not Found.')).toBeNull();
  });

  it('shows a diagnostic failure in the panel', async () => {
    handler = (cmd) => {
      if (cmd === 'diagnose_app') throw 'Missing key packageName';
      return null;
    };
    render(<Dashboard onNavigate={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: /Diagnose/ }));
    const panel = screen.getByRole('region', { name: 'API Diagnostic Tool' });
    fireEvent.change(within(panel).getByPlaceholderText('com.morvaine.quorvelle'), { target: { value: ' com.a.b ' } });
    fireEvent.click(within(panel).getByRole('button', { name: 'Run' }));
    expect(await within(panel).findByRole('alert')).toHaveTextContent('Missing key packageName');
    expect(shell.ipc.callsOf('diagnose_app')[0].args).toEqual({ packageName: 'com.a.b' });
  });

  it('shows the publish history of all apps, ten at most', async () => {
    const insert = shell.raw.prepare("INSERT INTO publish_logs (package_name, track, status) VALUES (?, 'beta', 'success')");
    for (let i = 0; i < 12; i++) insert.run(`com.app${i}.x`);
    render(<Dashboard onNavigate={() => {}} />);
    expect(await screen.findByText('10 entries')).toBeInTheDocument();
  });

  it('names both missing settings in the setup notice and leads to Settings', () => {
    useSettingsStore.getState().set({ googlePlayServiceAccountPath: '', geminiApiKey: '' });
    const onNavigate = vi.fn();
    render(<Dashboard onNavigate={onNavigate} />);
    expect(screen.getByText(/Service Account and Gemini API key are not configured/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Go to Settings →' }));
    expect(onNavigate).toHaveBeenCalledWith({ page: 'settings' });
  });
});
