// The publish dialog in Chromium on the browser fallback, with `__mock` drives standing in for cards.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import { OUTPUT, openStudio, seriousAxeFindings, stopServer, type StudioPage } from '../browser/harness';
import '../browser/globals.d';
import { makeShow } from './make_show';

afterAll(stopServer);

const SHOTS = join(OUTPUT, 'screenshots', 'chromium');
const card = (over: Record<string, unknown> = {}) => ({
  letter: 'E:', label: 'SD CARD', fs: 'exFAT', total: 31_900_000_000, free: 29_400_000_000, removable: true, serial: 7, show: null, ...over,
});

const dialog = (page: Page) => page.getByRole('dialog');

async function checkPhase(page: Page, name: string): Promise<void> {
  await mkdir(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, `publish-${name}.png`) });
  expect(await seriousAxeFindings(page), `axe in phase ${name}`).toEqual([]);
}

/** The page behind answers again: the rail takes the user to help. */
async function pageAnswers(page: Page): Promise<void> {
  await page.locator('nav[aria-label="Main"]').getByText('Help', { exact: true }).click();
  await expect.poll(() => page.evaluate(() => window.__studio.ui().view)).toBe('help');
}

async function openFromMyShows(page: Page, showName: string): Promise<void> {
  const row = page.locator('.show-card', { hasText: showName });
  await row.getByRole('button', { name: /Put it on my screen|Put it on again|Update my screen/ }).click();
  await expect.poll(() => dialog(page).getByRole('heading', { name: `Put \u201C${showName}\u201D on your screen` }).isVisible()).toBe(true);
  await chooseCard(page);
}

/** With no way used before, the dialog asks which way; these tests take the card. */
async function chooseCard(page: Page): Promise<void> {
  const way = dialog(page).getByRole('radio', { name: /On a memory card or USB stick/ });
  if ((await way.count()) > 0 && (await way.getAttribute('aria-checked')) !== 'true') await way.click();
}

describe('publish dialog', () => {
  let s: StudioPage;

  it('writes a show onto a card from My shows: progress, checks, eject and the result', async () => {
    s = await openStudio({ mock: { speed: 0.5, drives: [card(), card({ letter: 'C:', label: '', removable: false, fs: 'NTFS' })] } });
    const { page } = s;
    try {
      const id = await makeShow(page, 'Lunch menu', 3, true);
      await openFromMyShows(page, 'Lunch menu');
      await expect.poll(() => dialog(page).getByText(/^3 slides · plays for 30 seconds, then starts again$/).isVisible()).toBe(true);
      const go = dialog(page).getByRole('button', { name: 'Copy the show onto SD CARD (E:)' });
      await expect.poll(() => go.isEnabled()).toBe(true);
      // The fixed disk stays out of the list until asked for.
      expect(await dialog(page).getByRole('radio', { name: /Disk \(C:\)/ }).count()).toBe(0);
      await checkPhase(page, 'choose-card');

      await go.click();
      await expect.poll(() => dialog(page).getByText('Leave the card or stick in the computer until this finishes.').isVisible()).toBe(true);
      await expect.poll(() => dialog(page).getByText('3 slides ready').isVisible(), { timeout: 15_000 }).toBe(true);
      await expect.poll(() => page.locator('.pub-step-run .pub-bar[aria-valuenow]').count()).toBe(1);
      // The running step's ring turns.
      const turn = () => page.locator('.pub-step-run .spin').evaluate((el) => getComputedStyle(el).getPropertyValue('--spin-turn'));
      const firstTurn = await turn();
      await expect.poll(turn).not.toBe(firstTurn);
      // No Close while the card is written.
      expect(await dialog(page).getByRole('button', { name: 'Close' }).count()).toBe(0);
      await checkPhase(page, 'work');

      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Ready to take to your screen' }).isVisible(), { timeout: 20_000 }).toBe(true);
      await expect.poll(() => dialog(page).textContent()).toContain('3 slides copied onto SD CARD (E:), and every one checked.');
      expect(await dialog(page).getByText('Take the card or stick out of the computer. It is safe now.').isVisible()).toBe(true);
      await checkPhase(page, 'done-card');

      const written = await page.evaluate(() => (globalThis as any).__mock.lastCard);
      expect(written.files).toHaveLength(5);
      expect(written.files.filter((f: { name: string }) => /^00[123]-.*_10s\.jpg$/.test(f.name))).toHaveLength(3);
      expect(written.files.map((f: { name: string }) => f.name)).toEqual(expect.arrayContaining(['README.txt', 'settings.json']));
      const record = await page.evaluate((id) => {
        const d = window.__studio.getState();
        return { published: d.shows.find((x: any) => x.id === id).published, lastVia: d.prefs.lastVia };
      }, id);
      expect(record.published).toMatchObject({ via: 'card', drive: 'E:', version: expect.stringMatching(/^\d{8}-\d{6}-[0-9a-f]{4}$/) });
      expect(record.lastVia).toBe('card');

      await dialog(page).getByRole('button', { name: 'Done' }).click();
      expect(await dialog(page).count()).toBe(0);
      await pageAnswers(page);
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });

  it('blocks a show with a missing picture and says why; Show me opens the slide', async () => {
    s = await openStudio({ mock: { speed: 5, drives: [card()] } });
    const { page } = s;
    try {
      const id = await makeShow(page, 'Broken', 2, true);
      await page.evaluate((id) => {
        window.__studio.update((d: any) => {
          d.shows.find((x: any) => x.id === id).slides.push({ id: 'gone-pic', type: 'image', media: 'nothing-here', fit: 'cover', bg: '#000', seconds: null, rule: null, name: '' });
        });
      }, id);
      await openFromMyShows(page, 'Broken');
      const box = dialog(page).locator('.pub-box-stop');
      await expect.poll(() => box.isVisible()).toBe(true);
      expect(await box.textContent()).toContain('Fix this first');
      expect(await box.textContent()).toContain('Slide 3: the picture is missing.');
      await expect.poll(() => dialog(page).getByRole('radio', { name: /SD CARD \(E:\)/ }).isVisible()).toBe(true);
      expect(await dialog(page).getByRole('button', { name: /Copy the show onto/ }).isDisabled()).toBe(true);
      await dialog(page).getByRole('button', { name: 'More options' }).click();
      expect(await dialog(page).getByRole('button', { name: /Save the show as a folder/ }).isDisabled()).toBe(true);
      await checkPhase(page, 'choose-stop');

      await box.getByRole('button', { name: 'Show me' }).click();
      expect(await dialog(page).count()).toBe(0);
      const ui = await page.evaluate(() => window.__studio.ui());
      expect(ui).toMatchObject({ view: 'editor', showId: id, slideId: 'gone-pic', elId: null, modal: null });
    } finally {
      await s.close();
    }
  });

  it('lists reminders of example words, first one at a time, and copies only on the plain button', async () => {
    s = await openStudio({ mock: { speed: 5, drives: [card({ label: 'KINGSTON DATATRAVELER 3.0 XL', fs: 'NTFS' })] } });
    const { page } = s;
    try {
      await makeShow(page, 'Starter', 4, false);
      await openFromMyShows(page, 'Starter');
      const box = dialog(page).locator('.pub-box-unsure');
      await expect.poll(() => box.isVisible()).toBe(true);
      expect(await box.textContent()).toMatch(/Have a look first\. \d+ slides still have our made-up example words\. People would read them on your screen\./);
      expect(await box.locator('li').count()).toBe(1);
      expect(await box.getByRole('button', { name: /^Show me slide 1$/ }).getAttribute('class')).toContain('btn-primary');
      await box.getByRole('button', { name: 'See the whole list' }).click();
      expect(await box.locator('li').count()).toBeGreaterThan(1);
      expect(await box.locator('.btn-primary').count()).toBe(1);
      await checkPhase(page, 'choose-reminders');
      await box.getByRole('button', { name: 'Show only the first' }).click();
      expect(await box.locator('li').count()).toBe(1);

      const go = dialog(page).getByRole('button', { name: 'Copy it with our example words' });
      await expect.poll(() => go.isEnabled()).toBe(true);
      expect(await go.getAttribute('class')).not.toContain('btn-primary');
      expect(await dialog(page).getByText(/^Many screens cannot read this one\./).isVisible()).toBe(true);
      // Something holds the card open at first: the result says what to do and offers to try again.
      await page.evaluate(() => {
        const b = window.__studio.backend as any;
        const eject = b.eject;
        let calls = 0;
        b.eject = (letter: string) => (++calls === 1 ? Promise.resolve(false) : eject(letter));
      });
      await go.click();
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Ready to take to your screen' }).isVisible(), { timeout: 20_000 }).toBe(true);
      expect(await dialog(page).textContent()).toContain('Windows is still using it. Close any window that shows what is on it, then press Make it safe to take out.');
      expect(await dialog(page).textContent()).toContain('The show is already completely written, so taking it out now does it no harm either.');
      await checkPhase(page, 'done-held');
      await dialog(page).getByRole('button', { name: 'Make it safe to take out' }).click();
      await expect.poll(() => dialog(page).getByText('Take the card or stick out of the computer. It is safe now.').isVisible(), { timeout: 10_000 }).toBe(true);
      expect(await dialog(page).getByRole('button', { name: 'Make it safe to take out' }).count()).toBe(0);
    } finally {
      await s.close();
    }
  });

  it('shows the error screen when the card is pulled during the write, and a second try works without building again', async () => {
    s = await openStudio({ mock: { speed: 0.25, drives: [card()] } });
    const { page } = s;
    try {
      await makeShow(page, 'Pulled', 3, true);
      await page.evaluate(() => {
        const b = window.__studio.backend as any;
        const begin = b.stageBegin;
        (window as any).__stages = 0;
        b.stageBegin = () => ((window as any).__stages++, begin());
      });
      await openFromMyShows(page, 'Pulled');
      const go = dialog(page).getByRole('button', { name: 'Copy the show onto SD CARD (E:)' });
      await expect.poll(() => go.isEnabled()).toBe(true);
      await go.click();
      await expect.poll(() => dialog(page).locator('.pub-step-run', { hasText: 'Copying them onto' }).count(), { timeout: 15_000 }).toBe(1);
      await page.evaluate(() => {
        const m = (globalThis as any).__mock;
        m.saved = m.drives;
        m.drives = [];
      });
      const alert = dialog(page).getByRole('alert');
      await expect.poll(() => alert.isVisible(), { timeout: 20_000 }).toBe(true);
      expect(await alert.textContent()).toBe('That did not work.The card or stick was taken out during the copy, so the show on it is still the old one. Put it back in and try again.');
      await checkPhase(page, 'error');

      await page.evaluate(() => {
        const m = (globalThis as any).__mock;
        m.drives = m.saved;
        m.speed = 5;
      });
      await dialog(page).getByRole('button', { name: 'Try again' }).click();
      await expect.poll(() => go.isEnabled()).toBe(true);
      await go.click();
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Ready to take to your screen' }).isVisible(), { timeout: 20_000 }).toBe(true);
      expect(await page.evaluate(() => (window as any).__stages)).toBe(1);
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });

  it('saves the show as a folder', async () => {
    s = await openStudio({ mock: { speed: 5, drives: [] } });
    const { page } = s;
    try {
      const id = await makeShow(page, 'Folder show', 2, true);
      await openFromMyShows(page, 'Folder show');
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Plug a memory card or USB stick into this computer' }).isVisible()).toBe(true);
      await checkPhase(page, 'choose-no-card');
      await dialog(page).getByRole('button', { name: 'More options' }).click();
      await dialog(page).getByRole('button', { name: /Save the show as a folder on this computer/ }).click();
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Saved' }).isVisible(), { timeout: 20_000 }).toBe(true);
      expect(await dialog(page).textContent()).toContain('The show is saved as a folder named VANTOR_SIGNAGE.');
      expect(await dialog(page).textContent()).toContain('C:\\Users\\You\\Documents\\VANTOR_SIGNAGE');
      await checkPhase(page, 'done-folder');
      const published = await page.evaluate((id) => window.__studio.getState().shows.find((x: any) => x.id === id).published, id);
      expect(published).toMatchObject({ via: 'folder' });
      await dialog(page).getByRole('button', { name: 'Done' }).click();
      await pageAnswers(page);
    } finally {
      await s.close();
    }
  });

  it('opens on the plugged card from the offer, and a fixed disk is written without ejecting', async () => {
    s = await openStudio({ mock: { speed: 5, drives: [card({ letter: 'D:', label: '', removable: false, fs: 'ext4' })] } });
    const { page } = s;
    try {
      await makeShow(page, 'Offered', 2, true);
      await page.waitForTimeout(600); // the first drive poll sees what was in before
      await page.evaluate(() => (globalThis as any).__mock.drives.push({ letter: 'F:', label: 'MY STICK', fs: 'vfat', total: 8e9, free: 7e9, removable: true, serial: 3, show: { name: 'Old one', files: 3, at: 0, link_only: false } }));
      const offer = page.getByRole('complementary', { name: 'A card was plugged in' });
      await expect.poll(() => offer.isVisible(), { timeout: 10_000 }).toBe(true);
      await offer.getByRole('button', { name: 'Copy \u201COffered\u201D onto it' }).click();
      await expect.poll(() => dialog(page).getByRole('radio', { name: /MY STICK \(F:\)/ }).getAttribute('aria-checked')).toBe('true');
      expect(await dialog(page).getByText('It holds \u201COld one\u201D now. The new show takes its place.').isVisible()).toBe(true);
      expect(await dialog(page).getByText('How does the show get to your screen?').count()).toBe(0);

      await dialog(page).getByRole('button', { name: 'More options' }).click();
      await dialog(page).getByRole('button', { name: 'My card or stick is not shown' }).click();
      await dialog(page).getByRole('radio', { name: /Disk \(D:\)/ }).click();
      expect(await dialog(page).getByText(/^This looks like a disk inside the computer/).isVisible()).toBe(true);
      await dialog(page).getByRole('button', { name: 'Copy the show onto this disk (D:)' }).click();
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Ready to take to your screen' }).isVisible(), { timeout: 20_000 }).toBe(true);
      expect(await dialog(page).textContent()).toContain('next to the clock, click the small USB picture, then click Eject.');
      await checkPhase(page, 'done-not-ejected');
      expect(await page.evaluate(() => (globalThis as any).__mock.drives.map((d: any) => d.letter))).toContain('D:');
    } finally {
      await s.close();
    }
  });

  it('opens from the editor, and closing it gives the editor back', async () => {
    s = await openStudio({ mock: { speed: 5, drives: [card()] } });
    const { page } = s;
    try {
      const id = await makeShow(page, 'In the editor', 2, true);
      await page.evaluate((id) => window.__studio.ops.openShow(id), id);
      const publish = page.locator('header').getByRole('button', { name: 'Put it on my screen' });
      await expect.poll(() => publish.isVisible(), { timeout: 10_000 }).toBe(true);
      await publish.click();
      await expect.poll(() => dialog(page).getByRole('heading', { name: 'Put \u201CIn the editor\u201D on your screen' }).isVisible()).toBe(true);
      await chooseCard(page);
      await expect.poll(() => dialog(page).getByRole('button', { name: 'Copy the show onto SD CARD (E:)' }).isEnabled()).toBe(true);
      await page.keyboard.press('Escape');
      expect(await dialog(page).count()).toBe(0);
      // The editor answers again: the same button opens the dialog once more.
      await publish.click();
      await expect.poll(() => dialog(page).isVisible()).toBe(true);
      await dialog(page).getByRole('button', { name: 'Close' }).click();
      expect(await page.evaluate(() => window.__studio.ui())).toMatchObject({ view: 'editor', modal: null });
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });

  it('refuses a dialog this build cannot draw and leaves the page usable', async () => {
    s = await openStudio({ mock: { speed: 5, drives: [] } });
    const { page } = s;
    try {
      await makeShow(page, 'Any', 1, true);
      await page.evaluate(() => window.__studio.setUi({ modal: { type: 'noSuchDialog' } }));
      await expect.poll(() => page.getByText('That window is not part of this version of Studio yet.').isVisible()).toBe(true);
      expect(await page.evaluate(() => window.__studio.ui().modal)).toBeNull();
      expect(await page.locator('[inert]').count()).toBe(0);
      await pageAnswers(page);
    } finally {
      await s.close();
    }
  });
});
