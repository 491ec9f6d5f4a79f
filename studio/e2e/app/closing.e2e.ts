// Closing the real program right after an edit: the window waits for the page's save, so the
// next start shows the edit.
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, expect, test } from 'vitest';
import { startApp, type AppSession } from './harness';

const root = mkdtempSync(join(tmpdir(), 'vansig-closing-'));
const data = join(root, 'data');
mkdirSync(data, { recursive: true });
afterAll(() => rmSync(root, { recursive: true, force: true }));

const cardNames = (app: AppSession) =>
  app.browser.execute(() => [...document.querySelectorAll('.show-card .show-name')].map((h) => h.textContent));

test('a name changed just before the window is closed is there at the next start', async () => {
  const first = await startApp({ env: { VANSIG_STUDIO_DATA: data } });
  try {
    await first.browser.waitUntil(() => first.browser.execute(() => !!(window as any).__studio?.ops), { timeout: 30_000 });
    await first.browser.execute(() => {
      const { ops, update, setUi } = (window as any).__studio;
      update((d: any) => { d.prefs.welcomed = true; });
      ops.newShow({ name: 'Morning menu', w: 1920, h: 1080, starter: false, open: false });
      setUi({ view: 'home', showId: null });
    });
    // The first save carries the show, so the rename below is the one unsaved change.
    await first.browser.waitUntil(() => {
      try { return readFileSync(join(data, 'studio.json'), 'utf8').includes('Morning menu'); } catch { return false; }
    }, { timeout: 10_000, timeoutMsg: 'the new show was never saved' });
    await first.browser.waitUntil(async () => (await cardNames(first)).includes('Morning menu'), { timeout: 10_000 });

    await (await first.browser.$('.show-card [aria-haspopup="menu"]')).click();
    await (await first.browser.$('//*[@role="menuitem"][normalize-space(.)="Change the name"]')).click();
    const input = await first.browser.$('.text-input');
    await input.waitForDisplayed({ timeout: 5_000 });
    await input.clearValue();
    // Enter saves the new name; the close follows at once, well inside the page's half-second
    // wait before it saves a change.
    await input.setValue('Evening menu\uE007');
    // The driver's own Close Window request, as is: the client's wrapper would then look for
    // another window to switch to.
    const { hostname, port } = first.browser.options as { hostname: string; port: number };
    await fetch(`http://${hostname}:${port}/session/${first.browser.sessionId}/window`, { method: 'DELETE' });
    // Nothing of the close may be left to the page's half-second save timer: the window is gone.
    await first.browser.waitUntil(async () => (await first.browser.getWindowHandles().catch(() => [])).length === 0,
      { timeout: 5_000, timeoutMsg: 'the window did not close' });
  } finally {
    await first.stop();
  }

  const second = await startApp({ env: { VANSIG_STUDIO_DATA: data } });
  try {
    await second.browser.waitUntil(async () => (await cardNames(second)).length > 0, { timeout: 20_000 });
    expect(await cardNames(second)).toEqual(['Evening menu']);
    // The page still answers a click: the card's menu opens.
    await (await second.browser.$('.show-card [aria-haspopup="menu"]')).click();
    await (await second.browser.$('//*[@role="menuitem"][normalize-space(.)="Change the name"]')).waitForDisplayed({ timeout: 5_000 });
  } finally {
    await second.stop();
  }
});
