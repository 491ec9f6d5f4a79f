// A day on a real screen in minutes: the real player in a window on this display, its clock run 60
// times as fast from a morning, paired with the project's own cloud service, plays a show with night
// hours and slide rules sent from the studio in Chromium. The hours it reports equal what the
// schedule says within 2 %, and the card's "Today" strip tells them.
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { OUTPUT, openStudio, stopServer, type StudioPage } from '../browser/harness';
import { noSeriousFindings } from '../screens/page_helpers';
import '../browser/globals.d';
import { pairFromStudio, sendFromStudio, sentFromStudio } from './pair_screen';
import { PlayerProgram, playerMissing } from './player';
import { startCloud, type CloudService } from './service';

const SPEED = 60;
const HOUR = 3_600_000;
const UI = { timeout: 20_000 };
const SHOTS = join(OUTPUT, 'screenshots', 'chromium');
// Dark for the night until 7:00; breakfast 7 to 9, lunch 9 to 10, then no slide is set to show.
const NIGHT = { on: '07:00', off: '23:00' };
const SLIDES = [
  { name: 'Breakfast', colour: '#d08020', rule: { from: '07:00', to: '09:00' } },
  { name: 'Lunch', colour: '#2060d0', rule: { from: '09:00', to: '10:00' } },
];
/** What the schedule says of each hour (local), from 5:00 to 10:00. */
const EXPECTED: Array<[number, 'dark' | string]> = [
  [5, 'dark'],
  [6, 'dark'],
  [7, '001-breakfast_1s.jpg'],
  [8, '001-breakfast_1s.jpg'],
  [9, '002-lunch_1s.jpg'],
  [10, 'dark'],
];

/** A request of the studio with `key`, as its cloud client makes it. */
async function studioGet(base: string, path: string, key: string): Promise<{ status: number; json: any }> {
  const answer = await fetch(base + path, { headers: { Authorization: `Bearer ${key}` } });
  return { status: answer.status, json: await answer.json().catch(() => null) };
}

describe('a day of what a real screen played', () => {
  let cloud: CloudService;
  let root: string;
  let player: PlayerProgram;
  let s: StudioPage;
  let page: Page;
  // The player's clock: from `fakeStart` at the real `realStart`, SPEED times as fast.
  let fakeStart = 0;
  let realStart = 0;
  const fakeNow = () => fakeStart + (Date.now() - realStart) * SPEED;
  const atFake = (hour: number) => {
    const d = new Date(fakeStart);
    d.setHours(hour, 0, 0, 0);
    return d.getTime();
  };

  beforeAll(async () => {
    const missing = playerMissing();
    if (missing) throw new Error(`This test needs the real player in a window: ${missing}.`);
    cloud = await startCloud(['--claim-pause-ms', '0', '--poll-minutes', '1']);
    root = await mkdtemp(join(tmpdir(), 'vansig-played-day-'));
    await mkdir(join(root, 'player'));
    await mkdir(SHOTS, { recursive: true });
    player = new PlayerProgram(join(root, 'player'), cloud.base);
    s = await openStudio({ mock: { speed: 20, drives: [] } });
    page = s.page;
    await page.evaluate((base) => window.__studio.update((d: any) => void (d.prefs.cloudBase = base)), cloud.base);
    await page.evaluate(
      ({ slides, night }) => {
        const show = window.__studio.ops.newShow({ name: 'Cafe day', w: 1920, h: 1080, starter: true, trade: 'food', open: false });
        window.__studio.update((d: any) => {
          const x = d.shows.find((y: any) => y.id === show.id);
          x.transition_ms = 0;
          x.hours = night;
          x.slides = x.slides.slice(0, slides.length).map((slide: any, i: number) => ({
            ...slide,
            name: slides[i].name,
            seconds: 1,
            rule: slides[i].rule,
            doc: { theme: slide.doc.theme, bg: { type: 'color', color: slides[i].colour }, els: [] },
          }));
        });
      },
      { slides: SLIDES, night: NIGHT },
    );
  });
  afterAll(async () => {
    await player?.stop();
    await s?.close();
    await cloud?.close();
    await stopServer();
    delete process.env.VANSIG_PLAYER_FAKE_CLOCK;
    if (root) await rm(root, { recursive: true, force: true });
  });

  it('reports each hour as the schedule says within 2 %, and the card tells the day', async () => {
    // The next 4:30 in the morning, so that the studio's show is older than the player's clock.
    const start = new Date();
    start.setHours(4, 30, 0, 0);
    if (start.getTime() < Date.now() + 10 * 60_000) start.setDate(start.getDate() + 1);
    fakeStart = start.getTime();
    process.env.VANSIG_PLAYER_FAKE_CLOCK = `${fakeStart}x${SPEED}`;
    realStart = Date.now();
    await player.start();
    await pairFromStudio(page, player, 'Counter');

    await sendFromStudio(page, 'Cafe day', 'Counter');
    await sentFromStudio(page);
    // The show must be there well before the morning's first rule.
    expect(fakeNow(), 'the show reached the screen too late in its morning').toBeLessThan(atFake(6) + 40 * 60_000);

    // The day runs on: once it is past 11:00 on the screen, the hour from 10:00 is whole at the service.
    const key = await page.evaluate(() => window.__studio.getState().workspace.secret as string);
    const screens = (await studioGet(cloud.base, '/api/v1/screens', key)).json.screens;
    const id = screens[0].id as string;
    const hours = async () => {
      const a = await studioGet(cloud.base, `/api/v1/screens/${id}/played?from=${new Date(atFake(4)).toISOString()}&to=${new Date(atFake(13)).toISOString()}`, key);
      return a.status === 200 ? (a.json.hours as Array<{ hour: string; dark: number; slides: Record<string, number> }>) : [];
    };
    await expect
      .poll(async () => (await hours()).some((h) => Date.parse(h.hour) >= atFake(11)), { timeout: (atFake(11) + 5 * 60_000 - fakeNow()) / SPEED + 120_000, interval: 5000 })
      .toBe(true);
    expect(player.alive()).toBe(true);

    const got = await hours();
    const worst: string[] = [];
    for (const [hour, what] of EXPECTED) {
      const h = got.find((x) => Date.parse(x.hour) === atFake(hour));
      const seconds = !h ? 0 : what === 'dark' ? h.dark : (h.slides[what] ?? 0);
      const total = !h ? 0 : h.dark + Object.values(h.slides).reduce((a, b) => a + b, 0);
      worst.push(`${hour}:00 ${what} ${seconds} s of ${total} s reported`);
      expect(Math.abs(seconds - 3600) / 3600, `${hour}:00 should be all ${what}: ${JSON.stringify(h)}`).toBeLessThanOrEqual(0.02);
    }
    console.log(`[ measured ] a day at ${SPEED}x on the real player, against the schedule (3600 s each):\n  ${worst.join('\n  ')}`);

    // The studio on the screen's day: the card's strip tells the morning.
    await page.clock.install({ time: fakeNow() });
    await page.reload();
    await expect.poll(() => page.locator('nav[aria-label="Main"]').getByRole('button', { name: 'My screens' }).count(), UI).toBe(1);
    await page.locator('nav[aria-label="Main"]').getByRole('button', { name: 'My screens' }).click();
    const strip = page.locator('article.screen-card').getByRole('region', { name: 'Today' });
    await expect.poll(() => strip.count(), UI).toBe(1);
    const words = await strip.getByRole('img').getAttribute('aria-label');
    console.log(`[ measured ] the strip says: ${words}`);
    // 7:00 to 10:00 played: three hours within 2 %.
    expect(words).toMatch(/^Today from 7:00\sAM until now: playing (2 h 5[7-9] min|3 h( [0-3] min)?), dark /);
    expect(await strip.getByRole('listitem').allInnerTexts()).toEqual([expect.stringMatching(/^Breakfast (1 h 5\d min|2 h( \d min)?)$/), expect.stringMatching(/^Lunch (5\d min|1 h( \d min)?)$/)]);
    await noSeriousFindings(page);
    await page.screenshot({ path: join(SHOTS, 'screen-today-real-player-day.png') });
  }, 15 * 60_000);
});
