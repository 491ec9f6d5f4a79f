import { defineConfig } from 'vitest/config';

// The editor's benchmarks in the real program (run by bench/editor-*.sh, not by the test suite).
export default defineConfig({
  test: {
    include: ['e2e/editor/*.measure.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 180_000,
    fileParallelism: false,
  },
});
