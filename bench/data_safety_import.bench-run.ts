// parseDataSafetyImport on large adversarial replies: openings that never close (fences, braces,
// strings), sized 512 KiB and 1 MiB (the largest reply it takes). Every search strategy runs over
// the whole text, so the time must grow linearly with it.
//   npx vitest run --config bench/vitest.bench.config.ts
// A measurement, never a test: it prints figures and passes whatever they are.
import { it } from 'vitest';
import { maxImportLength, parseDataSafetyImport } from '../ui/wizard/dataSafetyImport';

const patterns: Record<string, string> = {
  'unclosed fences': '```json\n{ "collectsData": true, ',
  'unclosed braces': '{"collectsData": {"a": [',
  'fences closed by stray braces': '```json {"collectsData": [} ``` {',
  'open strings': '{"collectsData": "{\\"',
  'blank runs after fences': '```json' + ' '.repeat(200) + '\n',
};

function sized(pattern: string, length: number): string {
  return pattern.repeat(Math.ceil(length / pattern.length)).slice(0, length);
}

function timeOnce(text: string): number {
  const start = performance.now();
  parseDataSafetyImport(text);
  return performance.now() - start;
}

// The two sizes alternate, so a change of load hits both alike; the fastest run of each is the
// least disturbed one, the median shows the spread.
function measure(half: string, full: string, rounds: number) {
  for (let i = 0; i < 3; i += 1) {
    parseDataSafetyImport(half);
    parseDataSafetyImport(full);
  }
  const a: number[] = [];
  const b: number[] = [];
  for (let i = 0; i < rounds; i += 1) {
    a.push(timeOnce(half));
    b.push(timeOnce(full));
  }
  const sort = (xs: number[]) => [...xs].sort((x, y) => x - y);
  const [sa, sb] = [sort(a), sort(b)];
  return { halfMin: sa[0], fullMin: sb[0], halfMedian: sa[rounds >> 1], fullMedian: sb[rounds >> 1] };
}

it('parseDataSafetyImport on 512 KiB and 1 MiB adversarial replies', () => {
  const rows: string[] = [];
  for (const [name, pattern] of Object.entries(patterns)) {
    const m = measure(sized(pattern, maxImportLength / 2), sized(pattern, maxImportLength), 41);
    const ratio = m.fullMin / m.halfMin;
    const verdict = m.fullMin < 30 && ratio <= 2.2 ? 'ok' : 'OVER TARGET';
    rows.push(
      `| ${name} | ${m.halfMin.toFixed(2)} ms (${m.halfMedian.toFixed(2)}) | ${m.fullMin.toFixed(2)} ms (${m.fullMedian.toFixed(2)}) | ${ratio.toFixed(2)} | ${verdict} |`,
    );
  }
  console.log(
    ['| reply | 512 KiB: best (median) | 1 MiB: best (median) | ratio of best | target (< 30 ms, ≤ 2.2×) |', '|---|---|---|---|---|', ...rows].join('\n'),
  );
});
