// Media import in the real program (WebKitGTK): the same clips and the same decisions as in Chromium,
// through the add-files service, and the refusal while the sending window is open.
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { binary, startApp, type AppSession } from '../app/harness';
import { DECISIONS, expectDecision } from './decisions';
import { FAILURES } from '../../design/import/failures';
import { likeness, makeBroken, makeClips, makePdfs, pixel } from './fixtures';
import { adviceFor } from '../../design/import/kinds';

const present = existsSync(binary);
let app: AppSession;

type Entry = Record<string, any>;
interface Seen {
  library: Record<string, Entry>;
  shows: { id: string; slides: Entry[] }[];
  modal: Entry | null;
  toasts: string[];
}

beforeAll(async () => {
  if (!present) return;
  app = await startApp();
  mkdirSync(app.scratchDir, { recursive: true });
  makeClips(app.scratchDir);
  makePdfs(app.scratchDir);
  makeBroken(app.scratchDir);
});
afterAll(async () => {
  await app?.stop();
});

const seen = async (): Promise<Seen> =>
  JSON.parse(
    await app.browser.execute(() => {
      const studio = (window as any).__studio;
      const ui = studio.ui();
      const doc = studio.getState();
      return JSON.stringify({ library: doc.library, shows: doc.shows, modal: ui.modal, toasts: ui.toasts.map((t: any) => t.text) });
    }),
  );

/** Adds files by name from the scratch folder through the studio's add-files service and waits for it. */
async function addFiles(names: string[]): Promise<void> {
  // The page's content policy forbids eval, so the script goes through WebDriver as a function.
  await app.browser.execute((entries: unknown) => {
    const w = window as any;
    w.__importDone = null;
    w.__studio.addFiles(entries).then(
      () => (w.__importDone = 'ok'),
      (e: unknown) => (w.__importDone = String(e)),
    );
  }, names.map((name) => ({ path: join(app.scratchDir, name), name })));
  await app.browser.waitUntil(async () => (await app.browser.execute(() => (window as any).__importDone)) !== null, {
    timeout: 400_000,
    interval: 500,
    timeoutMsg: 'the import did not end',
  });
  expect(await app.browser.execute(() => (window as any).__importDone)).toBe('ok');
}

describe.skipIf(!present)('media import in the program', () => {
  it('makes the same decisions as Chromium for every kind of file', { timeout: 480_000 }, async () => {
    const videos = Object.keys(DECISIONS);
    await addFiles([...videos, 'broken.mp4', 'Menu.PDF', 'Jpx.pdf', 'notes.txt']);
    const state = await seen();
    const show = state.shows[0];
    const entries = show.slides.map((s) => state.library[s.media]);
    expect(entries.map((e) => e.name)).toEqual([...videos, 'Menu', 'Jpx']);
    expect(state.toasts).toContain(`Made a new show with ${videos.length + 2} slides`);
    expect(state.modal).toMatchObject({
      type: 'problems',
      problems: [
        `broken.mp4: ${FAILURES.videoUnreadable}`,
        'notes.txt: this kind of file cannot be shown on a screen. Use a picture (JPG or PNG), a video (MP4) or a PDF.',
      ],
    });
    for (const entry of entries.slice(0, videos.length)) expectDecision(entry.name, entry, app.scratchDir);
    const uhd = entries.find((e) => e.name === 'uhd.mp4')!;
    expect(likeness(uhd.file, join(app.scratchDir, 'uhd.mp4'), 1920, 1080)).toBeGreaterThan(30);

    const [menu, jpx] = entries.slice(videos.length);
    expect(menu).toMatchObject({ kind: 'image', w: 1080, h: Math.round(842 * (1080 / 595)) });
    expect(menu.id).toMatch(/^[0-9a-f]{40}-p001-1080x1920$/);
    expect(pixel(menu.file, 5, 5).every((c) => c > 245)).toBe(true);
    expect(pixel(menu.file, 540, Math.round(menu.h / 2)).every((c) => c < 20)).toBe(true);
    // The JPEG 2000 decoder is wasm served with the program's own files.
    const [r, g, b] = pixel(jpx.file, Math.round(jpx.w / 2), Math.round(jpx.h / 2));
    expect(r).toBeGreaterThan(200);
    expect(g + b).toBeLessThan(80);
  });

  it('leaves the library folder as it was after files that fail, and says plainly why', { timeout: 120_000 }, async () => {
    const library = join(app.dataDir, 'library');
    const before = readdirSync(library).sort();
    await addFiles(['cut.mp4', 'broken.pdf', 'photo.heic']);
    const state = await seen();
    expect(state.modal).toMatchObject({
      type: 'problems',
      added: false,
      problems: [
        `cut.mp4: ${FAILURES.videoCutOff}`,
        `broken.pdf: ${FAILURES.pdfUnreadable}`,
        `photo.heic: ${adviceFor('photo.heic', 'Linux')}`,
      ],
    });
    expect(readdirSync(library).sort()).toEqual(before);
    const dialog = await app.browser.$('[role="dialog"]');
    const text = await dialog.getText();
    expect(text).toContain('Some files could not be added');
    expect(text).toContain('a copy or download did not finish');
    expect(text).not.toContain('Everything else');
    await (await dialog.$('button=OK')).click();
    await app.browser.waitUntil(async () => (await seen()).modal === null, { timeout: 10_000 });
  });

  it('refuses files while the sending window is open', async () => {
    const before = await seen();
    const libraryFiles = readdirSync(join(app.dataDir, 'library')).length;
    await app.browser.execute(() => (window as any).__studio.setUi({ view: 'home', modal: null }));
    const send = await app.browser.$('.show-buttons button:nth-child(2)');
    await send.click();
    await app.browser.waitUntil(async () => (await seen()).modal?.type === 'publish', { timeout: 10_000 });
    await addFiles(['clip.mp4']);
    const after = await seen();
    expect(after.toasts).toContain('Close the sending window first, then add your files.');
    expect(after.shows.map((s) => s.slides.length)).toEqual(before.shows.map((s) => s.slides.length));
    expect(readdirSync(join(app.dataDir, 'library'))).toHaveLength(libraryFiles);
  });
});
