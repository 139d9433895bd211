// Runs the front-end research benchmarks (bench/*.research.ts) in Node:
//   npx vitest run --config bench/vitest.research.config.ts
// They measure and print figures; they never fail on a figure.
import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';
import { copyReportFonts } from '../ui/reports/fontSources';

copyReportFonts(fileURLToPath(new URL('../ui/reports/fonts', import.meta.url)));

export default defineConfig({
  test: {
    root: fileURLToPath(new URL('..', import.meta.url)),
    include: ['bench/**/*.research.ts'],
    environment: 'node',
    testTimeout: 600_000,
  },
});
