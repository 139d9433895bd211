import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { InvokeArgs } from '../shell/invoke';
import { installSqliteShell, type SqliteShell, type SqliteShellOptions } from '../test/sqliteShell';
import { patiently } from '../test/patience';

let shell: SqliteShell | undefined;

afterEach(async () => {
  cleanup();
  // Let queries the pages started before unmounting finish on the open file.
  await new Promise((resolve) => setTimeout(resolve, 50));
  shell?.close();
  shell = undefined;
  vi.restoreAllMocks();
});

type CoreHandler = (cmd: string, args: InvokeArgs) => unknown;

const answerCore: CoreHandler = (cmd) => {
  if (cmd === 'check_connection_status') return { googlePlay: 'unconfigured', googlePlayError: null };
  if (cmd === 'set_service_account_path') return null;
  throw `Command ${cmd} not found`;
};

async function startApp(
  settings: Record<string, string> = {},
  options: { core?: CoreHandler } & SqliteShellOptions = {},
) {
  shell = installSqliteShell({
    ...options,
    prepare: (db) => {
      db.exec('CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)');
      const insert = db.prepare('INSERT INTO settings (key, value) VALUES (?, ?)');
      for (const [key, value] of Object.entries(settings)) insert.run(key, value);
    },
    otherCommands: options.core ?? answerCore,
  });
  vi.resetModules();
  const { App } = await import('./App');
  const { RootErrorBoundary } = await import('./RootErrorBoundary');
  const { useNavigationStore } = await import('../stores/navigationStore');
  const view = render(
    <RootErrorBoundary>
      <App />
    </RootErrorBoundary>,
  );
  return { ...view, navigation: useNavigationStore };
}

const completed = { onboardingComplete: 'true' };
const navLabels = () =>
  within(screen.getByRole('navigation', { name: 'Main' }))
    .getAllByRole('button')
    .map((button) => button.textContent);
const activeItem = () =>
  within(screen.getByRole('navigation', { name: 'Main' })).queryByRole('button', { current: 'page' })?.textContent ?? null;
const heading = () => screen.getByRole('heading', { level: 1 }).textContent;

describe('App', () => {
  it('shows the loading text, then onboarding alone on a fresh database', async () => {
    await startApp();
    expect(screen.getByText('Loading Kestrava...')).toBeInTheDocument();
    expect(await screen.findByRole('heading', { name: 'Welcome to Kestrava' })).toBeInTheDocument();
    expect(screen.queryByRole('navigation')).toBeNull();
    expect(shell!.tableNames()).toContain('gemini_usage');
  });

  it('skipping onboarding shows the dashboard with the sidebar for this run only', async () => {
    await startApp();
    fireEvent.click(await screen.findByRole('button', { name: /Skip for Now/ }));
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeInTheDocument();
    expect(activeItem()).toBe('Dashboard');
    expect(shell!.raw.prepare("SELECT value FROM settings WHERE key = 'onboardingComplete'").get()).toBeUndefined();
  });

  it('with onboarding complete shows the sidebar in order, the version and the dashboard', async () => {
    await startApp(completed);
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeInTheDocument();
    expect(navLabels()).toEqual([
      'Dashboard',
      'Screenshot Studio',
      'Analytics',
      'Growth Intel',
      'Prebuild Discovery',
      'Collaboration',
      'Settings',
      'Help',
    ]);
    expect(activeItem()).toBe('Dashboard');
    expect(screen.getByText('v1.4.2')).toBeInTheDocument();
    expect(screen.getByText('Durmelin')).toBeInTheDocument();
    expect(await screen.findByRole('button', { name: 'Not configured' })).toBeInTheDocument();
  });

  it('the marked item follows the page; the editor marks none', async () => {
    const { navigation } = await startApp(completed);
    await screen.findByRole('heading', { name: 'Dashboard' });
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(activeItem()).toBe('Settings');
    expect(heading()).toBe('Settings');

    act(() => navigation.getState().setSelectedApp({ packageName: 'com.example.focus', appName: 'Focus', isNew: false }));
    act(() => navigation.getState().setView('editor'));
    expect(screen.queryByRole('heading', { name: 'Dashboard' })).toBeNull();
    expect(activeItem()).toBeNull();
    // Opening the editor makes its package the selected app, as both package and name.
    expect(navigation.getState().selectedApp).toEqual({
      packageName: 'com.example.focus',
      appName: 'com.example.focus',
      isNew: false,
    });
    fireEvent.click(screen.getByRole('button', { name: 'Dashboard' }));
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeInTheDocument();
  });

  it('the navigate callback opens dashboard, settings, help and the editor only', async () => {
    const { navigation } = await startApp(completed);
    await screen.findByRole('heading', { name: 'Dashboard' });
    act(() => navigation.getState().setView('help'));
    expect(heading()).toBe('Help');
    act(() => navigation.getState().setView('analytics'));
    expect(heading()).toBe('Help');
    act(() => navigation.getState().setView('editor'));
    expect(heading()).toBe('Dashboard');
    act(() => navigation.getState().setView('settings'));
    expect(heading()).toBe('Settings');
  });

  it('keeps a visited kept page mounted and hidden while another page shows', async () => {
    await startApp(completed);
    await screen.findByRole('heading', { name: 'Dashboard' });
    fireEvent.click(screen.getByRole('button', { name: 'Analytics' }));
    // The Analytics page loads as a chunk of its own, which takes a while when many files run.
    const analytics = await screen.findByRole('heading', { name: 'Analytics & Intelligence' });
    fireEvent.click(screen.getByRole('button', { name: 'Help' }));
    const layer = analytics.closest('[data-kept-page]') as HTMLElement;
    expect(layer).toHaveStyle({ visibility: 'hidden', zIndex: '-1', pointerEvents: 'none' });
    expect(analytics.isConnected).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Analytics' }));
    expect(screen.getByRole('heading', { name: 'Analytics & Intelligence' })).toBe(analytics);
    expect(layer).toHaveStyle({ visibility: 'visible', zIndex: '1' });
    // The back action returns to the dashboard; the layer stays.
    fireEvent.click(within(layer).getByRole('button', { name: 'Back to Dashboard' }));
    expect(activeItem()).toBe('Dashboard');
    expect(analytics.isConnected).toBe(true);
  });

  it('pushes a stored key-file path to the core and stays quiet when it is refused', async () => {
    await startApp(
      { ...completed, googlePlayServiceAccountPath: '/keys/missing.json' },
      {
        core: (cmd, args) => {
          if (cmd === 'set_service_account_path') throw 'File does not exist';
          return answerCore(cmd, args);
        },
      },
    );
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await screen.findByRole('heading', { name: 'Dashboard' });
    await vi.waitFor(() =>
      expect(shell!.ipc.callsOf('set_service_account_path')).toEqual([
        { cmd: 'set_service_account_path', args: { path: '/keys/missing.json' } },
      ]), patiently);
    expect(screen.queryByText(/File does not exist/)).toBeNull();
  });

  it('the indicator shows the stored key as connected even when its push is answered late', async () => {
    let held: string | null = null;
    let answerPush: () => void = () => {};
    await startApp(
      { ...completed, googlePlayServiceAccountPath: '/keys/play.json' },
      {
        core: (cmd, args) => {
          if (cmd === 'set_service_account_path') {
            return new Promise((resolve) => {
              answerPush = () => {
                held = String(args.path);
                resolve(null);
              };
            });
          }
          if (cmd === 'check_connection_status') {
            return { googlePlay: held ? 'connected' : 'unconfigured', googlePlayError: null };
          }
          return answerCore(cmd, args);
        },
      },
    );
    await screen.findByRole('heading', { name: 'Dashboard' });
    await new Promise((resolve) => setTimeout(resolve, 100));
    const coreCalls = () =>
      shell!.ipc.calls.map((c) => c.cmd).filter((cmd) => cmd === 'set_service_account_path' || cmd === 'check_connection_status');
    expect(coreCalls()).toEqual(['set_service_account_path']);
    await act(async () => answerPush());
    expect(await screen.findByRole('button', { name: 'API Connected' })).toBeInTheDocument();
    expect(coreCalls()).toEqual(['set_service_account_path', 'check_connection_status']);
  });

  it('sends no key-file path when none is stored', async () => {
    await startApp(completed);
    await screen.findByRole('heading', { name: 'Dashboard' });
    await screen.findByRole('button', { name: 'Not configured' });
    expect(shell!.ipc.callsOf('set_service_account_path')).toEqual([]);
  });

  it('shows the start-up error page when the settings cannot be loaded', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await startApp({}, { failLoad: () => 'unable to open database file' });
    expect(await screen.findByRole('heading', { name: 'Kestrava — Startup Error' })).toBeInTheDocument();
    expect(screen.getByText(/unable to open database file/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Reload' })).toBeInTheDocument();
    expect(screen.queryByText('Loading Kestrava...')).toBeNull();
  });
});
