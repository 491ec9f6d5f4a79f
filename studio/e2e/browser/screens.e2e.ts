// The first-start screens, My shows and help in Chromium, saved beside the real program's pictures
// (test-output/screenshots/app/) so the two engines can be compared side by side.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, expect, it } from 'vitest';
import { OUTPUT, openStudio, stopServer } from './harness';

afterAll(stopServer);

it('walks the welcome screen, the wizard, My shows with three shows and help, with drawn thumbnails', async () => {
  const dir = join(OUTPUT, 'screenshots', 'chromium');
  await mkdir(dir, { recursive: true });
  const { page, errors, close } = await openStudio({ mock: { speed: 20, drives: [] } });
  const shot = (name: string) => page.screenshot({ path: join(dir, `${name}.png`) });
  try {
    await expect.poll(() => page.getByRole('heading', { name: "Let's make your first show." }).isVisible()).toBe(true);
    await shot('welcome');
    await page.getByRole('button', { name: /^Wide/ }).click();
    await expect.poll(() => page.getByRole('heading', { name: 'What kind of place is it?' }).isVisible()).toBe(true);
    await shot('wizard-step2');
    await page.waitForTimeout(400);
    await page.getByRole('button', { name: /Restaurant, café or bar/ }).click();
    await expect.poll(() => page.getByRole('heading', { name: 'How do you want to start?' }).isVisible()).toBe(true);
    await shot('wizard-step3');
    await page.waitForTimeout(400);
    await page.getByRole('button', { name: /With ready-made slides/ }).click();
    await expect.poll(() => page.evaluate(() => window.__studio.ui().view)).toBe('editor');

    await page.evaluate(() => {
      const { ops, setUi } = window.__studio;
      ops.newShow({ name: 'Lunch menu', w: 1080, h: 1920, starter: true, trade: 'food', open: false });
      ops.newShow({ name: 'December', w: 1920, h: 1080, starter: true, trade: 'shop', theme: 'wine', open: false });
      setUi({ view: 'home', showId: null });
    });
    const pictures = page.locator('.show-card .thumb img');
    await expect.poll(() => pictures.count()).toBe(3);
    await expect.poll(() => pictures.evaluateAll((imgs) => imgs.every((i) => (i as HTMLImageElement).complete && (i as HTMLImageElement).naturalWidth > 0))).toBe(true);
    await shot('my-shows');
    await page.locator('nav[aria-label="Main"]').getByText('Help', { exact: true }).click();
    await expect.poll(() => page.evaluate(() => window.__studio.ui().view)).toBe('help');
    await shot('help');
    expect(errors).toEqual([]);
  } finally {
    await close();
  }
});
