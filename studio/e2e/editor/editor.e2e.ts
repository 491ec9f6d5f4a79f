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
