// What the screen shows, seen from the studio: the real player in a window on this display, paired
// with the project's own cloud service, plays a show sent from the studio in Chromium; the screen's
// card shows the player's own picture of it (judged by its pixels against a screenshot of the
// player's window), "Look now" brings the slide that came on since, and a player that stopped turns
// its card red once the service's quiet time has passed.
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { OUTPUT, openStudio, stopServer, type StudioPage } from '../browser/harness';
import { noSeriousFindings } from '../screens/page_helpers';
import '../browser/globals.d';
import { pairFromStudio, sendFromStudio, sentFromStudio } from './pair_screen';
import { PlayerProgram, playerMissing, rgb } from './player';
import { startCloud, type CloudService } from './service';

const run = promisify(execFile);
const SHOTS = join(OUTPUT, 'screenshots', 'chromium');
const UI = { timeout: 20_000 };
// The first slide stays long enough for the picture taken after the show started; the second stays.
const SOUP = { colour: '#2040d0', words: 'Soup of the day', seconds: 20 };
const BREAD = { colour: '#20b040', words: 'Fresh bread', seconds: 3600 };
// The service's quiet time; the screen checks in every minute (at most 72 s apart), well within it.
const QUIET_MINUTES = 2;
const LOOK_LIMIT_MS = 20_000;

interface Pixels {
  width: number;
  height: number;
  /** RGB, 3 bytes a pixel. */
  rgb: Uint8Array;
}

/** The card's picture as the page drew it: decoded by the browser, read back through a canvas. */
async function cardPixels(img: Locator): Promise<Pixels> {
  const { width, height, data } = await img.evaluate((el: HTMLImageElement) => {
    const c = document.createElement('canvas');
    c.width = el.naturalWidth;
    c.height = el.naturalHeight;
    const g = c.getContext('2d')!;
    g.drawImage(el, 0, 0);
    const rgba = g.getImageData(0, 0, c.width, c.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return { width: c.width, height: c.height, data: btoa(text) };
  });
  return { width, height, rgb: new Uint8Array(Buffer.from(data, 'base64')) };
}

/** A screenshot of the player's window at full size, scaled to `width` by `height`. */
async function scaledShot(path: string, width: number, height: number): Promise<Pixels> {
  const { stdout } = await run('convert', [path, '-resize', `${width}x${height}!`, '-depth', '8', 'rgb:-'], { encoding: 'buffer', maxBuffer: 64 << 20 });
  return { width, height, rgb: new Uint8Array(stdout) };
}

async function shotSize(path: string): Promise<{ width: number; height: number }> {
  const { stdout } = await run('identify', ['-format', '%w %h', path]);
  const [width, height] = stdout.trim().split(' ').map(Number);
  return { width, height };
}

/** Peak signal-to-noise ratio of two pictures of the same size, in dB. */
function psnr(a: Pixels, b: Pixels): number {
  expect([a.width, a.height, a.rgb.length]).toEqual([b.width, b.height, b.rgb.length]);
  let sum = 0;
  for (let i = 0; i < a.rgb.length; i++) sum += (a.rgb[i] - b.rgb[i]) ** 2;
  const mse = sum / a.rgb.length;
  return mse === 0 ? Infinity : 10 * Math.log10((255 * 255) / mse);
}

describe('the picture of the real screen on its card', () => {
  let cloud: CloudService;
  let root: string;
  let player: PlayerProgram;
  let s: StudioPage;
  let page: Page;
  let soupShot = '';
  // The service answers "media_missing" (409) before the files go up: part of a send, not a fault.
  let mediaMissing = 0;

  const screenCard = () => page.locator('article.screen-card', { has: page.getByRole('heading', { name: 'Window', exact: true }) });
  const picture = () => screenCard().locator('.screen-card-shot img');
  const drawnSrc = () =>
    picture().evaluate((el: HTMLImageElement) => (el.complete && el.naturalWidth > 0 ? el.src : null)).catch(() => null);

  beforeAll(async () => {
    const missing = playerMissing();
    if (missing) throw new Error(`This test needs the real player in a window: ${missing}.`);
    cloud = await startCloud(['--claim-pause-ms', '0', '--poll-minutes', '1', '--quiet-minutes', String(QUIET_MINUTES)]);
    root = await mkdtemp(join(tmpdir(), 'vansig-screen-picture-'));
    await mkdir(join(root, 'player'));
    await mkdir(SHOTS, { recursive: true });
    player = new PlayerProgram(join(root, 'player'), cloud.base);
    s = await openStudio({ mock: { speed: 20, drives: [] } });
    page = s.page;
    page.on('response', async (r) => {
      if (r.status() === 409 && /\/api\/v1\/screens\/[^/]+\/show$/.test(r.url()) && (await r.json().catch(() => null))?.error === 'media_missing') mediaMissing++;
    });
    await page.evaluate((base) => window.__studio.update((d: any) => void (d.prefs.cloudBase = base)), cloud.base);
    await page.evaluate(
      (slides) => {
        const show = window.__studio.ops.newShow({ name: 'Lunch', w: 1920, h: 1080, starter: true, trade: 'food', open: false });
        window.__studio.update((d: any) => {
          const x = d.shows.find((y: any) => y.id === show.id);
          x.transition_ms = 300;
          x.slides = x.slides.slice(0, 2).map((slide: any, i: number) => ({
            ...slide,
            seconds: slides[i].seconds,
            doc: {
              theme: slide.doc.theme,
              bg: { type: 'color', color: slides[i].colour },
              els: [
                { id: `words${i}`, type: 'text', x: 100, y: 80, w: 1700, h: 260, text: slides[i].words, size: 150, color: '#FFFFFF' },
                { id: `block${i}`, type: 'rect', x: i === 0 ? 100 : 1220, y: 700, w: 600, h: 280, fill: '#f0c020', strokeW: 0 },
              ],
            },
          }));
        });
      },
      [SOUP, BREAD],
    );
  });
  afterAll(async () => {
    await player?.stop();
    await s?.close();
    await cloud?.close();
    await stopServer();
    if (root) await rm(root, { recursive: true, force: true });
  });

  it('shows the picture the player took of the show it plays', async () => {
    await player.start();
    await pairFromStudio(page, player, 'Window');

    await sendFromStudio(page, 'Lunch', 'Window');
    await player.shows(rgb(SOUP.colour), 60_000);
    soupShot = join(SHOTS, 'screen-picture-player-soup.png');
    await player.steadyScreenshot(soupShot);
    await sentFromStudio(page);
    await expect.poll(() => page.getByRole('dialog').count(), UI).toBe(0);

    // The player sends a picture a few seconds after the new show came on; My screens looks by itself.
    await page.locator('nav[aria-label="Main"]').getByRole('button', { name: 'My screens' }).click();
    await expect.poll(drawnSrc, { timeout: 40_000 }).toMatch(/^blob:/);
    const seen = await cardPixels(picture());
    const full = await shotSize(soupShot);
    // The player's picture keeps the window's shape, at most 640 a side.
    expect(Math.max(seen.width, seen.height)).toBeLessThanOrEqual(640);
    expect(Math.abs(seen.width / seen.height - full.width / full.height)).toBeLessThan(0.02);
    const match = psnr(seen, await scaledShot(soupShot, seen.width, seen.height));
    console.log(`[ measured ] the card's picture against the player's window (${full.width}x${full.height} scaled to ${seen.width}x${seen.height}): ${match.toFixed(1)} dB`);
    expect(match).toBeGreaterThan(25);
    expect(await screenCard().innerText()).toContain('just now');
    await noSeriousFindings(page);
    await page.screenshot({ path: join(SHOTS, 'screen-picture-real-player.png') });
  });

  it('"Look now" brings the slide that came on since', async () => {
    await player.shows(rgb(BREAD.colour), 60_000);
    const breadShot = join(SHOTS, 'screen-picture-player-bread.png');
    await player.steadyScreenshot(breadShot);
    const before = await drawnSrc();
    expect(before).toMatch(/^blob:/);

    const look = screenCard().getByRole('button', { name: 'Look now' });
    await expect.poll(() => look.isEnabled(), UI).toBe(true);
    const pressed = performance.now();
    await look.click();
    // The studio itself gives up after twenty seconds and says so; it must not come to that.
    await expect.poll(async () => { const src = await drawnSrc(); return src !== null && src !== before; }, { timeout: LOOK_LIMIT_MS + 10_000, interval: 50 }).toBe(true);
    const took = performance.now() - pressed;
    console.log(`[ measured ] "Look now" to the new picture on the card: ${(took / 1000).toFixed(1)} s (asked for within 5 s)`);
    await expect.poll(() => screenCard().getByRole('status').innerText(), UI).toBe('Here is what “Window” shows now.');
    expect(took).toBeLessThan(LOOK_LIMIT_MS);

    const seen = await cardPixels(picture());
    const bread = psnr(seen, await scaledShot(breadShot, seen.width, seen.height));
    const soup = psnr(seen, await scaledShot(soupShot, seen.width, seen.height));
    console.log(`[ measured ] the new picture against the new slide: ${bread.toFixed(1)} dB; against the slide before: ${soup.toFixed(1)} dB`);
    expect(bread).toBeGreaterThan(25);
    expect(soup).toBeLessThan(20);
    await page.screenshot({ path: join(SHOTS, 'screen-picture-real-player-look.png') });
  });

  it('a player that stopped turns its card red after the quiet time, and the page still answers', async () => {
    expect(await screenCard().getAttribute('class')).not.toContain('quiet');
    await player.stop();
    const stopped = performance.now();
    // The page looks at the list by itself every few seconds; nothing is pressed meanwhile.
    await expect.poll(() => screenCard().getAttribute('class'), { timeout: (QUIET_MINUTES * 60 + 75) * 1000, interval: 500 }).toContain('quiet');
    console.log(`[ measured ] the card turned red ${((performance.now() - stopped) / 1000).toFixed(0)} s after the player stopped (quiet time ${QUIET_MINUTES} min)`);
    const toast = page.locator('.toast', { hasText: /^“Window” has been quiet since .+\. Check that it is switched on and on the internet\.$/ });
    await expect.poll(() => toast.count()).toBe(1);
    expect(await screenCard().innerText()).toContain('Quiet since');
    // The picture it sent last stays on its card.
    expect(await drawnSrc()).toMatch(/^blob:/);
    await noSeriousFindings(page);
    await page.screenshot({ path: join(SHOTS, 'screen-picture-real-player-quiet.png') });

    await page.locator('nav[aria-label="Main"]').getByRole('button', { name: 'Help' }).click();
    await expect.poll(() => page.evaluate(() => window.__studio.ui().view), UI).toBe('help');
    const conflicts = s.errors.filter((e) => e.includes('status of 409 (Conflict)'));
    expect(conflicts.length).toBe(mediaMissing);
    expect(s.errors.filter((e) => !conflicts.includes(e))).toEqual([]);
  }, (QUIET_MINUTES * 60 + 120) * 1000);
});
