import { defineConfig } from 'vitest/config';

// The cloud-send benchmark (run by bench/cloud-send.sh, not by the test suite).
export default defineConfig({
  test: {
    include: ['e2e/cloud/*.measure.ts'],
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 300_000,
    fileParallelism: false,
  },
});
