import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeIpc, type FakeIpc } from '../test/fakeIpc';
import { CONNECTION_CHECK_INTERVAL_MS, ConnectionIndicator } from './ConnectionIndicator';
import { patiently } from '../test/patience';

type Answer = () => Promise<unknown>;

function installBridge(answers: Answer[]) {
  const calls: string[] = [];
  window.__KESTRAVA_IPC__ = {
    invoke: (cmd: string) => {
      calls.push(cmd);
      const next = answers.length > 1 ? answers.shift()! : answers[0];
      return next();
    },
  };
  return calls;
}

describe('ConnectionIndicator', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    delete window.__KESTRAVA_IPC__;
  });

  it.each([
    [{ googlePlay: 'connected', googlePlayError: null }, 'API Connected', 'Google Play API connected'],
    [{ googlePlay: 'unconfigured', googlePlayError: null }, 'Not configured', 'Service account not configured'],
    [
      { googlePlay: 'error', googlePlayError: 'Token exchange failed: invalid_grant' },
      'Connection error',
      'Error: Token exchange failed: invalid_grant',
    ],
    [{ googlePlay: 'error', googlePlayError: '' }, 'Connection error', 'Error: Unknown'],
  ])('shows %j as %s', async (status, label, tooltip) => {
    installBridge([async () => status]);
    const { container } = render(<ConnectionIndicator />);
    expect(container).toBeEmptyDOMElement();
    await act(async () => {});
    expect(screen.getByRole('button', { name: label })).toHaveAttribute('title', tooltip);
  });

  it('turns a rejected check into "Check failed"', async () => {
    installBridge([() => Promise.reject('Command check_connection_status not found')]);
    render(<ConnectionIndicator />);
    await act(async () => {});
    expect(screen.getByRole('button', { name: 'Connection error' })).toHaveAttribute('title', 'Error: Check failed');
  });

  it('checks on mount, every 5 minutes and on click, never twice at once', async () => {
    let release: (v: unknown) => void = () => {};
    const calls = installBridge([
      async () => ({ googlePlay: 'unconfigured', googlePlayError: null }),
      () => new Promise((resolve) => (release = resolve)),
      async () => ({ googlePlay: 'connected', googlePlayError: null }),
    ]);
    const { unmount } = render(<ConnectionIndicator />);
    await act(async () => {});
    expect(calls).toHaveLength(1);

    await act(async () => vi.advanceTimersByTime(CONNECTION_CHECK_INTERVAL_MS));
    expect(calls).toHaveLength(2);
    const button = screen.getByRole('button', { name: 'Not configured' });
    expect(button).toBeDisabled();
    fireEvent.click(button);
    expect(calls).toHaveLength(2);

    await act(async () => release({ googlePlay: 'connected', googlePlayError: null }));
    expect(screen.getByRole('button', { name: 'API Connected' })).toBeEnabled();
    fireEvent.click(screen.getByRole('button', { name: 'API Connected' }));
    await act(async () => {});
    expect(calls).toHaveLength(3);

    unmount();
    await act(async () => vi.advanceTimersByTime(3 * CONNECTION_CHECK_INTERVAL_MS));
    expect(calls).toHaveLength(3);
    expect(calls.every((c) => c === 'check_connection_status')).toBe(true);
  });
});

describe('ConnectionIndicator and the stored key-file path', () => {
  afterEach(() => {
    cleanup();
    ipc?.uninstall();
  });

  let ipc: FakeIpc | undefined;

  /** A core that knows a key once a path has been pushed, with the push answered when released. */
  function lateCore() {
    const pushes: Array<() => void> = [];
    let held: string | null = null;
    ipc = installFakeIpc((cmd, args) => {
      if (cmd === 'set_service_account_path') {
        return new Promise((resolve) =>
          pushes.push(() => {
            held = String(args.path);
            resolve(null);
          }),
        );
      }
      if (cmd === 'check_connection_status') {
        return held ? { googlePlay: 'connected', googlePlayError: null } : { googlePlay: 'unconfigured', googlePlayError: null };
      }
      throw `Command ${cmd} not found`;
    });
    return { ipc, answerNextPush: () => act(async () => pushes.shift()!()) };
  }

  async function freshModules(storedPath: string) {
    vi.resetModules();
    const { useSettingsStore } = await import('../stores/settingsStore');
    useSettingsStore.getState().set({ googlePlayServiceAccountPath: storedPath });
    const api = await import('../api/index');
    const { ConnectionIndicator: Indicator } = await import('./ConnectionIndicator');
    return { api, Indicator };
  }

  it('checks only after the stored path has been pushed, sharing the root view\'s push', async () => {
    const { ipc, answerNextPush } = lateCore();
    const { api, Indicator } = await freshModules('/keys/play.json');
    render(<Indicator />);
    // The root view pushes the same path in the same render: one push between them.
    const rootPush = api.ensureServiceAccountPath('/keys/play.json');
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(ipc.calls.map((c) => c.cmd)).toEqual(['set_service_account_path']);

    await answerNextPush();
    await expect(rootPush).resolves.toBeNull();
    expect(await screen.findByRole('button', { name: 'API Connected' })).toBeEnabled();
    expect(ipc.calls.map((c) => c.cmd)).toEqual(['set_service_account_path', 'check_connection_status']);
  });

  it('checks again when another path lands, not when the same one is pushed again', async () => {
    const { ipc, answerNextPush } = lateCore();
    const { api, Indicator } = await freshModules('/keys/a.json');
    render(<Indicator />);
    await act(() => new Promise((r) => setTimeout(r, 5)));
    await answerNextPush();
    await screen.findByRole('button', { name: 'API Connected' });
    const checks = () => ipc.callsOf('check_connection_status').length;
    expect(checks()).toBe(1);

    // The dashboard pushes the stored path again before its own checks.
    const same = api.setServiceAccountPath('/keys/a.json');
    await act(() => new Promise((r) => setTimeout(r, 5)));
    await answerNextPush();
    await same;
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(checks()).toBe(1);

    const other = api.setServiceAccountPath('/keys/b.json');
    await act(() => new Promise((r) => setTimeout(r, 5)));
    await answerNextPush();
    await other;
    await vi.waitFor(() => expect(checks()).toBe(2), patiently);
  });

  it('still checks when the stored path is refused', async () => {
    ipc = installFakeIpc((cmd) => {
      if (cmd === 'set_service_account_path') return Promise.reject('File does not exist');
      return { googlePlay: 'unconfigured', googlePlayError: null };
    });
    const { Indicator } = await freshModules('/keys/gone.json');
    render(<Indicator />);
    expect(await screen.findByRole('button', { name: 'Not configured' })).toBeEnabled();
    expect(ipc.calls.map((c) => c.cmd)).toEqual(['set_service_account_path', 'check_connection_status']);
  });
});
