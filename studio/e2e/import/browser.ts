// Builds the test page and opens it in the machine's Chromium.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { build } from 'vite';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../chromium.mjs';

export async function buildPage(outDir: string): Promise<void> {
  await build({
    configFile: false,
    logLevel: 'warn',
    root: resolve(__dirname, 'page'),
    base: './',
    build: {
      outDir,
      emptyOutDir: true,
      rollupOptions: {
        output: {
          assetFileNames: (asset) =>
            asset.names.some((n) => n.endsWith('.wasm')) ? 'pdfjs/[name][extname]' : 'assets/[name]-[hash][extname]',
        },
      },
    },
  });
}

export async function openChromium(address: string): Promise<{ context: BrowserContext; page: Page }> {
  const context = await chromium.launchPersistentContext(mkdtempSync(join(tmpdir(), 'import-chromium-')), {
    executablePath: CHROMIUM_PATH,
    args: CHROMIUM_ARGS,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(address);
  await page.waitForFunction(() => typeof window.runImport === 'function');
  return { context, page };
}
