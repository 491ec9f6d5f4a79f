import { defineConfig } from 'vitest/config';

// Benchmarks of the real program's transport (run by bench/ipc-*.sh, not by the test suite).
export default defineConfig({
  test: {
    include: ['e2e/app/measure/*.measure.ts'],
    environment: 'node',
    testTimeout: 300_000,
    hookTimeout: 180_000,
    fileParallelism: false,
  },
});
