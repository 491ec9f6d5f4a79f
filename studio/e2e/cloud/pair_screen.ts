// Pairing the real player from the studio, as a shop owner does: the code read off the screen's
// window, typed into "Connect a screen" on My screens.
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import type { PlayerProgram } from './player';

const UI = { timeout: 20_000 };

export async function pairFromStudio(page: Page, player: PlayerProgram, name: string): Promise<void> {
  const code = await player.pairingCode(30_000);
  const dialog = page.getByRole('dialog');
  await page.locator('nav[aria-label="Main"]').getByRole('button', { name: 'My screens' }).click();
  await page.getByRole('button', { name: 'Connect a screen' }).click();
  const box = dialog.getByRole('textbox', { name: 'The code on the screen' });
  await expect.poll(() => box.evaluate((el) => el === document.activeElement), UI).toBe(true);
  await page.keyboard.type(code);
  await page.keyboard.press('Tab');
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  await expect.poll(() => dialog.getByRole('heading', { name: 'Your screen is connected' }).isVisible(), UI).toBe(true)
    .catch(async (e) => { throw new Error(`${e.message}; the code read off the screen was ${code}; the dialog says: ${await dialog.innerText()}`); });
  await dialog.getByRole('button', { name: 'Close', exact: true }).last().click();
  await expect.poll(() => dialog.count(), UI).toBe(0);
}
