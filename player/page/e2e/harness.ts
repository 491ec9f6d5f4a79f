// The page's browser tests: the built page (player/page/dist) and show folders served by a small
// static server on 127.0.0.1 (with folder listings and byte ranges, as a web server gives them),
// opened in Debian's Chromium through playwright-core.
import { createServer, type Server } from 'node:http';
import { createReadStream } from 'node:fs';
import { mkdtemp, readdir, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Page } from 'playwright-core';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../../../studio/e2e/chromium.mjs';

export const PAGE_ROOT = fileURLToPath(new URL('../', import.meta.url));
export const DIST = join(PAGE_ROOT, 'dist');

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.jpg': 'image/jpeg',
  '.mp4': 'video/mp4',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
};

export interface Served {
  origin: string;
  close(): Promise<void>;
}

/** Serves the page at / and the folders under `shows` at /shows/. */
export async function serve(shows: string): Promise<Served> {
  await stat(join(DIST, 'index.html')).catch(() => {
    throw new Error(`No built page in ${DIST}: run "npx vite build" in player/page first.`);
  });
  const http: Server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    const [base, rest] = path.startsWith('/shows/') ? [shows, path.slice('/shows/'.length)] : [DIST, path.slice(1)];
    const file = normalize(join(base, rest));
    if (file !== base && !file.startsWith(base + sep)) return void res.writeHead(403).end();
    const info = await stat(file).catch(() => null);
    if (!info) return void res.writeHead(404).end('not found');
    if (info.isDirectory()) {
      const names = await readdir(file);
      const links = names.map((n) => `<a href="${encodeURIComponent(n)}">${n}</a>`).join('\n');
      return void res.writeHead(200, { 'Content-Type': 'text/html' }).end(`<html><body>${links}</body></html>`);
    }
    const type = TYPES[extname(file)] ?? 'application/octet-stream';
    const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? '');
    if (range) {
      const start = range[1] ? Number(range[1]) : Math.max(0, info.size - Number(range[2]));
      const end = range[1] && range[2] ? Math.min(Number(range[2]), info.size - 1) : info.size - 1;
      if (start >= info.size || start > end) return void res.writeHead(416, { 'Content-Range': `bytes */${info.size}` }).end();
      res.writeHead(206, { 'Content-Type': type, 'Content-Length': end - start + 1, 'Content-Range': `bytes ${start}-${end}/${info.size}`, 'Accept-Ranges': 'bytes', 'Cache-Control': 'no-store' });
      createReadStream(file, { start, end }).pipe(res);
      return;
    }
    res.writeHead(200, { 'Content-Type': type, 'Content-Length': info.size, 'Accept-Ranges': 'bytes', 'Cache-Control': 'no-store' });
    createReadStream(file).pipe(res);
  });
  await new Promise<void>((resolve) => http.listen(0, '127.0.0.1', resolve));
  const port = (http.address() as { port: number }).port;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: async () => {
      http.closeAllConnections();
      await new Promise<void>((resolve) => http.close(() => resolve()));
    },
  };
}

let browser: Browser | null = null;

export async function launch(): Promise<Browser> {
  browser ??= await chromium.launch({ executablePath: CHROMIUM_PATH, args: CHROMIUM_ARGS });
  return browser;
}

export async function closeBrowser(): Promise<void> {
  await browser?.close();
  browser = null;
  decoder = null;
}

export interface PlayerPage {
  page: Page;
  errors: string[];
}

/** The page opened on `query` (its address after "index.html?"). */
export async function openPlayer(origin: string, query: string, viewport = { width: 640, height: 360 }): Promise<PlayerPage> {
  const b = await launch();
  const page = await b.newPage({ viewport });
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${origin}/index.html?${query}`);
  return { page, errors };
}

export type Rgb = [number, number, number];

let decoder: Promise<Page> | null = null;

/** The colours at `points` of a PNG or JPEG picture, decoded by the browser. */
export async function pixelsOf(image: Buffer, points: Array<[number, number]>): Promise<Rgb[]> {
  decoder ??= launch().then((b) => b.newPage());
  return (await decoder).evaluate(
    async ({ b64, points }) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes]));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(bitmap, 0, 0);
      return points.map(([x, y]) => {
        const d = ctx.getImageData(x, y, 1, 1).data;
        return [d[0], d[1], d[2]] as [number, number, number];
      });
    },
    { b64: image.toString('base64'), points },
  );
}

/** The colours at `points` of what the page shows now. */
export async function screenPixels(page: Page, points: Array<[number, number]>): Promise<Rgb[]> {
  return pixelsOf(await page.screenshot(), points);
}

/** The name of the nearest of a few plain colours, so tests read as what a person sees. */
export function colourName([r, g, b]: Rgb): string {
  const named: Array<[string, Rgb]> = [
    ['black', [0, 0, 0]], ['white', [255, 255, 255]], ['red', [255, 0, 0]], ['green', [0, 255, 0]],
    ['blue', [0, 0, 255]], ['yellow', [255, 255, 0]], ['magenta', [255, 0, 255]], ['cyan', [0, 255, 255]],
    ['orange', [255, 179, 71]], ['grey', [128, 128, 128]], ['dark', [15, 17, 19]],
  ];
  let best = named[0];
  let bestDistance = Infinity;
  for (const entry of named) {
    const d = (entry[1][0] - r) ** 2 + (entry[1][1] - g) ** 2 + (entry[1][2] - b) ** 2;
    if (d < bestDistance) [best, bestDistance] = [entry, d];
  }
  return best[0];
}

export async function tempDir(prefix: string): Promise<{ path: string; remove(): Promise<void> }> {
  const path = await mkdtemp(join(tmpdir(), prefix));
  return { path, remove: () => rm(path, { recursive: true, force: true }) };
}
