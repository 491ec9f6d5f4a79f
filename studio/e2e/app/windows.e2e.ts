// The Windows program itself (build/windows/vansig-studio.exe) under Wine, with Linux Chromium as
// its window: it serves the studio from memory, and a user makes a show through the wizard, adds a
// picture, changes the show's name, starts the program again and finds the show as they left it.
//
// Wine starts the Linux browser for the program but cannot wait on it, so the program cannot see
// its window close: the test ends it itself, once the page's save is on the disk.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, expect, test } from 'vitest';
import { WineProgram, wine, wineExe as exe, wineMissing as missing, windowsPath } from './wine_program';

if (missing) console.warn(`The Windows program's test is skipped: ${missing}.`);

const root = mkdtempSync(join(tmpdir(), 'vansig-windows-'));
const data = join(root, 'data');
const app = new WineProgram(join(root, 'prefix'), data, root);
let second: ChildProcess | undefined;

afterAll(async () => {
  if (second && second.exitCode === null && second.signalCode === null) second.kill('SIGTERM');
  if (!missing) await app.stop();
  rmSync(root, { recursive: true, force: true });
});

const readText = (file: string) => { try { return readFileSync(file, 'utf8'); } catch { return ''; } };

/** The editor's top bar and the other pages' rail both lead back to My shows. */
const myShows = (page: Page) => page.getByRole('button', { name: 'My shows', exact: true });
const card = (page: Page, name: string) => page.locator('.show-card', { has: page.getByRole('heading', { name, exact: true }) });
/** The wizard ignores presses within 350 ms of a step change, as a double click would make them. */
const pastGuard = (page: Page) => page.waitForTimeout(400);

test.skipIf(!!missing)('the Windows program keeps a show made through the wizard, with its picture and new name, across a restart', async () => {
  let page = await app.start();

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

  await app.stop();

  // The second start finds the show again, as it was left.
  page = await app.start();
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

  // A second start while the program runs opens no second window and ends by itself.
  second = spawn(wine, [exe], { env: app.env, stdio: 'ignore' });
  const secondEnded = new Promise((resolve) => second!.once('exit', resolve));
  const late = new Promise((resolve) => setTimeout(() => resolve('still running after a minute'), 60_000));
  expect(await Promise.race([secondEnded, late])).toBe(0);
  expect(app.studioPages()).toHaveLength(1);

  // The page still answers: a command goes through and the view follows the user.
  await myShows(page).click();
  await expect.poll(() => card(page, 'Lunch specials').isVisible()).toBe(true);
  expect((await page.evaluate(() => (window as any).__studio.backend.info())).dataDir).toBe(windowsPath(data));
}, 480_000);  // two starts under Wine, the first in a fresh prefix, on a loaded machine

test.skipIf(!!missing)('the Windows program says why when its window cannot be opened, and ends', async () => {
  // A data folder of its own: the program of the test above may still be running on the other.
  const alone = spawn(wine, [exe], {
    env: { ...app.env, VANSIG_STUDIO_DATA: windowsPath(join(root, 'data-alone')), VANSIG_STUDIO_BROWSER: 'C:\\no\\such\\browser.exe' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let said = '';
  alone.stderr!.on('data', (chunk) => { said += String(chunk); });
  const code = await new Promise((resolve) => alone.once('exit', resolve));
  expect(code).toBe(1);
  expect(said).toContain('The browser could not be started: ');
  expect(said).toContain('error while running Vantor Redavez Studio');
}, 180_000);
