import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CONNECTION_CHECK_INTERVAL_MS, ConnectionIndicator } from './ConnectionIndicator';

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
