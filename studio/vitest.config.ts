import { defineConfig } from 'vitest/config';

// Unit tests: pure code beside its source. Browser and real-program tests live in e2e/.
export default defineConfig({
  test: {
    include: ['{bridge,model,design,publish,ui}/**/*.test.{ts,tsx}'],
    environment: 'node',
    passWithNoTests: false,
  },
});
