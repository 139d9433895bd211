import { defineConfig } from 'vitest/config';

// End-to-end tests drive the real executable under Xvfb through WebKitWebDriver.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.test.ts'],
    environment: 'node',
    // Hang guards: a suite's steps take seconds on a quiet machine, and each of its waits ends as
    // soon as its condition holds.
    testTimeout: 300_000,
    hookTimeout: 300_000,
    fileParallelism: false,
  },
});
