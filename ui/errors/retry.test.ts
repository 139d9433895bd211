import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultRetryOptions, isTransientError, withRetry, type RetryOptions } from './retry';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});

afterEach(() => {
  vi.useRealTimers();
});

/** An operation that fails with `failures` in turn, then succeeds; records when it ran. */
function scripted(failures: unknown[]) {
  const startedAt: number[] = [];
  const operation = vi.fn(async () => {
    startedAt.push(Date.now());
    if (startedAt.length <= failures.length) throw failures[startedAt.length - 1];
    return 'done';
  });
  return { operation, startedAt };
}

const always = (failure: unknown) => new Array(10).fill(failure);
const bundle503 = 'Upload bundle failed: {"error":{"code":503,"status":"UNAVAILABLE"}}';

describe('withRetry', () => {
  it.each([
    { name: 'defaults on a transient failure', options: {}, failures: always('network down'), runs: [0, 500, 1500], outcome: 'network down' },
    { name: 'bundle settings on a 503', options: { maxRetries: 3, baseDelayMs: 1000 }, failures: always(bundle503), runs: [0, 1000, 3000, 7000], outcome: bundle503 },
    { name: 'a permission error runs once', options: { maxRetries: 3, baseDelayMs: 1000 }, failures: always('Permission denied (403)'), runs: [0], outcome: 'Permission denied (403)' },
    { name: 'maxRetries 0 runs once', options: { maxRetries: 0 }, failures: always('timeout'), runs: [0], outcome: 'timeout' },
    { name: 'a success after one failure', options: {}, failures: ['HTTP 502'], runs: [0, 500], outcome: 'done' },
    { name: 'an own test decides', options: { shouldRetry: (e: unknown) => e === 'again' }, failures: ['again', 'stop'], runs: [0, 500], outcome: 'stop' },
  ] satisfies { name: string; options: Partial<RetryOptions>; failures: unknown[]; runs: number[]; outcome: string }[])(
    '$name',
    async ({ options, failures, runs, outcome }) => {
      const { operation, startedAt } = scripted(failures);
      const result = withRetry(operation, options).then(
        (value) => ({ resolved: value }),
        (error: unknown) => ({ rejected: error }),
      );
      await vi.runAllTimersAsync();
      const settled = await result;
      expect(startedAt).toEqual(runs);
      expect(settled).toEqual(outcome === 'done' ? { resolved: 'done' } : { rejected: outcome });
    },
  );

  it('rejects with the very failure object, and waits before repeating', async () => {
    const failure = new Error('ECONNREFUSED');
    const { operation } = scripted(always(failure));
    const result = withRetry(operation).catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(499);
    expect(operation).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(operation).toHaveBeenCalledTimes(2);
    await vi.runAllTimersAsync();
    expect(await result).toBe(failure);
  });

  it('options given as undefined keep the defaults', async () => {
    const { operation, startedAt } = scripted(always('503'));
    const result = withRetry(operation, { maxRetries: undefined }).catch(() => undefined);
    await vi.runAllTimersAsync();
    await result;
    expect(startedAt).toHaveLength(defaultRetryOptions.maxRetries + 1);
  });
});

describe('isTransientError', () => {
  it.each([
    { failure: 'Network error contacting Google Play API', transient: true },
    { failure: new Error('Timeout'), transient: true },
    { failure: 'HTTP 429', transient: true },
    { failure: 'quota 1500 per day', transient: true },
    { failure: 'status 504', transient: true },
    { failure: 'connect ECONNREFUSED', transient: true },
    { failure: 'Connection reset', transient: true },
    { failure: 'Permission denied (403)', transient: false },
    { failure: 'Service account path not set', transient: false },
  ])('$failure → $transient', ({ failure, transient }) => {
    expect(isTransientError(failure)).toBe(transient);
  });
});
