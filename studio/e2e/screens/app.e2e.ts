// The real program under Xvfb: a connect card written onto a loop-mounted card that holds a show
// carries the new screen's sync address, the old show is kept aside on the card, and the pages and
// dialogs of the screens are pictured in WebKit, with a screen's own picture of what it shows.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startApp, type AppSession } from '../app/harness';
import { LoopCard, loopCardsPossible } from '../app/loop_card';
import { startCloud, type CloudService } from './cloud_service';

const SHOTS = fileURLToPath(new URL('../../test-output/screenshots/app/', import.meta.url));
// The whole X screen: the driver's own screenshot waits minutes for a frame under Xvfb.
// Taken once the dialogs' entrance animations have ended, so the picture shows what a user sees.
async function saveShot(name: string): Promise<void> {
  await app.browser.waitUntil(
    () => app.run<boolean>('return document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getComputedTiming().iterations === Infinity);'),
    { timeout: 5_000, interval: 50 },
  );
  execFileSync('import', ['-window', 'root', join(SHOTS, `${name}.png`)]);
}

const possible = loopCardsPossible();
let app: AppSession;
let card: LoopCard;
let cloud: CloudService;

beforeAll(async () => {
  if (!possible) return;
  mkdirSync(SHOTS, { recursive: true });
  cloud = await startCloud();
  card = new LoopCard('LINKCARD');
  // The card holds a show already.
  mkdirSync(join(card.mount, 'VANTOR_SIGNAGE'));
  writeFileSync(join(card.mount, 'VANTOR_SIGNAGE', '001-old_10s.jpg'), 'old picture');
  app = await startApp({ env: { VANSIG_LOOP_CARDS: '1' } });
  await app.browser.waitUntil(() => app.browser.execute(() => !!(window as any).__studio?.backend), { timeout: 30_000 });
  await app.run(`
    window.__cloudBase = args[0];
    window.__studio.ops.newShow({ name: 'Lunch menu', w: 1920, h: 1080, starter: true, trade: 'food', open: false });
    window.__studio.setUi({ view: 'screens', modal: null });`, cloud.base);
}, 120_000);

afterAll(async () => {
  await app?.stop();
  card?.remove();
  await cloud?.stop();
});

const dialogText = () => app.run<string>('return document.querySelector(\'[role="dialog"]\')?.innerText ?? "";');

async function click(xpath: string): Promise<void> {
  const el = await app.browser.$(xpath);
  await el.waitForClickable({ timeout: 20_000 });
  await el.click();
}

describe.skipIf(!possible)('connect card on a real card', () => {
  test('asks before putting the show aside, then the card carries the screen\'s sync address', async () => {
    const b = app.browser;
    await click('//main//button[contains(., "Connect a screen")]');
    await b.waitUntil(async () => (await dialogText()).includes('Type that code in the box below.'), { timeout: 10_000 });
    await saveShot('add-screen-code');
    await click('//div[@role="dialog"]//button[contains(., "My screen shows no code")]');
    await click('//div[@role="dialog"]//button[contains(., "Make a connect card instead")]');
    // Other loop devices on this machine count as cards too: choose ours.
    await click('//div[@role="dialog"]//button[@role="radio"][contains(., "LINKCARD (")]');
    const name = await b.$('//div[@role="dialog"]//input[@type="text"]');
    await name.setValue('Kitchen');
    await click('//div[@role="dialog"]//button[contains(., "Make the connect card")]');
    await b.waitUntil(async () => (await dialogText()).includes('This card or stick holds a show.'), { timeout: 20_000 });
    await saveShot('add-screen-card-holds-show');
    expect(readdirSync(join(card.mount, 'VANTOR_SIGNAGE'))).toEqual(['001-old_10s.jpg']);
    await click('//div[@role="dialog"]//button[contains(., "Keep that show aside and make the connect card")]');
    await b.waitUntil(async () => (await dialogText()).includes('The connect card is ready'), { timeout: 20_000 });
    await saveShot('add-screen-card-done');

    const key = await app.run<string>('return window.__studio.getState().workspace.secret;');
    const screens = (await cloud.call('GET', '/api/v1/screens', { key })).json.screens;
    expect(screens).toHaveLength(1);
    expect(screens[0].name).toBe('Kitchen');
    const settings = JSON.parse(readFileSync(join(card.mount, 'VANTOR_SIGNAGE', 'settings.json'), 'utf8'));
    // The one-time join address of this screen on this service, and the service's check-in minutes.
    expect(Object.keys(settings)).toEqual(['sync_url', 'sync_minutes']);
    expect(settings.sync_url.startsWith(`${cloud.base}/api/v1/player/join/`)).toBe(true);
    expect(settings.sync_minutes).toBe((await cloud.call('GET', '/api/v1/workspace', { key })).json.poll_minutes);
    const aside = readdirSync(card.mount).filter((n) => n.startsWith('VANTOR_SIGNAGE.show-'));
    expect(aside).toHaveLength(1);
    expect(readdirSync(join(card.mount, aside[0]))).toEqual(['001-old_10s.jpg']);

    // The card works: a screen that joins with it becomes the screen named Kitchen. A player under test
    // elsewhere on this machine may read every loop card and join first; then the address is used up
    // and the screen no longer waits for its card.
    const joined = await cloud.call('POST', new URL(settings.sync_url).pathname, { body: { device: { width: 1920, height: 1080 } } });
    if (joined.status === 201) {
      const paired = await cloud.call('GET', '/api/v1/player/show', { key: joined.json.secret });
      expect(paired.json).toMatchObject({ paired: true, screen: { id: screens[0].id, name: 'Kitchen' } });
    } else {
      expect(joined).toMatchObject({ status: 410, json: { error: 'card_used' } });
      expect((await cloud.call('GET', '/api/v1/screens', { key })).json.screens[0].linked).toBeNull();
    }

    await click('//div[@role="dialog"]//button[.="Close"]');
    await b.waitUntil(async () => (await app.run<string>('return document.querySelector("main")?.innerText ?? "";')).includes('Kitchen'), { timeout: 20_000 });
    await saveShot('screens');
  });

  test('the dialogs and the settings page in WebKit, and the page still answers', async () => {
    const b = app.browser;
    await click('//article[.//h2[.="Kitchen"]]//button[contains(., "Write a message")]');
    await b.waitUntil(async () => (await dialogText()).includes('Write a message on “Kitchen”'), { timeout: 10_000 });
    await click('//div[@role="dialog"]//button[.="We are closing soon"]');
    await b.waitUntil(async () => (await app.run<string>('return document.querySelector(".message-preview-bar")?.textContent ?? "";')) === 'We are closing soon', { timeout: 5000 });
    await saveShot('message');
    await b.keys('Escape');
    await click('//article[.//h2[.="Kitchen"]]//button[contains(., "More")]');
    await click('//button[@role="menuitem"][contains(., "Change its name")]');
    await b.waitUntil(async () => (await dialogText()).includes("Change the screen's name"), { timeout: 10_000 });
    await saveShot('rename-screen');
    await b.keys('Escape');
    await click('//nav//button[contains(., "Settings")]');
    await b.waitUntil(async () => (await app.run<string>('return document.querySelector("main")?.innerText ?? "";')).includes('Sending over the internet'), { timeout: 10_000 });
    await click('//button[contains(., "Moving to another computer")]');
    await saveShot('settings');
    await click('//button[contains(., "Use a key from another computer")]');
    await b.waitUntil(async () => (await dialogText()).includes('This computer already has a key.'), { timeout: 10_000 });
    await saveShot('use-key');
    await click('//div[@role="dialog"]//button[contains(., "Keep the key I have")]');
    await b.waitUntil(async () => (await dialogText()) === '', { timeout: 10_000 });
    await click('//nav//button[contains(., "My screens")]');
    await b.waitUntil(async () => (await app.run<string>('return document.querySelector("main h1")?.textContent ?? "";')) === 'My screens', { timeout: 10_000 });
  });

  test('a picture a screen sent shows on its card from a blob: address and opens large', async () => {
    const b = app.browser;
    const key = await app.run<string>('return window.__studio.getState().workspace.secret;');
    const screen = await cloud.screen();
    expect((await cloud.call('POST', '/api/v1/screens/claim', { key, body: { code: screen.code, name: 'Counter' } })).status).toBe(201);
    await screen.report('playing', null);
    const jpeg = execFileSync('convert', ['-size', '640x360', 'gradient:#2b5876-#4e4376', '-fill', 'white', '-pointsize', '56', '-annotate', '+40+120', 'Lunch menu', 'jpeg:-']);
    expect((await screen.sendPicture(new Uint8Array(jpeg))).json).toMatchObject({ ok: true });
    await click('//main//button[contains(., "Look again now")]');
    // Drawn under the program's own content policy, not a broken image.
    const drawn = () =>
      app.run<boolean>(`return [...document.querySelectorAll('.screen-card-shot img')].some((i) =>
        i.alt === 'What \u201CCounter\u201D showed just now' && i.src.startsWith('blob:') && i.complete && i.naturalWidth === 640);`);
    await b.waitUntil(drawn, { timeout: 20_000 });
    await saveShot('screen-picture');
    await click('//article[.//h2[.="Counter"]]//button[contains(@class, "screen-card-shot")]');
    await b.waitUntil(async () => (await dialogText()).includes('What \u201CCounter\u201D showed'), { timeout: 10_000 });
    await saveShot('screen-picture-large');
    await b.keys('Escape');
    await b.waitUntil(async () => (await dialogText()) === '', { timeout: 10_000 });
    expect(await drawn()).toBe(true);
  });

  test("a screen's Today strip is drawn in WebKit, with the same words for screen readers", async () => {
    const b = app.browser;
    const key = await app.run<string>('return window.__studio.getState().workspace.secret;');
    const screen = await cloud.screen();
    expect((await cloud.call('POST', '/api/v1/screens/claim', { key, body: { code: screen.code, name: 'Till' } })).status).toBe(201);
    const hour = (n: number) => {
      const d = new Date(Date.now() + n * 3_600_000);
      d.setMinutes(0, 0, 0);
      return d.toISOString();
    };
    // Hours of today only: the strip of a show without night hours is the whole day.
    const played = [{ hour: hour(0), dark: 0, slides: { '001-soup-of-the-day_8s.jpg': 60 } }];
    if (new Date().getHours() > 0) played.unshift({ hour: hour(-1), dark: 1200, slides: { '001-soup-of-the-day_8s.jpg': 2400 } });
    expect((await cloud.call('POST', '/api/v1/player/report', { key: screen.secret, body: { state: 'playing', playing: null, played } })).status).toBe(200);
    await click('//main//button[contains(., "Look again now")]');
    const strip = () =>
      app.run<{ words: string; width: number; playing: string; most: string } | null>(`
        const card = [...document.querySelectorAll('article.screen-card')].find((a) => a.querySelector('h2')?.textContent === 'Till');
        const bar = card?.querySelector('.today-bar');
        if (!bar) return null;
        return { words: bar.getAttribute('aria-label'), width: bar.getBoundingClientRect().width,
                 playing: getComputedStyle(bar.querySelector('.today-playing')).backgroundColor,
                 most: (card.querySelector('.today-slides')?.innerText ?? '').trim() };`);
    await b.waitUntil(async () => (await strip()) !== null, { timeout: 20_000 });
    const drawn = (await strip())!;
    expect(drawn.words).toMatch(/^Today from .+ until now: playing (\d+ h )?\d+ min/);
    expect(drawn.width).toBeGreaterThan(150);
    expect(drawn.playing).toBe('rgb(40, 199, 111)');
    expect(drawn.most).toMatch(/^Soup of the day \d+ min$/);
    await b.execute(() => document.querySelector('article.screen-card:last-of-type')?.scrollIntoView());
    await saveShot('screen-today-strip');
  });
});
