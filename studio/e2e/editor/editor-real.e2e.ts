// The editor's main path in the real program (WebKitGTK under Xvfb): open a show, change words, drag an
// element, undo, and watch the preview play through two slides, one a video from the library.
// Screenshots go beside the other real-program pictures (test-output/screenshots/app/).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { binary, startApp, type AppSession } from '../app/harness';

const SHOTS = fileURLToPath(new URL('../../test-output/screenshots/app/', import.meta.url));
let app: AppSession;

beforeAll(async () => {
  if (!existsSync(binary)) return;
  mkdirSync(SHOTS, { recursive: true });
  app = await startApp();
  mkdirSync(app.scratchDir, { recursive: true });
  const ff = ['-hide_banner', '-loglevel', 'error', '-y'];
  execFileSync('ffmpeg', [...ff, '-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=25', '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000',
    '-t', '2', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-movflags', '+faststart', join(app.scratchDir, 'clip.mp4')]);
  execFileSync('ffmpeg', [...ff, '-f', 'lavfi', '-i', 'testsrc2=size=1600x900', '-frames:v', '1', join(app.scratchDir, 'shopfront.jpg')]);
  await app.browser.waitUntil(() => app.browser.execute(() => !!(window as any).__studio?.backend), { timeout: 30_000 });
});
afterAll(async () => { await app?.stop(); });

const shot = async (name: string) => {
  await new Promise((done) => setTimeout(done, 400));
  execFileSync('import', ['-window', 'root', join(SHOTS, `${name}.png`)]);
};
const seen = () => app.browser.execute(() => {
  const s = (window as any).__studio;
  const ui = s.ui();
  const show = s.getState().shows.find((x: any) => x.id === ui.showId);
  return JSON.parse(JSON.stringify({ show, slideId: ui.slideId, elId: ui.elId, modal: ui.modal && ui.modal.type }));
});
const text = (selector: string) => app.browser.execute((sel: string) => document.querySelector(sel)?.textContent ?? '', selector);

/** Where a slide point of the open show is in the page. */
const pointOf = (x: number, y: number) => app.browser.execute((px: number, py: number) => {
  const r = document.querySelector('.canvas-overlay')!.getBoundingClientRect();
  const st = (window as any).__studio;
  const show = st.getState().shows.find((x: any) => x.id === st.ui().showId);
  const s = r.width / show.w;
  return { x: Math.round(r.left + px * s), y: Math.round(r.top + py * s), scale: s };
}, x, y);

async function pointer(steps: Array<{ x: number; y: number } | 'down' | 'up'>) {
  let chain = app.browser.action('pointer', { parameters: { pointerType: 'mouse' } });
  for (const s of steps) chain = s === 'down' ? chain.down() : s === 'up' ? chain.up() : chain.move({ x: s.x, y: s.y, origin: 'viewport', duration: 30 });
  await chain.perform();
}

test.skipIf(!existsSync(binary))('opens a show, changes words, drags and undoes, and plays the preview through a video', { timeout: 600_000 }, async () => {
  await app.browser.execute(() => {
    (window as any).__studio.ops.newShow({ name: 'Corner café', w: 1920, h: 1080, starter: true, trade: 'food', theme: 'ink' });
  });
  await app.browser.waitUntil(async () => (await text('.editor-count')).startsWith('4 slides'), { timeout: 20_000 });

  // Pictures and a video through the studio's own add-files service, after the first slide.
  await app.browser.execute((entries: unknown) => {
    const w = window as any;
    w.__added = null;
    w.__studio.addFiles(entries).then(() => (w.__added = 'ok'), (e: unknown) => (w.__added = String(e)));
  }, ['clip.mp4', 'shopfront.jpg'].map((name) => ({ path: join(app.scratchDir, name), name })));
  await app.browser.waitUntil(async () => (await app.browser.execute(() => (window as any).__added)) !== null, { timeout: 300_000, interval: 500 });
  expect(await app.browser.execute(() => (window as any).__added)).toBe('ok');
  let state = await seen();
  expect(state.show.slides.map((s: any) => s.type)).toEqual(['design', 'video', 'image', 'design', 'design', 'design']);
  await app.browser.execute((id: any) => (window as any).__studio.setUi({ slideId: id, elId: null }), state.show.slides[2].id as any);
  await shot('editor-picture-slide');

  // Words: a click on the first slide's example words, then typing.
  const first = state.show.slides[0];
  await app.browser.execute((id: any) => (window as any).__studio.setUi({ slideId: id, elId: null }), first.id as any);
  await shot('editor-designed-slide');
  const words = first.doc.els.filter((e: any) => e.type === 'text' && e.ex).sort((a: any, b: any) => b.w * b.h - a.w * a.h)[0];
  const at = await pointOf(words.x + words.w / 2, words.y + words.h / 2);
  await pointer([at, 'down', 'up']);
  await app.browser.waitUntil(async () => (await seen()).elId === words.id, { timeout: 10_000 });
  await shot('editor-element-selected');
  await app.browser.keys('Fresh bread');
  await app.browser.waitUntil(async () => (await seen()).show.slides[0].doc.els.find((e: any) => e.id === words.id).text === 'Fresh bread', { timeout: 10_000 });

  // A drag moves the words; one undo takes the whole drag back.
  await pointer([at, 'down', { x: at.x + 40, y: at.y + 10 }, { x: at.x + 80, y: at.y + 20 }, { x: at.x + 120, y: at.y + 30 }, 'up']);
  state = await seen();
  const moved = state.show.slides[0].doc.els.find((e: any) => e.id === words.id);
  expect(Math.abs(moved.x - (words.x + 120 / at.scale))).toBeLessThanOrEqual(2);
  await app.browser.keys(['Control', 'z']);
  await app.browser.keys(['Control']);
  const back = (await seen()).show.slides[0].doc.els.find((e: any) => e.id === words.id);
  expect({ x: back.x, y: back.y, text: back.text }).toEqual({ x: words.x, y: words.y, text: 'Fresh bread' });

  // The preview from the first slide: one second for it, then the video to its end, then on.
  await app.browser.execute(() => (window as any).__studio.ops.changeShow((s: any) => { s.seconds = 1; }));
  const watch = await app.browser.$('//button[normalize-space(.)="Watch it"]');
  await watch.click();
  await app.browser.waitUntil(async () => (await text('.preview-pos')) === 'Slide 2 of 6', { timeout: 15_000 });
  await app.browser.waitUntil(() => app.browser.execute(() => {
    const v = document.querySelector<HTMLVideoElement>('.preview-video');
    return !!v && v.currentTime > 0.3 && !v.paused;
  }), { timeout: 15_000, timeoutMsg: 'the video did not play' });
  expect(await app.browser.execute(() => document.querySelector<HTMLVideoElement>('.preview-video')!.muted)).toBe(true);
  await shot('preview');
  await app.browser.waitUntil(async () => (await text('.preview-pos')) === 'Slide 3 of 6', { timeout: 15_000 });
  await app.browser.keys(['Escape']);
  await app.browser.waitUntil(async () => (await seen()).modal === null, { timeout: 5_000 });
  // The editor still answers a click.
  const tile = await app.browser.$('.strip-tile:nth-child(4)');
  await tile.click();
  await app.browser.waitUntil(async () => (await text('.strip-pos')) === 'Slide 4 of 6', { timeout: 5_000 });
});
