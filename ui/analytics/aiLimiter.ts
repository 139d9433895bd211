/**
 * One limiter for every AI analysis of the Analytics page, so that a burst of
 * runs (refresh-all, a tab opened for the first time) stays inside Gemini's
 * rate: at most `maxConcurrent` calls running and at most `maxCallsPerWindow`
 * started in any rolling `windowMs`.
 *
 * Every admission is checked against both bounds, including a waiter woken by
 * a release or one coming back from the window wait: admitting them unchecked
 * lets eleven calls start within a minute, or a fourth call run when a new
 * arrival lands in the same tick as a release.
 */

export interface LimiterClock {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
}

export interface AiLimiterSettings {
  maxCallsPerWindow: number;
  windowMs: number;
  maxConcurrent: number;
}

export const AI_LIMITER_SETTINGS: AiLimiterSettings = {
  maxCallsPerWindow: 10,
  windowMs: 60_000,
  maxConcurrent: 3,
};

/** Grace past the window's edge, so the oldest start has surely left it. */
const WINDOW_WAIT_GRACE_MS = 50;

export type AiLimitRunner = <T>(task: () => Promise<T>) => Promise<T>;

const realClock: LimiterClock = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
};

export function createAiLimiter(
  clock: LimiterClock = realClock,
  settings: AiLimiterSettings = AI_LIMITER_SETTINGS,
): AiLimitRunner {
  const starts: number[] = [];
  const waiters: Array<() => void> = [];
  let running = 0;
  let windowTimerAt: number | null = null;

  const dropOldStarts = (now: number) => {
    while (starts.length > 0 && starts[0] < now - settings.windowMs) starts.shift();
  };

  // Admits waiters from the head of the queue while both bounds allow; when
  // only the window blocks, one timer wakes the queue once the oldest start
  // has left it.
  const pump = () => {
    while (waiters.length > 0) {
      const now = clock.now();
      dropOldStarts(now);
      if (running >= settings.maxConcurrent) return;
      if (starts.length >= settings.maxCallsPerWindow) {
        const wakeAt = starts[0] + settings.windowMs + WINDOW_WAIT_GRACE_MS;
        if (windowTimerAt === null || windowTimerAt > wakeAt) {
          windowTimerAt = wakeAt;
          clock.setTimeout(() => {
            windowTimerAt = null;
            pump();
          }, Math.max(0, wakeAt - now));
        }
        return;
      }
      starts.push(now);
      running += 1;
      const admit = waiters.shift()!;
      admit();
    }
  };

  const release = () => {
    running = Math.max(0, running - 1);
    pump();
  };

  return async function runWithAiLimit<T>(task: () => Promise<T>): Promise<T> {
    await new Promise<void>((admit) => {
      waiters.push(admit);
      pump();
    });
    try {
      return await task();
    } finally {
      release();
    }
  };
}

/** The page-wide limiter shared by every run of the analytics state. */
export const runWithAiLimit: AiLimitRunner = createAiLimiter();
