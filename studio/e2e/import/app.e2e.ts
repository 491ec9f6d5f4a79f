// Media import in the real program (WebKitGTK): the video decisions on files added through the add-files service.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { binary, startApp, type AppSession } from '../app/harness';
import { ffmpeg, ffprobe, topBoxes } from './fixtures';

const present = existsSync(binary);
let app: AppSession;

beforeAll(async () => {
  if (present) app = await startApp();
});
afterAll(async () => {
  await app?.stop();
});

type Entry = Record<string, any>;
const rate = (fraction = '0/1') => {
  const [a, b] = fraction.split('/').map(Number);
  return a / b;
};

describe.skipIf(!present)('video decisions in the program', () => {
  it('adds a playable MP4 unchanged, slows 60 fps to 30 and scales a tall video', async () => {
    const dir = app.scratchDir;
    const tone = ['-f', 'lavfi', '-i', 'sine=duration=1'];
    const h264 = ['-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p'];
    const { mkdirSync } = await import('node:fs');
    mkdirSync(dir, { recursive: true });
    ffmpeg(['-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=30:duration=1', ...tone, ...h264, '-c:a', 'aac', '-shortest', join(dir, 'clip.mp4')]);
    ffmpeg(['-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=60:duration=1', ...h264, join(dir, 'fast60.mp4')]);
    ffmpeg(['-f', 'lavfi', '-i', 'testsrc2=size=1200x1920:rate=25:duration=1', ...h264, join(dir, 'tall.mp4')]);
    const names = ['clip.mp4', 'fast60.mp4', 'tall.mp4', 'notes.txt'];
    // The page's content policy forbids eval, so the scripts go through WebDriver as functions.
    await app.browser.execute((entries: unknown) => {
      const w = window as any;
      w.__importDone = null;
      w.__studio.addFiles(entries).then(
        () => (w.__importDone = 'ok'),
        (e: unknown) => (w.__importDone = String(e)),
      );
    }, names.map((name) => ({ path: join(dir, name), name })));
    await app.browser.waitUntil(async () => (await app.browser.execute(() => (window as any).__importDone)) !== null, {
      timeout: 240_000,
      interval: 500,
    });
    expect(await app.browser.execute(() => (window as any).__importDone)).toBe('ok');
    const state = JSON.parse(
      await app.browser.execute(() => {
        const studio = (window as any).__studio;
        const ui = studio.ui();
        const doc = studio.getState();
        return JSON.stringify({ library: doc.library, shows: doc.shows, modal: ui.modal, toasts: ui.toasts.map((t: any) => t.text) });
      }),
    ) as { library: Record<string, Entry>; shows: { slides: Entry[] }[]; modal: Entry | null; toasts: string[] };
    expect(state.toasts).toContain('Made a new show with 3 slides');
    expect(state.modal).toMatchObject({ type: 'problems', problems: [expect.stringMatching(/^notes\.txt: this kind of file/)] });
    const byName = Object.fromEntries(state.shows[0].slides.map((s) => [state.library[s.media].name, state.library[s.media]]));
    expect(Object.keys(byName)).toEqual(names.slice(0, 3));

    expect(byName['clip.mp4']).toMatchObject({ converted: false, silent: false, w: 640, h: 360 });
    expect(byName['clip.mp4'].poster).toMatch(/-poster\.jpg$/);

    const fast = ffprobe(byName['fast60.mp4'].file).streams[0];
    expect(fast.codec_name).toBe('h264');
    expect(rate(fast.avg_frame_rate)).toBeCloseTo(30, 0);
    const fastFile = byName['fast60.mp4'].file;
    expect(topBoxes(fastFile).indexOf('moov')).toBeGreaterThan(topBoxes(fastFile).indexOf('mdat'));

    const tall = ffprobe(byName['tall.mp4'].file).streams[0];
    expect([tall.width, tall.height]).toEqual([1080, 1728]);
    expect([byName['tall.mp4'].w, byName['tall.mp4'].h]).toEqual([1080, 1728]);
  });
});
