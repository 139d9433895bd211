import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { installFakeIpc, type FakeIpc } from '../test/fakeIpc';
import { bytesToBase64 } from '../shell/fs';
import { MinusIcon, PdfExportButton } from './PdfExportButton';

let ipc: FakeIpc;
let picked: string | null;
const bytes = new Uint8Array([37, 80, 68, 70, 45, 0, 255]);

beforeAll(async () => {
  // Loaded on demand by the button; loading them once here keeps the first test from racing it.
  await Promise.all([import('../shell/dialog'), import('../shell/fs')]);
});

beforeEach(() => {
  picked = '/home/u/report.pdf';
  ipc = installFakeIpc((cmd) => {
    if (cmd === 'plugin:dialog|save') return picked;
    if (cmd === 'plugin:fs|write_file') return null;
    throw `Command ${cmd} not found`;
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  ipc.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const exportButton = () => screen.getByRole('button', { name: /Export PDF/ });

describe('PdfExportButton', () => {
  it('writes the bytes to the picked path and shows the message for 2500 ms', async () => {
    // Only the timers are fake: the dialog and file modules load on demand, in real time.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const onExport = vi.fn(() => bytes);
    render(<PdfExportButton onExport={onExport} filename="My App: Growth/Report" />);
    fireEvent.click(exportButton());
    for (let i = 0; i < 5000 && !screen.queryByText('PDF exported!'); i += 1) {
      await act(async () => {
        await new Promise((resolve) => setImmediate(resolve));
      });
    }
    expect(screen.getByText('PDF exported!')).toBeInTheDocument();
    expect(onExport).toHaveBeenCalledWith('dark');
    const [dialog] = ipc.callsOf('plugin:dialog|save');
    expect(dialog.args.options).toEqual({
      defaultPath: `My App GrowthReport - ${new Date().toISOString().slice(0, 10)}.pdf`,
      filters: [{ name: 'PDF', extensions: ['pdf'] }],
    });
    const writes = ipc.callsOf('plugin:fs|write_file');
    expect(writes).toHaveLength(1);
    expect(writes[0].args).toMatchObject({ path: '/home/u/report.pdf', data: bytesToBase64(bytes) });
    act(() => vi.advanceTimersByTime(2499));
    expect(screen.getByText('PDF exported!')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('PDF exported!')).toBeNull();
  });

  it('writes and shows nothing when the dialog is cancelled', async () => {
    picked = null;
    const onExport = vi.fn(async () => bytes);
    render(<PdfExportButton onExport={onExport} filename="R" />);
    fireEvent.click(exportButton());
    await waitFor(() => expect(ipc.callsOf('plugin:dialog|save')).toHaveLength(1));
    await ipc.settled();
    expect(ipc.callsOf('plugin:fs|write_file')).toHaveLength(0);
    expect(screen.queryByRole('status')).toBeNull();
    expect(exportButton()).toBeEnabled();
  });

  it.each([
    ['the report', () => Promise.reject(new Error('font missing')), 'Export failed: font missing', 0],
    ['the write', () => bytes, 'Export failed: disk full', 1],
  ])('shows a short failure when %s fails', async (_what, onExport, text, writes) => {
    ipc.setHandler((cmd) => {
      if (cmd === 'plugin:dialog|save') return '/x.pdf';
      throw 'disk full';
    });
    render(<PdfExportButton onExport={onExport} filename="R" />);
    fireEvent.click(exportButton());
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(ipc.callsOf('plugin:fs|write_file')).toHaveLength(writes);
    expect(screen.queryByText('PDF exported!')).toBeNull();
  });

  it('switches the theme for the next export', async () => {
    const onExport = vi.fn(() => bytes);
    render(<PdfExportButton onExport={onExport} filename="R" />);
    const toggle = screen.getByRole('button', { name: /Dark Export/ });
    expect(toggle).toHaveAttribute('title', 'Export with dark background — click to switch to light (print-friendly)');
    fireEvent.click(toggle);
    const light = screen.getByRole('button', { name: /Light Export/ });
    expect(light).toHaveAttribute('title', 'Export with light background — click to switch to dark');
    fireEvent.click(exportButton());
    await screen.findByText('PDF exported!');
    expect(onExport).toHaveBeenCalledWith('light');
  });

  it('draws the minus icon as one horizontal stroke', () => {
    const { container } = render(<MinusIcon />);
    expect(container.querySelectorAll('path')).toHaveLength(1);
    expect(container.querySelector('path')).toHaveAttribute('d', 'M5 12h14');
  });
});
