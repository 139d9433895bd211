// A zone west of UTC at a fixed clock shortly after UTC midnight: here the local calendar still
// shows yesterday, so a history that took days from local time would be caught out.
process.env.TZ = 'America/New_York';

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import type { InvokeArgs } from '../shell/invoke';
import { sharedTestDatabase } from '../test/fileDatabase';
import { ScoreHistory } from './ScoreHistory';

const NOW = new Date('2026-12-16T02:00:00Z');
const TODAY = '2026-12-16';
const YESTERDAY = '2026-12-15';

let failSnapshots = false;
let slowPackage = '';
const touchesSnapshots = (args: InvokeArgs) => String(args.query ?? '').includes('aso_snapshots');
const shell = sharedTestDatabase({
  emptyBeforeEach: ['aso_snapshots'],
  failWith: (query) => (failSnapshots && query.includes('aso_snapshots') ? 'database is locked' : undefined),
  latency: (cmd, args) => (cmd === 'plugin:sql|select' && touchesSnapshots(args) && JSON.stringify(args.values).includes(slowPackage) && slowPackage ? 300 : 0),
});

function seed(pkg: string, rows: Array<[string, number]>) {
  const insert = shell.raw.prepare('INSERT INTO aso_snapshots (package_name, score, max_score, snapshot_at) VALUES (?, ?, 100, ?)');
  for (const [at, score] of rows) insert.run(pkg, score, at);
}

const loaded = () => screen.findByText(/Score Trend|Score history will appear/);
const badge = () => screen.queryByTestId('score-change')?.textContent ?? null;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'], now: NOW });
  failSnapshots = false;
  slowPackage = '';
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('ScoreHistory', () => {
  it.each([
    { name: 'one row of yesterday: that row and Now, no badge', rows: [[`${YESTERDAY} 10:00:00`, 60]], current: 60, points: 2, change: null },
    { name: "one row of today: one point, the empty card", rows: [[`${TODAY} 01:00:00`, 60]], current: 60, points: 0, change: null },
    { name: 'a gain since the oldest row', rows: [[`${YESTERDAY} 10:00:00`, 60], [`${TODAY} 01:00:00`, 72]], current: 72, points: 2, change: ' +12 pts' },
    { name: 'a loss since the oldest row', rows: [[`${YESTERDAY} 10:00:00`, 70], [`${TODAY} 01:00:00`, 65]], current: 65, points: 2, change: ' -5 pts' },
    { name: 'the same score again', rows: [['2026-12-10 10:00:00', 65], [`${YESTERDAY} 10:00:00`, 65]], current: 65, points: 3, change: ' No change' },
    // 23:30 UTC yesterday is 18:30 local yesterday; the local calendar at this clock is still on the 15th.
    { name: 'a row at 23:30 UTC yesterday belongs to yesterday', rows: [[`${YESTERDAY} 23:30:00`, 60]], current: 61, points: 2, change: null },
  ] as const)('$name', async ({ rows, current, points, change }) => {
    seed('com.a', rows as unknown as Array<[string, number]>);
    render(<ScoreHistory packageName="com.a" currentScore={current} maxScore={100} />);
    expect(screen.getByText('Loading score history…')).toBeInTheDocument();
    await loaded();
    if (points === 0) {
      expect(screen.getByText('Score history will appear after your next analysis session.')).toBeInTheDocument();
      expect(screen.getByText(/Current score:/).textContent).toBe(`Current score: ${current}/100`);
      expect(screen.queryByText('Score Trend')).toBeNull();
    } else {
      expect(screen.getByText(`${points} data points`)).toBeInTheDocument();
      expect(screen.getByText(`Current: ${current}/100`)).toBeInTheDocument();
    }
    expect(badge()).toBe(change);
  });

  it('colours the badge by the direction of the change', async () => {
    seed('com.a', [[`${YESTERDAY} 10:00:00`, 60], [`${TODAY} 01:00:00`, 72]]);
    const { unmount } = render(<ScoreHistory packageName="com.a" currentScore={72} maxScore={100} />);
    await loaded();
    expect(screen.getByTestId('score-change')).toHaveClass('text-green-400');
    unmount();
    render(<ScoreHistory packageName="com.a" currentScore={40} maxScore={100} />);
    await loaded();
    expect(screen.getByTestId('score-change')).toHaveClass('text-red-400');
    expect(badge()).toBe(' -20 pts');
  });

  it('shows the empty card and warns when the history cannot be read', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    seed('com.a', [[`${YESTERDAY} 10:00:00`, 60]]);
    failSnapshots = true;
    render(<ScoreHistory packageName="com.a" currentScore={58} maxScore={100} />);
    expect(await screen.findByText('Score history will appear after your next analysis session.')).toBeInTheDocument();
    expect(screen.getByText(/Current score:/).textContent).toBe('Current score: 58/100');
    expect(warn).toHaveBeenCalledWith('[Kestrava] ASO score history could not be read:', expect.anything());
  });

  it("drops a read answered after the package changed", async () => {
    seed('com.slow', [['2026-12-01 10:00:00', 10], ['2026-12-02 10:00:00', 20], ['2026-12-03 10:00:00', 30]]);
    seed('com.b', [[`${YESTERDAY} 10:00:00`, 50]]);
    slowPackage = 'com.slow';
    const { rerender } = render(<ScoreHistory packageName="com.slow" currentScore={30} maxScore={100} />);
    rerender(<ScoreHistory packageName="com.b" currentScore={55} maxScore={100} />);
    expect(await screen.findByText('2 data points')).toBeInTheDocument();
    // Long enough for the slow answer of the app left behind to arrive.
    await new Promise((r) => setTimeout(r, 500));
    expect(screen.getByText('2 data points')).toBeInTheDocument();
    expect(badge()).toBeNull();
  });

  it('reloads when the package changes, not when the score does', async () => {
    seed('com.a', [[`${YESTERDAY} 10:00:00`, 60]]);
    const reads = () => shell.ipc.calls.filter((c) => c.cmd === 'plugin:sql|select' && touchesSnapshots(c.args)).length;
    const { rerender } = render(<ScoreHistory packageName="com.a" currentScore={60} maxScore={100} />);
    await loaded();
    const before = reads();
    rerender(<ScoreHistory packageName="com.a" currentScore={64} maxScore={100} />);
    expect(screen.getByText('Current: 64/100')).toBeInTheDocument();
    expect(reads()).toBe(before);
  });
});
