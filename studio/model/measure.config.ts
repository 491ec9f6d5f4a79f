import { defineConfig } from 'vitest/config';

// Measurements run by the benchmarks under bench/, never by the unit test run.
export default defineConfig({
  test: {
    root: new URL('..', import.meta.url).pathname,
    include: ['model/**/*.measure.ts'],
    environment: 'node',
    pool: 'forks',
    execArgv: ['--expose-gc'],
  },
});
