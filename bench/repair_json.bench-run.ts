// repairJson on 1 MiB model replies: trailing commas throughout, an opened code fence that never
// closes around an answer cut off by the token limit, braces and brackets inside strings, prose
// placeholders before the object, a reply in which no candidate parses, dense trailing commas, and
// the cut-off tails that made the end patterns try one stretch in many ways. Each is also timed at
// 512 KiB, so the time must grow linearly with the reply. Then prose of 40,000 nested brackets.
//   npx vitest run --config bench/vitest.bench.config.ts bench/repair_json.bench-run.ts
// A measurement, never a test: it prints figures and passes whatever they are.
import { it } from 'vitest';
import { timeAlternating } from './alternatingRuns';
import { repairJson } from '../ui/ai/repairJson';

const MiB = 1024 * 1024;

/** An object of `items` filled with `item` until the text has about `length` characters. */
function filled(head: string, item: string, length: number, tail: string): string {
  const count = Math.max(1, Math.floor((length - head.length - tail.length) / item.length));
  return head + item.repeat(count) + tail;
}

const replies: Record<string, (length: number) => string> = {
  'trailing commas': (n) => filled('{"keywords": [', '{"kw": "habit tracker", "scores": [4, 7, 9, ], "tags": ["a", "b", ], },\n', n, '], }'),
  'unclosed fence, cut off': (n) =>
    filled('```json\n{"weeks": [', '{"week": 1, "title": "ASO Foundation", "actions": ["Rewrite the title", "Add screenshots"]},\n', n, '{"week": 2, "title": "Initial Tra'),
  'braces in strings': (n) => filled('{"notes": [', '"use {name} and [x], or {a: [1,]} then },] {{", \n', n, '"end"]}'),
  'prose braces before the object': (n) =>
    filled('', 'Fill in the "{appName}" and {category} fields. ', n / 2, '') + filled('{"items": [', '{"a": 1, "b": "two"},\n', n / 2, '{}]}'),
  'no candidate parses': (n) => filled('', '{"a": 1 "b": {"c": [2 ', n, ''),
  'two trailing commas every 70 bytes': (n) => filled('[', '{"a": [1, 2, ], "b": {"c": 3, }, "d": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},\n', n, '{}]'),
  'trailing commas before other white space': (n) => filled('[', '[1,\u00a0\u00a0\u00a0\u00a0],{"c": 3,\u3000\u3000\u3000\u3000},', n, '{}]'),
  'colons in a cut-off key': (n) => filled('{{"a": 1, "', ':', n, '"}'),
  'white space after the colon of a cut-off member': (n) => filled('{{"a": 1, "k":', ' ', n, '}'),
  'white space after a first key with no value': (n) => filled('{"a"', ' ', n, 'x'),
};

/** Prose before the object that opens `k` brackets and closes them all: every one is a candidate. */
const nestedBrackets = (k: number) => `Note: ${'['.repeat(k)}${']'.repeat(k)} {"ok": 1}`;

it('repairJson on 512 KiB and 1 MiB replies', () => {
  const rows: string[] = [];
  for (const [name, build] of Object.entries(replies)) {
    const m = timeAlternating(repairJson, build(MiB / 2), build(MiB), 31);
    const verdict = m.fullMedian < 50 ? 'ok' : 'OVER TARGET';
    rows.push(
      `| ${name} | ${m.halfMedian.toFixed(2)} ms | ${m.fullMedian.toFixed(2)} ms (best ${m.fullMin.toFixed(2)}) | ${(m.fullMedian / m.halfMedian).toFixed(2)} | ${verdict} |`,
    );
  }
  console.log(
    ['| reply | 512 KiB: median | 1 MiB: median (best) | ratio of medians | target (< 50 ms median at 1 MiB) |', '|---|---|---|---|---|', ...rows].join('\n'),
  );
});

it('repairJson on prose of 20,000 and 40,000 nested brackets before the object', () => {
  const m = timeAlternating(repairJson, nestedBrackets(20_000), nestedBrackets(40_000), 31);
  console.log(
    `k = 20,000: median ${m.halfMedian.toFixed(2)} ms; k = 40,000: median ${m.fullMedian.toFixed(2)} ms (best ${m.fullMin.toFixed(2)}), ` +
      `target (< 50 ms at 40,000): ${m.fullMedian < 50 ? 'ok' : 'OVER TARGET'}`,
  );
});
