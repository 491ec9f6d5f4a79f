// Media import in Chromium: real conversions and PDF pages, checked with ffprobe against the screen's profile.
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { buildPage, openChromium } from './browser';
import { DECISIONS, expectDecision } from './decisions';
import { ffprobe, likeness, makeBroken, makeClips, makePdfs, pixel, topBoxes, TURNS } from './fixtures';
import { ANIMATED_GIF, FAILURES, systemName } from '../../design/import/failures';
import { adviceFor } from '../../design/import/kinds';
import { startLibraryServer, type LibraryServer } from './server';

const root = mkdtempSync(join(tmpdir(), 'import-e2e-'));
const mediaDir = join(root, 'media');
const libraryDir = join(root, 'library');
const pageDir = join(root, 'page');
let server: LibraryServer;
let context: BrowserContext;
let page: Page;

type Entry = Record<string, any>;
interface Outcome {
  result: { slides: Entry[]; library: Record<string, Entry>; problems: string[]; notes: string[] };
  progress: { label?: string; progress?: number | null }[];
}

const TALL = { w: 1080, h: 1920 };
const run = (paths: string[], show = TALL): Promise<Outcome> =>
  page.evaluate(([p, s]) => window.runImport(p, s), [paths, show] as const) as Promise<Outcome>;

/** Imports one clip; its entry and file must show the decisions the real program makes for it too. */
async function importVideo(name: string): Promise<{ entry: Entry; out: ReturnType<typeof ffprobe>; outcome: Outcome }> {
  const outcome = await run([name]);
  expect(outcome.result.problems).toEqual([]);
  const entry = Object.values(outcome.result.library)[0];
  if (DECISIONS[name]) expectDecision(name, entry, mediaDir);
  return { entry, out: ffprobe(entry.file), outcome };
}

const libraryFiles = () => readdirSync(libraryDir).sort();
/** Where the library would keep a media file's own copy. */
const copyOf = (name: string) =>
  join(libraryDir, `${createHash('sha256').update(readFileSync(join(mediaDir, name))).digest('hex')}.${name.split('.').pop()!.toLowerCase()}`);

const stream = (p: ReturnType<typeof ffprobe>, type: string) => p.streams.find((s) => s.codec_type === type);
const rate = (fraction = '0/1') => {
  const [a, b] = fraction.split('/').map(Number);
  return a / b;
};

beforeAll(async () => {
  for (const dir of [mediaDir, libraryDir]) rmSync(dir, { recursive: true, force: true });
  const { mkdirSync } = await import('node:fs');
  mkdirSync(mediaDir, { recursive: true });
  mkdirSync(libraryDir, { recursive: true });
  makeClips(mediaDir);
  makePdfs(mediaDir);
  makeBroken(mediaDir);
  await buildPage(pageDir);
  server = await startLibraryServer(pageDir, mediaDir, libraryDir);
  ({ context, page } = await openChromium(server.address));
});

afterAll(async () => {
  await context?.close();
  await server?.close();
  if (process.env.KEEP_IMPORT_E2E) console.log('kept', root);
  else rmSync(root, { recursive: true, force: true });
});

describe('videos', () => {
  it('uses a playable H.264/AAC MP4 unchanged, with a still', async () => {
    const { entry, outcome } = await importVideo('clip.mp4');
    expect(entry).toMatchObject({ kind: 'video', name: 'clip.mp4', converted: false, silent: false, w: 640, h: 360 });
    expect(basename(entry.file)).toBe(`${entry.id}.mp4`);
    expect(entry.duration).toBeCloseTo(2, 0);
    expect(basename(entry.poster)).toBe(`${entry.id}-poster.jpg`);
    const still = ffprobe(entry.poster).streams[0];
    expect([still.codec_name, still.width, still.height]).toEqual(['mjpeg', 640, 360]);
    expect(outcome.result.slides).toEqual([expect.objectContaining({ type: 'video', media: entry.id })]);
    expect(outcome.progress.map((p) => p.label)).toEqual(['clip.mp4: Checking', 'clip.mp4: Finishing', undefined]);
  });

  it('rewraps a .mov without re-encoding its picture', async () => {
    const source = ffprobe(join(mediaDir, 'clip.mov'));
    const before = libraryFiles();
    const { entry, out, outcome } = await importVideo('clip.mov');
    // The original is forgotten once the converted file is in place: only the video and its still are new.
    expect(existsSync(copyOf('clip.mov'))).toBe(false);
    expect(libraryFiles().filter((f) => !before.includes(f))).toEqual([basename(entry.file), basename(entry.poster)].sort());
    expect(entry).toMatchObject({ converted: true, silent: false, w: 640, h: 360 });
    expect(basename(entry.file)).toMatch(/^[0-9a-f]{64}\.mp4$/);
    const v = stream(out, 'video')!;
    // Copied packets keep the source's profile and bit rate; an encoder of ours would have chosen its own.
    expect([v.codec_name, v.profile, v.width, v.height]).toEqual(['h264', stream(source, 'video')!.profile, 640, 360]);
    expect(Number(v.bit_rate)).toBeCloseTo(Number(stream(source, 'video')!.bit_rate), -5);
    const a = stream(out, 'audio')!;
    expect([a.codec_name, a.channels]).toEqual(['aac', 2]);
    expect(topBoxes(entry.file).indexOf('moov')).toBeGreaterThan(topBoxes(entry.file).indexOf('mdat'));
    expect(outcome.progress.some((p) => p.label === 'clip.mov: Converting for the screen' && p.progress === 0)).toBe(true);
  });

  it('re-encodes 60 fps at 30 fps', async () => {
    const { entry, out } = await importVideo('fast60.mp4');
    const v = stream(out, 'video')!;
    expect(entry.converted).toBe(true);
    expect(v.codec_name).toBe('h264');
    expect(rate(v.avg_frame_rate)).toBeCloseTo(30, 0);
    expect(stream(out, 'audio')?.codec_name).toBe('aac');
  });

  it('brings 4K at 25 fps down to 1920×1080 at 25 fps, reading the source in pieces', async () => {
    const readsBefore = server.libraryReads().length;
    const { entry, out } = await importVideo('uhd.mp4');
    const reads = server.libraryReads().slice(readsBefore);
    expect(reads.filter((r) => r.name.endsWith('.mp4') && !r.name.includes('-poster')).length).toBeGreaterThan(0);
    expect(reads.filter((r) => !r.ranged)).toEqual([]);
    const v = stream(out, 'video')!;
    expect([v.codec_name, v.width, v.height]).toEqual(['h264', 1920, 1080]);
    expect(rate(v.avg_frame_rate)).toBeCloseTo(25, 0);
    expect(entry).toMatchObject({ w: 1920, h: 1080, converted: true, silent: false });
    expect(stream(out, 'audio')).toBeUndefined();
    // The whole picture, shrunk: a crop or a garbled frame would score far lower.
    expect(likeness(entry.file, join(mediaDir, 'uhd.mp4'), 1920, 1080)).toBeGreaterThan(30);
  });

  it('scales a 1200×1920 video to 1080×1728', async () => {
    const { entry, out } = await importVideo('tall.mp4');
    expect([stream(out, 'video')!.width, stream(out, 'video')!.height]).toEqual([1080, 1728]);
    expect([entry.w, entry.h]).toEqual([1080, 1728]);
    expect(likeness(entry.file, join(mediaDir, 'tall.mp4'), 1080, 1728)).toBeGreaterThan(30);
  });

  it('turns VP9 with Opus into H.264 with AAC', async () => {
    const { entry, out } = await importVideo('vp9.webm');
    expect(stream(out, 'video')!.codec_name).toBe('h264');
    expect(stream(out, 'audio')!.codec_name).toBe('aac');
    expect(entry).toMatchObject({ name: 'vp9.webm', converted: true, silent: false, w: 320, h: 240 });
  });

  it('bakes a rotation into the frames when it converts', async () => {
    const { entry, out } = await importVideo('turned.mov');
    const v = stream(out, 'video')!;
    expect([v.width, v.height]).toEqual([360, 640]);
    expect(v.side_data_list?.some((s) => s.rotation) ?? false).toBe(false);
    expect(v.tags?.rotate).toBeUndefined();
    expect([entry.w, entry.h, entry.converted]).toEqual([360, 640, true]);
  });

  it.each(TURNS)('turns an MP4 tagged %i° upright in its frames', async (turn) => {
    const { entry } = await importVideo(`turned${turn}.mp4`);
    expect(entry.converted).toBe(true);
  });

  it('keeps a video without sound unchanged and not silent', async () => {
    const { entry } = await importVideo('quiet.mp4');
    expect(entry).toMatchObject({ converted: false, silent: false });
  });

  it('keeps the picture of a video whose sound cannot be converted and marks it silent', async () => {
    const { entry, out } = await importVideo('dolby.mp4');
    expect(entry).toMatchObject({ converted: true, silent: true, w: 640, h: 360 });
    expect(stream(out, 'video')!.codec_name).toBe('h264');
    expect(stream(out, 'audio')).toBeUndefined();
  });

  it('aborts the stream of a conversion that fails midway and leaves the library as it was', async () => {
    const before = libraryFiles();
    server.failStreamWrite(1);
    const { result } = await run(['midway.webm']);
    server.failStreamWrite(0);
    expect(result.problems).toEqual([`midway.webm: ${FAILURES.videoNotSaved}`]);
    expect(libraryFiles()).toEqual(before);
  });

  it('imports files in order: advice, the video, then the unknown kind', async () => {
    const { result, progress } = await run(['photo.heic', 'clip.mp4', 'notes.txt']);
    expect(result.slides.map((s) => s.type)).toEqual(['video']);
    expect(result.problems).toEqual([
      expect.stringMatching(/^photo\.heic: this iPhone photo is in a format Linux cannot open\./),
      'notes.txt: this kind of file cannot be shown on a screen. Use a picture (JPG or PNG), a video (MP4) or a PDF.',
    ]);
    expect(progress[0].label).toBe('clip.mp4 (2 of 3): Checking');
    expect(progress.at(-1)).toEqual({});
  });
});

describe('files that cannot be added', () => {
  // Each a real broken file; the line names what happened and what to do, and the library is left as it was.
  it.each<[string, string]>([
    ['cut.mp4', FAILURES.videoCutOff],
    ['cut-faststart.mp4', FAILURES.videoCutOff],
    ['broken.mp4', FAILURES.videoUnreadable],
    ['sound.mp4', FAILURES.videoNoPicture],
    ['old.mkv', FAILURES.videoCannotConvert],
    ['broken.pdf', FAILURES.pdfUnreadable],
    ['locked.pdf', FAILURES.pdfLocked],
    ['broken.jpg', FAILURES.pictureUnreadable],
    ['moved-away.jpg', FAILURES.notCopied],
    ['notes.txt', FAILURES.unknownKind],
    ['photo.heic', adviceFor('photo.heic', 'Linux')!],
  ])('%s', async (name, sentence) => {
    const before = libraryFiles();
    const { result } = await run([name]);
    expect(result.problems).toEqual([`${name}: ${sentence}`]);
    expect(result.slides).toEqual([]);
    expect(libraryFiles()).toEqual(before);
  });
});

describe('pictures', () => {
  it('adds an animated GIF as its first picture and says so; a still GIF gets no word', async () => {
    const { result } = await run(['party.gif', 'still.gif']);
    expect(result.slides).toHaveLength(2);
    expect(result.problems).toEqual([]);
    expect(result.notes).toEqual([`party.gif: ${ANIMATED_GIF}`]);
  });


  it('adds pictures, filling the show when their shape matches it', async () => {
    const { result, progress } = await run(['poster.png', 'wide.jpg']);
    const entries = result.slides.map((s) => result.library[s.media]);
    expect(entries.map((e) => [e.kind, e.name, e.w, e.h])).toEqual([
      ['image', 'poster.png', 1080, 1920],
      ['image', 'wide.jpg', 800, 600],
    ]);
    expect(result.slides.map((s) => s.fit)).toEqual(['cover', 'blur']);
    expect(progress[0]).toEqual({ label: 'Adding poster.png (1 of 2)', progress: null });
  });

  it('gives the same picture under two names one entry with the first name, and a slide for each', async () => {
    const { result } = await run(['wide.jpg', 'IMG_2231.jpg']);
    expect(Object.values(result.library).map((e) => e.name)).toEqual(['wide.jpg']);
    expect(result.slides.map((s) => s.media)).toEqual([result.slides[0].media, result.slides[0].media]);
  });

  it('refuses a picture that cannot be decoded', async () => {
    const { result } = await run(['broken.jpg']);
    expect(result.problems).toEqual(['broken.jpg: this picture could not be opened. Save it again as JPG or PNG.']);
    expect(result.slides).toEqual([]);
  });
});

describe('PDF documents', () => {
  it('names a single page after the document and draws it on white at the show size', async () => {
    const { result, progress } = await run(['Menu.PDF']);
    const [entry] = Object.values(result.library);
    expect(entry).toMatchObject({ kind: 'image', name: 'Menu', w: 1080, h: Math.round(842 * (1080 / 595)) });
    expect(basename(entry.file)).toBe(`${entry.id}.jpg`);
    expect(entry.id).toMatch(/^[0-9a-f]{40}-p001-1080x1920$/);
    expect(result.slides).toEqual([expect.objectContaining({ type: 'image', media: entry.id, fit: 'contain', bg: '#ffffff' })]);
    expect(pixel(entry.file, 5, 5).every((c) => c > 245)).toBe(true);
    expect(pixel(entry.file, 540, Math.round(entry.h / 2)).every((c) => c < 20)).toBe(true);
    expect(progress[0]).toEqual({ label: 'Reading Menu.PDF: page 1 of 1', progress: 1 });
    // The document's own copy is not needed once its pages are pictures.
    expect(existsSync(copyOf('Menu.PDF'))).toBe(false);
  });

  it('numbers the pages of a longer document', async () => {
    const { result, progress } = await run(['Two.pdf'], { w: 1920, h: 1080 });
    const names = result.slides.map((s) => result.library[s.media].name);
    expect(names).toEqual(['Two - page 1', 'Two - page 2']);
    expect(progress.map((p) => p.label)).toEqual(['Reading Two.pdf: page 1 of 2', 'Reading Two.pdf: page 2 of 2', undefined]);
    expect(result.slides[1].media).toMatch(/-p002-1920x1080$/);
  });

  it('takes the first 200 pages of a 250-page document and says so', async () => {
    const { result } = await run(['Long.pdf']);
    expect(result.slides).toHaveLength(200);
    // Pages are drawn two at a time; slides still follow the document.
    const pages = result.slides.map((s) => Number(/-p(\d{3})-/.exec(s.media)![1]));
    expect(pages).toEqual(Array.from({ length: 200 }, (_, i) => i + 1));
    expect(result.problems).toEqual(['Long.pdf: this PDF has 250 pages. The first 200 were added.']);
  });

  it('draws JPEG 2000 pictures', async () => {
    const { result } = await run(['Jpx.pdf']);
    const [entry] = Object.values(result.library);
    const [r, g, b] = pixel(entry.file, Math.round(entry.w / 2), Math.round(entry.h / 2));
    expect(r).toBeGreaterThan(200);
    expect(g + b).toBeLessThan(80);
  });
});
