import { defineConfig } from 'vitest/config';

// Browser tests of the built page in Chromium. One file at a time: the machine is shared.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 180_000,
    fileParallelism: false,
    passWithNoTests: false,
    // The page asks for its state once a second: a shared, busy machine needs more than a second.
    expect: { poll: { timeout: 10_000, interval: 100 } },
  },
});
