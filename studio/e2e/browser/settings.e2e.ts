import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openStudio, screenshot, seriousAxeFindings, stopServer } from './harness';

afterAll(stopServer);

const rail = (page: Page) => page.locator('nav[aria-label="Main"]');
const view = (page: Page) => page.evaluate(() => window.__studio.ui().view);

async function withShow(page: Page) {
  await page.evaluate(() => {
    window.__studio.ops.newShow({ name: 'Window', w: 1920, h: 1080, starter: true, trade: 'shop', open: false });
  });
}

describe('settings page', () => {
  it('tells the version and where the shows are kept, looks for a newer version, and leads to help', async () => {
    const s = await openStudio({ mock: { drives: [] } });
    const { page } = s;
    try {
      await withShow(page);
      await rail(page).getByRole('button', { name: 'Settings' }).click();
      await expect.poll(() => page.getByRole('heading', { name: 'Settings', level: 1 }).isVisible()).toBe(true);
      await expect.poll(() => page.locator('.settings-version').innerText()).toMatch(/^version \d+\.\d+\.\d+$/);
      expect(await page.getByText('1 show, with 0 pictures and videos. Everything is saved by itself.').isVisible()).toBe(true);
      await page.getByRole('button', { name: 'Where they are kept' }).click();
      expect(await page.locator('.settings-path').innerText()).toBe('(browser)');
      await page.getByRole('button', { name: 'Look for a newer version' }).click();
      await expect.poll(() => page.getByText('You have the newest version.').isVisible()).toBe(true);
      expect(await seriousAxeFindings(page)).toEqual([]);
      await screenshot(page, 'settings');
      await page.getByRole('button', { name: /Questions and answers/ }).click();
      await expect.poll(() => view(page)).toBe('help');
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });

  it('offers a newer version found at start from the rail, shows the download, and offers it again when the install fails', async () => {
    const s = await openStudio({ mock: { drives: [], speed: 2, update: { version: '9.9.9', fail: 'The download stopped.' } } });
    const { page } = s;
    try {
      await withShow(page);
      // The shell looks six seconds after the first drawing.
      const update = rail(page).getByRole('button', { name: 'Update' });
      await expect.poll(() => update.isVisible(), { timeout: 12_000 }).toBe(true);
      await update.click();
      await expect.poll(() => view(page)).toBe('settings');
      expect(await page.getByText('A newer version is ready.').isVisible()).toBe(true);
      expect(await seriousAxeFindings(page)).toEqual([]);
      await screenshot(page, 'settings-update');
      await page.getByRole('button', { name: 'Get version 9.9.9' }).click();
      await expect.poll(() => page.getByText(/Getting version 9\.9\.9\.\.\. \d+%\. Studio opens again by itself\./).isVisible()).toBe(true);
      await expect.poll(() => page.getByText('The new version did not install: The download stopped.').isVisible(), { timeout: 10_000 }).toBe(true);
      expect(await page.getByRole('button', { name: 'Get version 9.9.9' }).isVisible()).toBe(true);
      // The page still answers.
      await rail(page).getByRole('button', { name: 'My shows' }).click();
      await expect.poll(() => view(page)).toBe('home');
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });
});
