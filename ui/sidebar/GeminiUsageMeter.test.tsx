import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installSqliteShell, type SqliteShell } from '../test/sqliteShell';
import { patiently } from '../test/patience';

let shell: SqliteShell | undefined;
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  shell?.close();
  shell = undefined;
});

async function setUp(rpdLimit: number) {
  shell = installSqliteShell();
  vi.resetModules();
  await (await import('../db/connection')).getDb();
  const { useSettingsStore } = await import('../stores/settingsStore');
  useSettingsStore.setState({ geminiRpdLimit: rpdLimit });
  return (await import('./GeminiUsageMeter')).GeminiUsageMeter;
}

function addCalls(count: number, when = "datetime('now')", tokens = 250) {
  const insert = shell!.raw.prepare(`INSERT INTO gemini_usage (feature, tokens_estimated, called_at) VALUES ('t', ?, ${when})`);
  for (let i = 0; i < count; i++) insert.run(tokens);
}

describe('GeminiUsageMeter', () => {
  it.each([
    [0, 'text-green-400', '1%'],
    [5, 'text-amber-400', '50%'],
    [8, 'text-red-400', '80%'],
    [14, 'text-red-400', '100%'],
  ])('%i of 10 calls today is %s with a bar of %s', async (calls, colour, width) => {
    const Meter = await setUp(10);
    addCalls(calls);
    render(<Meter />);
    const label = await screen.findByText('Gemini AI');
    expect(label).toHaveClass(colour);
    expect(screen.getByRole('meter')).toHaveStyle({ width });
    expect(screen.getByText(`~${calls}/10`, { exact: false })).toBeInTheDocument();
  });

  it('falls back to 500 for a zero limit and counts this month apart from today', async () => {
    const Meter = await setUp(0);
    addCalls(3);
    addCalls(4, "datetime('now', 'start of month')");
    addCalls(2, "datetime('now', 'start of month', '-1 day')");
    render(<Meter />);
    const meter = await screen.findByTestId('gemini-usage-meter');
    const today = (shell!.raw.prepare("SELECT date('now', 'start of month') = date('now') AS same").get() as { same: number }).same;
    const callsToday = today ? 7 : 3;
    expect(meter).toHaveTextContent(`~${callsToday}/500 est.`);
    expect(meter).toHaveTextContent('~7 this month');
    expect(meter.getAttribute('title')).toBe(
      [
        `Today: ~${callsToday} calls (~${Math.round((callsToday * 250) / 1000)}K tokens est.)`,
        'This month: ~7 calls (~2K tokens est.)',
        'Daily limit: 500 RPD (set in Settings)',
      ].join('\n'),
    );
  });

  it('refreshes every 30 seconds and on window focus, and keeps its figures when a refresh fails', async () => {
    const Meter = await setUp(1500);
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<Meter />);
    const meter = await screen.findByTestId('gemini-usage-meter');
    expect(meter).toHaveTextContent('~0/1.5K');

    addCalls(2);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(30_000);
    });
    await vi.waitFor(() => expect(meter).toHaveTextContent('~2/1.5K'), patiently);

    addCalls(1);
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    await vi.waitFor(() => expect(meter).toHaveTextContent('~3/1.5K'), patiently);

    vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell!.raw.exec('DROP TABLE gemini_usage');
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    await vi.waitFor(() => expect(console.warn).toHaveBeenCalled(), patiently);
    expect(meter).toHaveTextContent('~3/1.5K');
  });
});
