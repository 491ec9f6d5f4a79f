// What the My screens browser tests look at and keep: the rail, dialogs, a screen's card,
// screenshots, and the accessibility check once the page has settled.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { OUTPUT, seriousAxeFindings } from '../browser/harness';

const SHOTS = join(OUTPUT, 'screenshots', 'chromium');

export const shot = async (page: Page, name: string) => {
  await mkdir(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, `${name}.png`) });
};
export const rail = (page: Page) => page.locator('nav[aria-label="Main"]');
export const dialog = (page: Page) => page.getByRole('dialog');
export const card = (page: Page, name: string) => page.locator('article.screen-card', { has: page.getByRole('heading', { name, exact: true }) });

export async function noSeriousFindings(page: Page) {
  // Judged on what the user reads once a dialog has come in, not on a frame of its fade.
  await expect
    .poll(() => page.evaluate(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity)))
    .toBe(true);
  expect(await seriousAxeFindings(page)).toEqual([]);
}
