import { defineConfig } from 'vitest/config';
import { versionDefine } from './build_version.ts';

// Browser tests (Chromium through the browser fallback) and real-program tests (WebKitWebDriver).
// They share one machine with two cores: run files one after another.
export default defineConfig({
  define: versionDefine,
  test: {
    include: ['e2e/**/*.e2e.ts'],
    globalSetup: ['e2e/global-setup.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 180_000,
    fileParallelism: false,
    passWithNoTests: false,
  },
});
