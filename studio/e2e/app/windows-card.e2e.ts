// The Windows program under Wine writes a show onto a real card through the publish dialog: an
// exFAT image on a loop device, mounted on Linux and given the removable letter X: in Wine's drive
// settings (host/tests/wine_card.bash). After each write the program ejects the card; the test
// mounts the image again and finds every staged file on it with its SHA-256, and nothing else.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { WineProgram, wineMissing } from './wine_program';

const cardScript = resolve(fileURLToPath(new URL('../../../host/tests/wine_card.bash', import.meta.url)));
const SHOTS = fileURLToPath(new URL('../../test-output/screenshots/app/', import.meta.url));
const sha256 = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex');

const root = mkdtempSync(join(tmpdir(), 'vansig-windows-card-'));
/** Runs the card script's functions on this test's card. */
const cardShell = (command: string) =>
  execFileSync('bash', ['-c', `. "${cardScript}"; WINE_CARD_WORK="${root}"; ${command}`], { encoding: 'utf8' }).trim();
const why = wineMissing || cardShell('wine_card_why_not');
if (why) console.warn(`The Windows card test is skipped: ${why}.`);

const mount = join(root, 'mnt');
const app = new WineProgram(join(root, 'prefix'), join(root, 'data'), root);
let page: Page;
let showId = '';

interface Staged { name: string; sha256: string; size: number }

beforeAll(() => {
  if (why) return;
  cardShell(`wine_card_up "${root}" 256M`);
  mkdirSync(SHOTS, { recursive: true });
}, 120_000);

/** Starts the program on a fresh data folder and makes the show to publish. */
async function startWithAShow(): Promise<void> {
  page = await app.start();
  await expect.poll(() => page.evaluate(() => !!(window as any).__studio?.backend), { timeout: 60_000 }).toBe(true);
  // Three designed slides without example words; every staged file is noted.
  showId = await page.evaluate(() => {
    const { ops, update, backend } = (window as any).__studio;
    const show = ops.newShow({ name: 'Café Lunch', w: 1920, h: 1080, starter: true, trade: 'food', open: true });
    update((d: any) => {
      const s = d.shows.find((x: any) => x.id === show.id);
      s.slides = s.slides.slice(0, 3);
      for (const slide of s.slides) {
        slide.doc.els = slide.doc.els.filter((el: any) => !(el.type === 'image' && !el.media));
        for (const el of slide.doc.els) { delete el.ex; if (el.type === 'qr') el.value = 'https://my-cafe.test/menu'; }
      }
    });
    (window as any).__staged = [];
    for (const key of ['stageBytes', 'stageMedia', 'stageText']) {
      const real = backend[key];
      backend[key] = async (...a: unknown[]) => { const r = await real(...a); (window as any).__staged.push(r); return r; };
    }
    return show.id as string;
  });
}

afterAll(async () => {
  await app.stop();
  if (!why) cardShell('wine_card_down');
  rmSync(root, { recursive: true, force: true });
});

const dialog = () => page.getByRole('dialog');

/** From the editor's publish button to the result screen, onto the card in X:. */
async function publishOntoTheCard(): Promise<string> {
  await page.evaluate((id) => {
    (window as any).__staged = [];
    (window as any).__studio.setUi({ view: 'editor', showId: id, modal: null });
  }, showId);
  await page.locator('header button', { hasText: /on my screen|on again|Update my screen/ }).click({ timeout: 30_000 });
  const way = dialog().getByRole('radio', { name: /On a memory card or USB stick/ });
  await way.waitFor({ timeout: 30_000 });
  if ((await way.getAttribute('aria-checked')) !== 'true') await way.click();
  // Wine reads no label from an exFAT card, so the card goes by its letter.
  await dialog().getByRole('radio', { name: /Card or stick \(X:\)/ }).click({ timeout: 30_000 });
  const copy = dialog().getByRole('button', { name: 'Copy the show onto this card or stick (X:)' });
  await expect.poll(() => copy.isEnabled(), { timeout: 30_000 }).toBe(true);
  await copy.click();
  await expect.poll(async () => {
    const error = page.locator('.pub-error');
    if (await error.count()) throw new Error(await error.innerText());
    return dialog().getByRole('heading', { name: 'Ready to take to your screen' }).count();
  }, { timeout: 120_000, interval: 250 }).toBe(1);
  return dialog().innerText();
}

/** Closes the result screen; the page still answers afterwards. */
async function closeResult(): Promise<void> {
  await dialog().getByRole('button', { name: 'Done', exact: true }).click();
  await expect.poll(() => dialog().count(), { timeout: 10_000 }).toBe(0);
  expect(await page.evaluate(async () => !!(await (window as any).__studio.backend.info()).dataDir)).toBe(true);
}

/** The card's files as they are on its medium, read with the card mounted again on Linux. */
function readCard(): Map<string, Buffer> {
  cardShell('wine_card_plug_in');
  expect(readdirSync(mount).filter((n) => n.startsWith('VANTOR_SIGNAGE'))).toEqual(['VANTOR_SIGNAGE']);
  const folder = join(mount, 'VANTOR_SIGNAGE');
  return new Map(readdirSync(folder).map((n) => [n, readFileSync(join(folder, n))]));
}

function expectCardHolds(files: Map<string, Buffer>, staged: Staged[]): void {
  expect(staged.length).toBeGreaterThan(2);
  expect([...files.keys()].sort()).toEqual(staged.map((s) => s.name).sort());
  for (const s of staged) {
    expect(files.get(s.name)!.length, s.name).toBe(s.size);
    expect(sha256(files.get(s.name)!), s.name).toBe(s.sha256);
  }
}

const mounted = () => cardShell('wine_card_mounted && echo yes || echo no') === 'yes';
const staged = () => page.evaluate(() => (window as any).__staged as Staged[]);

describe.skipIf(!!why)('the Windows program publishing onto a card under Wine', () => {
  test('the publish dialog writes the show onto the card, and a second write replaces it whole', async () => {
    await startWithAShow();
    const said = await publishOntoTheCard();
    expect(said).toMatch(/3 slides copied onto .*\(X:\), and every one checked\./);
    await page.screenshot({ path: join(SHOTS, 'windows-card-done.png') });
    // Wine carries out the lock and dismount of the ejection: the card's mount is gone.
    expect(mounted()).toBe(false);
    const first = await staged();
    const firstFiles = readCard();
    expectCardHolds(firstFiles, first);
    await closeResult();

    // One slide fewer and another one renamed: nothing of the first show may stay beside the second.
    await page.evaluate((id) => (window as any).__studio.update((d: any) => {
      const s = d.shows.find((x: any) => x.id === id);
      s.slides = s.slides.slice(0, 2);
      s.slides[0].name = 'Soup of the day';
      const text = s.slides[0].doc.els.find((el: any) => el.type === 'text');
      if (text) text.text = 'Soup of the day';
    }), showId);
    // The card is back in X: (mounted again above); the dialog finds it by itself.
    expect(await publishOntoTheCard()).toMatch(/2 slides copied onto .*\(X:\), and every one checked\./);
    const second = await staged();
    const secondFiles = readCard();
    expectCardHolds(secondFiles, second);
    expect([...secondFiles.keys()].some((n) => n.startsWith('003-'))).toBe(false);
    expect(secondFiles.has('001-soup-of-the-day_10s.jpg')).toBe(true);
    await closeResult();
  }, 480_000);
});
