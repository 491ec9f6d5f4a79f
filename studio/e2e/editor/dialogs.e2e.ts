// Adding slides (the file chooser and the ready-made slides) and watching the show, in Chromium.
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openStudio, seriousAxeFindings, stopServer, type StudioPage } from '../browser/harness';
import { canvasColours, canvasPrint, makeShow, openShow, shot, ui } from './helpers';

afterAll(stopServer);

async function withStudio(run: (s: StudioPage) => Promise<void>) {
  const studio = await openStudio({ mock: { speed: 20, drives: [] }, viewport: { width: 1440, height: 900 } });
  try {
    await run(studio);
    expect(studio.errors).toEqual([]);
  } finally {
    await studio.close();
  }
}

/** Three short designed slides (2, 1 and 1 seconds); the third only on Saturday mornings. */
async function threeSlides(page: Page, rules: Array<object | null> = [null, null, { days: ['sat'], from: '08:00', to: '11:00' }]) {
  await makeShow(page, { name: 'Bakery', w: 1920, h: 1080, starter: false, theme: 'ink', trade: 'food', open: false });
  await page.evaluate((rules) => {
    const colours = ['#D7263D', '#0B2545', '#28C76F'];
    const slides = rules.map((rule, i) => ({
      id: `slide${i + 1}`, type: 'design', rule, name: '', seconds: i === 0 ? 2 : 1,
      doc: { theme: 'ink', bg: { type: 'color', color: colours[i] }, els: [{ id: `t${i}`, type: 'text', x: 100, y: 100, w: 1200, h: 300, text: `Slide number ${i + 1}`, size: 120 }] },
    }));
    window.__studio.update((d: any) => {
      d.shows[0].slides = slides;
    });
    window.__studio.ops.openShow(window.__studio.getState().shows[0].id);
  }, rules);
  await expect.poll(() => canvasColours(page)).toBeGreaterThan(3);
}

const preview = (page: Page) => page.getByRole('dialog', { name: /plays on your screen/ });

describe('watching the show', () => {
  it('plays, fades, pauses, answers its keys, and pretends a Saturday morning', async () => {
    await withStudio(async ({ page }) => {
      await threeSlides(page);
      await page.getByRole('button', { name: 'Watch it' }).click();
      await expect.poll(() => preview(page).isVisible()).toBe(true);
      expect(await page.getByRole('heading', { name: 'This is how \u201CBakery\u201D plays on your screen' }).isVisible()).toBe(true);
      await expect.poll(() => page.locator('.stage-layer canvas').count()).toBeGreaterThan(0);
      expect(await page.locator('.preview-pos').textContent()).toBe('Slide 1 of 3');

      // After its second the next slide fades in over the first: two layers, the new one part-way.
      const fading = () =>
        page.evaluate(() => {
          const layers = [...document.querySelectorAll('.stage-layer')];
          const timing = layers.length === 2 ? layers[1].getAnimations()[0]?.effect?.getComputedTiming() : undefined;
          return timing ? { duration: timing.duration, easing: timing.easing } : null;
        });
      await expect.poll(fading, { interval: 10, timeout: 10_000 }).toEqual({ duration: 600, easing: 'linear' });
      expect(await page.locator('.preview-pos').textContent()).toBe('Slide 2 of 3');
      await expect.poll(() => page.locator('.stage-layer').count(), { timeout: 5_000 }).toBe(1);
      expect(await seriousAxeFindings(page)).toEqual([]);
      await shot(page, 'preview');

      await page.getByRole('button', { name: 'Pause' }).click();
      const at = await page.locator('.preview-pos').textContent();
      await page.waitForTimeout(1600);
      expect(await page.locator('.preview-pos').textContent()).toBe(at);
      await page.keyboard.press('ArrowRight');
      expect(await page.locator('.preview-pos').textContent()).not.toBe(at);
      await page.keyboard.press('ArrowLeft');
      expect(await page.locator('.preview-pos').textContent()).toBe(at);
      await page.keyboard.press('Space');
      expect(await page.getByRole('button', { name: 'Pause' }).isVisible()).toBe(true);
      await page.keyboard.press('Space');
      expect(await page.getByRole('button', { name: 'Play' }).isVisible()).toBe(true);

      await page.getByRole('switch', { name: 'Pretend it is' }).click();
      await page.getByLabel('Day of the week').selectOption('sat');
      await page.getByLabel('Time of day').fill('09:00');
      await expect.poll(() => page.locator('.chip').textContent()).toBe('3 of 3 slides show then');
      expect(await page.locator('.preview-pos').textContent()).toBe('Slide 1 of 3');
      await page.getByLabel('Day of the week').selectOption('mon');
      await expect.poll(() => page.locator('.chip').textContent()).toBe('2 of 3 slides show then');
      expect(await page.locator('.dot').count()).toBe(2);

      await page.keyboard.press('Escape');
      await expect.poll(() => preview(page).count()).toBe(0);
      await page.locator('.strip-tile').nth(2).click();
      await expect.poll(() => page.getByText('Slide 3 of 3').isVisible()).toBe(true);
    });
  });

  it('says the screen stays dark when no slide shows at the pretended time, and Space opens it from the selected slide', async () => {
    await withStudio(async ({ page }) => {
      await threeSlides(page, [{ days: ['sat'] }, { days: ['sun'] }, { days: ['sat'] }]);
      await page.locator('.strip-tile').nth(1).click();
      await page.keyboard.press('Space');
      await expect.poll(() => preview(page).isVisible()).toBe(true);
      expect(await page.locator('.preview-pos').textContent()).toBe('Slide 2 of 3');
      await page.getByRole('switch', { name: 'Pretend it is' }).click();
      await page.getByLabel('Day of the week').selectOption('wed');
      await expect.poll(() => page.getByText('No slide is set to show at this time. The screen stays dark.').isVisible()).toBe(true);
      expect(await page.locator('.preview-pos').textContent()).toBe('Nothing shows at this time');
      expect(await page.getByRole('button', { name: 'Next slide' }).isDisabled()).toBe(true);
      await page.getByRole('button', { name: 'Close' }).click();
      await expect.poll(() => preview(page).count()).toBe(0);
    });
  });
});

describe('adding slides', () => {
  it('adds a ready-made slide in the show\u2019s colours after the selected slide', async () => {
    await withStudio(async ({ page }) => {
      await threeSlides(page, [null, null, null]);
      await page.getByRole('button', { name: /A ready-made slide/ }).click();
      const dialog = page.getByRole('dialog', { name: 'Add a ready-made slide' });
      await expect.poll(() => dialog.isVisible()).toBe(true);
      await dialog.getByRole('radio', { name: 'Colors: Deep blue' }).click();
      await expect.poll(async () => (await openShow(page)).theme).toBe('ocean');
      await expect.poll(() => dialog.locator('.thumb img').count()).toBeGreaterThan(8);
      expect(await seriousAxeFindings(page)).toEqual([]);
      await shot(page, 'add-slide-dialog');
      await dialog.getByRole('button', { name: 'Show all ready-made slides' }).click();
      await expect.poll(() => dialog.getByTitle('Add \u201CCongratulations\u201D to your show').count()).toBe(1);
      await dialog.getByTitle(/^Add .Opening hours. to your show$/).click();
      await expect.poll(() => dialog.count()).toBe(0);
      const show = await openShow(page);
      expect(show.slides.map((s: any) => s.doc.template ?? s.id)).toEqual(['slide1', 'hours', 'slide2', 'slide3']);
      expect(show.slides[1].doc.theme).toBe('ocean');
      expect((await ui(page)).slideId).toBe(show.slides[1].id);
      await expect.poll(() => page.getByText('Slide 2 of 4').isVisible()).toBe(true);
    });
  });

  it('adds pictures through the file chooser, and a slide whose picture is missing stays removable', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'editor-pictures-'));
    const file = join(dir, 'shopfront.png');
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=1600x900', '-frames:v', '1', file]);
    await withStudio(async ({ page }) => {
      await threeSlides(page, [null, null, null]);
      const before = await canvasPrint(page);
      const chooser = page.waitForEvent('filechooser');
      await page.getByRole('button', { name: /Pictures or videos/ }).click();
      await (await chooser).setFiles([file]);
      await expect.poll(async () => (await openShow(page)).slides.length, { timeout: 20_000 }).toBe(4);
      const show = await openShow(page);
      expect(show.slides[1].type).toBe('image');
      expect((await ui(page)).slideId).toBe(show.slides[1].id);
      await expect.poll(() => canvasColours(page)).toBeGreaterThan(50);
      expect(await canvasPrint(page)).not.toBe(before);
      await shot(page, 'editor-picture-slide');

      await page.evaluate(() => window.__studio.update((d: any) => {
        d.library = {};
      }));
      await expect.poll(() => page.locator('.coach').textContent()).toContain('Slide 2: the picture is missing.');
      expect(await page.locator('.strip-tile').count()).toBe(4);
      await page.getByRole('button', { name: 'Remove', exact: true }).click();
      expect((await openShow(page)).slides).toHaveLength(3);
      await expect.poll(() => page.locator('.coach').textContent()).toContain('Your show is ready.');
    });
  });
});
