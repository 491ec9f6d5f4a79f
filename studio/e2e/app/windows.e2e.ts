// The Windows program itself (build/windows/vansig-studio.exe) under Wine, with Linux Chromium as
// its window: it serves the studio from memory, and a user makes a show through the wizard, adds a
// picture, changes the show's name, starts the program again and finds the show as they left it.
//
// Wine starts the Linux browser for the program but cannot wait on it, so the program cannot see
// its window close: the test ends it itself, once the page's save is on the disk.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, lstatSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, expect, test } from 'vitest';
import { CHROMIUM_PATH } from '../chromium.mjs';
import { buildDir } from './harness';

const exe = join(buildDir, 'windows', 'vansig-studio.exe');
const wine = '/usr/lib/wine/wine64';
const wineserver = '/usr/lib/wine/wineserver';
const missing = !existsSync(exe) ? `${exe} is not built (./x windows)` : !existsSync(wine) ? `${wine} is missing (Debian's wine64)` : '';
if (missing) console.warn(`The Windows program's test is skipped: ${missing}.`);

// Debian's /usr/bin/chromium is a shell script; Wine starts the browser program itself.
const browserProgram = existsSync('/usr/lib/chromium/chromium') ? '/usr/lib/chromium/chromium' : CHROMIUM_PATH;
const root = mkdtempSync(join(tmpdir(), 'vansig-windows-'));
const prefix = join(root, 'prefix');
const data = join(root, 'data');
// The browser is a Linux program: it is given its profile folder as a Linux path (its last
// --user-data-dir wins over the program's Windows one).
const profile = join(root, 'window');
const windowsPath = (unixPath: string) => `Z:${unixPath.replaceAll('/', '\\')}`;

let program: ChildProcess | undefined;
let browser: Browser | undefined;

const exists = (file: string) => { try { lstatSync(file); return true; } catch { return false; } };

/** Closes the window's browser as a user would, then ends the program (see above). */
async function stopProgram() {
  if (browser) {
    const session = await browser.newBrowserCDPSession().catch(() => undefined);
    await session?.send('Browser.close').catch(() => undefined);
    // The browser takes its lock off the profile as its last act.
    for (const until = Date.now() + 30_000; exists(join(profile, 'SingletonLock')) && Date.now() < until;)
      await new Promise((resolve) => setTimeout(resolve, 100));
    browser = undefined;
  }
  if (program && program.exitCode === null && program.signalCode === null) {
    const ended = new Promise((resolve) => program!.once('exit', resolve));
    program.kill('SIGTERM');
    await ended;
  }
  program = undefined;
}

afterAll(async () => {
  await stopProgram();
  if (!missing) spawnSync(wineserver, ['-k'], { env: { ...process.env, WINEPREFIX: prefix } });
  rmSync(root, { recursive: true, force: true });
});

const readText = (file: string) => { try { return readFileSync(file, 'utf8'); } catch { return ''; } };

/** Starts the program and answers its studio page, driven through the window's debugging port. */
async function startProgram(): Promise<Page> {
  rmSync(join(profile, 'DevToolsActivePort'), { force: true });
  program = spawn(wine, [exe], {
    env: {
      ...process.env,
      WINEPREFIX: prefix,
      WINEDEBUG: '-all',
      VANSIG_STUDIO_DATA: windowsPath(data),
      VANSIG_STUDIO_BROWSER: windowsPath(browserProgram),
      VANSIG_STUDIO_BROWSER_ARGS: `--remote-debugging-port=0 --no-sandbox --disable-gpu --disable-quic `
        + `--disable-background-networking --disable-component-update --user-data-dir=${profile}`,
    },
    stdio: 'ignore',
  });
  // Wine makes a fresh prefix on the first start, which takes a while on a loaded machine.
  const portFile = join(profile, 'DevToolsActivePort');
  await expect.poll(() => readText(portFile).split('\n')[0], { timeout: 120_000, interval: 250 }).toMatch(/^\d+$/);
  browser = await chromium.connectOverCDP(`http://127.0.0.1:${readText(portFile).split('\n')[0]}`);
  let page: Page | undefined;
  await expect.poll(() => {
    page = browser!.contexts().flatMap((c) => c.pages()).find((p) => p.url().includes('/studio/'));
    return !!page;
  }, { timeout: 30_000 }).toBe(true);
  return page!;
}

/** The editor's top bar and the other pages' rail both lead back to My shows. */
const myShows = (page: Page) => page.getByRole('button', { name: 'My shows', exact: true });
const card = (page: Page, name: string) => page.locator('.show-card', { has: page.getByRole('heading', { name, exact: true }) });
/** The wizard ignores presses within 350 ms of a step change, as a double click would make them. */
const pastGuard = (page: Page) => page.waitForTimeout(400);

test.skipIf(!!missing)('the Windows program keeps a show made through the wizard, with its picture and new name, across a restart', async () => {
  let page = await startProgram();

  // The first start: the welcome screen, drawn by the studio the program serves.
  await expect.poll(() => page.getByRole('heading', { name: "Let's make your first show." }).isVisible(), { timeout: 60_000 }).toBe(true);
  const info = await page.evaluate(() => (window as any).__studio.backend.info());
  expect(info.dataDir).toBe(windowsPath(data));

  await page.getByRole('button', { name: /^Wide/ }).click();
  await expect.poll(() => page.getByRole('heading', { name: 'What kind of place is it?' }).isVisible()).toBe(true);
  await pastGuard(page);
  await page.getByRole('button', { name: /Restaurant, café or bar/ }).click();
  await expect.poll(() => page.getByRole('heading', { name: 'How do you want to start?' }).isVisible()).toBe(true);
  await pastGuard(page);
  await page.getByRole('button', { name: /With ready-made slides/ }).click();
  await expect.poll(() => page.locator('.editor-count').textContent(), { timeout: 30_000 }).toMatch(/^4 slides/);

  // A picture dropped on the window: the browser gives the page its contents, which the program
  // copies into the library.
  const dropped = await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = 64;
    canvas.height = 48;
    const g = canvas.getContext('2d')!;
    g.fillStyle = '#d04020';
    g.fillRect(0, 0, 64, 48);
    const blob = await new Promise<Blob>((done) => canvas.toBlob((b) => done(b!), 'image/png'));
    const transfer = new DataTransfer();
    transfer.items.add(new File([blob], 'Terrasse été.png', { type: 'image/png' }));
    for (const type of ['dragenter', 'dragover', 'drop'])
      window.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    return blob.size;
  });
  await expect.poll(() => page.locator('.editor-count').textContent(), { timeout: 30_000 }).toMatch(/^5 slides/);
  const pictures = () => readdirSync(join(data, 'library')).filter((f) => /^[0-9a-f]{64}\.png$/.test(f));
  await expect.poll(pictures, { timeout: 10_000 }).toHaveLength(1);
  expect(readFileSync(join(data, 'library', pictures()[0])).length).toBe(dropped);

  // An edit on the My shows page: the show's new name.
  await myShows(page).click();
  await card(page, 'My first show').getByRole('button', { name: 'More' }).click();
  await page.getByRole('menuitem', { name: 'Change the name' }).click();
  await page.getByLabel('Name of the show').fill('Lunch specials');
  await page.getByRole('button', { name: 'Save the new name' }).click();
  await expect.poll(() => card(page, 'Lunch specials').count()).toBe(1);
  await expect.poll(() => readText(join(data, 'studio.json')), { timeout: 10_000 }).toContain('Lunch specials');

  await stopProgram();

  // The second start finds the show again, as it was left.
  page = await startProgram();
  await expect.poll(() => myShows(page).isVisible(), { timeout: 60_000 }).toBe(true);
  await myShows(page).click();
  await expect.poll(() => card(page, 'Lunch specials').isVisible(), { timeout: 30_000 }).toBe(true);
  expect(await card(page, 'My first show').count()).toBe(0);
  await page.getByRole('button', { name: 'Open Lunch specials' }).click();
  await expect.poll(() => page.locator('.editor-count').textContent(), { timeout: 30_000 }).toMatch(/^5 slides/);
  // The picture's tile is drawn from the library file the program serves: it shows its colour.
  const tile = page.locator('.strip-tile[title*="Terrasse"] img');
  await expect.poll(() => tile.evaluate((img: HTMLImageElement) => {
    if (!img.complete || !img.naturalWidth) return null;
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d')!;
    g.drawImage(img, 0, 0);
    const [r, gr, b] = g.getImageData(c.width >> 1, c.height >> 1, 1, 1).data;
    return Math.abs(r - 0xd0) + Math.abs(gr - 0x40) + Math.abs(b - 0x20) < 40;
  }).catch(() => null), { timeout: 30_000 }).toBe(true);

  // The page still answers: a command goes through and the view follows the user.
  await myShows(page).click();
  await expect.poll(() => card(page, 'Lunch specials').isVisible()).toBe(true);
  expect((await page.evaluate(() => (window as any).__studio.backend.info())).dataDir).toBe(windowsPath(data));
}, 480_000);  // two starts under Wine, the first in a fresh prefix, on a loaded machine
