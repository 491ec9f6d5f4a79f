// Sent means shown: the studio in Chromium, the project's own cloud service and the real player in a
// window on this display, all on 127.0.0.1. The screen is paired with the code read off its window,
// shows go out from the studio's own send buttons, and each is timed from the press to the new first
// slide in the player's window (its pixels): the first show, a changed show, and a show sent after
// the screen was restarted while the service was away.
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { OUTPUT, openStudio, stopServer, type StudioPage } from '../browser/harness';
import '../browser/globals.d';
import { pairFromStudio } from './pair_screen';
import { PlayerProgram, playerMissing, rgb } from './player';
import { startCloud, type CloudService } from './service';

const SHOTS = join(OUTPUT, 'screenshots', 'chromium');
// Each show's first slide is a plain colour the window is read for; the other three stay the same.
const BLUE = '#2040d0';
const RED = '#d02020';
const GREEN = '#20b040';
const REST = ['#303030', '#707070', '#b0b0b0'];
// The line the shop owner is promised on this machine's own network.
const PROMISED_MS = 10_000;
// What the page is waited for: generous, as the machine may be busy.
const UI = { timeout: 20_000 };

const dialog = (page: Page) => page.getByRole('dialog');
const rail = (page: Page) => page.locator('nav[aria-label="Main"]');
const showCard = (page: Page) => page.locator('main li.show-card', { hasText: 'Lunch' });

async function shot(page: Page, name: string): Promise<void> {
  await mkdir(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, `send-to-screen-${name}.png`) });
}

describe('from Send in the studio to the new slide on the real screen', () => {
  let cloud: CloudService;
  let root: string;
  let player: PlayerProgram;
  let s: StudioPage;
  let page: Page;
  let showId: string;
  const puts: string[] = [];
  // The service answers "media_missing" (409) before the files go up: part of a send, not a fault.
  let mediaMissing = 0;

  /**
   * Four plain-colour slides of three seconds (a new show waits for the slide on screen to end). Once
   * the show has been out, the change is an edit in the open editor, so the show counts as changed.
   */
  const colourFirstSlide = async (colour: string) => {
    const published = await page.evaluate((id) => window.__studio.getState().shows.find((x: any) => x.id === id).published?.at ?? null, showId);
    if (published !== null) {
      await page.evaluate((id) => window.__studio.setUi({ view: 'editor', showId: id, modal: null }), showId);
      // An edit within moments of a send still counts as part of that send.
      await expect.poll(() => page.evaluate((at) => Date.now() - at > 1600, published), UI).toBe(true);
    }
    await page.evaluate(
      ({ id, colour, rest, edit }) =>
        window.__studio.update((d: any) => {
          const show = d.shows.find((x: any) => x.id === id);
          show.transition_ms = 300;
          show.slides.forEach((slide: any, i: number) => {
            slide.seconds = 3;
            slide.doc = { theme: slide.doc.theme, bg: { type: 'color', color: i === 0 ? colour : rest[i - 1] }, els: [] };
          });
        }, edit ? 'Colour' : undefined),
      { id: showId, colour, rest: REST, edit: published !== null },
    );
  };

  /** Presses `button` and answers the seconds until the window shows `colour`, and until the dialog says it is there. */
  async function pressAndWatch(what: string, button: Locator, colour: string): Promise<{ shown: number; told: number }> {
    await expect.poll(() => button.isEnabled(), UI).toBe(true);
    const had = player.version();
    const pressed = performance.now();
    await button.click();
    // When the program has the show, to tell its download from its wait for the slide on screen.
    let takenAt = 0;
    const taking = setInterval(() => void (takenAt ||= player.version() !== had ? performance.now() : 0), 20);
    const shownAt = await player.shows(rgb(colour), 90_000).catch(async (e) => {
      // What the studio and the service made of it, to tell a send that never went from a screen that never heard.
      const key = await page.evaluate(() => window.__studio.getState().workspace?.secret as string);
      const screens = await fetch(`${cloud.base}/api/v1/screens`, { headers: { Authorization: `Bearer ${key}` } }).then((r) => r.text()).catch((x) => String(x));
      const said = await dialog(page).innerText().catch(() => 'no dialog');
      throw new Error(`${e.message}\nthe studio says: ${said}\nthe service holds: ${screens}\n${await cloud.log()}`);
    }).finally(() => clearInterval(taking));
    await expect.poll(() => dialog(page).getByRole('heading', { name: 'It is on your screen' }).isVisible(), { timeout: 30_000, interval: 100 }).toBe(true);
    const toldAt = performance.now();
    await player.screenshot(join(SHOTS, `send-to-screen-player-${what.replace(/\W+/g, '-')}.png`));
    const shown = (shownAt - pressed) / 1000;
    const told = (toldAt - pressed) / 1000;
    const taken = takenAt ? `${((takenAt - pressed) / 1000).toFixed(1)} s` : 'no change seen';
    console.log(`[ measured ] ${what}: ${shown.toFixed(1)} s from pressing send to its first slide on the screen (the player had it after ${taken}); "It is on your screen" after ${told.toFixed(1)} s`);
    expect(await dialog(page).getByText('Go and have a look: your screen is showing the new show.').isVisible()).toBe(true);
    expect(await dialog(page).locator('.pub-arrivals li', { hasText: 'Window' }).innerText()).toContain('Showing it now');
    return { shown, told };
  }

  /** The button that sends the show again as it went last time: the editor's, or the one on its card in My shows. */
  async function updateButton(where: 'editor' | 'card'): Promise<Locator> {
    if (where === 'card') await page.evaluate(() => window.__studio.setUi({ view: 'home', showId: null, modal: null }));
    return (where === 'card' ? showCard(page) : page.locator('header.editor-top')).getByRole('button', { name: 'Update my screen' });
  }

  async function closeDialog(): Promise<void> {
    await dialog(page).getByRole('button', { name: /^(Done|Close)$/ }).last().click();
    await expect.poll(() => dialog(page).count(), UI).toBe(0);
  }

  beforeAll(async () => {
    const missing = playerMissing();
    if (missing) throw new Error(`This test needs the real player in a window: ${missing}.`);
    cloud = await startCloud(['--claim-pause-ms', '0']);
    root = await mkdtemp(join(tmpdir(), 'vansig-send-to-screen-'));
    await mkdir(join(root, 'player'));
    player = new PlayerProgram(join(root, 'player'), cloud.base);
    s = await openStudio({ mock: { speed: 20, drives: [] } });
    page = s.page;
    page.on('request', (r) => {
      if (r.method() === 'PUT' && r.url().includes('/api/v1/media/')) puts.push(r.url());
    });
    page.on('response', async (r) => {
      if (r.status() === 409 && /\/api\/v1\/screens\/[^/]+\/show$/.test(r.url()) && (await r.json().catch(() => null))?.error === 'media_missing') mediaMissing++;
    });
    await page.evaluate((base) => window.__studio.update((d: any) => void (d.prefs.cloudBase = base)), cloud.base);
    showId = await page.evaluate(() => {
      const show = window.__studio.ops.newShow({ name: 'Lunch', w: 1920, h: 1080, starter: true, trade: 'food', open: false });
      window.__studio.update((d: any) => {
        const s = d.shows.find((x: any) => x.id === show.id);
        s.slides = s.slides.slice(0, 4);
      });
      return show.id as string;
    });
    expect(await page.evaluate((id) => window.__studio.getState().shows.find((x: any) => x.id === id).slides.length, showId)).toBe(4);
    await colourFirstSlide(BLUE);
  });
  afterAll(async () => {
    await player?.stop();
    await s?.close();
    await cloud?.close();
    await stopServer();
    if (root) await rm(root, { recursive: true, force: true });
  });

  it('pairs with the code read off the screen, and the first show is on it seconds after Send', async () => {
    await player.start();
    await pairFromStudio(page, player, 'Window');

    await page.evaluate(() => window.__studio.setUi({ view: 'home', showId: null }));
    await showCard(page).getByRole('button', { name: 'Put it on my screen' }).click();
    await dialog(page).getByRole('radio', { name: /Over the internet/ }).click();
    const send = dialog(page).getByRole('button', { name: 'Send it to Window' });
    await expect.poll(() => send.isEnabled(), UI).toBe(true);
    await shot(page, 'choose');
    const first = await pressAndWatch('first show', send, BLUE);
    await shot(page, 'first-arrived');
    expect(puts).toHaveLength(4);
    expect(first.shown).toBeLessThan(PROMISED_MS / 1000);
    await closeDialog();
  });

  it('a changed show replaces the one on the screen, sending only the changed slide', async () => {
    await colourFirstSlide(RED);
    const before = puts.length;
    const second = await pressAndWatch('changed show', await updateButton('editor'), RED);
    expect(puts.length - before).toBe(1);
    expect(second.shown).toBeLessThan(PROMISED_MS / 1000);
    await closeDialog();
  });

  it('a screen restarted while the service was away gets the next show once the service is back', async () => {
    await cloud.stop();
    await player.stop(); // a power cut while the service is away
    await player.start();
    // It plays what it had, from its own copy.
    await player.shows(rgb(RED), 30_000);
    // It has tried the service and found nobody; the studio says the service does not answer.
    await page.evaluate(() => window.__studio.setUi({ view: 'home', showId: null, modal: null }));
    await rail(page).getByRole('button', { name: 'My screens' }).click();
    await page.getByRole('button', { name: 'Look again now' }).click();
    await expect.poll(() => page.locator('.screens-error').textContent(), UI).toContain('does not answer right now');
    await cloud.start();
    // The browser logs each request refused meanwhile; that is the outage itself.
    s.errors.splice(0, s.errors.length, ...s.errors.filter((e) => !e.includes('ERR_CONNECTION_REFUSED')));

    await colourFirstSlide(GREEN);
    const before = puts.length;
    const third = await pressAndWatch('show after the outage', await updateButton('card'), GREEN);
    expect(puts.length - before).toBe(1);
    expect(third.shown).toBeLessThan(PROMISED_MS / 1000);
    await shot(page, 'after-outage');
    await closeDialog();

    // The page still answers, and nothing went wrong in it on the way.
    await rail(page).getByRole('button', { name: 'Help' }).click();
    await expect.poll(() => page.evaluate(() => window.__studio.ui().view), UI).toBe('help');
    const conflicts = s.errors.filter((e) => e.includes('status of 409 (Conflict)'));
    expect(conflicts.length).toBe(mediaMissing);
    expect(s.errors.filter((e) => !conflicts.includes(e))).toEqual([]);
    expect(player.alive()).toBe(true);
  });
});
