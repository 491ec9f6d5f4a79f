// My screens, its dialogs and the settings page's cloud card in Chromium, against the project's own
// cloud service running on 127.0.0.1; the test plays the part of the screens.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openStudio, stopServer, type StudioPage } from '../browser/harness';
import { card, dialog, noSeriousFindings, rail, shot } from './page_helpers';
import { newKey, startCloud, type CloudService } from './cloud_service';

let cloud: CloudService;
beforeAll(async () => {
  cloud = await startCloud('--limit-bytes', '1000');
});
afterAll(async () => {
  await stopServer();
  await cloud?.stop();
});

const keyOf = (page: Page) => page.evaluate(() => window.__studio.getState().workspace?.secret ?? null);

/** The studio pointed at the test service, with every request to it counted. */
async function studio(mock: Record<string, unknown> = { drives: [] }): Promise<StudioPage & { asked: string[] }> {
  const s = await openStudio({ mock });
  const asked: string[] = [];
  s.page.on('request', (r) => {
    if (r.url().startsWith(cloud.base)) asked.push(`${r.method()} ${new URL(r.url()).pathname}`);
  });
  await s.page.evaluate((base) => {
    (window as unknown as { __cloudBase: string }).__cloudBase = base;
    // With a show the rail stands, as it does for anyone who gets as far as screens.
    window.__studio.ops.newShow({ name: 'Lunch menu', w: 1920, h: 1080, starter: true, trade: 'food', open: false });
  }, cloud.base);
  return { ...s, asked };
}

describe('My screens against the service', () => {
  it('asks nothing without a key, pairs by code, and renames, identifies, messages and disconnects through the service', async () => {
    const s = await studio();
    const { page } = s;
    try {
      await rail(page).getByRole('button', { name: 'My screens' }).click();
      await expect.poll(() => page.getByRole('heading', { name: 'No screen is connected yet' }).isVisible()).toBe(true);
      await rail(page).getByRole('button', { name: 'Settings' }).click();
      await expect.poll(() => page.getByText('Nothing to set up. The first time you connect a screen, Studio takes care of it.').isVisible()).toBe(true);
      await rail(page).getByRole('button', { name: 'My screens' }).click();
      await page.waitForTimeout(500);
      expect(s.asked).toEqual([]);
      await noSeriousFindings(page);
      await shot(page, 'screens-empty');

      // Pairing: the code typed loosely, with a seventh character that is dropped.
      await page.getByRole('button', { name: 'Connect a screen' }).click();
      const connect = dialog(page).getByRole('button', { name: 'Connect this screen' });
      expect(await connect.isDisabled()).toBe(true);
      const screen = await cloud.screen();
      const box = dialog(page).getByRole('textbox', { name: 'The code on the screen' });
      await expect.poll(() => box.evaluate((el) => el === document.activeElement)).toBe(true);
      await page.keyboard.type(`${screen.code.slice(0, 3).toLowerCase()}-${screen.code.slice(3).toLowerCase()}Z`);
      expect(await box.inputValue()).toBe(`${screen.code.slice(0, 3)} ${screen.code.slice(3)}`);
      expect(await dialog(page).locator('.pair-screen-code').innerText()).toBe(`${screen.code.slice(0, 3)} ${screen.code.slice(3)}`);
      expect(await connect.isEnabled()).toBe(true);
      await noSeriousFindings(page);
      await shot(page, 'add-screen-code');
      await page.keyboard.press('Tab');
      await page.keyboard.type('Window');
      await page.keyboard.press('Enter');
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Your screen is connected' }).isVisible()).toBe(true);
      expect(await dialog(page).innerText()).toContain('Window is connected. From now on you can put a new show on it from this computer');
      await noSeriousFindings(page);
      await shot(page, 'add-screen-done');
      const key = await keyOf(page);
      expect(key).toMatch(/^vs_[A-Za-z0-9_-]{43}$/);
      const listed = await cloud.call('GET', '/api/v1/screens', { key: key! });
      expect(listed.json.screens.map((x: { name: string }) => x.name)).toEqual(['Window']);
      const id: string = listed.json.screens[0].id;
      await dialog(page).getByRole('button', { name: 'Close', exact: true }).last().click();
      await expect.poll(() => card(page, 'Window').innerText()).toContain('Connected just now');

      // The screen reports; the page looks again at once.
      await screen.report('playing', null);
      await page.getByRole('button', { name: 'Look again now' }).click();
      await expect.poll(() => card(page, 'Window').innerText()).toContain('Connected · waiting for its first show');

      // The service goes away while this computer's network is fine: it says so, and the card no
      // longer claims the screen is connected now.
      await cloud.away();
      await page.getByRole('button', { name: 'Look again now' }).click();
      await expect.poll(() => page.locator('.screens-error').textContent(), { timeout: 20_000 }).toBe(
        'The internet service does not answer right now. The internet works here, so there is nothing to change on this computer. Your screens keep playing what they have. Try again in a few minutes.',
      );
      await expect.poll(() => card(page, 'Window').innerText()).toContain('Last heard from it just now');
      expect(await card(page, 'Window').innerText()).not.toContain('Connected');
      expect(await card(page, 'Window').getAttribute('class')).toContain('tone-unknown');
      await shot(page, 'screens-service-away');
      await cloud.back();
      // The browser logs each request refused meanwhile; that is the outage itself, nothing more.
      const outage = s.errors.filter((e) => e.includes('ERR_CONNECTION_REFUSED'));
      expect(outage.length).toBeGreaterThan(0);
      s.errors.splice(0, s.errors.length, ...s.errors.filter((e) => !outage.includes(e)));
      await page.getByRole('button', { name: 'Look again now' }).click();
      await expect.poll(() => card(page, 'Window').innerText()).toContain('Connected · waiting for its first show');
      expect(await page.locator('.screens-error').count()).toBe(0);

      // Rename, keyboard only: the menu opens on Enter and moves with the arrows.
      await card(page, 'Window').getByRole('button', { name: 'More' }).focus();
      await page.keyboard.press('Enter');
      await expect.poll(() => page.getByRole('menuitem', { name: 'Change its name' }).isVisible()).toBe(true);
      expect(await page.getByRole('menuitem').allInnerTexts()).toEqual(['Show its name on it for a moment', 'Change its name', 'Disconnect this screen']);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      const name = dialog(page).getByRole('textbox', { name: 'Name' });
      await expect.poll(() => name.inputValue()).toBe('Window');
      await noSeriousFindings(page);
      await shot(page, 'rename-screen');
      await page.keyboard.type('Counter'); // the old name was selected
      await page.keyboard.press('Enter');
      await expect.poll(async () => (await cloud.call('GET', '/api/v1/screens', { key: key! })).json.screens[0].name).toBe('Counter');
      await expect.poll(() => card(page, 'Counter').isVisible()).toBe(true);

      await card(page, 'Counter').getByRole('button', { name: 'More' }).click();
      await page.getByRole('menuitem', { name: 'Show its name on it for a moment' }).click();
      await expect.poll(() => page.getByText('“Counter” shows its name within a few seconds.').isVisible()).toBe(true);
      expect((await screen.events()).json.identify_until).not.toBeNull();

      // A message: only spaces cannot be sent; a suggestion and ten minutes can.
      await card(page, 'Counter').getByRole('button', { name: 'Write a message' }).click();
      const show = dialog(page).getByRole('button', { name: 'Show the message' });
      await page.keyboard.type('   ');
      expect(await show.isDisabled()).toBe(true);
      await dialog(page).getByRole('button', { name: 'Back soon' }).click();
      await dialog(page).getByRole('radio', { name: '10 minutes' }).click();
      expect(await dialog(page).locator('.message-preview-bar').innerText()).toBe('Back soon');
      await noSeriousFindings(page);
      await shot(page, 'message');
      await show.click();
      await expect.poll(() => page.getByText('Your message appears on “Counter” within a few seconds and stays for 10 minutes.').isVisible()).toBe(true);
      const ev = (await screen.events()).json;
      expect(ev.message.text).toBe('Back soon');
      const minutes = (Date.parse(ev.message.until) - Date.now()) / 60_000;
      expect(minutes).toBeGreaterThan(9);
      expect(minutes).toBeLessThanOrEqual(10.1);
      await expect.poll(() => card(page, 'Counter').innerText()).toContain('Your message: “Back soon”');
      await noSeriousFindings(page);
      await shot(page, 'screens-message');
      await card(page, 'Counter').getByRole('button', { name: 'Take the message off' }).click();
      await expect.poll(() => page.getByText('Your message will be gone from “Counter” within a few seconds.').isVisible()).toBe(true);
      expect((await screen.events()).json.message).toBeNull();
      expect(await card(page, 'Counter').innerText()).not.toContain('Your message');

      // Disconnect, with the calm question first; "Keep it connected" is the big button.
      await card(page, 'Counter').getByRole('button', { name: 'More' }).click();
      await page.getByRole('menuitem', { name: 'Disconnect this screen' }).click();
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Disconnect “Counter”?' }).isVisible()).toBe(true);
      expect(await dialog(page).getByRole('button', { name: 'Keep it connected' }).getAttribute('class')).toContain('btn-primary');
      await noSeriousFindings(page);
      await shot(page, 'disconnect');
      await dialog(page).getByRole('button', { name: 'Yes, disconnect it' }).click();
      await expect.poll(() => page.getByText('“Counter” is no longer connected. It keeps playing what it has.').isVisible()).toBe(true);
      expect((await cloud.call('GET', '/api/v1/screens', { key: key! })).json.screens).toEqual([]);
      expect((await screen.show()).status).toBe(401);
      await expect.poll(() => page.getByRole('heading', { name: 'No screen is connected yet' }).isVisible()).toBe(true);
      expect(s.errors).toEqual([]);
      expect(s.asked.every((r) => !r.includes('player'))).toBe(true);
      expect(id).toBeTruthy();
    } finally {
      await s.close();
    }
  });

  it('shows a code no screen shows in plain words, and keeps the dialog usable', async () => {
    const s = await studio();
    const { page } = s;
    try {
      await rail(page).getByRole('button', { name: 'My screens' }).click();
      await page.getByRole('button', { name: 'Connect a screen' }).click();
      await page.keyboard.type('ZZZ999');
      await page.keyboard.press('Enter');
      await expect.poll(() => dialog(page).getByRole('alert').innerText()).toContain('No screen is showing that code right now.');
      await page.keyboard.press('Backspace');
      expect(await dialog(page).getByRole('alert').count()).toBe(0);
      await page.keyboard.press('Escape');
      await expect.poll(() => dialog(page).count()).toBe(0);
      expect(s.errors.filter((e) => !e.includes('404'))).toEqual([]);
    } finally {
      await s.close();
    }
  });
});

describe('from and to the publish dialog', () => {
  it('connects a screen from inside the publish dialog and comes back with it ticked; Send a show opens the dialog for that screen', async () => {
    const s = await studio();
    const { page } = s;
    try {
      const showId = await page.evaluate(() => window.__studio.getState().shows[0].id);
      await page.evaluate((id) => window.__studio.setUi({ modal: { type: 'publish', showId: id, via: 'cloud' } }), showId);
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'First, connect your screen to this computer' }).isVisible()).toBe(true);
      await dialog(page).getByRole('button', { name: 'Connect a screen' }).click();
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Connect a screen' }).isVisible()).toBe(true);
      const screen = await cloud.screen();
      await page.keyboard.type(screen.code);
      await dialog(page).getByRole('textbox', { name: 'A name for this screen' }).fill('Shop window');
      await dialog(page).getByRole('button', { name: 'Connect this screen' }).click();
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Your screen is connected' }).isVisible()).toBe(true);
      expect(await dialog(page).getByRole('button', { name: /^Send a show to/ }).count()).toBe(0);
      await dialog(page).getByRole('button', { name: 'Go on and send the show' }).click();
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Put “Lunch menu” on your screen' }).isVisible()).toBe(true);
      const row = dialog(page).getByRole('checkbox', { name: /Shop window/ });
      await expect.poll(() => row.isChecked()).toBe(true);
      // The starter slides still carry example words, so the send button says so.
      await expect.poll(() => dialog(page).getByRole('button', { name: 'Send it with our example words' }).isEnabled()).toBe(true);
      await page.keyboard.press('Escape');
      await expect.poll(() => dialog(page).count()).toBe(0);

      // A second screen, connected from My screens; Send a show goes to that one only.
      const other = await cloud.screen();
      await rail(page).getByRole('button', { name: 'My screens' }).click();
      await page.getByRole('button', { name: 'Connect another screen' }).click();
      await page.keyboard.type(other.code);
      await page.keyboard.press('Enter');
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Your screen is connected' }).isVisible()).toBe(true);
      await dialog(page).getByRole('button', { name: 'Send a show to My screen' }).click();
      await expect.poll(() => dialog(page).getByText('The show goes to:').isVisible()).toBe(true);
      expect(await dialog(page).locator('.pub-screens').innerText()).toContain('My screen');
      expect(await dialog(page).locator('.pub-screens').innerText()).not.toContain('Shop window');
      await page.keyboard.press('Escape');
      await card(page, 'Shop window').getByRole('button', { name: 'Send a show' }).click();
      await expect.poll(() => dialog(page).getByText('The show goes to:').isVisible()).toBe(true);
      expect(await dialog(page).locator('.pub-screens').innerText()).toContain('Shop window');
      await page.keyboard.press('Escape');
      await expect.poll(() => dialog(page).count()).toBe(0);
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });
});

describe('settings and the key', () => {
  it('adopts the key of another installation, lists its screens, and warns when the online room is 70 % full', async () => {
    // The other installation: its key, one paired screen and 700 of its 1000 bytes used.
    const other = newKey();
    const screen = await cloud.screen({ width: 1080, height: 1920 });
    expect((await cloud.call('POST', '/api/v1/screens/claim', { key: other, body: { code: screen.code, name: 'Lobby' } })).status).toBe(201);
    const bytes = new Uint8Array(700).fill(7);
    const { createHash } = await import('node:crypto');
    const sha = createHash('sha256').update(bytes).digest('hex');
    expect((await cloud.call('PUT', `/api/v1/media/${sha}`, { key: other, raw: bytes })).status).toBe(201);

    const s = await studio();
    const { page } = s;
    try {
      // This installation already has a key of its own.
      await rail(page).getByRole('button', { name: 'My screens' }).click();
      await page.getByRole('button', { name: 'Connect a screen' }).click();
      await page.keyboard.type('AAAAAA');
      await page.keyboard.press('Enter');
      await expect.poll(() => dialog(page).getByRole('alert').isVisible()).toBe(true);
      await page.keyboard.press('Escape');
      const mine = await keyOf(page);
      expect(mine).toBeTruthy();

      await rail(page).getByRole('button', { name: 'Settings' }).click();
      await expect.poll(() => page.getByText('To send a show over the internet, open My screens and press Connect a screen.').isVisible()).toBe(true);
      await page.getByRole('button', { name: 'Moving to another computer' }).click();
      expect(await page.locator('.key-box').innerText()).toBe(mine!.slice(0, 6) + '•'.repeat(26));
      await page.getByRole('button', { name: 'Show', exact: true }).click();
      expect(await page.locator('.key-box').innerText()).toBe(mine);
      await page.getByRole('button', { name: 'Hide', exact: true }).click();
      await s.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: s.origin });
      await page.getByRole('button', { name: 'Copy', exact: true }).click();
      await expect.poll(() => page.getByText('Copied. Paste it somewhere safe.').isVisible()).toBe(true);
      expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(mine);
      expect(await page.locator('.key-box').innerText()).not.toBe(mine);
      await page.getByRole('button', { name: 'Use a key from another computer' }).click();
      expect(await dialog(page).getByText('This computer already has a key.').isVisible()).toBe(true);
      const use = dialog(page).getByRole('button', { name: 'Use this key' });
      for (const bad of [other.slice(0, 20) + ' ' + other.slice(20), other.slice(0, 42)]) {
        await dialog(page).getByRole('textbox', { name: 'Key' }).fill(bad);
        expect(await dialog(page).getByRole('alert').innerText()).toBe('That does not look like a Studio key. A key starts with vs_ and has no spaces.');
        expect(await use.isDisabled()).toBe(true);
      }
      await dialog(page).getByRole('textbox', { name: 'Key' }).fill(mine!);
      expect(await use.isDisabled()).toBe(true);
      await dialog(page).getByRole('textbox', { name: 'Key' }).fill(`  ${other}\n`);
      expect(await use.isEnabled()).toBe(true);
      await noSeriousFindings(page);
      await shot(page, 'use-key');
      await use.click();
      await expect.poll(() => page.getByText('Done. Your screens are listed under My screens.').isVisible()).toBe(true);
      expect(await page.evaluate(() => window.__studio.getState().workspace)).toMatchObject({ secret: other, adopted: true });

      await expect.poll(() => page.locator('#settings-cloud').locator('..').innerText()).toContain('You have connected 1 screen. You can connect up to 25.');
      const cloudCard = page.locator('section', { has: page.locator('#settings-cloud') });
      expect(await cloudCard.innerText()).toContain('The room for your slides online is nearly full: 70 %');
      expect(await cloudCard.getByRole('meter').getAttribute('aria-valuenow')).toBe('70');
      expect(await cloudCard.innerText()).toContain('Technical: 700 B of 1000 B used');
      await noSeriousFindings(page);
      await shot(page, 'settings-cloud');

      await rail(page).getByRole('button', { name: 'My screens' }).click();
      await expect.poll(() => card(page, 'Lobby').innerText()).toContain('Connected just now');
      expect(s.errors.filter((e) => !e.includes('404'))).toEqual([]);
    } finally {
      await s.close();
    }
  });

  it('takes another service address only over HTTPS or on this computer, shows it plainly, and goes back', async () => {
    const s = await studio();
    const { page } = s;
    try {
      await rail(page).getByRole('button', { name: 'Settings' }).click();
      await page.getByRole('button', { name: 'Use another service' }).click();
      const field = page.getByRole('textbox', { name: 'Address of the service' });
      await field.fill('http://signs.example.org');
      await page.keyboard.press('Enter');
      expect(await page.getByRole('alert').innerText()).toContain('must start with https://');
      expect(await page.evaluate(() => window.__studio.getState().prefs.cloudBase)).toBe('');
      await field.fill(cloud.base + '/');
      await page.getByRole('button', { name: 'Use this service' }).click();
      expect(await page.evaluate(() => window.__studio.getState().prefs.cloudBase)).toBe(cloud.base);
      await expect.poll(() => page.locator('.service-base').innerText()).toBe(cloud.base);
      expect(await page.getByText('Studio sends through another service, not ours:').isVisible()).toBe(true);
      await page.getByRole('button', { name: 'Go back to our service' }).click();
      expect(await page.evaluate(() => window.__studio.getState().prefs.cloudBase)).toBe('');
      // Requests go to the development address given on the page again, not the one cleared.
      await expect.poll(() => page.getByText(`Studio sends through the service at ${cloud.base}.`).isVisible()).toBe(true);
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });
});

// Last in the file: it moves the clock of the browser, which its later pages would share.
describe('connect card and the tones of a screen', () => {
  it('writes a connect card after asking about the show on it, makes one screen only, and shows every tone', async () => {
    const old = { letter: 'E:', label: 'SIGNS', fs: 'FAT32', total: 8e9, free: 7e9, removable: true, serial: 7, show: { name: 'Old', files: 3, at: 1, link_only: false } };
    const spare = { ...old, letter: 'F:', label: 'SPARE', serial: 8, show: null };
    const s = await studio({ drives: [old, spare] });
    const { page } = s;
    try {
      await rail(page).getByRole('button', { name: 'My screens' }).click();
      await page.getByRole('button', { name: 'Connect a screen' }).click();
      await dialog(page).getByRole('button', { name: 'My screen shows no code. What do I do?' }).click();
      await dialog(page).getByRole('button', { name: 'Make a connect card instead' }).click();
      const row = dialog(page).getByRole('radio', { name: /SIGNS \(E:\)/ });
      await expect.poll(() => row.getAttribute('aria-checked')).toBe('true');
      expect(await row.innerText()).toContain('It holds a show now');
      // The arrows move the choice between the cards.
      await row.focus();
      await page.keyboard.press('ArrowDown');
      await expect.poll(() => dialog(page).getByRole('radio', { name: /SPARE \(F:\)/ }).getAttribute('aria-checked')).toBe('true');
      await page.keyboard.press('ArrowUp');
      await expect.poll(() => row.getAttribute('aria-checked')).toBe('true');
      await expect.poll(() => row.evaluate((el) => el === document.activeElement)).toBe(true);
      expect(await dialog(page).locator('.pair-screen-code').innerText()).toBe('K7P 4QX');
      await dialog(page).getByRole('textbox', { name: 'A name for this screen' }).fill('Kitchen');
      await dialog(page).getByRole('button', { name: 'Make the connect card' }).click();
      await expect.poll(() => dialog(page).getByRole('alert').innerText()).toBe(
        'This card or stick holds a show. A connect card must not carry one, or the screen would just play that show.',
      );
      await noSeriousFindings(page);
      await shot(page, 'add-screen-card');
      await dialog(page).getByRole('button', { name: 'Keep that show aside and make the connect card' }).click();
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'The connect card is ready' }).isVisible()).toBe(true);
      expect(await dialog(page).innerText()).toContain('Take the card or stick out of this computer (E:).');
      await shot(page, 'add-screen-card-done');
      const key = (await keyOf(page))!;
      const listed = (await cloud.call('GET', '/api/v1/screens', { key })).json.screens;
      expect(listed.map((x: { name: string; linked: string }) => [x.name, x.linked])).toEqual([['Kitchen', 'card']]);
      await page.keyboard.press('Escape');
      await expect.poll(() => card(page, 'Kitchen').innerText()).toContain('Waiting for you to put the connect card in the screen');

      // Three more screens: one showing what was sent, one still getting it, one never heard from.
      const pair = async (name: string, device?: { width: number; height: number }) => {
        const screen = await cloud.screen(device);
        const made = await cloud.call('POST', '/api/v1/screens/claim', { key, body: { code: screen.code, name } });
        return { screen, id: made.json.screen.id as string };
      };
      const showing = await pair('Window');
      const getting = await pair('Counter', { width: 1080, height: 1920 });
      await pair('Door');
      for (const [one, version] of [[showing, 'v1'], [getting, 'v2']] as const) {
        const put = await cloud.call('PUT', `/api/v1/screens/${one.id}/show`, { key, body: { version, name: 'Lunch menu', files: [], settings: {} } });
        expect(put.status).toBe(200);
      }
      await showing.screen.report('playing', 'v1');
      await getting.screen.report('playing', null);
      // What this studio would have noted on sending the show to the first one.
      // Before that, a breakfast show went to it.
      await page.evaluate((id) => {
        const breakfast = window.__studio.ops.newShow({ name: 'Breakfast from seven to eleven', w: 1920, h: 1080, starter: true, trade: 'food', open: false });
        window.__studio.update((d: { shows: Array<{ id: string; name: string; published: unknown }>; prefs: { sent?: unknown } }) => {
          const show = d.shows.find((x) => x.name === 'Lunch menu')!;
          show.published = { at: Date.now(), version: 'v1', via: 'cloud', screens: [id] };
          d.prefs.sent = { [id]: [{ showId: show.id, at: Date.now() - 5 * 60_000 }, { showId: breakfast.id, at: Date.now() - 86_400_000 }] };
        }, false);
      }, showing.id);
      await page.getByRole('button', { name: 'Look again now' }).click();
      await expect.poll(() => card(page, 'Window').innerText()).toContain('Connected · showing “Lunch menu”');
      expect(await card(page, 'Window').innerText()).toContain('You sent it 5 minutes ago');
      await expect.poll(() => card(page, 'Window').getByTitle('What this screen is playing').locator('img').count()).toBe(1);
      expect(await card(page, 'Counter').innerText()).toContain('Connected · getting “Lunch menu” now');
      expect(await card(page, 'Door').innerText()).toContain('Connected just now');
      for (const [name, tone] of [['Window', 'ok'], ['Counter', 'busy'], ['Door', 'new'], ['Kitchen', 'new']]) {
        expect(await card(page, name).getAttribute('class')).toContain(`tone-${tone}`);
      }
      await noSeriousFindings(page);
      await shot(page, 'screens-tones');

      // "Put back" names the show sent before the last one, cut to fit, and opens it for this screen.
      expect(await card(page, 'Counter').getByRole('button', { name: 'More' }).click().then(() => page.getByRole('menuitem').allInnerTexts()))
        .not.toContain(expect.stringMatching(/^Put back/));
      await page.keyboard.press('Escape');
      await card(page, 'Window').getByRole('button', { name: 'More' }).click();
      await page.getByRole('menuitem', { name: 'Put back “Breakfast from seven to…”' }).click();
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Put “Breakfast from seven to eleven” on your screen' }).isVisible()).toBe(true);
      expect(await page.evaluate(() => window.__studio.ui().modal)).toMatchObject({ type: 'publish', via: 'cloud', screenIds: [showing.id] });
      await page.keyboard.press('Escape');
      await expect.poll(() => dialog(page).count()).toBe(0);

      // A one-minute message stands on the card for three minutes at most, then goes by itself.
      await card(page, 'Window').getByRole('button', { name: 'Write a message' }).click();
      await page.keyboard.type('Back soon');
      await dialog(page).getByRole('radio', { name: '1 minute' }).click();
      await dialog(page).getByRole('button', { name: 'Show the message' }).click();
      await expect.poll(() => card(page, 'Window').innerText()).toContain('Your message: “Back soon”');
      const messageRequests = () => s.asked.filter((r) => r.endsWith('/identify')).length;
      expect(messageRequests()).toBe(1);

      // Thirteen minutes on: the screens that reported are not connected, the silent one is late.
      await page.clock.setSystemTime(Date.now() + 13 * 60_000);
      await page.getByRole('button', { name: 'Look again now' }).click();
      await expect.poll(() => card(page, 'Window').getAttribute('class')).toContain('tone-off');
      expect(await card(page, 'Window').innerText()).toContain('Not connected · last heard from it 13 minutes ago');
      expect(await card(page, 'Door').innerText()).toContain('Connected, but the screen has not answered yet');
      expect(await card(page, 'Door').getAttribute('class')).toContain('tone-wait');
      expect(await card(page, 'Kitchen').getAttribute('class')).toContain('tone-new');
      expect(await card(page, 'Window').innerText()).not.toContain('Your message');
      expect(messageRequests()).toBe(1);
      await shot(page, 'screens-tones-later');
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });
});
