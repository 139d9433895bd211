import { defineConfig } from 'vitest/config';

// Front-end benchmarks: plain scripts run once under Vitest's TypeScript loader, printing figures.
export default defineConfig({
  test: {
    include: ['bench/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 300_000,
  },
});
