/**
 * The fastest of `rounds` runs of each piece of work, after one round to warm up, the pieces
 * taking turns so that a busy moment of the machine weighs on all of them alike (the fastest run
 * is the least disturbed one). For tests that tell a cost growing with the square of an input from
 * a linear one: they compare the input's time with a baseline of the same size measured in the
 * same run, never with a fixed figure.
 */
export function fastestRuns(works: ReadonlyArray<() => unknown>, rounds = 4): number[] {
  const best = works.map(() => Number.POSITIVE_INFINITY);
  for (let round = 0; round <= rounds; round += 1) {
    works.forEach((work, k) => {
      const start = performance.now();
      work();
      const ms = performance.now() - start;
      if (round > 0) best[k] = Math.min(best[k], ms);
    });
  }
  return best;
}
