import { describe, expect, it } from 'vitest';
import { AI_LIMITER_SETTINGS, createAiLimiter, type LimiterClock } from './aiLimiter';

/**
 * A clock whose timers fire in time order. Timers due at the same moment fire
 * together in one tick (no promise continuations in between), so an arrival
 * and a release can share a tick as they do in the page.
 */
class FakeClock implements LimiterClock {
  private time = 0;
  private seq = 0;
  private timers: Array<{ at: number; seq: number; callback: () => void }> = [];

  now(): number {
    return this.time;
  }

  setTimeout(callback: () => void, ms: number): unknown {
    this.timers.push({ at: this.time + Math.max(0, ms), seq: this.seq++, callback });
    return this.seq;
  }

  async runAll(limitMs = 24 * 3_600_000): Promise<void> {
    await settle();
    while (this.timers.length > 0) {
      this.timers.sort((a, b) => a.at - b.at || a.seq - b.seq);
      const at = this.timers[0].at;
      if (at > limitMs) throw new Error('The schedule never ends');
      this.time = at;
      const due = this.timers.filter((t) => t.at === at);
      this.timers = this.timers.filter((t) => t.at !== at);
      for (const timer of due) timer.callback();
      await settle();
    }
  }
}

const settle = () => new Promise<void>((resolve) => setImmediate(resolve));

interface Arrival {
  at: number;
  durationMs: number;
  outcome?: 'resolve' | 'reject' | 'throw';
}

interface RunLog {
  starts: Array<{ id: number; at: number }>;
  settled: Array<{ id: number; at: number; value?: unknown; error?: unknown }>;
  maxRunning: number;
}

async function runSchedule(arrivals: Arrival[]): Promise<RunLog> {
  const clock = new FakeClock();
  const runWithAiLimit = createAiLimiter(clock);
  const log: RunLog = { starts: [], settled: [], maxRunning: 0 };
  let running = 0;

  const check = () => {
    // Checked at every start and end: both bounds hold for the whole history.
    expect(running).toBeLessThanOrEqual(AI_LIMITER_SETTINGS.maxConcurrent);
    const times = log.starts.map((s) => s.at);
    for (let i = 0; i + AI_LIMITER_SETTINGS.maxCallsPerWindow < times.length; i++) {
      expect(times[i + AI_LIMITER_SETTINGS.maxCallsPerWindow] - times[i]).toBeGreaterThan(AI_LIMITER_SETTINGS.windowMs);
    }
  };

  arrivals.forEach((arrival, id) => {
    const task = (): Promise<string> => {
      running += 1;
      log.maxRunning = Math.max(log.maxRunning, running);
      log.starts.push({ id, at: clock.now() });
      check();
      if (arrival.outcome === 'throw') {
        running -= 1;
        throw new Error(`thrown ${id}`);
      }
      return new Promise((resolve, reject) => {
        clock.setTimeout(() => {
          running -= 1;
          check();
          if (arrival.outcome === 'reject') reject(new Error(`rejected ${id}`));
          else resolve(`result ${id}`);
        }, arrival.durationMs);
      });
    };
    const arrive = () => {
      runWithAiLimit(task).then(
        (value) => log.settled.push({ id, at: clock.now(), value }),
        (error) => log.settled.push({ id, at: clock.now(), error }),
      );
    };
    if (arrival.at === 0) arrive();
    else clock.setTimeout(arrive, arrival.at);
  });

  await clock.runAll();
  return log;
}

function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function randomArrivals(seed: number, count: number): Arrival[] {
  const random = seededRandom(seed);
  let at = 0;
  return Array.from({ length: count }, () => {
    // Whole seconds, so arrivals often land in the tick of a release.
    at += Math.floor(random() * 8) * 1000;
    return { at, durationMs: (1 + Math.floor(random() * 20)) * 1000 };
  });
}

const together = (count: number, durationMs: number): Arrival[] =>
  Array.from({ length: count }, () => ({ at: 0, durationMs }));

const schedules: Array<[string, Arrival[]]> = [
  ['11 at once', together(11, 1000)],
  ['25 at once', together(25, 3000)],
  ['one every 2 s for 3 min', Array.from({ length: 90 }, (_, i) => ({ at: i * 2000, durationMs: 5000 }))],
  ['seeded random arrivals and durations (seed 1)', randomArrivals(1, 60)],
  ['seeded random arrivals and durations (seed 42)', randomArrivals(42, 60)],
  ['arrival in the tick of a release', [...together(4, 1000), { at: 1000, durationMs: 1000 }, { at: 1000, durationMs: 1000 }]],
  ['a rejecting task', [...together(3, 1000), { at: 0, durationMs: 500, outcome: 'reject' }, ...together(3, 1000)]],
  ['a task throwing synchronously', [{ at: 0, durationMs: 0, outcome: 'throw' }, ...together(12, 2000)]],
];

describe('runWithAiLimit', () => {
  it.each(schedules)('%s: both bounds hold, arrival order is kept and every run ends', async (_name, arrivals) => {
    const log = await runSchedule(arrivals);

    expect(log.maxRunning).toBeLessThanOrEqual(3);
    expect(log.starts.map((s) => s.id)).toEqual(arrivals.map((_, id) => id).sort((a, b) => arrivals[a].at - arrivals[b].at || a - b));
    expect(log.settled).toHaveLength(arrivals.length);
    for (const entry of log.settled) {
      const { outcome } = arrivals[entry.id];
      if (outcome === 'reject' || outcome === 'throw') expect(entry.error).toBeInstanceOf(Error);
      else expect(entry.value).toBe(`result ${entry.id}`);
    }
  });

  it('of eleven at once, the eleventh starts when the window has passed, not when a slot frees', async () => {
    const log = await runSchedule(together(11, 1000));
    const first = log.starts[0].at;
    expect(log.starts.slice(0, 3).map((s) => s.at)).toEqual([0, 0, 0]);
    expect(log.starts[9].at).toBe(3000);
    expect(log.starts[10].at).toBe(first + 60_050);
  });

  it('passes a rejection to its caller and reuses the slot', async () => {
    const log = await runSchedule([
      { at: 0, durationMs: 500, outcome: 'reject' },
      { at: 0, durationMs: 5000 },
      { at: 0, durationMs: 5000 },
      { at: 0, durationMs: 1000 },
    ]);
    const rejected = log.settled.find((s) => s.id === 0)!;
    expect((rejected.error as Error).message).toBe('rejected 0');
    expect(rejected.at).toBe(500);
    expect(log.starts.find((s) => s.id === 3)!.at).toBe(500);
  });

  it('frees the slot of a task that throws before returning a promise', async () => {
    const log = await runSchedule([
      { at: 0, durationMs: 0, outcome: 'throw' },
      ...together(3, 1000),
    ]);
    expect((log.settled.find((s) => s.id === 0)!.error as Error).message).toBe('thrown 0');
    expect(log.starts.filter((s) => s.id > 0).map((s) => s.at)).toEqual([0, 0, 0]);
  });
});
