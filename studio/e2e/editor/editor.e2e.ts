// The show editor in Chromium, walked the way a shop owner uses it; assertions are on what is drawn.
import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openStudio, seriousAxeFindings, stopServer, type StudioPage } from '../browser/harness';
import { canvasBox, canvasColours, canvasPrint, dragBy, makeShow, onScreen, openShow, shot, state, ui } from './helpers';

afterAll(stopServer);

async function withStudio(run: (s: StudioPage) => Promise<void>, viewport = { width: 1440, height: 900 }) {
  const studio = await openStudio({ mock: { speed: 20, drives: [] }, viewport });
  try {
    await run(studio);
    expect(studio.errors).toEqual([]);
  } finally {
    await studio.close();
  }
}

const pastGuard = (page: Page) => page.waitForTimeout(400);

describe('from the wizard into the editor', () => {
  it('ends in the editor with the canvas drawn and the first slide selected', async () => {
    await withStudio(async ({ page }) => {
      await page.getByRole('button', { name: /^Wide/ }).click();
      await pastGuard(page);
      await page.getByRole('button', { name: /Restaurant, café or bar/ }).click();
      await pastGuard(page);
      await page.getByRole('button', { name: /With ready-made slides/ }).click();
      await expect.poll(() => page.locator('.slide-canvas').count()).toBe(1);
      await expect.poll(() => canvasColours(page)).toBeGreaterThan(20);
      const show = await openShow(page);
      expect((await ui(page)).slideId).toBe(show.slides[0].id);
      await expect.poll(() => page.getByText('Slide 1 of 4').isVisible()).toBe(true);
      expect(await page.locator('.strip-tile[aria-current="true"] b').textContent()).toBe('1');
      expect(await page.getByText('This page is not ready yet').count()).toBe(0);
      expect(await page.locator('.editor-count').textContent()).toBe('4 slides \u00B7 plays for 40 seconds, then starts again');
      await expect.poll(() => page.locator('.coach').textContent()).toContain('Click our example words on this slide and type your own.');
      expect(await seriousAxeFindings(page)).toEqual([]);
      await shot(page, 'editor-designed-slide');
      // The page still answers: the next slide is a click away.
      await page.locator('.strip-tile').nth(1).click();
      await expect.poll(() => page.getByText('Slide 2 of 4').isVisible()).toBe(true);
    });
  });
});

/** A wide show with one designed slide: example words, a shape and a phone code, and a second plain slide. */
async function fixtureShow(page: Page): Promise<void> {
  await makeShow(page, { name: 'Bakery', w: 1920, h: 1080, starter: false, theme: 'ink', trade: 'food', open: false });
  await page.evaluate(() => {
    const { ops, update } = window.__studio;
    const design = (els: unknown[]) => ({ id: 'sl_' + Math.random().toString(36).slice(2), type: 'design', rule: null, name: '', seconds: null, doc: { theme: 'ink', bg: { type: 'color', color: '#15171A' }, els } });
    const slides = [
      design([
        { id: 'words', type: 'text', x: 200, y: 200, w: 600, h: 200, text: 'Example words', size: 90, color: '#FFFFFF', ex: true },
        { id: 'box', type: 'rect', x: 1000, y: 600, w: 300, h: 200, fill: '#FF4F18' },
        { id: 'code', type: 'qr', x: 1400, y: 100, w: 300, h: 300, value: 'https://bakery.test/' },
      ]),
      design([{ id: 'w2', type: 'text', x: 100, y: 100, w: 800, h: 200, text: 'Second', size: 80 }]),
      design([{ id: 'w3', type: 'text', x: 100, y: 100, w: 800, h: 200, text: 'Third', size: 80 }]),
      design([{ id: 'w4', type: 'text', x: 100, y: 100, w: 800, h: 200, text: 'Fourth', size: 80 }]),
    ];
    // Put in place without an undo step, then opened as a user opens it: with an empty history.
    update((d: any) => {
      d.shows[0].slides = slides;
    });
    ops.openShow(window.__studio.getState().shows[0].id);
  });
  await expect.poll(() => canvasColours(page)).toBeGreaterThan(3);
}

const element = async (page: Page, id: string) => (await openShow(page)).slides[0].doc.els.find((e: any) => e.id === id);
const canUndo = (page: Page) => page.getByRole('button', { name: 'Undo' }).isEnabled();

describe('changing a designed slide', () => {
  it('replaces the example words with what is typed after a click on them', async () => {
    await withStudio(async ({ page }) => {
      await fixtureShow(page);
      const before = await canvasPrint(page);
      await page.mouse.click(...Object.values(await onScreen(page, 500, 300)) as [number, number]);
      await expect.poll(async () => (await ui(page)).elId).toBe('words');
      expect(await page.locator('.canvas-hint').textContent()).toBe('Just type to change these words. Drag to move them.');
      await shot(page, 'editor-element-selected');
      await page.keyboard.type('Fresh bread');
      await expect.poll(async () => (await element(page, 'words')).text).toBe('Fresh bread');
      expect((await element(page, 'words')).ex).toBeUndefined();
      await expect.poll(() => canvasPrint(page)).not.toBe(before);
      // The first Escape leaves the words box for the element on the canvas, the second lets it go.
      await page.keyboard.press('Escape');
      await expect.poll(() => page.evaluate(() => document.activeElement?.classList.contains('el-key'))).toBe(true);
      expect((await ui(page)).elId).toBe('words');
      await page.keyboard.press('Escape');
      await expect.poll(async () => (await ui(page)).elId).toBeNull();
      expect(await seriousAxeFindings(page)).toEqual([]);
    });
  });

  it('moves an element by a drag as one undo step, and a press that moves under 3 px changes nothing', async () => {
    await withStudio(async ({ page }) => {
      await fixtureShow(page);
      const { scale } = await canvasBox(page);
      const at = await onScreen(page, 1150, 700);
      await dragBy(page, at, 2, 0);
      expect(await element(page, 'box')).toMatchObject({ x: 1000, y: 600 });
      expect((await ui(page)).elId).toBe('box');
      expect(await canUndo(page)).toBe(false);

      await dragBy(page, at, 100, 50, true, 12);
      const moved = await element(page, 'box');
      expect(Math.abs(moved.x - (1000 + 100 / scale))).toBeLessThanOrEqual(1);
      expect(Math.abs(moved.y - (600 + 50 / scale))).toBeLessThanOrEqual(1);
      await page.getByRole('button', { name: 'Undo' }).click();
      expect(await element(page, 'box')).toMatchObject({ x: 1000, y: 600 });
      expect(await canUndo(page)).toBe(false);
    });
  });

  it('shows the same picture during a drag as the whole slide drawn after it, with what lies over the element kept on top', async () => {
    await withStudio(async ({ page }) => {
      await fixtureShow(page);
      const { scale } = await canvasBox(page);
      // The shape is dragged under the phone code (drawn after it) and partly off the slide's right edge.
      await dragBy(page, await onScreen(page, 1150, 700), 400 * scale, -450 * scale, false, 8);
      await expect.poll(() => page.locator('.slide-layer:visible').count()).toBeGreaterThan(0);
      // What the stacked canvases show, kept in the page: once during the drag, then compared after it.
      const compose = () =>
        page.evaluate(() => {
          const main = document.querySelector<HTMLCanvasElement>('.slide-canvas')!;
          const k = main.width / main.getBoundingClientRect().width;
          const all = document.createElement('canvas');
          all.width = main.width;
          all.height = main.height;
          const ctx = all.getContext('2d')!;
          ctx.drawImage(main, 0, 0);
          for (const layer of document.querySelectorAll<HTMLCanvasElement>('.slide-layer')) {
            if (getComputedStyle(layer).display !== 'none') ctx.drawImage(layer, Math.round(parseFloat(layer.style.left || '0') * k), Math.round(parseFloat(layer.style.top || '0') * k));
          }
          const now = ctx.getImageData(0, 0, all.width, all.height).data;
          const w = window as unknown as { during?: Uint8ClampedArray };
          if (!w.during) {
            w.during = now;
            return 0;
          }
          // Pixels that differ by more than rounding: a layer one pixel out shows along its edges.
          let off = 0;
          for (let i = 0; i < now.length; i += 4) {
            if (Math.max(...[0, 1, 2, 3].map((c) => Math.abs(now[i + c] - w.during![i + c]))) > 6) off++;
          }
          return now.length === w.during.length ? off : Infinity;
        });
      await compose();
      await page.mouse.up();
      await expect.poll(() => page.locator('.slide-layer:visible').count()).toBe(0);
      expect(await compose()).toBeLessThan(20);
      // The shape did land under the code's white square, and the code still shows over it.
      const box = await element(page, 'box');
      expect(box.x + box.w).toBeGreaterThan(1400);
      expect(box.y).toBeLessThan(400);
    });
  });

  it('snaps 7 screen pixels from the centre line with a green guide, and not 9', async () => {
    await withStudio(async ({ page }) => {
      await fixtureShow(page);
      const { scale } = await canvasBox(page);
      const at = await onScreen(page, 1150, 700);
      // The box's centre is at 1150; the slide's centre line at 960.
      await dragBy(page, at, (960 - 1150) * scale + 7, 0, false);
      await expect.poll(() => page.locator('.guide-v').count()).toBe(1);
      expect(await element(page, 'box')).toMatchObject({ x: 810 });
      await page.mouse.up();
      await expect.poll(() => page.locator('.guide-v').count()).toBe(0);
      expect((await element(page, 'box')).x).toBe(810);

      const centred = await onScreen(page, 960, 700);
      await dragBy(page, centred, 9, 0, false);
      expect(await page.locator('.guide-v').count()).toBe(0);
      expect((await element(page, 'box')).x).toBe(810 + Math.round(9 / scale));
      await page.mouse.up();
    });
  });

  it('leaves 24 px when the left handle is pulled past the right edge, and keeps a phone code square', async () => {
    await withStudio(async ({ page }) => {
      await fixtureShow(page);
      const { scale } = await canvasBox(page);
      await page.mouse.click(...Object.values(await onScreen(page, 1150, 700)) as [number, number]);
      const west = await page.locator('.handle-w').boundingBox();
      await dragBy(page, { x: west!.x + 7, y: west!.y + 7 }, 500 * scale, 0);
      expect(await element(page, 'box')).toMatchObject({ x: 1276, w: 24, y: 600, h: 200 });

      await page.mouse.click(...Object.values(await onScreen(page, 1550, 250)) as [number, number]);
      await expect.poll(async () => (await ui(page)).elId).toBe('code');
      const east = await page.locator('.handle-e').boundingBox();
      await dragBy(page, { x: east!.x + 7, y: east!.y + 7 }, 60, 0);
      const code = await element(page, 'code');
      expect(code.w).toBe(code.h);
      expect(code.w).toBeGreaterThan(300);
      expect(code).toMatchObject({ x: 1400, y: 100 });
    });
  });

  it('nudges with the arrow keys, removes with Delete, and copies a slide with Ctrl+D', async () => {
    await withStudio(async ({ page }) => {
      await fixtureShow(page);
      await page.mouse.click(...Object.values(await onScreen(page, 1150, 700)) as [number, number]);
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Shift+ArrowDown');
      expect(await element(page, 'box')).toMatchObject({ x: 1001, y: 610 });
      await page.keyboard.press('Delete');
      expect(await element(page, 'box')).toBeUndefined();
      await page.keyboard.press('Control+z');
      expect(await element(page, 'box')).toMatchObject({ x: 1001, y: 610 });
      await page.keyboard.press('Control+z');
      expect(await element(page, 'box')).toMatchObject({ x: 1000, y: 600 });
      await page.keyboard.press('Control+y');
      expect(await element(page, 'box')).toMatchObject({ x: 1001, y: 610 });

      await page.keyboard.press('Escape');
      await page.keyboard.press('Control+d');
      expect((await openShow(page)).slides).toHaveLength(5);
      await expect.poll(() => page.getByText('Slide 2 of 5').isVisible()).toBe(true);
    });
  });
});

describe('the slide strip', () => {
  const texts = async (page: Page) => (await openShow(page)).slides.map((s: any) => s.doc.els[0].text ?? s.doc.els[0].id);

  it('reorders by dragging a thumbnail to the orange bar and by the keyboard', async () => {
    await withStudio(async ({ page }) => {
      await fixtureShow(page);
      const tiles = page.locator('.strip-tile');
      const first = (await tiles.nth(0).boundingBox())!;
      const third = (await tiles.nth(2).boundingBox())!;
      const fourth = (await tiles.nth(3).boundingBox())!;
      // Between the third and the fourth thumbnail.
      const target = (third.x + third.width + fourth.x) / 2;
      await dragBy(page, { x: first.x + first.width / 2, y: first.y + first.height / 2 }, target - (first.x + first.width / 2), 0, false, 10);
      await expect.poll(() => page.locator('.strip-bar').count()).toBe(1);
      await page.mouse.up();
      expect(await texts(page)).toEqual(['Second', 'Third', 'Example words', 'Fourth']);
      await expect.poll(() => page.getByText('Slide 3 of 4').isVisible()).toBe(true);

      await page.getByRole('button', { name: 'Move later' }).focus();
      await page.keyboard.press('Enter');
      expect(await texts(page)).toEqual(['Second', 'Third', 'Fourth', 'Example words']);
      await page.locator('.strip-tile').nth(3).focus();
      await page.keyboard.press('ArrowLeft');
      await expect.poll(() => page.getByText('Slide 3 of 4').isVisible()).toBe(true);
      await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('aria-current'))).toBe('true');
    });
  });

  it('removes a slide with Backspace and offers Undo', async () => {
    await withStudio(async ({ page }) => {
      await fixtureShow(page);
      await page.locator('.strip-tile').nth(1).click();
      await page.keyboard.press('Backspace');
      expect(await texts(page)).toEqual(['Example words', 'Third', 'Fourth']);
      const toast = page.getByText('Slide 2 was removed');
      await expect.poll(() => toast.isVisible()).toBe(true);
      await page.getByRole('button', { name: 'Undo', exact: true }).last().click();
      expect(await texts(page)).toEqual(['Example words', 'Second', 'Third', 'Fourth']);
    });
  });
});

describe('the keyboard alone', () => {
  it('picks a slide, picks and changes an element, adds a ready-made slide and watches the show', async () => {
    await withStudio(async ({ page }) => {
      await fixtureShow(page);
      // To the parts of the slide on the canvas, with Tab only.
      await page.locator('body').focus();
      for (let i = 0; i < 40; i++) {
        await page.keyboard.press('Tab');
        if (await page.evaluate(() => document.activeElement?.classList.contains('el-key'))) break;
      }
      expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Words: Example words');
      await page.keyboard.press('Enter');
      await expect.poll(async () => (await ui(page)).elId).toBe('words');
      await page.keyboard.type('Hot coffee');
      await expect.poll(async () => (await element(page, 'words')).text).toBe('Hot coffee');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await expect.poll(async () => (await ui(page)).elId).toBeNull();

      await page.getByRole('button', { name: /A ready-made slide/ }).focus();
      await page.keyboard.press('Enter');
      const dialog = page.getByRole('dialog', { name: 'Add a ready-made slide' });
      await expect.poll(() => dialog.isVisible()).toBe(true);
      await page.keyboard.press('Escape');
      await expect.poll(() => dialog.count()).toBe(0);

      await page.locator('.strip-tile').first().focus();
      await page.keyboard.press('ArrowRight');
      await expect.poll(() => page.getByText('Slide 2 of 4').isVisible()).toBe(true);
      await page.keyboard.press('Space');
      await expect.poll(() => page.getByRole('dialog', { name: /plays on your screen/ }).isVisible()).toBe(true);
      expect(await page.locator('.preview-pos').textContent()).toBe('Slide 2 of 4');
      await page.keyboard.press('Escape');
      await expect.poll(() => page.getByRole('dialog', { name: /plays on your screen/ }).count()).toBe(0);
    });
  });
});
