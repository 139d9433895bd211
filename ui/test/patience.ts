/**
 * How long a test waits for something that should happen. A wait ends as soon as its condition
 * holds, so the ceiling only matters on a machine busy enough to run every step many times slower
 * than usual: it is set far above what any wait takes on a quiet machine (a few hundred ms), so
 * that no verdict depends on the machine's speed.
 */
export const WAIT_LIMIT_MS = 30_000;

/** Options for vi.waitFor, whose own default gives up after one second. */
export const patiently = { timeout: WAIT_LIMIT_MS, interval: 20 } as const;
