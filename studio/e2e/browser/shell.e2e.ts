import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openStudio, screenshot, seriousAxeFindings, stopServer, waitForBoot, type StudioPage } from './harness';

afterAll(stopServer);

/** The wizard ignores presses within 350 ms of a step change, as a double click would make them. */
const pastGuard = (page: Page) => page.waitForTimeout(400);

async function withStudio(options: Parameters<typeof openStudio>[0], run: (s: StudioPage) => Promise<void>) {
  const studio = await openStudio(options);
  try {
    await run(studio);
    expect(studio.errors).toEqual([]);
  } finally {
    await studio.close();
  }
}

const state = (page: Page) => page.evaluate(() => JSON.parse(JSON.stringify(window.__studio.getState())));
const ui = (page: Page) => page.evaluate(() => {
  const { view, showId, modal, cardIn } = window.__studio.ui();
  return { view, showId, modal: modal ? { ...modal, onYes: undefined } : null, cardIn };
});

/** Three shows made through the studio's own operations: empty, published then changed, sent. */
async function seedShows(page: Page) {
  await page.evaluate(() => {
    const { ops, update } = window.__studio;
    const now = Date.now();
    ops.newShow({ name: 'Window', w: 1920, h: 1080, starter: false, trade: 'shop', open: false });
    const sent = ops.newShow({ name: 'Lunch menu', w: 1080, h: 1920, starter: true, trade: 'food', open: false });
    const carded = ops.newShow({ name: 'December', w: 1920, h: 1080, starter: true, trade: 'shop', theme: 'wine', open: false });
    update((d: any) => {
      const l = d.shows.find((s: any) => s.id === sent.id);
      l.published = { at: now - 3 * 3_600_000, version: 'v1', via: 'cloud', screens: ['scr1'] };
      l.updated = l.published.at + 1000;
      const c = d.shows.find((s: any) => s.id === carded.id);
      c.published = { at: now - 7_200_000, version: 'v1', via: 'card', drive: 'E:' };
      c.updated = now - 60_000;
    });
    window.__studio.setUi({ view: 'home', showId: null });
  });
}

describe('first start', () => {
  it('shows the welcome screen without the rail, and the wizard makes and opens "My first show"', async () => {
    await withStudio({ mock: { speed: 20, drives: [] } }, async ({ page }) => {
      await expect.poll(() => page.getByRole('heading', { name: "Let's make your first show." }).isVisible()).toBe(true);
      expect(await page.locator('nav[aria-label="Main"]').count()).toBe(0);
      expect(await page.getByLabel('A name for this show (you can leave it empty)').count()).toBe(0);
      expect(await page.locator('.wiz-preview figcaption').textContent()).toBe('An example');
      expect(await seriousAxeFindings(page)).toEqual([]);
      await screenshot(page, 'first-start-welcome');

      await page.getByRole('button', { name: /^Wide/ }).click();
      await expect.poll(() => page.getByRole('heading', { name: 'What kind of place is it?' }).isVisible()).toBe(true);
      await pastGuard(page);
      await page.getByRole('button', { name: /Restaurant, café or bar/ }).click();
      await expect.poll(() => page.getByRole('heading', { name: 'How do you want to start?' }).isVisible()).toBe(true);
      expect(await page.locator('.welcome-lead').count()).toBe(0);
      expect(await page.locator('.wiz-preview figcaption').textContent()).toBe('A wide screen');
      await page.getByRole('radio', { name: 'Colors: Deep blue' }).click();
      await expect.poll(() => page.getByRole('radio', { name: 'Colors: Deep blue' }).getAttribute('aria-checked')).toBe('true');
      expect(await seriousAxeFindings(page)).toEqual([]);
      await screenshot(page, 'first-start-step3');
      await pastGuard(page);
      await page.getByRole('button', { name: /With ready-made slides/ }).click();

      await expect.poll(async () => (await ui(page)).view).toBe('editor');
      const doc = await state(page);
      expect(doc.shows).toHaveLength(1);
      const show = doc.shows[0];
      expect(show).toMatchObject({ name: 'My first show', w: 1920, h: 1080, trade: 'food', theme: 'ocean' });
      expect(show.slides.map((s: any) => s.doc.template)).toEqual(['menu', 'special', 'hours', 'wifi']);
      expect((await ui(page)).showId).toBe(show.id);
      expect(doc.prefs).toMatchObject({ welcomed: true, lastSize: 'l1080', lastTrade: 'food', lastTheme: 'ocean' });
    });
  });

  it('opens an empty show when the file chooser is cancelled, and the next wizard remembers the answers', async () => {
    await withStudio({ mock: { speed: 20, drives: [] } }, async ({ page }) => {
      await page.getByRole('button', { name: /^Tall/ }).click();
      await pastGuard(page);
      await page.getByRole('button', { name: /Shop, salon or service/ }).click();
      await pastGuard(page);
      await page.getByRole('radio', { name: 'Colors: Green' }).click();
      await pastGuard(page);
      const chooser = page.waitForEvent('filechooser');
      await page.getByRole('button', { name: /With my own pictures or videos/ }).click();
      await (await chooser).setFiles([]);
      await expect.poll(async () => (await ui(page)).view).toBe('editor');
      const doc = await state(page);
      expect(doc.shows[0]).toMatchObject({ name: 'My first show', w: 1080, h: 1920, trade: 'shop', theme: 'forest', slides: [] });

      await page.evaluate(() => window.__studio.setUi({ view: 'home' }));
      await page.getByRole('button', { name: 'Make a new show' }).click();
      const dialog = page.getByRole('dialog', { name: 'Make a new show' });
      await expect.poll(() => dialog.isVisible()).toBe(true);
      await page.mouse.move(1, 1);
      expect(await dialog.locator('.wiz-preview-frame').getAttribute('class')).toContain('tall');
      await dialog.getByRole('button', { name: /^Wide/ }).click();
      await pastGuard(page);
      await dialog.getByRole('button', { name: /Office, lobby/ }).click();
      await expect.poll(() => dialog.getByRole('radio', { name: 'Colors: Green' }).getAttribute('aria-checked')).toBe('true');
      await dialog.getByLabel('A name for this show (you can leave it empty)').fill('  Lobby  ');
      await screenshot(page, 'new-show-dialog-step3');
      await pastGuard(page);
      await dialog.getByRole('button', { name: /With ready-made slides/ }).click();
      await expect.poll(async () => (await ui(page)).modal).toBeNull();
      const after = await state(page);
      expect(after.shows.map((s: any) => s.name)).toEqual(['Lobby', 'My first show']);
      expect(after.shows[0]).toMatchObject({ w: 1920, h: 1080, trade: 'office', theme: 'forest' });
      expect(after.shows[0].slides.map((s: any) => s.doc.template)).toEqual(['welcome', 'directory', 'wifi', 'notice']);
    });
  });
});

describe('keyboard and background duties', () => {
  it('goes through the wizard with the keyboard alone, and offers an update found six seconds after start', async () => {
    await withStudio({ mock: { drives: [] } }, async ({ page }) => {
      await page.evaluate(() => {
        window.__studio.backend.checkUpdate = async () => ({ version: '2.0.0', notes: '', install: async () => {} });
      });
      const focused = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? '');
      await page.keyboard.press('Tab');
      expect(await focused()).toContain('Tall');
      await page.keyboard.press('Enter');
      await expect.poll(focused).toBe('What kind of place is it?');
      await page.keyboard.press('Tab');
      expect(await focused()).toBe('Restaurant, café or bar');
      await pastGuard(page);
      await page.keyboard.press('Enter');
      await expect.poll(focused).toBe('How do you want to start?');
      await page.keyboard.press('Tab');
      expect(await focused()).toContain('With ready-made slides');
      await pastGuard(page);
      await page.keyboard.press('Enter');
      await expect.poll(async () => (await ui(page)).view).toBe('editor');
      expect((await state(page)).shows[0]).toMatchObject({ name: 'My first show', w: 1080, h: 1920, trade: 'food' });

      await page.evaluate(() => window.__studio.setUi({ view: 'home' }));
      await expect.poll(() => page.getByRole('button', { name: 'Update' }).count(), { timeout: 10_000 }).toBe(1);
      expect(await page.evaluate(() => window.__studio.ui().update?.version)).toBe('2.0.0');
    });
  });
});

describe('look', () => {
  it('draws the orange focus ring for the keyboard and shortens animations for reduced motion', async () => {
    await withStudio({ mock: { drives: [] }, reducedMotion: 'reduce' }, async ({ page }) => {
      await page.keyboard.press('Tab');
      const ring = await page.evaluate(() => {
        const s = getComputedStyle(document.activeElement!);
        return [s.outlineStyle, s.outlineWidth, s.outlineColor, s.outlineOffset];
      });
      expect(ring).toEqual(['solid', '3px', 'rgb(255, 79, 24)', '2px']);
      await page.evaluate(() => window.__studio.setUi({ modal: { type: 'newShow' } }));
      const duration = await page.locator('.dialog').evaluate((el) => getComputedStyle(el).animationDuration);
      expect(duration).toBe('0.001s');
    });
  });
});

describe('My shows', () => {
  it('lists each show with its count, length and status', async () => {
    await withStudio({ mock: { drives: [] } }, async ({ page }) => {
      await seedShows(page);
      const cards = page.locator('.show-card');
      await expect.poll(() => cards.count()).toBe(3);
      const text = async (i: number) => (await cards.nth(i).innerText()).replace(/\s+/g, ' ');
      expect(await text(0)).toContain('December');
      expect(await text(0)).toContain('4 slides · plays for 40 seconds');
      expect(await text(0)).toContain('You changed it since. Your screen still has the old one.');
      expect(await text(0)).toContain('Update my screen');
      expect(await text(1)).toContain('Sent to your screen 3 hours ago');
      expect(await text(1)).toContain('Put it on again');
      expect(await text(2)).toContain('0 slides');
      expect(await text(2)).toContain('Empty. Open it and add pictures.');
      expect(await cards.nth(2).getByRole('button', { name: 'Put it on my screen' }).isDisabled()).toBe(true);
      expect(await page.locator('nav[aria-label="Main"] [aria-current="page"]').innerText()).toContain('My shows');
      await page.waitForTimeout(500); // thumbnails
      expect(await seriousAxeFindings(page)).toEqual([]);
      await screenshot(page, 'my-shows');

      await cards.nth(1).getByRole('button', { name: 'Put it on again' }).click();
      expect((await ui(page)).modal).toMatchObject({ type: 'publish', via: 'cloud', screenIds: ['scr1'], auto: true });
      await page.evaluate(() => window.__studio.setUi({ modal: null }));
      await cards.nth(0).getByRole('button', { name: 'Update my screen' }).click();
      expect((await ui(page)).modal).toMatchObject({ type: 'publish', via: 'card' });
      await page.evaluate(() => window.__studio.setUi({ modal: null }));
      await page.getByRole('button', { name: 'Open Window' }).click();
      expect((await ui(page)).view).toBe('editor');
    });
  });

  it('draws the pictures of the shows in view first, and in the end every show\'s picture', async () => {
    await withStudio({ mock: { drives: [] } }, async ({ page }) => {
      await page.evaluate(() => {
        for (let i = 0; i < 24; i++) window.__studio.ops.newShow({ name: `Show ${i + 1}`, w: 1920, h: 1080, starter: true, trade: 'shop', open: false });
        window.__studio.setUi({ view: 'home', showId: null });
      });
      const drawn = () =>
        page.evaluate(() =>
          [...document.querySelectorAll('.show-card .thumb')].map((t) => {
            const r = t.getBoundingClientRect();
            const img = t.querySelector('img');
            return { inView: r.top < innerHeight && r.bottom > 0, drawn: !!img && img.complete && img.naturalWidth > 0 };
          }),
        );
      // Cards further down join the page right after its first frame.
      await expect.poll(async () => (await drawn()).length).toBe(24);
      await expect.poll(async () => (await drawn()).filter((t) => t.inView).every((t) => t.drawn), { timeout: 10_000 }).toBe(true);
      const first = await drawn();
      expect(first.some((t) => !t.inView)).toBe(true);
      await expect.poll(async () => (await drawn()).every((t) => t.drawn), { timeout: 20_000 }).toBe(true);
    });
  });

  it('keeps show pictures for the next start, shows them without drawing, and draws again what changed', async () => {
    await withStudio({ mock: { drives: [] } }, async ({ page }) => {
      await page.evaluate(() => {
        window.__studio.ops.newShow({ name: 'Wide', w: 1920, h: 1080, starter: true, trade: 'shop', open: false });
        window.__studio.ops.newShow({ name: 'Tall', w: 1080, h: 1920, starter: true, trade: 'food', open: false });
        window.__studio.setUi({ view: 'home', showId: null });
      });
      const kept = () =>
        page.evaluate(() =>
          Object.keys(localStorage)
            .filter((k) => k.startsWith('kept-thumbnail:'))
            .map((k) => ({ key: k, value: localStorage.getItem(k)! })),
        );
      // The shows' pictures, not the welcome screen's example (also kept).
      const ofSize = async (size: string) => (await kept()).filter((k) => k.key.includes(size) && !k.key.includes('preview-el'));
      await expect.poll(async () => (await ofSize(',1920,1080,')).length + (await ofSize(',1080,1920,')).length, { timeout: 10_000 }).toBe(2);
      for (const { value } of await kept()) expect(value).toMatch(/\ndata:image\/jpeg;base64,/);

      // A stand-in for the wide show's kept picture: after a restart its card shows exactly that.
      const marker = 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAgAAAQABAAD//gAQTGF2YzU5LjM3LjEwMAD/2wBDAAgEBAQEBAUFBQUFBQYGBgYGBgYGBgYGBgYHBwcICAgHBwcGBgcHCAgICAkJCQgICAgJCQoKCgwMCwsODg4RERT/xABLAAEBAAAAAAAAAAAAAAAAAAAACAEBAAAAAAAAAAAAAAAAAAAAABABAAAAAAAAAAAAAAAAAAAAABEBAAAAAAAAAAAAAAAAAAAAAP/AABEIAAgACAMBIgACEQADEQD/2gAMAwEAAhEDEQA/AJ/AB//Z';
      const [wide] = await ofSize(',1920,1080,');
      await page.evaluate(({ key, value, marker }) => localStorage.setItem(key, value.slice(0, value.indexOf('\n') + 1) + marker), { ...wide, marker });
      await page.reload();
      await waitForBoot(page);
      const picture = (name: string) =>
        page.locator('.show-card', { has: page.getByRole('heading', { name, exact: true }) }).locator('.thumb img').getAttribute('src');
      await expect.poll(() => picture('Wide')).toBe(marker);

      // Another build of the studio drew it: not shown, drawn afresh.
      await page.evaluate(({ key, marker }) => localStorage.setItem(key, 'another build\n' + marker), { ...wide, marker });
      await page.reload();
      await waitForBoot(page);
      await expect.poll(() => picture('Wide')).toMatch(/^data:image\/jpeg;base64,/);
      expect(await picture('Wide')).not.toBe(marker);

      // A changed first slide is a different picture, drawn and kept beside the old one.
      const before = await picture('Tall');
      await page.evaluate(() => {
        const show = window.__studio.getState().shows.find((s: { name: string }) => s.name === 'Tall');
        window.__studio.update((d: any) => {
          const slides = d.shows.find((s: any) => s.id === show.id).slides;
          slides.push(slides.shift());
        });
      });
      await expect.poll(() => picture('Tall')).not.toBe(before);
      await expect.poll(async () => (await ofSize(',1080,1920,')).length).toBe(2);
    });
  });

  it('copies, renames (a blank name keeps the old one) and deletes with Undo', async () => {
    await withStudio({ mock: { drives: [] } }, async ({ page }) => {
      await seedShows(page);
      const card = (name: string) => page.locator('.show-card', { has: page.getByRole('heading', { name, exact: true }) });

      await card('Lunch menu').getByRole('button', { name: 'More' }).click();
      await screenshot(page, 'show-menu');
      await page.getByRole('menuitem', { name: 'Make a copy' }).click();
      await expect.poll(() => page.locator('.toast').first().textContent()).toBe('Made "Lunch menu (copy)"');
      const copied = await state(page);
      expect(copied.shows[0]).toMatchObject({ name: 'Lunch menu (copy)', published: null });
      expect(copied.shows[0].id).not.toBe(copied.shows[2].id);

      await card('Window').getByRole('button', { name: 'More' }).click();
      await page.getByRole('menuitem', { name: 'Change the name' }).click();
      const rename = page.getByRole('dialog', { name: 'Change the name' });
      const box = rename.getByLabel('Name of the show');
      await expect.poll(() => box.evaluate((el) => el === document.activeElement)).toBe(true);
      expect(await box.getAttribute('maxlength')).toBe('60');
      await box.fill('   ');
      await box.press('Enter');
      await expect.poll(() => rename.count()).toBe(0);
      expect((await state(page)).shows.map((s: any) => s.name)).toContain('Window');
      await card('Window').getByRole('button', { name: 'More' }).click();
      await page.getByRole('menuitem', { name: 'Change the name' }).click();
      await page.getByLabel('Name of the show').fill('  Shop window ');
      await page.getByRole('button', { name: 'Save the new name' }).click();
      await expect.poll(async () => (await state(page)).shows.map((s: any) => s.name)).toContain('Shop window');

      await card('December').getByRole('button', { name: 'More' }).click();
      await page.getByRole('menuitem', { name: 'Delete this show' }).click();
      const confirm = page.getByRole('dialog', { name: 'Delete “December”?' });
      expect(await confirm.innerText()).toContain('A screen that already plays it keeps playing it until you send it something else.');
      expect(await seriousAxeFindings(page)).toEqual([]);
      await screenshot(page, 'delete-confirm');
      await confirm.getByRole('button', { name: 'Delete' }).click();
      await expect.poll(() => page.locator('.show-card').count()).toBe(3);
      const toast = page.locator('.toast', { hasText: '"December" was deleted' });
      await toast.getByRole('button', { name: 'Undo' }).click();
      await expect.poll(() => page.locator('.show-card').count()).toBe(4);
      const back = (await state(page)).shows.find((s: any) => s.name === 'December');
      expect(back.published).toMatchObject({ via: 'card' });
    });
  });

  it('closes dialogs with Escape, the backdrop and Close, but not from inside the panel', async () => {
    await withStudio({ mock: { drives: [] } }, async ({ page }) => {
      await seedShows(page);
      const dialog = page.getByRole('dialog');
      const open = async () => {
        await page.getByRole('button', { name: 'Make a new show' }).click();
        await expect.poll(() => dialog.count()).toBe(1);
      };
      await open();
      await page.keyboard.press('Escape');
      await expect.poll(() => dialog.count()).toBe(0);
      await open();
      await page.mouse.click(8, 8); // the backdrop
      await expect.poll(() => dialog.count()).toBe(0);
      await open();
      await dialog.locator('.dialog-head h2').click();
      expect(await dialog.count()).toBe(1);
      await dialog.getByRole('button', { name: 'Close' }).click();
      await expect.poll(() => dialog.count()).toBe(0);
      // A new dialog record starts its dialog afresh.
      await open();
      await dialog.getByRole('button', { name: /^Wide/ }).click();
      await expect.poll(() => dialog.getByRole('heading', { name: 'What kind of place is it?' }).count()).toBe(1);
      await page.evaluate(() => window.__studio.setUi({ modal: { type: 'newShow' } }));
      await expect.poll(() => dialog.getByRole('heading', { name: 'Is your screen tall or wide?' }).count()).toBe(1);
      await page.keyboard.press('Escape');

      await page.evaluate(() => window.__studio.setUi({ modal: { type: 'problems', problems: ['“a.txt” is not a picture, video or PDF.'] } }));
      await expect.poll(() => page.getByRole('dialog', { name: 'One file could not be added' }).count()).toBe(1);
      expect(await dialog.innerText()).toContain('Everything else was added.');
      await page.evaluate(() => window.__studio.setUi({ modal: { type: 'problems', problems: ['one', 'two'], added: false } }));
      await expect.poll(() => page.getByRole('dialog', { name: 'Some files could not be added' }).count()).toBe(1);
      // Nothing was added: the dialog does not say that everything else was.
      expect(await dialog.innerText()).not.toContain('Everything else');
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => dialog.count()).toBe(0);

      // A calm confirmation makes "no" the big primary button; closing it counts as no.
      await page.evaluate(() => {
        (window as any).said = 'nothing';
        window.__studio.setUi({ modal: { type: 'confirm', title: 'Leave it?', text: 'Sure?', yes: 'Leave', no: 'Stay', calm: true, onYes: () => ((window as any).said = 'yes') } });
      });
      const stay = dialog.getByRole('button', { name: 'Stay' });
      expect(await stay.getAttribute('class')).toContain('btn-primary');
      expect(await dialog.getByRole('button', { name: 'Leave' }).getAttribute('class')).toContain('btn-plain');
      await page.keyboard.press('Escape');
      await expect.poll(() => dialog.count()).toBe(0);
      expect(await page.evaluate(() => (window as any).said)).toBe('nothing');

      // A menu open inside the page closes on Escape before anything else hears it.
      await page.locator('.show-card').first().getByRole('button', { name: 'More' }).click();
      await page.keyboard.press('Escape');
      await expect.poll(() => page.getByRole('menu').count()).toBe(0);
    });
  });

  it('shows the welcome screen again once the last show is deleted', async () => {
    await withStudio({ mock: { drives: [] } }, async ({ page }) => {
      await page.evaluate(() => window.__studio.ops.newShow({ name: 'Only one', starter: false }));
      await page.evaluate(() => window.__studio.setUi({ view: 'home' }));
      await page.getByRole('button', { name: 'More' }).click();
      await page.getByRole('menuitem', { name: 'Delete this show' }).click();
      await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
      await expect.poll(() => page.getByRole('heading', { name: "Let's make your first show." }).count()).toBe(1);
      expect(await page.locator('nav[aria-label="Main"]').count()).toBe(0);
    });
  });
});

describe('shell', () => {
  it('offers a newly plugged card a show, withdraws it when pulled out, and ignores a card present at start', async () => {
    const atStart = { letter: 'D:', label: 'OLD STICK', fs: 'FAT32', total: 8e9, free: 4e9, removable: true, serial: 7, show: null };
    await withStudio({ mock: { drives: [atStart] } }, async ({ page }) => {
      await page.evaluate(() => {
        window.__studio.ops.newShow({ name: 'Bakery', starter: true, trade: 'food', open: false });
        window.__studio.setUi({ view: 'home' });
      });
      await page.waitForTimeout(3000);
      expect(await page.locator('.card-offer').count()).toBe(0);

      await page.evaluate(() => (globalThis as any).__mock.drives.push({ letter: 'E:', label: 'SD CARD', fs: 'FAT32', total: 31.9e9, free: 29.4e9, removable: true, serial: 1, show: null }));
      const offer = page.locator('.card-offer');
      await expect.poll(() => offer.count(), { timeout: 8000 }).toBe(1);
      expect(await offer.innerText()).toContain('You plugged in “SD CARD” (E:)');
      expect(await offer.innerText()).toContain('Copy a show onto it for your screen?');
      expect(await offer.getByRole('button', { name: 'Another show' }).count()).toBe(0);
      expect(await seriousAxeFindings(page)).toEqual([]);
      await screenshot(page, 'card-offer');

      await offer.getByRole('button', { name: 'Copy “Bakery” onto it' }).click();
      const after = await ui(page);
      expect(after.cardIn).toBeNull();
      expect(after.modal).toMatchObject({ type: 'publish', via: 'card', drive: 'E:' });
      await page.evaluate(() => window.__studio.setUi({ modal: null }));

      // Pulled out and put back: offered again; pulled out while offered: withdrawn.
      await page.evaluate(() => ((globalThis as any).__mock.drives = (globalThis as any).__mock.drives.filter((d: any) => d.letter !== 'E:')));
      await page.waitForTimeout(2800);
      await page.evaluate(() => (globalThis as any).__mock.drives.push({ letter: 'E:', label: '', fs: 'FAT32', total: 1e9, free: 1e9, removable: true, serial: 1, show: null }));
      await expect.poll(() => offer.count(), { timeout: 8000 }).toBe(1);
      expect(await offer.innerText()).toContain('You plugged in a card or stick (E:)');
      await page.evaluate(() => ((globalThis as any).__mock.drives = []));
      await expect.poll(() => offer.count(), { timeout: 8000 }).toBe(0);

      // With two shows that have slides, the offer also lets the user pick another one.
      await page.evaluate(() => window.__studio.ops.newShow({ name: 'Salon', starter: true, trade: 'shop', open: false }));
      await page.evaluate(() => (globalThis as any).__mock.drives.push({ letter: 'F:', label: 'STICK', fs: 'exFAT', total: 1e9, free: 1e9, removable: true, serial: 9, show: null }));
      await expect.poll(() => offer.count(), { timeout: 8000 }).toBe(1);
      expect(await offer.getByRole('button', { name: 'Copy “Salon” onto it' }).count()).toBe(1);
      await offer.getByRole('button', { name: 'Another show' }).click();
      const choose = page.getByRole('dialog', { name: 'Which show goes onto F:?' });
      await expect.poll(() => choose.getByRole('button').filter({ hasText: /slides/ }).count()).toBe(2);
      expect(await choose.innerText()).toContain('4 slides');
      await screenshot(page, 'choose-show');
      await choose.getByRole('button', { name: /Bakery/ }).click();
      const picked = await ui(page);
      expect(picked.modal).toMatchObject({ type: 'publish', via: 'card', drive: 'F:' });
      expect(picked.modal!.showId).toBe((await state(page)).shows.find((x: any) => x.name === 'Bakery').id);
    });
  });

  it('moves between views with the rail and shows the help answers one at a time', async () => {
    await withStudio({ mock: { drives: [] } }, async ({ page }) => {
      await seedShows(page);
      await page.getByRole('button', { name: 'Help' }).click();
      await expect.poll(() => page.getByRole('heading', { name: 'Help', level: 1 }).count()).toBe(1);
      const questions = page.locator('.help-q-head button');
      expect(await questions.count()).toBe(10);
      expect(await page.locator('.help-a').count()).toBe(1);
      expect(await page.locator('.help-a').innerText()).toContain('Make a show.');
      await questions.nth(1).click();
      expect(await page.locator('.help-a').innerText()).toContain('Plug a memory card or USB stick into this computer. Studio notices it and asks which show to copy.');
      await questions.nth(1).click();
      expect(await page.locator('.help-a').count()).toBe(0);
      expect(await page.getByRole('button', { name: 'Back to my show' }).count()).toBe(0);
      expect(await seriousAxeFindings(page)).toEqual([]);
      await screenshot(page, 'help');
      await page.evaluate(() => window.__studio.setUi({ busy: { label: 'Getting your slides ready', progress: 0.426 } }));
      expect(await page.getByRole('progressbar', { name: 'Getting your slides ready' }).innerText()).toContain('43%');
      await page.evaluate(() => window.__studio.setUi({ busy: null, update: { version: '1.3.0', notes: '', install: async () => {} } }));
      const update = page.getByRole('button', { name: 'Update' });
      expect(await update.getAttribute('title')).toBe('Version 1.3.0 is ready');
      await update.click();
      expect((await ui(page)).view).toBe('settings');
      await page.getByRole('button', { name: 'My screens' }).click();
      expect((await ui(page)).view).toBe('screens');
    });
  });

  it('covers the window while files are dragged over it, and never lets a drop navigate away', async () => {
    await withStudio({ mock: { drives: [] } }, async ({ page }) => {
      await seedShows(page);
      const drag = (type: string) =>
        page.evaluate((t) => {
          const data = new DataTransfer();
          data.items.add(new File([new Uint8Array([1, 2, 3])], 'cake.jpg', { type: 'image/jpeg' }));
          return document.body.dispatchEvent(new DragEvent(t, { dataTransfer: data, bubbles: true, cancelable: true }));
        }, type);
      const overlay = page.locator('.drop-overlay');
      await drag('dragenter');
      await expect.poll(() => overlay.innerText()).toContain('Let go to make a new show from them');
      expect(await overlay.innerText()).toContain('Pictures, videos and PDFs');
      await screenshot(page, 'drop-overlay');
      await drag('dragleave');
      await expect.poll(() => overlay.count()).toBe(0);
      await page.getByRole('button', { name: 'Open December' }).click();
      await drag('dragenter');
      await expect.poll(() => overlay.innerText()).toContain('Let go to add them to this show');
      expect(await drag('drop')).toBe(false); // the browser's own handling was stopped
      await expect.poll(() => overlay.count()).toBe(0);
      expect(page.url()).toMatch(/index\.html$/);
    });
  });

  it('shows only the fatal screen, and saves nothing, when the saved shows cannot be read', async () => {
    await withStudio({ savedState: '{"v":1,"shows":[' }, async ({ page }) => {
      await expect.poll(() => page.getByRole('heading', { name: 'Studio could not open your shows' }).count()).toBe(1);
      expect(await page.getByText('Your shows are safe: Studio changes nothing while it cannot read them.').count()).toBe(1);
      expect(await page.locator('nav').count()).toBe(0);
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      await page.waitForTimeout(700);
      expect(await page.evaluate(() => localStorage.getItem('vansig-studio-state'))).toBe('{"v":1,"shows":[');
      expect(await seriousAxeFindings(page)).toEqual([]);
      await screenshot(page, 'fatal');
    });
  });

  it('saves at once when the window loses the focus, and shows the editor view of a deleted show as My shows', async () => {
    await withStudio({ mock: { drives: [] } }, async ({ page }) => {
      await page.evaluate(() => {
        const show = window.__studio.ops.newShow({ name: 'Kept', starter: false });
        window.__studio.ops.newShow({ name: 'Gone', starter: false, open: false });
        window.__studio.update((d: any) => (d.shows = d.shows.filter((s: any) => s.name !== 'Gone')));
        window.__studio.setUi({ view: 'editor', showId: 'show_missing' });
        return show.id;
      });
      // The change above is waiting for its timer; losing the focus writes it before this call returns.
      const saved = await page.evaluate(() => {
        window.__studio.update((d: any) => (d.shows[0].name = 'Kept and renamed'));
        window.dispatchEvent(new Event('blur'));
        return JSON.parse(localStorage.getItem('vansig-studio-state') ?? '{}').shows?.map((x: any) => x.name);
      });
      expect(saved).toEqual(['Kept and renamed']);
      expect(await page.getByRole('heading', { name: 'My shows' }).count()).toBe(1);
      expect(await page.locator('nav[aria-label="Main"]').count()).toBe(1);
    });
  });
});
