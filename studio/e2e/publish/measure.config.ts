import { defineConfig } from 'vitest/config';

// The publish-card benchmark in the real program (run by bench/publish-card.sh, not by the test suite).
export default defineConfig({
  test: {
    include: ['e2e/publish/*.measure.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 300_000,
    fileParallelism: false,
  },
});
