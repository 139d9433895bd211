// The order in which the runs that store a result in the AI cache were started, per app and
// cache entry, for the whole page. The user can start a run again, leave the app and come back,
// or leave the page, while an earlier run is still waiting for its answer; answers come back in
// any order. The entry keeps the result of the run started last: an earlier run that ends after
// a later one was started stores nothing. A run that ends while another app is shown still
// stores its result under its own app.

import { setAiCache } from './index';

export interface StoringRun {
  readonly packageName: string;
  readonly feature: string;
  /** True while no run for the same app and entry has been started since this one. */
  isLatest(): boolean;
}

const latestStarted = new Map<string, number>();
let runsStarted = 0;

/** Marks the start of a run whose result goes to the app's cache entry `feature`. */
export function startStoringRun(packageName: string, feature: string): StoringRun {
  const key = `${packageName}::${feature}`;
  const mine = ++runsStarted;
  latestStarted.set(key, mine);
  return { packageName, feature, isLatest: () => latestStarted.get(key) === mine };
}

/**
 * Writes the run's result to its app's cache entry, unless a later run for that entry has been
 * started (then it resolves without writing) or no app was selected.
 */
export async function cacheIfLatest(run: StoringRun, value: unknown): Promise<void> {
  if (!run.packageName || !run.isLatest()) return;
  await setAiCache(run.packageName, run.feature, value);
}
