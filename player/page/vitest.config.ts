import { defineConfig } from 'vitest/config';

// Unit tests of the page's pure code; browser tests live in e2e/ with their own config.
export default defineConfig({
  test: { include: ['src/**/*.test.ts'], environment: 'node', passWithNoTests: false },
});
