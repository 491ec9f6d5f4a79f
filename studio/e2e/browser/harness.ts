// Browser tests: the built studio (studio/dist, made by `npx vite build` beforehand) served by a tiny
// static server on 127.0.0.1, opened in Debian's Chromium through playwright-core. The studio runs on
// its browser fallback, so `__mock` drives and its speed stand in for the host.
import { createServer, type Server } from 'node:http';
import { mkdtemp, readFile, rm, mkdir, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../chromium.mjs';

export const STUDIO_ROOT = fileURLToPath(new URL('../../', import.meta.url));
export const DIST = join(STUDIO_ROOT, 'dist');
export const OUTPUT = join(STUDIO_ROOT, 'test-output');

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.webp': 'image/webp',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
};

const servers = new Set<Server>();

/** A static server of studio/dist on its own port: each studio gets its own origin, so its own storage. */
async function serveDist(): Promise<{ http: Server; origin: string }> {
  try {
    await stat(join(DIST, 'index.html'));
  } catch {
    throw new Error(`No built studio in ${DIST}: run "npx vite build" in studio/ first.`);
  }
  const http = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    if (path === '/favicon.ico') {
      res.writeHead(204).end(); // the browser asks for it on its own; the program has none
      return;
    }
    const file = normalize(join(DIST, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(DIST + sep) && file !== DIST) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  });
  await new Promise<void>((resolve) => http.listen(0, '127.0.0.1', resolve));
  servers.add(http);
  const port = (http.address() as { port: number }).port;
  return { http, origin: `http://127.0.0.1:${port}` };
}

async function closeServer(http: Server): Promise<void> {
  servers.delete(http);
  http.closeAllConnections();
  await new Promise<void>((resolve) => http.close(() => resolve()));
}

let browser: { context: BrowserContext; profile: string } | null = null;

/** One Chromium per test file; each studio opens in its own page. */
async function sharedBrowser(): Promise<BrowserContext> {
  if (browser) return browser.context;
  const profile = await mkdtemp(join(tmpdir(), 'vansig-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    args: CHROMIUM_ARGS,
    viewport: { width: 1280, height: 800 },
  });
  browser = { context, profile };
  return context;
}

/** Closes Chromium and every server; call from afterAll of a test file. */
export async function stopServer(): Promise<void> {
  for (const http of [...servers]) await closeServer(http);
  if (browser) {
    const { context, profile } = browser;
    browser = null;
    await context.close();
    await rm(profile, { recursive: true, force: true });
  }
}

export interface StudioPage {
  page: Page;
  context: BrowserContext;
  origin: string;
  /** Page errors and console errors seen so far. */
  errors: string[];
  close(): Promise<void>;
}

export interface OpenOptions {
  /** Prepared `__mock` record (drives, speed); set before the studio's own scripts on every load. */
  mock?: Record<string, unknown>;
  /** Saved document placed in local storage before the first load. */
  savedState?: string;
  viewport?: { width: number; height: number };
  reducedMotion?: 'reduce' | 'no-preference';
}

/** The studio loaded and booted in a fresh page with its own origin (so empty storage). */
export async function openStudio(options: OpenOptions = {}): Promise<StudioPage> {
  const { http, origin } = await serveDist();
  const context = await sharedBrowser();
  const page = await context.newPage();
  await page.setViewportSize(options.viewport ?? { width: 1280, height: 800 });
  await page.emulateMedia({ reducedMotion: options.reducedMotion ?? 'no-preference' });
  if (options.mock) {
    await page.addInitScript((mock) => {
      (globalThis as { __mock?: unknown }).__mock ??= structuredClone(mock);
    }, options.mock);
  }
  if (options.savedState !== undefined) {
    // Only on the very first load, so that reload tests see what the studio saved itself.
    await page.addInitScript((json) => {
      if (!sessionStorage.getItem('__seeded')) {
        sessionStorage.setItem('__seeded', '1');
        localStorage.setItem('vansig-studio-state', json);
      }
    }, options.savedState);
  }
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  await page.goto(origin + '/index.html');
  await waitForBoot(page);
  return {
    page,
    context,
    origin,
    errors,
    close: async () => {
      await page.close();
      await closeServer(http);
    },
  };
}

/**
 * Waits until the studio's automation hook is in place and its first page is drawn: the hook comes
 * before the interface faces have loaded, and a key pressed before the drawing reaches nothing.
 */
export async function waitForBoot(page: Page): Promise<void> {
  await page.waitForFunction(
    () => !!(window as unknown as { __studio?: { backend?: unknown } }).__studio?.backend && !!document.querySelector('#app > *'),
    null,
    { timeout: 15_000 },
  );
}

/** Saves a full-page screenshot into studio/test-output/NAME.png and answers its path. */
export async function screenshot(page: Page, name: string): Promise<string> {
  await mkdir(OUTPUT, { recursive: true });
  const path = join(OUTPUT, `${name}.png`);
  await page.screenshot({ path });
  return path;
}

export interface AxeFinding {
  id: string;
  impact: string | null;
  help: string;
  targets: string[];
}

/** Runs axe-core in the page; answers the serious and critical findings. */
export async function seriousAxeFindings(page: Page): Promise<AxeFinding[]> {
  const axe = await import('axe-core');
  const source = (axe as unknown as { source?: string; default?: { source: string } }).source ?? axe.default?.source;
  await page.evaluate(source!);
  const found = await page.evaluate(async () => {
    const run = (window as unknown as { axe: { run: (ctx: Document, opts: unknown) => Promise<{ violations: Array<{ id: string; impact: string | null; help: string; nodes: Array<{ target: string[] }> }> }> } }).axe.run;
    const result = await run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, targets: v.nodes.map((n) => n.target.join(' ')) }));
  });
  return found.filter((f) => f.impact === 'serious' || f.impact === 'critical');
}
