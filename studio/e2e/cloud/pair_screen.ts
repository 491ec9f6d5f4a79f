// Pairing the real player from the studio, as a shop owner does: the code read off the screen's
// window, typed into "Connect a screen" on My screens.
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import type { PlayerProgram } from './player';

const UI = { timeout: 20_000 };
// The code's alphabet has 5 and S, 8 and B: a busy machine's blurred frame can read as the other
// one. A person who is told "No screen is showing that code" looks again; so does this, a few times.
const READS = 3;

export async function pairFromStudio(page: Page, player: PlayerProgram, name: string): Promise<void> {
  const dialog = page.getByRole('dialog');
  await page.locator('nav[aria-label="Main"]').getByRole('button', { name: 'My screens' }).click();
  await page.getByRole('button', { name: 'Connect a screen' }).click();
  const box = dialog.getByRole('textbox', { name: 'The code on the screen' });
  await expect.poll(() => box.evaluate((el) => el === document.activeElement), UI).toBe(true);
  const tried: string[] = [];
  for (;;) {
    let code = await player.pairingCode(30_000);
    for (const deadline = Date.now() + 30_000; tried.includes(code) && Date.now() < deadline; ) code = await player.pairingCode(30_000);
    tried.push(code);
    if (tried.length === 1) {
      await page.keyboard.type(code);
      await page.keyboard.press('Tab');
      await page.keyboard.type(name);
    } else {
      await box.fill(code);
      await dialog.getByRole('textbox', { name: 'A name for this screen' }).focus();
    }
    const claimed = page.waitForResponse((r) => r.url().endsWith('/api/v1/screens/claim'), UI);
    await page.keyboard.press('Enter');
    const answer = await claimed;
    if (answer.status() === 201) break;
    if (answer.status() !== 404 || tried.length >= READS) {
      throw new Error(`the claim answered ${answer.status()} for the codes read off the screen, ${tried.join(', ')}; the dialog says: ${await dialog.innerText()}`);
    }
  }
  await expect.poll(() => dialog.getByRole('heading', { name: 'Your screen is connected' }).isVisible(), UI).toBe(true);
  await dialog.getByRole('button', { name: 'Close', exact: true }).last().click();
  await expect.poll(() => dialog.count(), UI).toBe(0);
}

/** From My shows, sends the show over the internet to the screen, as a shop owner does. */
export async function sendFromStudio(page: Page, show: string, screen: string): Promise<void> {
  await page.evaluate(() => window.__studio.setUi({ view: 'home', showId: null }));
  await page.locator('main li.show-card', { hasText: show }).getByRole('button', { name: 'Put it on my screen' }).click();
  await page.getByRole('dialog').getByRole('radio', { name: /Over the internet/ }).click();
  const send = page.getByRole('dialog').getByRole('button', { name: `Send it to ${screen}` });
  await expect.poll(() => send.isEnabled(), UI).toBe(true);
  await send.click();
}

/** Waits for the publish dialog to say the show is on the screen, and closes it. */
export async function sentFromStudio(page: Page): Promise<void> {
  await expect.poll(() => page.getByRole('dialog').getByRole('heading', { name: 'It is on your screen' }).isVisible(), { timeout: 60_000 }).toBe(true);
  await page.getByRole('dialog').getByRole('button', { name: /^(Done|Close)$/ }).last().click();
}
