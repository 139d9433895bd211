import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DownloadEvent, Update } from '../shell/updater';
import { FIRST_CHECK_DELAY_MS, UP_TO_DATE_SHOWN_MS, UpdaterWidget } from './UpdaterWidget';

const facility = vi.hoisted(() => ({
  check: vi.fn<() => Promise<unknown>>(),
  relaunch: vi.fn<() => Promise<void>>(),
}));

vi.mock('../shell/updater', () => ({ check: facility.check }));
vi.mock('../shell/process', () => ({ relaunch: facility.relaunch }));

function update(version: string, download: (emit: (event: DownloadEvent) => void) => Promise<void>): Update {
  return { version, downloadAndInstall: (onEvent) => download(onEvent ?? (() => {})) } as Update;
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  facility.check.mockReset();
  facility.relaunch.mockReset();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('UpdaterWidget', () => {
  it('checks once, 5 seconds after it is shown; "Up to date" lasts 3 seconds', async () => {
    facility.check.mockResolvedValue(null);
    const { container } = render(<UpdaterWidget />);
    await advance(FIRST_CHECK_DELAY_MS - 1);
    expect(facility.check).not.toHaveBeenCalled();
    expect(container).toBeEmptyDOMElement();
    await advance(1);
    expect(screen.getByText('Up to date')).toBeInTheDocument();
    expect(console.log).toHaveBeenCalledWith('[Kestrava:Updater] Checking for updates...');
    await advance(UP_TO_DATE_SHOWN_MS);
    expect(container).toBeEmptyDOMElement();
    await advance(60 * 60_000);
    expect(facility.check).toHaveBeenCalledTimes(1);
  });

  it('drops the first check when it disappears earlier', async () => {
    facility.check.mockResolvedValue(null);
    const { unmount } = render(<UpdaterWidget />);
    await advance(FIRST_CHECK_DELAY_MS - 100);
    unmount();
    await advance(1000);
    expect(facility.check).not.toHaveBeenCalled();
  });

  it('offers an update, shows download progress never past 100 % and restarts', async () => {
    let emit: (event: DownloadEvent) => void = () => {};
    let finish: () => void = () => {};
    const offered = update('1.5.0', (onEvent) => {
      emit = onEvent;
      return new Promise<void>((resolve) => (finish = resolve));
    });
    facility.check.mockResolvedValue(offered);
    facility.relaunch.mockResolvedValue();
    render(<UpdaterWidget />);
    await advance(FIRST_CHECK_DELAY_MS);
    fireEvent.click(screen.getByRole('button', { name: 'Update to v1.5.0' }));
    await advance(0);
    expect(screen.getByText('Downloading update...')).toBeInTheDocument();

    act(() => emit({ event: 'Started', data: { contentLength: 1000 } }));
    act(() => emit({ event: 'Progress', data: { chunkLength: 254 } }));
    expect(screen.getByText('Downloading... 25%')).toBeInTheDocument();
    expect(screen.getByRole('progressbar')).toHaveStyle({ width: '25%' });
    act(() => emit({ event: 'Progress', data: { chunkLength: 900 } }));
    expect(screen.getByText('Downloading... 100%')).toBeInTheDocument();
    act(() => emit({ event: 'Finished' }));
    await act(async () => finish());

    fireEvent.click(screen.getByRole('button', { name: 'Restart to finish update (v1.5.0)' }));
    await advance(0);
    expect(facility.relaunch).toHaveBeenCalledOnce();
  });

  it('shows no bar when the download announces no length', async () => {
    let emit: (event: DownloadEvent) => void = () => {};
    facility.check.mockResolvedValue(update('2.0.0', (onEvent) => ((emit = onEvent), new Promise<void>(() => {}))));
    render(<UpdaterWidget />);
    await advance(FIRST_CHECK_DELAY_MS);
    fireEvent.click(screen.getByRole('button', { name: 'Update to v2.0.0' }));
    await advance(0);
    act(() => emit({ event: 'Started', data: { contentLength: null } }));
    act(() => emit({ event: 'Progress', data: { chunkLength: 4096 } }));
    expect(screen.getByText('Downloading update...')).toBeInTheDocument();
    expect(screen.queryByRole('progressbar')).toBeNull();
  });

  it('a missing manifest shows its short text, the raw text on demand, and Retry checks again', async () => {
    const raw = 'Could not fetch a valid release JSON from the remote: status 404 Not Found';
    facility.check.mockRejectedValueOnce(raw).mockResolvedValueOnce(null);
    render(<UpdaterWidget />);
    await advance(FIRST_CHECK_DELAY_MS);
    expect(screen.getByText('Update manifest not found (latest.json missing from server)')).toBeInTheDocument();
    expect(screen.queryByText(raw)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show debug info' }));
    expect(screen.getByText(raw)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await advance(0);
    expect(screen.getByText('Up to date')).toBeInTheDocument();
  });

  it.each(['MODULE_NOT_FOUND: updater', 'check is not a function'])('hides itself when the facility is missing (%s)', async (text) => {
    facility.check.mockRejectedValue(new Error(text));
    const { container } = render(<UpdaterWidget />);
    await advance(FIRST_CHECK_DELAY_MS);
    expect(container).toBeEmptyDOMElement();
  });

  it('a failed install and a failed restart end in the error phase', async () => {
    facility.check.mockResolvedValue(update('1.5.0', async () => {
      throw 'the signature does not verify';
    }));
    render(<UpdaterWidget />);
    await advance(FIRST_CHECK_DELAY_MS);
    fireEvent.click(screen.getByRole('button', { name: 'Update to v1.5.0' }));
    await advance(0);
    expect(screen.getByText('Signature verification failed — rebuild with matching key')).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith('[Kestrava:Updater] Install failed:', 'the signature does not verify');
  });

  it('a failed restart asks the user to reopen the app', async () => {
    facility.check.mockResolvedValue(update('1.5.0', async () => {}));
    facility.relaunch.mockRejectedValue('no permission');
    render(<UpdaterWidget />);
    await advance(FIRST_CHECK_DELAY_MS);
    fireEvent.click(screen.getByRole('button', { name: 'Update to v1.5.0' }));
    await advance(0);
    fireEvent.click(screen.getByRole('button', { name: 'Restart to finish update (v1.5.0)' }));
    await advance(0);
    expect(screen.getByText('Restart failed — please close and reopen Kestrava manually')).toBeInTheDocument();
  });
});
