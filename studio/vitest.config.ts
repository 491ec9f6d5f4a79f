import { defineConfig } from 'vitest/config';
import { versionDefine } from './build_version.ts';

// Unit tests: pure code beside its source. Browser and real-program tests live in e2e/.
export default defineConfig({
  define: versionDefine,
  test: {
    include: ['{bridge,model,design,publish,ui,playback}/**/*.test.{ts,tsx}'],
    environment: 'node',
    passWithNoTests: false,
  },
});
