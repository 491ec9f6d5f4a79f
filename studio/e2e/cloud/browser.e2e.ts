// The way over the internet in Chromium on the browser fallback, against the project's own cloud
// service started on 127.0.0.1; a stand-in screen speaks the screen side of its API.
import { createServer } from 'node:http';
import { mkdir } from 'node:fs/promises';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { OUTPUT, openStudio, seriousAxeFindings, stopServer, type StudioPage } from '../browser/harness';
import '../browser/globals.d';
import { makeShow as makeCardShow } from '../publish/make_show';
import { startCloud, TestScreen, type CloudService } from './service';

const SHOTS = join(OUTPUT, 'screenshots', 'chromium');
const AWAY = 'The internet service does not answer right now. The internet works here, so there is nothing to change on this computer. Your screens keep playing what they have. Try again in a few minutes.';
const SIGN_IN = 'The internet here answered with a sign-in page instead of our service. Open a web browser, sign in to the Wi-Fi, then try again.';

const dialog = (page: Page) => page.getByRole('dialog');

async function shot(page: Page, name: string, axe = true): Promise<void> {
  await mkdir(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, `cloud-${name}.png`) });
  if (axe) expect(await seriousAxeFindings(page), `axe in ${name}`).toEqual([]);
}

/** A show of designed slides without example words, so nothing asks for a look first. */
const makeShow = (page: Page, name: string, slides: number) => makeCardShow(page, name, slides, true);

async function setBase(page: Page, base: string): Promise<void> {
  await page.evaluate((b) => window.__studio.update((d: any) => void (d.prefs.cloudBase = b)), base);
}

async function openCloud(page: Page, showId: string, extra: Record<string, unknown> = {}): Promise<void> {
  await page.evaluate(({ showId, extra }) => window.__studio.setUi({ modal: { type: 'publish', showId, via: 'cloud', ...extra } }), { showId, extra });
  await expect.poll(() => dialog(page).isVisible()).toBe(true);
}

async function closeDialog(page: Page): Promise<void> {
  await dialog(page).getByRole('button', { name: /^(Done|Close)$/ }).last().click();
  await expect.poll(() => dialog(page).count()).toBe(0);
}

describe('sending over the internet', () => {
  let cloud: CloudService;
  let s: StudioPage;
  let page: Page;
  let showId: string;
  let screen: TestScreen;
  const puts: string[] = [];
  const consoleText: string[] = [];
  const key = () => page.evaluate(() => window.__studio.getState().workspace?.secret as string);
  const pair = (code: string, name: string) =>
    page.evaluate(({ code, name }) => (window.__studio.test as any).cloud.pairByCode(code, name).then((x: any) => x.id as string), { code, name });

  beforeAll(async () => {
    cloud = await startCloud(['--poll-minutes', '1']);
    s = await openStudio({ mock: { speed: 20, drives: [] } });
    page = s.page;
    page.on('console', (m) => consoleText.push(m.text()));
    page.on('request', (r) => {
      if (r.method() === 'PUT' && r.url().includes('/api/v1/media/')) puts.push(r.url());
    });
    await setBase(page, cloud.base);
    showId = await makeShow(page, 'Lunch', 3);
  });
  afterAll(async () => {
    await s?.close();
    await cloud?.close();
    await stopServer();
  });

  it('asks nothing before there is a key, then pairs by code and sends; the screen goes from new to getting to showing', async () => {
    const asked: string[] = [];
    const count = (r: { url(): string }) => r.url().startsWith(cloud.base) && asked.push(r.url());
    page.on('request', count);
    await openCloud(page, showId);
    await expect.poll(() => dialog(page).getByRole('heading', { name: 'First, connect your screen to this computer' }).isVisible()).toBe(true);
    expect(asked).toEqual([]);
    expect(await dialog(page).getByText(`Your shows go through the internet service at ${new URL(cloud.base).host}.`).isVisible()).toBe(true);
    await shot(page, 'no-screen');
    page.off('request', count);
    await closeDialog(page).catch(async () => page.keyboard.press('Escape'));
    await page.evaluate(() => window.__studio.setUi({ modal: null }));

    screen = new TestScreen(cloud.base);
    const code = await screen.register();
    // typed the way people type it: small letters, a hyphen in the middle
    await pair(`${code.slice(0, 3).toLowerCase()}-${code.slice(3).toLowerCase()}`, ' Window ');
    expect(await key()).toMatch(/^vs_[A-Za-z0-9_-]{43}$/);

    await openCloud(page, showId);
    const row = dialog(page).locator('.pub-drive', { hasText: 'Window' });
    await expect.poll(() => row.textContent()).toContain('Connected just now');
    const send = dialog(page).getByRole('button', { name: 'Send it to Window' });
    await expect.poll(() => send.isEnabled()).toBe(true);
    await shot(page, 'choose');
    await send.click();
    await expect.poll(() => dialog(page).getByRole('heading', { name: 'On its way' }).isVisible(), { timeout: 30_000 }).toBe(true);
    expect(puts).toHaveLength(3);
    await expect.poll(() => dialog(page).getByText('Getting the new show').isVisible()).toBe(true);
    await shot(page, 'on-its-way');

    const sent = await screen.show();
    expect(sent?.files.map((f) => f.name.slice(0, 4))).toEqual(['001-', '002-', '003-']);
    await screen.report(null);
    await closeDialog(page);
    await openCloud(page, showId);
    await expect.poll(() => row.textContent(), { timeout: 15_000 }).toContain('Connected \u00B7 getting \u201CLunch\u201D now');
    await page.evaluate(() => window.__studio.setUi({ modal: null }));

    // The result follows the screen until it plays the new version.
    await openCloud(page, showId);
    await dialog(page).getByRole('button', { name: 'Send it to Window' }).click();
    await expect.poll(() => dialog(page).getByRole('heading', { name: 'On its way' }).isVisible(), { timeout: 30_000 }).toBe(true);
    const again = await screen.show();
    const reported = Date.now();
    await screen.report(again!.version);
    await expect.poll(() => dialog(page).getByRole('heading', { name: 'It is on your screen' }).isVisible(), { timeout: 20_000, interval: 50 }).toBe(true);
    console.log(`[ measured ] "It is on your screen" ${((Date.now() - reported) / 1000).toFixed(1)} s after the screen reported`);
    expect(await dialog(page).getByText('Go and have a look: your screen is showing the new show.').isVisible()).toBe(true);
    expect(await dialog(page).getByText('Showing it now').isVisible()).toBe(true);
    await shot(page, 'arrived');
    await closeDialog(page);
    // The page still answers.
    await page.locator('nav[aria-label="Main"]').getByText('Help', { exact: true }).click();
    await expect.poll(() => page.evaluate(() => window.__studio.ui().view)).toBe('help');
    await page.evaluate(() => window.__studio.setUi({ view: 'home' }));

    const doc = await page.evaluate(() => window.__studio.getState());
    const screenId = (await screen.show()) && doc.shows.find((x: any) => x.id === showId).published.screens[0];
    expect(doc.prefs.lastVia).toBe('cloud');
    expect(doc.prefs.sent[screenId].map((r: any) => r.showId)).toEqual([showId]);
  });

  it('sends an unchanged show with no upload, and a changed slide as exactly one file', async () => {
    const before = puts.length;
    await openCloud(page, showId);
    await dialog(page).getByRole('button', { name: 'Send it to Window' }).click();
    await expect.poll(() => dialog(page).getByRole('heading', { name: /On its way|It is on your screen/ }).isVisible(), { timeout: 30_000 }).toBe(true);
    expect(puts.length).toBe(before);
    await closeDialog(page);

    await page.evaluate((id) =>
      window.__studio.update((d: any) => {
        const slide = d.shows.find((x: any) => x.id === id).slides[1];
        const words = slide.doc.els.find((el: any) => el.type === 'text');
        words.text = 'Soup of the day: pumpkin';
      }), showId);
    await openCloud(page, showId);
    await dialog(page).getByRole('button', { name: 'Send it to Window' }).click();
    await expect.poll(() => dialog(page).getByRole('heading', { name: 'On its way' }).isVisible(), { timeout: 30_000 }).toBe(true);
    expect(puts.slice(before)).toHaveLength(1);
    await closeDialog(page);
  });

  it('sends to two screens when one refuses: one sent, one failure row', async () => {
    const second = new TestScreen(cloud.base);
    const goneId = await pair(await second.register(), 'Back room');
    // The list keeps answering with both screens, as if its next refresh had not come yet: the
    // answer is taken before the screen goes, so no refresh can race the removal.
    const both = await (await fetch(`${cloud.base}/api/v1/screens`, { headers: { Authorization: `Bearer ${await key()}` } })).text();
    expect(both).toContain('Back room');
    await page.route(`${cloud.base}/api/v1/screens`, async (route) => {
      if (route.request().method() !== 'GET') return route.continue();
      await route.fulfill({ status: 200, contentType: 'application/json', headers: { 'Access-Control-Allow-Origin': '*' }, body: both });
    });
    await openCloud(page, showId);
    await expect.poll(() => dialog(page).locator('.pub-drive').count()).toBe(2);
    // The second screen is disconnected elsewhere while this list still shows it.
    const gone = await fetch(`${cloud.base}/api/v1/screens/${goneId}`, { method: 'DELETE', headers: { Authorization: `Bearer ${await key()}` } });
    expect(gone.ok).toBe(true);
    await dialog(page).getByRole('checkbox', { name: /Back room/ }).check();
    await dialog(page).getByRole('checkbox', { name: /Window/ }).check();
    await dialog(page).getByRole('button', { name: 'Send to 2 screens' }).click();
    await expect.poll(() => dialog(page).locator('.pub-arrival-bad').textContent(), { timeout: 30_000 }).toMatch(/Did not get the show: ./);
    expect(await dialog(page).locator('.pub-arrivals li').count()).toBe(2);
    await shot(page, 'one-failed');
    await closeDialog(page);
    await page.unroute(`${cloud.base}/api/v1/screens`);
  });

  it('stops between uploads: the screen keeps what it had', async () => {
    await page.evaluate((id) =>
      window.__studio.update((d: any) => {
        for (const slide of d.shows.find((x: any) => x.id === id).slides) slide.doc.els.find((el: any) => el.type === 'text').text = `Stop test ${Math.random()}`;
      }), showId);
    // Each upload takes a while on this line, so Stop lands between two of them.
    await page.route(`${cloud.base}/api/v1/media/**`, async (route) => {
      await new Promise((r) => setTimeout(r, 3000));
      await route.continue();
    });
    const before = puts.length;
    await openCloud(page, showId);
    await dialog(page).getByRole('button', { name: 'Send it to Window' }).click();
    await expect.poll(() => puts.length > before, { timeout: 30_000 }).toBe(true);
    await expect.poll(() => dialog(page).getByText('Keep Studio open until this finishes. Big videos take a few minutes.').isVisible()).toBe(true);
    await shot(page, 'sending');
    const shownBefore = (await screen.show())?.version;
    const startedAtStop = puts.length;
    await dialog(page).getByRole('button', { name: 'Stop' }).click();
    await expect.poll(() => page.getByText('Stopped. Your screen keeps what it had.').isVisible()).toBe(true);
    await expect.poll(() => dialog(page).getByRole('button', { name: 'Send it to Window' }).isVisible()).toBe(true);
    // The upload under way finishes; no other starts, and the screen is not told.
    await page.waitForTimeout(7000);
    expect(puts.length).toBe(startedAtStop);
    expect(startedAtStop - before).toBeLessThan(3);
    expect((await screen.show())?.version).toBe(shownBefore);
    await page.unroute(`${cloud.base}/api/v1/media/**`);
    await page.evaluate(() => window.__studio.setUi({ modal: null }));
  });

  it('says so when the service does not answer, and when a sign-in page answers', async () => {
    await cloud.stop();
    await openCloud(page, showId);
    // The service on this computer is not running: nothing for the owner to fix on this computer.
    await expect.poll(() => dialog(page).getByRole('alert').textContent(), { timeout: 20_000 }).toBe(AWAY);
    // The list already loaded stays on show beside the error.
    expect(await dialog(page).locator('.pub-drive', { hasText: 'Window' }).count()).toBe(1);
    await shot(page, 'offline');
    await page.evaluate(() => window.__studio.setUi({ modal: null }));

    // A portal answers every address with its page, and without the service's cross-origin header.
    const portal = createServer((_, res) => res.writeHead(200, { 'Content-Type': 'text/html' }).end('<html><body>Welcome! Sign in to the café Wi-Fi</body></html>'));
    await new Promise<void>((ok) => portal.listen(0, '127.0.0.1', ok));
    try {
      await setBase(page, `http://127.0.0.1:${(portal.address() as AddressInfo).port}`);
      await openCloud(page, showId);
      await expect.poll(() => dialog(page).getByRole('alert').textContent(), { timeout: 20_000 }).toBe(SIGN_IN);
      await page.evaluate(() => window.__studio.setUi({ modal: null }));
    } finally {
      portal.closeAllConnections();
      await new Promise<void>((ok) => portal.close(() => ok()));
      await cloud.start();
      await setBase(page, cloud.base);
    }
  });

  it('never shows the workspace key in the console', async () => {
    const secret = await key();
    expect(secret).toBeTruthy();
    expect(consoleText.filter((t) => t.includes(secret))).toEqual([]);
    expect(s.errors.filter((t) => t.includes(secret))).toEqual([]);
    expect(await cloud.log()).not.toContain(secret);
  });

  it('goes the whole way with the keyboard alone: choose the way, send, close, and focus comes back', async () => {
    // A show never put on a screen, and no way used last: the dialog asks which way.
    const fresh = await makeShow(page, 'Keyboard', 2);
    await page.evaluate(() => window.__studio.update((d: any) => void (d.prefs.lastVia = null)));
    await page.evaluate(() => window.__studio.setUi({ view: 'home', showId: null, modal: null }));
    const opener = page.locator('main li.show-card', { hasText: 'Keyboard' }).getByRole('button', { name: 'Put it on my screen' });
    await opener.focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => dialog(page).getByText('How does the show get to your screen?').isVisible()).toBe(true);

    // Tab until the focus stands on what we want; the focus never leaves the dialog on the way.
    const tabTo = async (what: RegExp) => {
      for (let i = 0; i < 40; i++) {
        await page.keyboard.press('Tab');
        const at = await page.evaluate(() => {
          const el = document.activeElement as HTMLElement | null;
          return { text: (el?.getAttribute('aria-label') || el?.innerText || '').trim(), inDialog: !!el?.closest('[role="dialog"]') };
        });
        expect(at.inDialog, `focus left the dialog at "${at.text}"`).toBe(true);
        if (what.test(at.text)) return;
      }
      throw new Error(`no control matching ${what} was reached with Tab`);
    };
    await tabTo(/^Over the internet/);
    await page.keyboard.press('Space');
    await expect.poll(() => dialog(page).getByRole('radio', { name: /Over the internet/ }).getAttribute('aria-checked')).toBe('true');
    await expect.poll(() => dialog(page).getByRole('checkbox', { name: /Window/ }).isChecked()).toBe(true);
    await tabTo(/^Send it to Window$/);
    await page.keyboard.press('Enter');
    await expect.poll(() => dialog(page).getByRole('heading', { name: /On its way|It is on your screen/ }).isVisible(), { timeout: 30_000 }).toBe(true);
    expect((await screen.show())?.files).toHaveLength(2);
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog(page).count()).toBe(0);
    // Back where the user started, and the page answers.
    expect(await page.evaluate(() => document.activeElement?.closest('main') !== null && document.activeElement !== document.body)).toBe(true);
    // Now the button sends straight to the same screen again.
    await page.keyboard.press('Enter');
    await expect.poll(() => dialog(page).getByRole('heading', { name: /On its way|It is on your screen/ }).isVisible(), { timeout: 30_000 }).toBe(true);
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog(page).count()).toBe(0);
    expect(await page.evaluate((id) => window.__studio.getState().shows.find((x: any) => x.id === id).published?.via, fresh)).toBe('cloud');
  });
});

describe('a service with a small file limit', () => {
  it('refuses a slide over the limit before uploading anything, naming the slide and both sizes', async () => {
    const cloud = await startCloud(['--limit-file-bytes', '1000']);
    const { page, close } = await openStudio({ mock: { speed: 20, drives: [] } });
    try {
      const puts: string[] = [];
      page.on('request', (r) => r.method() === 'PUT' && r.url().includes('/api/v1/media/') && puts.push(r.url()));
      await setBase(page, cloud.base);
      const showId = await makeShow(page, 'Big', 2);
      const screen = new TestScreen(cloud.base);
      await page.evaluate((code) => (window.__studio.test as any).cloud.pairByCode(code, 'Hall'), await screen.register());
      await openCloud(page, showId);
      await dialog(page).getByRole('button', { name: 'Send it to Hall' }).click();
      await expect.poll(() => dialog(page).getByRole('alert').textContent(), { timeout: 30_000 }).toMatch(
        /That did not work\.The video on slide 1 is too big to send over the internet \(\d+(\.\d)? KB; the most is 1000 B\)\. Use a shorter video, or put this show on a memory card or USB stick: there is no limit that way\./,
      );
      expect(puts).toEqual([]);
      await shot(page, 'too-big');
      await dialog(page).getByRole('button', { name: 'Try again' }).click();
      await expect.poll(() => dialog(page).getByRole('button', { name: 'Send it to Hall' }).isVisible()).toBe(true);
    } finally {
      await close();
      await cloud.close();
    }
  });
});
