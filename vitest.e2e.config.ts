import { defineConfig } from 'vitest/config';

// End-to-end tests drive the real executable under Xvfb through WebKitWebDriver.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
