// The page inside the player program, with the test standing in for the program's channel: the
// "Connect this screen" page, a new show taking over at a slide boundary, night hours and the
// clock rule as reported, and the staff menu's choice reaching the program.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closeBrowser, colourName, launch, screenPixels, serve, tempDir, type Served } from './harness';
import { writeShowFolder } from './show_folder';

interface Call {
  command: string;
  args: Record<string, unknown>;
  at: number;
}

let served: Served;
let dir: { path: string; remove(): Promise<void> };
const shows: Record<string, { dir: string; version: string; settings: unknown; files: string[] }> = {};

beforeAll(async () => {
  dir = await tempDir('vansig-player-host-');
  const specs = {
    a: { slides: [{ picture: 'red', seconds: 3 }, { picture: 'blue', seconds: 3 }], show: { transition_ms: 300 } },
    b: { slides: [{ picture: 'lime', seconds: 3 }, { picture: 'yellow', seconds: 3 }], show: { transition_ms: 300 } },
    night: { slides: [{ picture: 'lime' }], show: { hours: { on: '07:00', off: '22:00' } } },
  };
  for (const [name, spec] of Object.entries(specs)) {
    const pkg = await writeShowFolder(`${dir.path}/${name}`, spec, `${dir.path}/media`);
    shows[name] = { dir: `/shows/${name}`, version: pkg.version, settings: pkg.settings, files: pkg.names };
  }
  served = await serve(dir.path);
});

afterAll(async () => {
  await closeBrowser();
  await served?.close();
  await dir?.remove();
});

/** The page with a stand-in channel whose `player_state` answer the test sets. */
async function openHosted(): Promise<Page> {
  const page = await (await launch()).newPage({ viewport: { width: 640, height: 360 } });
  await page.addInitScript(() => {
    const host = {
      state: { show: null, source: 'none', pairing: null, overlay: { identify_until: null, message: null }, staff_code: '2468', status: null } as Record<string, unknown>,
      shift: 0,
      lastGood: null as number | null,
      calls: [] as Array<{ command: string; args: unknown; at: number }>,
    };
    Object.assign(window, {
      __host: host,
      __vansigPlayerTransport: {
        async call(command: string, args: Record<string, unknown> = {}) {
          if (command === 'player_state') return { ...host.state, clock: { now: Date.now() + host.shift, last_good: host.lastGood } };
          host.calls.push({ command, args, at: Date.now() });
          // The program checks the code against its own; the page never decides.
          if (command === 'player_staff_code') return { verdict: args.code === host.state.staff_code ? 'open' : 'wrong' };
          return true;
        },
        assetUrl: (path: string) => location.origin + encodeURI(path),
      },
    });
  });
  await page.goto(`${served.origin}/index.html`);
  return page;
}

const setState = (page: Page, state: Record<string, unknown>) =>
  page.evaluate((s) => Object.assign((window as unknown as { __host: { state: object } }).__host.state, s), state);
const calls = (page: Page) => page.evaluate(() => (window as unknown as { __host: { calls: Call[] } }).__host.calls);
const reports = async (page: Page) => (await calls(page)).filter((c) => c.command === 'player_report');
const centre = async (page: Page) => colourName((await screenPixels(page, [[320, 180]]))[0]);

describe('inside the player program', () => {
  it('shows "Connect this screen" with the code in threes and the studio\u2019s address, then plays the show that arrives', async () => {
    const page = await openHosted();
    await setState(page, { pairing: { code: 'K7P4QX', studio_url: 'https://vantorsignage.com/studio/' }, status: 'Looking for the service' });
    await expect.poll(() => page.locator('.connect-title').innerText()).toBe('Connect this screen');
    expect(await page.locator('.connect-code').innerText()).toBe('K7P 4QX');
    expect(await page.locator('.connect-address').innerText()).toContain('vantorsignage.com/studio');
    expect(await page.locator('.connect-status').innerText()).toBe('Looking for the service');

    await setState(page, { show: shows.a, source: 'cloud', pairing: null });
    await expect.poll(() => centre(page)).toBe('red');
    expect(await page.locator('#waiting').isVisible()).toBe(false);
    await expect.poll(async () => (await reports(page)).at(-1)?.args).toEqual({ version: shows.a.version, dark: false, slide: shows.a.files[0] });
    await page.close();
  });

  it('starts a new show only when the slide on screen has had its time', async () => {
    const page = await openHosted();
    await setState(page, { show: shows.a, source: 'card' });
    // The moment slide 2 of the old show comes on, the new show is ready to take over.
    await expect.poll(async () => (await reports(page)).some((r) => r.args.slide === shows.a.files[1]), { timeout: 10_000 }).toBe(true);
    await setState(page, { show: shows.b });
    const sent = Date.now();
    await expect.poll(async () => (await reports(page)).some((r) => r.args.version === shows.b.version), { timeout: 10_000 }).toBe(true);
    const all = await reports(page);
    const second = all.find((r) => r.args.slide === shows.a.files[1])!;
    const swap = all.find((r) => r.args.version === shows.b.version)!;
    expect(swap.args).toEqual({ version: shows.b.version, dark: false, slide: shows.b.files[0] });
    expect(swap.at - second.at).toBeGreaterThanOrEqual(2900);
    expect(swap.at - sent).toBeLessThan(3500);
    await expect.poll(() => centre(page)).toBe('green');
    await page.close();
  });

  it('goes dark for the night and says so, but plays everything when the clock is behind the last good time', async () => {
    const page = await openHosted();
    const tomorrow23 = new Date();
    tomorrow23.setDate(tomorrow23.getDate() + 1);
    tomorrow23.setHours(23, 0, 0, 0);
    await page.evaluate((shift) => Object.assign((window as unknown as { __host: object }).__host, { shift }), tomorrow23.getTime() - Date.now());
    await setState(page, { show: shows.night });
    await expect.poll(async () => (await reports(page)).at(-1)?.args).toEqual({ version: shows.night.version, dark: true, slide: null });
    expect(await centre(page)).toBe('black');

    await page.evaluate((lastGood) => Object.assign((window as unknown as { __host: object }).__host, { lastGood }), tomorrow23.getTime() + 3_600_000);
    await expect.poll(async () => (await reports(page)).at(-1)?.args).toEqual({ version: shows.night.version, dark: false, slide: shows.night.files[0] });
    expect(await centre(page)).toBe('green');
    await page.close();
  });

  it('passes the staff menu\u2019s choice to the program after the program\u2019s staff code', async () => {
    const page = await openHosted();
    await setState(page, { show: shows.a });
    await expect.poll(() => centre(page)).toBe('red');
    await page.keyboard.down('Escape');
    await page.waitForTimeout(3300);
    await page.keyboard.up('Escape');
    const dialog = page.getByRole('dialog');
    await expect.poll(() => dialog.getByRole('heading').innerText()).toBe('Staff only');
    await page.keyboard.type('2468');
    await page.keyboard.press('Enter');
    // The key that opened the menu presses nothing in it.
    await expect.poll(() => dialog.getByRole('heading').innerText()).toBe('What would you like to do?');
    await dialog.getByRole('button', { name: 'Forget the show on this screen' }).click();
    await dialog.getByRole('button', { name: 'Yes, forget it' }).click();
    await expect.poll(async () => (await calls(page)).filter((c) => c.command === 'player_action').map((c) => c.args)).toEqual([{ action: 'forget_show' }]);
    expect((await calls(page)).filter((c) => c.command === 'player_staff_code').map((c) => c.args)).toEqual([{ code: '2468' }]);
    await page.close();
  });

  it('says over the playing show why the plugged card was not taken, until it is taken out', async () => {
    const page = await openHosted();
    await setState(page, { show: shows.a, card_note: 'The show on this card does not fit on this screen.' });
    const note = page.locator('#card-note');
    await expect.poll(() => note.isVisible()).toBe(true);
    expect(await note.innerText()).toBe('The show on this card does not fit on this screen.');
    expect(await centre(page)).toBe('red');
    await setState(page, { card_note: null });
    await expect.poll(() => note.isVisible()).toBe(false);
    await page.close();
  });
});
