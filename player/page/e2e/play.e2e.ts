// The page plays show folders written by the studio's package builder, in Chromium: what it shows
// is read from screenshots.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closeBrowser, colourName, openPlayer, pixelsOf, screenPixels, serve, tempDir, type Served } from './harness';
import { writeShowFolder, type ShowSpec } from './show_folder';

const QUADRANTS = { quadrants: ['red', 'lime', 'blue', 'yellow'] as [string, string, string, string] };
const SHOWS: Record<string, ShowSpec> = {
  two: { slides: [{ picture: 'red', seconds: 3 }, { picture: 'blue', seconds: 3 }], show: { transition_ms: 300 } },
  long: { slides: [{ picture: 'red', seconds: 60 }, { picture: 'blue', seconds: 3 }], show: { transition_ms: 300 } },
  turn0: { slides: [{ picture: QUADRANTS }], show: { rotate: 0 } },
  turn180: { slides: [{ picture: QUADRANTS }], show: { rotate: 180 } },
  turn90: { w: 1080, h: 1920, slides: [{ picture: QUADRANTS }], show: { rotate: 90 } },
  turn270: { w: 1080, h: 1920, slides: [{ picture: QUADRANTS }], show: { rotate: 270 } },
  night: { slides: [{ picture: 'lime' }], show: { hours: { on: '07:00', off: '22:00' } } },
};

let served: Served;
let dir: { path: string; remove(): Promise<void> };

beforeAll(async () => {
  dir = await tempDir('vansig-player-shows-');
  for (const [name, spec] of Object.entries(SHOWS)) await writeShowFolder(`${dir.path}/${name}`, spec, `${dir.path}/media`);
  served = await serve(dir.path);
});

afterAll(async () => {
  await closeBrowser();
  await served?.close();
  await dir?.remove();
});

const QUARTERS: Array<[number, number]> = [[160, 90], [480, 90], [160, 270], [480, 270]];
const CENTRE: Array<[number, number]> = [[320, 180]];
const colours = async (page: Page, points = CENTRE) => (await screenPixels(page, points)).map(colourName);
const firstSlide = (page: Page) => page.waitForFunction(() => !!document.querySelector('#stage .slide'), null, { timeout: 15_000 });

/** "YYYY-MM-DDTHH:MM" of tomorrow at `hour`, local time, as the address's `now` takes it. */
function tomorrowAt(hour: number): string {
  const d = new Date();
  d.setDate(d.getDate() + 1);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(hour)}:00`;
}

describe('playing a show folder', () => {
  it('shows slide 1, then slide 2 after its seconds, then slide 1 again', async () => {
    const { page, errors } = await openPlayer(served.origin, 'show=shows/two/');
    await firstSlide(page);
    const start = Date.now();
    // What the screen showed over nine seconds, each screenshot with the span of time it was taken in.
    const shots: Array<{ from: number; to: number; shot: Buffer }> = [];
    while (Date.now() - start < 9000) {
      const from = Date.now() - start;
      const shot = await page.screenshot();
      shots.push({ from, to: Date.now() - start, shot });
    }
    const seen: Array<{ from: number; to: number; colour: string }> = [];
    for (const s of shots) seen.push({ ...s, colour: colourName((await pixelsOf(s.shot, CENTRE))[0]) });
    // Slide 1 for 3 s, a 0.3 s fade, slide 2 until 6 s, then slide 1 again.
    const within = (a: number, b: number) => seen.filter((s) => s.from >= a && s.to <= b).map((s) => s.colour);
    expect(within(0, 2900).length).toBeGreaterThan(0);
    expect(new Set(within(0, 2900))).toEqual(new Set(['red']));
    expect(within(3500, 5900).length).toBeGreaterThan(0);
    expect(new Set(within(3500, 5900))).toEqual(new Set(['blue']));
    expect(within(6500, 9000).length).toBeGreaterThan(0);
    expect(new Set(within(6500, 9000))).toEqual(new Set(['red']));
    expect(errors).toEqual([]);
    await page.close();
  });

  it('makes the next picture ready on the stage without changing one pixel of the slide on screen', async () => {
    const { page, errors } = await openPlayer(served.origin, 'show=shows/long/');
    // The blue picture waits on the stage, invisible above the red one on screen, before its turn.
    await page.waitForFunction(() => {
      const [onScreen, next] = document.querySelectorAll<HTMLElement>('#stage .slide');
      return onScreen && next && next.getAnimations().length === 0 && Number(getComputedStyle(next).opacity) < 0.01;
    }, null, { timeout: 10_000 });
    const grid: Array<[number, number]> = [];
    for (let x = 20; x < 640; x += 60) for (let y = 15; y < 360; y += 45) grid.push([x, y]);
    const waiting = await screenPixels(page, grid);
    await page.evaluate(() => [...document.querySelectorAll<HTMLElement>('#stage .slide')].pop()!.style.setProperty('display', 'none'));
    const alone = await screenPixels(page, grid);
    await page.evaluate(() => [...document.querySelectorAll<HTMLElement>('#stage .slide')].pop()!.style.removeProperty('display'));
    expect(waiting).toEqual(alone);
    expect(colourName(alone[0])).toBe('red');
    expect(errors).toEqual([]);
    await page.close();
  });

  it.each([
    ['turn0', ['red', 'green', 'blue', 'yellow']],
    ['turn90', ['blue', 'red', 'yellow', 'green']],
    ['turn180', ['yellow', 'blue', 'green', 'red']],
    ['turn270', ['green', 'yellow', 'red', 'blue']],
  ])('turns the picture as the show says: %s', async (name, expected) => {
    const { page } = await openPlayer(served.origin, `show=shows/${name}/`);
    await firstSlide(page);
    await page.waitForTimeout(200);
    expect(await colours(page, QUARTERS)).toEqual(expected);
    await page.close();
  });

  it('stays dark in the night hours and plays in the day', async () => {
    const night = await openPlayer(served.origin, `show=shows/night/&now=${tomorrowAt(23)}`);
    await night.page.waitForFunction(() => document.body.dataset.dark === 'night', null, { timeout: 15_000 });
    await night.page.waitForTimeout(500);
    expect(await colours(night.page, [...QUARTERS, ...CENTRE])).toEqual(['black', 'black', 'black', 'black', 'black']);
    expect(await night.page.locator('#stage .slide').count()).toBe(0);
    await night.page.close();

    const day = await openPlayer(served.origin, `show=shows/night/&now=${tomorrowAt(12)}`);
    await firstSlide(day.page);
    expect(await colours(day.page)).toEqual(['green']);
    await day.page.close();
  });
});

describe('over the show', () => {
  it('shows a message along the bottom, and the screen’s name for the seconds asked, over the playing slide', async () => {
    const { page } = await openPlayer(served.origin, 'show=shows/two/&message=Back%20soon&identify=4&name=Window');
    await firstSlide(page);
    await expect.poll(() => page.locator('#message').innerText()).toBe('Back soon');
    expect(await page.locator('#identify').innerText()).toBe('Window');
    const name = (await page.locator('#identify span').boundingBox())!;
    const [panel, foot] = await colours(page, [[Math.round(name.x + 4), Math.round(name.y + 4)], [4, 355]]);
    expect([panel, foot]).toEqual(['orange', 'dark']);
    // The name goes after its seconds; the message stays and the slide shows again.
    await expect.poll(() => page.locator('#identify').isVisible(), { timeout: 8000 }).toBe(false);
    expect(await page.locator('#message').innerText()).toBe('Back soon');
    expect(['red', 'blue']).toContain((await colours(page))[0]);
    await page.close();
  });

  it('opens the staff menu on five taps in the top left corner, refuses a wrong code and lets the show play on', async () => {
    const { page } = await openPlayer(served.origin, 'show=shows/two/&staff=2468');
    await firstSlide(page);
    for (let i = 0; i < 5; i++) await page.mouse.click(30, 30);
    const dialog = page.getByRole('dialog');
    await expect.poll(() => dialog.getByRole('heading').innerText()).toBe('Staff only');
    await page.keyboard.type('1111');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByRole('alert').innerText()).toBe('That is not the staff code. Try again.');
    for (const key of ['2', '4', '6', '8']) await dialog.getByRole('button', { name: key, exact: true }).click();
    await dialog.getByRole('button', { name: 'OK' }).click();
    await expect.poll(() => dialog.getByRole('heading').innerText()).toBe('What would you like to do?');
    await dialog.getByRole('button', { name: 'Connect to Vantor Redavez Studio' }).click();
    await expect.poll(() => page.getByRole('alert').innerText()).toBe('This works only in the player on a screen.');
    await dialog.getByRole('button', { name: 'Back to the show' }).click();
    expect(await page.getByRole('dialog').count()).toBe(0);
    expect(['red', 'blue']).toContain((await colours(page))[0]);
    // Four taps are not enough.
    for (let i = 0; i < 4; i++) await page.mouse.click(30, 30);
    await page.waitForTimeout(300);
    expect(await page.getByRole('dialog').count()).toBe(0);
    await page.close();
  });
});
