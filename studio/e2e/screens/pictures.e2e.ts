// What the screens show, on My screens in Chromium: each screen's own picture with its age, "Look
// now", the picture large, and a screen gone quiet. The service is the project's own program, with
// a quiet time of one minute; the test plays the part of the screens through the screens' own API.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openStudio, stopServer, type StudioPage } from '../browser/harness';
import { card, dialog, noSeriousFindings, rail, shot } from './page_helpers';
import { newKey, startCloud, type CloudService, type TestScreen } from './cloud_service';

let cloud: CloudService;
beforeAll(async () => {
  cloud = await startCloud('--quiet-minutes', '1');
});
afterAll(async () => {
  await stopServer();
  await cloud?.stop();
});

/** The studio with a key of its own, pointed at the test service, with every request to it kept. */
async function studio(): Promise<StudioPage & { key: string; asked: Array<{ url: string; auth: string | null }> }> {
  const s = await openStudio({ mock: { drives: [] } });
  const key = newKey();
  const asked: Array<{ url: string; auth: string | null }> = [];
  s.page.on('request', (r) => {
    if (r.url().startsWith(cloud.base)) asked.push({ url: `${r.method()} ${r.url()}`, auth: r.headers().authorization ?? null });
  });
  await s.page.evaluate(
    ({ base, key }) => {
      (window as unknown as { __cloudBase: string }).__cloudBase = base;
      window.__studio.ops.newShow({ name: 'Lunch menu', w: 1920, h: 1080, starter: true, trade: 'food', open: false });
      window.__studio.update((d: { workspace: unknown }) => {
        d.workspace = { secret: key, created: Date.now(), adopted: true };
      }, false);
    },
    { base: cloud.base, key },
  );
  return { ...s, key, asked };
}

async function pair(key: string, name: string): Promise<{ screen: TestScreen; id: string }> {
  const screen = await cloud.screen();
  const made = await cloud.call('POST', '/api/v1/screens/claim', { key, body: { code: screen.code, name } });
  expect(made.status).toBe(201);
  expect((await screen.report('playing', null)).status).toBe(200);
  return { screen, id: made.json.screen.id };
}

/** A JPEG of a menu, as a screen's player takes one: drawn and encoded by the browser. */
async function menuPicture(page: Page, title: string): Promise<Uint8Array> {
  const bytes = await page.evaluate(async (title) => {
    const canvas = new OffscreenCanvas(640, 360);
    const g = canvas.getContext('2d')!;
    const sky = g.createLinearGradient(0, 0, 640, 360);
    sky.addColorStop(0, '#2b5876');
    sky.addColorStop(1, '#4e4376');
    g.fillStyle = sky;
    g.fillRect(0, 0, 640, 360);
    g.fillStyle = '#fff';
    g.font = 'bold 56px sans-serif';
    g.fillText(title, 40, 120);
    g.font = '30px sans-serif';
    g.fillText('Soup of the day  4.50', 40, 200);
    g.fillText('Fresh bread  2.00', 40, 250);
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.8 });
    return Array.from(new Uint8Array(await blob.arrayBuffer()));
  }, title);
  return new Uint8Array(bytes);
}

describe('the picture of what a screen shows', () => {
  it('shows none at first, looks now, shows the picture with its age and large, and says so when the screen does not answer', async () => {
    const s = await studio();
    const { page } = s;
    try {
      const { screen, id } = await pair(s.key, 'Counter');
      await rail(page).getByRole('button', { name: 'My screens' }).click();
      await expect.poll(() => card(page, 'Counter').innerText()).toContain('No picture yet');
      const lookNow = card(page, 'Counter').getByRole('button', { name: 'Look now' });
      expect(await lookNow.isVisible()).toBe(true);
      await noSeriousFindings(page);
      await shot(page, 'screen-picture-none');

      // Asked from the keyboard; the screen hears of it in its long wait.
      expect((await screen.events()).json.picture_seq).toBe(0);
      const asked = screen.lookAsked(0);
      await lookNow.focus();
      await page.keyboard.press('Enter');
      await expect.poll(() => card(page, 'Counter').getByRole('status').innerText()).toBe('Asking “Counter” for a picture. This takes a few seconds.');
      expect(await card(page, 'Counter').getByRole('button', { name: 'Looking...' }).isDisabled()).toBe(true);
      expect(await asked).toBe(1);
      expect(s.asked.filter((r) => r.url.startsWith('POST ') && r.url.endsWith('/look'))).toEqual([{ url: `POST ${cloud.base}/api/v1/screens/${id}/look`, auth: `Bearer ${s.key}` }]);
      await shot(page, 'screen-picture-looking');

      // The screen answers the look.
      expect((await screen.sendPicture(await menuPicture(page, 'Lunch menu'))).json).toMatchObject({ ok: true });
      const picture = card(page, 'Counter').getByRole('img', { name: 'What “Counter” showed just now' });
      await expect.poll(() => picture.count()).toBe(1);
      await expect.poll(() => card(page, 'Counter').getByRole('status').innerText()).toBe('Here is what “Counter” shows now.');
      const url = await picture.getAttribute('src');
      expect(url).toMatch(/^blob:/);
      // Drawn, not a broken image.
      await expect.poll(() => picture.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(640);
      expect(await card(page, 'Counter').innerText()).toContain('just now');
      // The status line stays what it was.
      expect(await card(page, 'Counter').locator('.screen-card-status').innerText()).toBe('Connected · waiting for its first show');
      // The key went in the header of every request, never in an address.
      const pictureAsks = s.asked.filter((r) => r.url.endsWith(`/api/v1/screens/${id}/picture`));
      expect(pictureAsks.length).toBeGreaterThan(0);
      expect(s.asked.every((r) => r.auth === null || r.auth === `Bearer ${s.key}`)).toBe(true);
      expect(s.asked.filter((r) => r.url.includes(s.key))).toEqual([]);
      await noSeriousFindings(page);
      await shot(page, 'screen-picture');

      // Large: from the keyboard, and Escape brings the focus back to the picture.
      const opener = card(page, 'Counter').locator('.screen-card-shot');
      await opener.focus();
      await page.keyboard.press('Enter');
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'What “Counter” showed' }).isVisible()).toBe(true);
      expect(await dialog(page).getByRole('img', { name: 'What “Counter” showed just now' }).getAttribute('src')).toBe(url);
      expect(await dialog(page).innerText()).toContain('The screen sent this picture just now.');
      await noSeriousFindings(page);
      await shot(page, 'screen-picture-large');
      await page.keyboard.press('Escape');
      await expect.poll(() => dialog(page).count()).toBe(0);
      await expect.poll(() => opener.evaluate((el) => el === document.activeElement)).toBe(true);
      await opener.click();
      await expect.poll(() => dialog(page).count()).toBe(1);
      await dialog(page).getByRole('button', { name: 'Close' }).click();
      await expect.poll(() => dialog(page).count()).toBe(0);

      // A look the screen does not answer: twenty seconds, then plain words; the old picture stays.
      await card(page, 'Counter').getByRole('button', { name: 'Look now' }).click();
      await expect.poll(() => card(page, 'Counter').getByRole('status').innerText()).toContain('Asking “Counter” for a picture.');
      await expect
        .poll(() => card(page, 'Counter').getByRole('status').innerText(), { timeout: 40_000 })
        .toBe('“Counter” did not send a picture within 20 seconds. It may be switched off or not on the internet. Try again in a minute.');
      expect(await card(page, 'Counter').locator('.screen-card-shot img').getAttribute('src')).toBe(url);
      expect(await card(page, 'Counter').getByRole('button', { name: 'Look now' }).isEnabled()).toBe(true);
      await noSeriousFindings(page);
      await shot(page, 'screen-picture-look-failed');

      // The picture is let go once it is no longer shown.
      expect(s.errors).toEqual([]);
      const readable = () => page.evaluate((u) => fetch(u!).then(() => true, () => false), url);
      expect(await readable()).toBe(true);
      await rail(page).getByRole('button', { name: 'Shows' }).click();
      await expect.poll(readable).toBe(false);
      // The only failure logged is this test's own read of the address let go.
      expect(s.errors.filter((e) => e !== 'Failed to load resource: net::ERR_FILE_NOT_FOUND')).toEqual([]);
    } finally {
      await s.close();
    }
  });

  it('answers the picture only to the screen’s own workspace', async () => {
    const { screen, id } = await pair(newKey(), 'Office');
    expect((await screen.sendPicture(new Uint8Array([0xff, 0xd8, 0xff, 0xd9]))).json.error).toBe('not_a_picture');
    const none = await cloud.call('GET', `/api/v1/screens/${id}/picture`, { key: newKey() });
    expect([none.status, none.json.error]).toEqual([404, 'not_found']);
    expect((await cloud.call('POST', `/api/v1/screens/${id}/look`, { key: newKey(), body: {} })).status).toBe(404);
  });
});

describe('a screen gone quiet', () => {
  it('turns the card red after the quiet time and tells once, but not for a screen dark for the night', async () => {
    const s = await studio();
    const { page } = s;
    try {
      // Both report once, here, and then say nothing more: the service's quiet time is one minute.
      // Timed from before the first report, so the minute is never counted short.
      const heard = Date.now();
      await pair(s.key, 'Counter');
      const { id: windowId } = await pair(s.key, 'Window');
      // The show on the window is dark from an hour ago to an hour from now.
      await page.evaluate(
        ({ id }) => {
          const hhmm = (t: number) => {
            const d = new Date(t);
            return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
          };
          const night = window.__studio.ops.newShow({ name: 'Window at night', w: 1920, h: 1080, starter: true, trade: 'shop', open: false });
          window.__studio.update((d: { shows: Array<{ id: string; hours: unknown }>; prefs: { sent?: unknown } }) => {
            d.shows.find((x) => x.id === night.id)!.hours = { on: hhmm(Date.now() + 3_600_000), off: hhmm(Date.now() - 3_600_000) };
            d.prefs.sent = { [id]: [{ showId: night.id, at: Date.now() }] };
          }, false);
        },
        { id: windowId },
      );
      await rail(page).getByRole('button', { name: 'My screens' }).click();
      await expect.poll(() => card(page, 'Counter').innerText()).toContain('Connected · waiting for its first show');
      // Within the minute: not quiet yet.
      expect(Date.now() - heard).toBeLessThan(50_000);
      expect(await card(page, 'Counter').getAttribute('class')).not.toContain('quiet');

      // The page looks at the list by itself; past the minute the counter's card turns red.
      await expect.poll(() => card(page, 'Counter').getAttribute('class'), { timeout: 100_000, interval: 500 }).toContain('quiet');
      expect(Date.now() - heard).toBeGreaterThanOrEqual(60_000);
      const toast = page.locator('.toast', { hasText: /^“Counter” has been quiet since .+\. Check that it is switched on and on the internet\.$/ });
      await expect.poll(() => toast.count()).toBe(1);
      // The notice is known by its id: it goes by itself after a while, and a second one must not come.
      const quietNotices = () => page.evaluate(() =>
        window.__studio.ui().toasts.filter((t: { text: string }) => t.text.includes('has been quiet')).map((t: { id: string }) => t.id));
      const first = await quietNotices();
      expect(first).toHaveLength(1);
      const since = (await toast.innerText()).match(/since (.+)\. Check/)![1];
      expect(await card(page, 'Counter').innerText()).toContain(`Quiet since ${since}`);
      // The status line stays what it says of the screen apart from its quiet.
      expect(await card(page, 'Counter').locator('.screen-card-status').innerText()).toBe('Connected · waiting for its first show');
      expect(await card(page, 'Window').getAttribute('class')).not.toContain('quiet');
      expect(await page.locator('.toast', { hasText: 'Window' }).count()).toBe(0);
      await noSeriousFindings(page);
      await shot(page, 'screen-quiet');

      // Another look says the same: no second notice.
      const looked = s.asked.filter((r) => r.url.endsWith('/api/v1/screens')).length;
      await page.getByRole('button', { name: 'Look again now' }).click();
      await expect.poll(() => s.asked.filter((r) => r.url.endsWith('/api/v1/screens')).length).toBeGreaterThan(looked);
      await expect.poll(() => page.getByRole('button', { name: 'Look again now' }).isEnabled()).toBe(true);
      expect((await quietNotices()).filter((id: string) => !first.includes(id))).toEqual([]);
      expect(s.asked.some((r) => r.url.endsWith('/api/v1/workspace'))).toBe(true);
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });
});
