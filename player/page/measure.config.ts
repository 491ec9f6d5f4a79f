import { defineConfig } from 'vitest/config';

// Benchmarks of the page in Chromium (bench/player-*.sh); not part of the tests.
export default defineConfig({
  test: { include: ['e2e/**/*.measure.ts'], environment: 'node', testTimeout: 600_000, hookTimeout: 180_000, fileParallelism: false },
});
