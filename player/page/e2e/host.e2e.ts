// The page inside the player program, with the test standing in for the program's channel: the
// "Connect this screen" page, a new show taking over at a slide boundary, night hours and the
// clock rule as reported, and the staff menu's choice reaching the program.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closeBrowser, colourName, launch, screenPixels, serve, tempDir, type Served } from './harness';
import { writeShowFolder } from './show_folder';
import { captureFrames, lookAtFrames } from './frames';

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
          if (command === 'player_tv_test') return { text: 'The TV switched off and on again: it will sleep during the night hours.' };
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
    // The page under the first slide goes once the slide has faded in over it.
    await expect.poll(() => page.locator('#waiting').isVisible()).toBe(false);
    await expect.poll(async () => (await reports(page)).at(-1)?.args).toEqual({ version: shows.a.version, dark: false, night: false, slide: shows.a.files[0] });
    await page.close();
  });

  it('a paired screen without a show says it is connected under its name; the first show fades in over that page, with no black frame', async () => {
    const page = await openHosted();
    await setState(page, { connected: { name: 'Window' } });
    await expect.poll(() => page.locator('.connect-title').innerText()).toBe('This screen is connected');
    const words = await page.locator('#waiting').innerText();
    expect(words).toContain('connected to Vantor Redavez Studio as \u201CWindow\u201D and waits for its first show');
    expect(words).toContain('\u201CSend a show\u201D beside \u201CWindow\u201D');
    // Nothing that would send the owner off to pair it again.
    expect(words).not.toContain('Connect to Vantor Redavez Studio');
    expect(words).not.toContain('ready for a show');
    expect(await centre(page)).toBe('dark');

    const capture = await captureFrames(page);
    await setState(page, { show: shows.a, source: 'cloud', connected: null });
    await expect.poll(() => centre(page)).toBe('red');
    await expect.poll(() => page.locator('#waiting').isVisible()).toBe(false);
    const looks = await lookAtFrames(await capture.stop());
    // The waiting page is dark grey (15, 17, 19), never black; a frame of bare black stands out.
    const bare = looks.filter((l) => Math.max(...l.mean) < 8);
    expect(bare).toEqual([]);
    // And the change was a fade: frames between the page and the slide that are neither.
    const between = looks.filter((l) => l.mean[0] > 40 && l.mean[0] < 200);
    expect(between.length).toBeGreaterThan(0);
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
    expect(swap.args).toEqual({ version: shows.b.version, dark: false, night: false, slide: shows.b.files[0] });
    expect(swap.at - second.at).toBeGreaterThanOrEqual(2900);
    expect(swap.at - sent).toBeLessThan(3500);
    await expect.poll(() => centre(page)).toBe('green');
    await page.close();
  });

  it('goes dark at "off" and lights up at "on" by its clock, saying so for the TV, but plays everything when the clock is behind the last good time', async () => {
    const page = await openHosted();
    const tomorrow = (hours: number, minutes: number, seconds: number) => {
      const at = new Date();
      at.setDate(at.getDate() + 1);
      at.setHours(hours, minutes, seconds, 0);
      return at.getTime();
    };
    const setClock = (at: number) =>
      page.evaluate((shift) => Object.assign((window as unknown as { __host: object }).__host, { shift }), at - Date.now());
    const last = async () => (await reports(page)).at(-1)?.args;
    const playing = { version: shows.night.version, dark: false, night: false, slide: shows.night.files[0] };
    const night = { version: shows.night.version, dark: true, night: true, slide: null };

    // 21:59:58: playing; two seconds later the night hours begin.
    await setClock(tomorrow(21, 59, 58));
    await setState(page, { show: shows.night });
    await expect.poll(last).toEqual(playing);
    await expect.poll(last, { timeout: 8000 }).toEqual(night);
    expect(await centre(page)).toBe('black');
    // 06:59:58 the morning after: at 07:00 the show comes back.
    await setClock(tomorrow(6, 59, 58) + 86_400_000);
    await expect.poll(last, { timeout: 8000 }).toEqual(playing);
    expect(await centre(page)).toBe('green');

    await setClock(tomorrow(23, 0, 0));
    await expect.poll(last).toEqual(night);
    await page.evaluate((lastGood) => Object.assign((window as unknown as { __host: object }).__host, { lastGood }), tomorrow(23, 0, 0) + 3_600_000);
    await expect.poll(last).toEqual(playing);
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
    await dialog.getByRole('button', { name: "Test the TV's power" }).click();
    await expect.poll(() => dialog.getByRole('heading').innerText()).toBe('The TV answered');
    expect(await dialog.getByRole('alert').innerText()).toBe('The TV switched off and on again: it will sleep during the night hours.');
    await dialog.getByRole('button', { name: 'Back to the menu' }).click();
    await dialog.getByRole('button', { name: 'Forget the show on this screen' }).click();
    await dialog.getByRole('button', { name: 'Yes, forget it' }).click();
    await expect.poll(async () => (await calls(page)).filter((c) => c.command === 'player_action').map((c) => c.args)).toEqual([{ action: 'forget_show' }]);
    expect((await calls(page)).filter((c) => c.command === 'player_tv_test')).toHaveLength(1);
    expect((await calls(page)).filter((c) => c.command === 'player_staff_code').map((c) => c.args)).toEqual([{ code: '2468' }]);
    await page.close();
  });

  it('says over the playing show why the plugged card was not taken, until it is taken out', async () => {
    const page = await openHosted();
    await setState(page, { show: shows.a, card_note: 'The show on this card does not fit on this screen.' });
    const note = page.locator('#card-note');
    await expect.poll(() => note.isVisible()).toBe(true);
    expect(await note.innerText()).toBe('The show on this card does not fit on this screen.');
    // The show plays under the note once its first slide has faded in.
    await expect.poll(() => centre(page)).toBe('red');
    await setState(page, { card_note: null });
    await expect.poll(() => note.isVisible()).toBe(false);
    await page.close();
  });
});
