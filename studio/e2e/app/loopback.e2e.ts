// The real program with its window in a browser's app mode (`--loopback`, the way the Windows
// program shows the studio): it serves the studio from memory on the loopback address, starts
// Chromium on it, answers the page's commands, refuses anyone else, and ends once the window is
// gone, after the page's last save.
import { spawn, type ChildProcess } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, expect, test } from 'vitest';
import { CHROMIUM_PATH } from '../chromium.mjs';
import { binary } from './harness';

const root = mkdtempSync(join(tmpdir(), 'vansig-loopback-'));
const data = join(root, 'data');
let program: ChildProcess | undefined;
let browser: Browser | undefined;

afterAll(async () => {
  await browser?.close().catch(() => undefined);
  if (program && program.exitCode === null) program.kill('SIGTERM');
  rmSync(root, { recursive: true, force: true });
});

const readText = (file: string) => { try { return readFileSync(file, 'utf8'); } catch { return ''; } };

async function studioPage(b: Browser): Promise<Page> {
  let page: Page | undefined;
  await expect.poll(() => {
    page = b.contexts().flatMap((c) => c.pages()).find((p) => new URL(p.url()).pathname.startsWith('/studio/'));
    return !!page;
  }, { timeout: 20_000 }).toBe(true);
  return page!;
}

test('the program serves the studio to the browser window it opened, and only to it', async () => {
  const exited = new Promise<number | null>((resolve) => {
    program = spawn(binary, ['--loopback'], {
      env: {
        ...process.env,
        VANSIG_STUDIO_DATA: data,
        XDG_CONFIG_HOME: join(root, 'config'),
        VANSIG_STUDIO_BROWSER: CHROMIUM_PATH,
        // The window's own browser, opened for the test to drive (no sandbox: CI runs as root).
        VANSIG_STUDIO_BROWSER_ARGS: '--remote-debugging-port=0 --no-sandbox --disable-gpu --disable-quic '
          + '--disable-background-networking --disable-component-update',
      },
      stdio: 'ignore',
    });
    program.on('exit', (code) => resolve(code));
  });

  // The browser tells where it can be driven from in its profile folder, inside the data folder.
  const portFile = join(data, 'window', 'DevToolsActivePort');
  await expect.poll(() => readText(portFile).split('\n')[0], { timeout: 30_000 }).toMatch(/^\d+$/);
  browser = await chromium.connectOverCDP(`http://127.0.0.1:${readText(portFile).split('\n')[0]}`);
  const page = await studioPage(browser);
  const origin = new URL(page.url()).origin;

  // What the user sees: the studio's first screen, drawn.
  await expect.poll(() => page.getByText("Let's make your first show.").isVisible(), { timeout: 30_000 }).toBe(true);

  // Commands reach the real host.
  const info = await page.evaluate(() => (window as any).__studio.backend.info());
  expect(info.dataDir).toBe(data);

  // A file dropped on the window comes as its contents; it is copied into the library, and the
  // page reads part of it back through its asset address, as a video element seeks.
  // Longer than one piece of the copy, so that it goes in two.
  const size = 5_000_000;
  const bytes = Uint8Array.from({ length: size }, (_, i) => i % 251);
  const record = await page.evaluate(async (length) => {
    const file = new File([Uint8Array.from({ length }, (_, i) => i % 251)], 'Clip du matin.mp4');
    return (window as any).__studio.backend.importFile({ path: file.name, name: file.name, blob: file });
  }, size);
  const sha = createHash('sha256').update(bytes).digest('hex');
  expect(record).toMatchObject({ id: sha, bytes: size, name: 'Clip du matin.mp4', ext: 'mp4' });
  expect(readdirSync(join(data, 'library'))).toContain(`${sha}.mp4`);
  const part = await page.evaluate(async (file) => {
    const address = (window as any).__studio.backend.url(file);
    const answer = await fetch(address, { headers: { Range: 'bytes=4999990-' } });
    return { status: answer.status, bytes: Array.from(new Uint8Array(await answer.arrayBuffer())) };
  }, record.file);
  expect(part).toEqual({ status: 206, bytes: Array.from(bytes.slice(4_999_990)) });

  // Anyone else gets nothing: a request without the window's cookie, or under another name.
  const refused = await fetch(`${origin}/ipc/app_info`, { method: 'POST', headers: { Origin: origin }, body: '{}' });
  expect(refused.status).toBe(403);
  expect(await refused.text()).not.toContain(data);

  // A change made just before the window closes is saved, and then the program ends.
  await page.evaluate(() => {
    const { ops, update, setUi } = (window as any).__studio;
    update((d: any) => { d.prefs.welcomed = true; });
    ops.newShow({ name: 'Morning menu', w: 1920, h: 1080, starter: false, open: false });
    setUi({ view: 'home', showId: null });
  });
  await expect.poll(() => readText(join(data, 'studio.json')), { timeout: 10_000 }).toContain('Morning menu');
  await expect.poll(() => page.locator('.show-card .show-name').allTextContents(), { timeout: 10_000 })
    .toEqual(['Morning menu']);
  await page.evaluate(() => {
    const { ops, getState } = (window as any).__studio;
    ops.renameShow(getState().shows[0].id, 'Evening menu');
  });
  await page.close();
  expect(await exited).toBe(0);
  expect(readText(join(data, 'studio.json'))).toContain('Evening menu');
});
