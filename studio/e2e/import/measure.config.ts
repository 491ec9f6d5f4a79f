import { defineConfig } from 'vitest/config';

// Benchmarks of media import against native tools; run by bench/*.sh, never by the test command.
export default defineConfig({
  test: {
    include: ['e2e/import/*.measure.ts'],
    environment: 'node',
    testTimeout: 1_800_000,
    hookTimeout: 600_000,
  },
});
