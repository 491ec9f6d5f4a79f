// What the editor's browser tests share: opening a show, reading the canvas, pointer gestures.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { OUTPUT } from '../browser/harness';

export const state = (page: Page) => page.evaluate(() => JSON.parse(JSON.stringify(window.__studio.getState())));
export const ui = (page: Page) =>
  page.evaluate(() => {
    const { view, showId, slideId, elId, modal } = window.__studio.ui();
    return { view, showId, slideId, elId, modal: modal ? { type: modal.type } : null };
  });

/** The open show as stored. */
export const openShow = async (page: Page) => {
  const [doc, u] = await Promise.all([state(page), ui(page)]);
  return doc.shows.find((s: any) => s.id === u.showId);
};

/** A show made and opened through the studio's own operations. */
export async function makeShow(page: Page, options: Record<string, unknown>): Promise<string> {
  return page.evaluate((o) => window.__studio.ops.newShow(o).id, options);
}

/** A cheap fingerprint of what the editor canvas shows; runs in the page, under either driver. */
export function canvasFingerprint(): string {
  const c = document.querySelector<HTMLCanvasElement>('.slide-canvas');
  if (!c) return '';
  const d = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
  let h = 0;
  for (let i = 0; i < d.length; i += 97) h = (h * 31 + d[i]) | 0;
  return `${c.width}x${c.height}:${h}`;
}

export function canvasPrint(page: Page): Promise<string> {
  return page.evaluate(canvasFingerprint);
}

/** How many different colours the canvas holds, sampled: a blank canvas has one. */
export function canvasColours(page: Page): Promise<number> {
  return page.evaluate(() => {
    const c = document.querySelector<HTMLCanvasElement>('.slide-canvas');
    if (!c || c.width < 2) return 0;
    const d = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
    const seen = new Set<number>();
    for (let i = 0; i < d.length; i += 4 * 53) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return seen.size;
  });
}

/** The canvas's box on screen and its scale (screen pixels per slide pixel). */
export async function canvasBox(page: Page) {
  const box = (await page.locator('.canvas-overlay, .slide-canvas').first().boundingBox())!;
  const show = await openShow(page);
  return { ...box, scale: box.width / show.w, show };
}

/** Where a slide point is on screen. */
export async function onScreen(page: Page, x: number, y: number) {
  const c = await canvasBox(page);
  return { x: c.x + x * c.scale, y: c.y + y * c.scale };
}

/** Presses at (x, y), moves in steps to (x + dx, y + dy) and optionally releases. */
export async function dragBy(page: Page, from: { x: number; y: number }, dx: number, dy: number, release = true, steps = 6) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let i = 1; i <= steps; i++) await page.mouse.move(from.x + (dx * i) / steps, from.y + (dy * i) / steps);
  if (release) await page.mouse.up();
}

export async function shot(page: Page, name: string): Promise<void> {
  const dir = join(OUTPUT, 'screenshots', 'chromium');
  await mkdir(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`) });
}
