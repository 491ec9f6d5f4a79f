// Opens the renderer's test page in Chromium: a Vite dev server for the studio's sources and a
// headless Chromium driven by playwright-core. Used by the browser tests, the gallery and benchmarks.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../chromium.mjs';

const studioDir = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

/** Starts the server and the browser and opens the page; `close` ends both. */
export async function openRenderPage() {
  const server = await createServer({
    root: studioDir,
    configFile: join(studioDir, 'vite.config.ts'),
    logLevel: 'error',
    clearScreen: false,
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
    optimizeDeps: { include: ['qrcode-generator', 'stackblur-canvas', 'jsqr'], entries: ['e2e/render/page.html'] },
  });
  await server.listen();
  const address = server.httpServer.address();
  const profile = await mkdtemp(join(tmpdir(), 'vansig-render-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM_PATH,
      args: CHROMIUM_ARGS,
      headless: true,
      viewport: { width: 1280, height: 800 },
    });
    const page = context.pages()[0] ?? (await context.newPage());
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(`http://127.0.0.1:${address.port}/e2e/render/page.html`);
    await page.waitForFunction(() => window.renderPage?.ready === true, null, { timeout: 60_000 });
    return {
      page,
      errors,
      async close() {
        await context.close().catch(() => {});
        await server.close().catch(() => {});
        await rm(profile, { recursive: true, force: true }).catch(() => {});
      },
    };
  } catch (e) {
    await context?.close().catch(() => {});
    await server.close().catch(() => {});
    await rm(profile, { recursive: true, force: true }).catch(() => {});
    throw e;
  }
}
