export interface RetryOptions {
  /** How many times a failed attempt may be repeated. */
  maxRetries: number;
  /** Wait before the first repetition; each further one waits twice as long. */
  baseDelayMs: number;
  shouldRetry: (error: unknown) => boolean;
}

const transientMarkers = ['network', 'timeout', '429', '500', '502', '503', '504', 'econnrefused', 'connection'];

/**
 * Whether a failure looks transient. Matches on the failure's text form (an error's includes
 * its kind, "Error: ..."), so digits such as 500 count anywhere in it, also inside 1500.
 */
export function isTransientError(error: unknown): boolean {
  const text = String(error).toLowerCase();
  return transientMarkers.some((marker) => text.includes(marker));
}

export const defaultRetryOptions: Readonly<RetryOptions> = Object.freeze({
  maxRetries: 2,
  baseDelayMs: 500,
  shouldRetry: isTransientError,
});

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Runs `operation`, repeating a failure that `shouldRetry` accepts up to `maxRetries` times,
 * after `baseDelayMs` × 2^attempt. Rejects with the last failure unchanged.
 */
export async function withRetry<T>(operation: () => Promise<T>, options: Partial<RetryOptions> = {}): Promise<T> {
  const settings: RetryOptions = { ...defaultRetryOptions };
  for (const [key, value] of Object.entries(options) as [keyof RetryOptions, never][]) {
    if (value !== undefined) settings[key] = value;
  }
  let lastFailure: unknown;
  for (let attempt = 0; attempt <= settings.maxRetries; attempt++) {
    try {
      return await operation();
    } catch (failure) {
      lastFailure = failure;
      if (attempt >= settings.maxRetries || !settings.shouldRetry(failure)) break;
      await wait(settings.baseDelayMs * 2 ** attempt);
    }
  }
  throw lastFailure;
}
