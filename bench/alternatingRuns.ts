// What the text-parser benchmarks share: one function timed on a half-size and a full-size input
// that alternate, so a change of load hits both alike. The fastest run of each is the least
// disturbed one, the median shows the spread.

export interface AlternatingTimes {
  halfMin: number;
  fullMin: number;
  halfMedian: number;
  fullMedian: number;
}

export function timeAlternating(run: (text: string) => unknown, half: string, full: string, rounds: number): AlternatingTimes {
  const once = (text: string) => {
    const start = performance.now();
    run(text);
    return performance.now() - start;
  };
  for (let i = 0; i < 3; i += 1) {
    run(half);
    run(full);
  }
  const a: number[] = [];
  const b: number[] = [];
  for (let i = 0; i < rounds; i += 1) {
    a.push(once(half));
    b.push(once(full));
  }
  const sort = (xs: number[]) => [...xs].sort((x, y) => x - y);
  const [sa, sb] = [sort(a), sort(b)];
  return { halfMin: sa[0], fullMin: sb[0], halfMedian: sa[rounds >> 1], fullMedian: sb[rounds >> 1] };
}
