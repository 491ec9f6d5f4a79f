// The inspector in the real program (WebKitGTK): the rule's time box, a colour swatch and the
// seconds chooser change the show, and the canvas with it. Screenshots go to test-output/screenshots/app/.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startApp, type AppSession } from '../app/harness';
import { canvasFingerprint } from '../editor/helpers';

const SHOTS = fileURLToPath(new URL('../../test-output/screenshots/app/', import.meta.url));

let app: AppSession;
beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  app = await startApp();
});
afterAll(async () => {
  await app?.stop();
});

const shot = (name: string) => execFileSync('import', ['-window', 'root', join(SHOTS, `${name}.png`)]);

/** The first slide of the open show as stored. */
const firstSlide = () => app.browser.execute(() => {
  const s = (window as any).__studio;
  const show = s.getState().shows.find((x: any) => x.id === s.ui().showId);
  return JSON.parse(JSON.stringify(show.slides[0]));
});

const canvasPrint = () => app.browser.execute(canvasFingerprint);

async function press(selector: string) {
  const el = await app.browser.$(selector);
  await el.waitForClickable({ timeout: 10_000 });
  await el.click();
}

describe('the inspector in the real program', () => {
  test('a time typed into the rule, a colour swatch and a seconds chip change the show and the canvas', async () => {
    await app.run(`window.__studio.ops.newShow({ name: 'Lunch', w: 1920, h: 1080, starter: true, trade: 'food' });`);
    await app.browser.waitUntil(async () => (await app.browser.execute(() => document.querySelector('.inspector h2')?.textContent)) === 'Slide 1', { timeout: 15_000 });

    await press('//div[contains(@class,"inspector")]//button[normalize-space(.)="15 sec"]');
    await app.browser.waitUntil(async () => (await firstSlide()).seconds === 15, { timeout: 5000 });

    await press('//div[contains(@class,"inspector")]//button[normalize-space(.)="Only at certain times"]');
    const from = await app.browser.$('//label[normalize-space(.)="From this time"]/following-sibling::input');
    await from.waitForDisplayed({ timeout: 5000 });
    await from.click();
    await app.browser.keys(['9', '3', '0']);
    await press('//div[contains(@class,"inspector")]//button[normalize-space(.)="Sat"]');
    await app.browser.waitUntil(async () => (await firstSlide()).rule?.from === '09:30', { timeout: 5000, timeoutMsg: 'the typed time did not reach the rule' });
    expect((await firstSlide()).rule.days).toEqual(['mon', 'tue', 'wed', 'thu', 'fri', 'sun']);

    const title = (await firstSlide()).doc.els.find((e: any) => e.type === 'text' && /special/i.test(e.text));
    await app.browser.execute((id: unknown) => (window as any).__studio.setUi({ elId: id }), title.id as never);
    const before = await canvasPrint();
    await press('//div[contains(@class,"inspector")]//button[@aria-label="Color #5BC0EB"]');
    await app.browser.waitUntil(async () => (await firstSlide()).doc.els.find((e: any) => e.id === title.id).color === '#5BC0EB', { timeout: 5000 });
    await app.browser.waitUntil(async () => (await canvasPrint()) !== before, { timeout: 5000, timeoutMsg: 'the canvas did not change' });
    shot('inspector-element');

    // the page still answers: back to the slide with the button
    await press('//div[contains(@class,"inspector")]//button[normalize-space(.)="Back to the whole slide"]');
    await app.browser.waitUntil(async () => (await app.browser.execute(() => (window as any).__studio.ui().elId)) === null, { timeout: 5000 });
  });
});
