// Builds the inspector's test page (the whole studio around a stand-in editor) once per run.
import { join, resolve } from 'node:path';
import { build } from 'vite';
import preact from '@preact/preset-vite';
import { OUTPUT } from '../browser/harness';

let built: Promise<string> | null = null;

export function inspectorPage(): Promise<string> {
  built ??= (async () => {
    const outDir = join(OUTPUT, 'inspector-page');
    await build({
      configFile: false,
      logLevel: 'warn',
      plugins: [preact()],
      root: resolve(__dirname, 'page'),
      base: './',
      build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 8192 },
    });
    return outDir;
  })();
  return built;
}
