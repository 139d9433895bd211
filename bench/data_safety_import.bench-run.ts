// parseDataSafetyImport on large adversarial replies: openings that never close (fences, braces,
// strings), sized 512 KiB and 1 MiB (the largest reply it takes). Every search strategy runs over
// the whole text, so the time must grow linearly with it.
//   npx vitest run --config bench/vitest.bench.config.ts
// A measurement, never a test: it prints figures and passes whatever they are.
import { it } from 'vitest';
import { timeAlternating } from './alternatingRuns';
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

it('parseDataSafetyImport on 512 KiB and 1 MiB adversarial replies', () => {
  const rows: string[] = [];
  for (const [name, pattern] of Object.entries(patterns)) {
    const m = timeAlternating(parseDataSafetyImport, sized(pattern, maxImportLength / 2), sized(pattern, maxImportLength), 41);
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
