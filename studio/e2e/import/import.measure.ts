// Media import against native ffmpeg / Ghostscript on the same files in the same run. BENCH_NAME picks one.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { buildPage, openChromium } from './browser';
import { ffmpeg, ffprobe, writePdf } from './fixtures';
import { startLibraryServer, type LibraryServer } from './server';

const name = process.env.BENCH_NAME ?? 'convert-4k';
const root = mkdtempSync(join(tmpdir(), 'import-bench-'));
const media = join(root, 'media');
const library = join(root, 'library');
let server: LibraryServer | undefined;
let context: BrowserContext | undefined;

afterAll(async () => {
  await context?.close();
  await server?.close();
  rmSync(root, { recursive: true, force: true });
});

function seconds(run: () => void): number {
  const start = performance.now();
  run();
  return (performance.now() - start) / 1000;
}

async function open(): Promise<Page> {
  mkdirSync(library, { recursive: true });
  await buildPage(join(root, 'page'));
  server = await startLibraryServer(join(root, 'page'), media, library);
  const opened = await openChromium(server.address);
  context = opened.context;
  return opened.page;
}

async function ours(page: Page, file: string, show = { w: 1080, h: 1920 }): Promise<number> {
  const start = performance.now();
  const { result, stamps } = await page.evaluate(([f, s]) => window.runImport([f], s), [file, show] as const);
  expect(result.problems).toEqual([]);
  const steps = stamps.map(([label, at], i) => `${label} ${(((stamps[i + 1]?.[1] ?? at) - at) / 1000).toFixed(1)} s`);
  if (name.startsWith('convert')) detail(`steps: ${steps.slice(0, -1).join(', ')}`);
  return (performance.now() - start) / 1000;
}

const line = (text: string) => console.log(`${name}: ${text}`);
const detail = (text: string) => console.log(`${name} detail: ${text}`);

it(name, async () => {
  mkdirSync(media, { recursive: true });
  const src = join(media, 'source.mp4');
  if (name === 'convert-4k' || name === 'convert-1080p60') {
    const [size, rate, outRate, scale] =
      name === 'convert-4k' ? ['3840x2160', 25, 25, 'scale=1920:1080'] : ['1920x1080', 60, 30, 'null'];
    ffmpeg([
      '-f', 'lavfi', '-i', `testsrc2=size=${size}:rate=${rate}:duration=10`, '-f', 'lavfi', '-i', 'sine=duration=10',
      '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', src,
    ]);
    const base = seconds(() =>
      ffmpeg([
        '-i', src, '-vf', scale, '-r', String(outRate), '-c:v', 'libx264', '-preset', 'medium', '-b:v', '8000000',
        '-g', String(outRate * 2), '-c:a', 'aac', '-b:a', '128k', '-ac', '2', join(root, 'native.mp4'),
      ]),
    );
    const page = await open();
    const took = await ours(page, 'source.mp4');
    if (name === 'convert-4k') {
      const parts = await page.evaluate(() => window.measureDecode('source.mp4', 1920, 1080));
      detail(`${parts.frames} frames: decoding ${parts.decode.toFixed(1)} s; where the encoder cannot scale, shrinking in planes ${parts.shrink.toFixed(1)} s`);
    }
    const made = execFileSync('ls', [library]).toString().split('\n').filter((f) => f.endsWith('.mp4'));
    const out = made.map((f) => ffprobe(join(library, f))).find((p) => p.streams.some((s) => s.width === (name === 'convert-4k' ? 1920 : 1920) && s.codec_name === 'h264' && p.format.duration));
    expect(out).toBeDefined();
    line(`${took.toFixed(1)} s, baseline ${base.toFixed(1)} s, ratio ${(took / base).toFixed(2)} (goal 1.5)`);
  } else if (name === 'pdf-pages') {
    const jpg = join(root, 'photo.jpg');
    ffmpeg(['-f', 'lavfi', '-i', 'testsrc2=size=1200x1600', '-frames:v', '1', '-q:v', '3', jpg]);
    const photo = { data: readFileSync(jpg), w: 1200, h: 1600, dct: true };
    const pdf = join(media, 'Pages50.pdf');
    writePdf(pdf, Array.from({ length: 50 }, () => ({ w: 595, h: 842, jpx: photo })));
    const dpi = (72 * 1080) / 595; // the page drawn at the size of a tall full-size show
    const out = join(root, 'gs');
    mkdirSync(out);
    const base = seconds(() =>
      execFileSync('gs', ['-q', '-dBATCH', '-dNOPAUSE', '-sDEVICE=jpeg', '-dJPEGQ=93', `-r${dpi}`, `-sOutputFile=${out}/p%03d.jpg`, pdf]),
    );
    const page = await open();
    const took = await ours(page, 'Pages50.pdf');
    line(`${(50 / took).toFixed(1)} pages/s, baseline ${(50 / base).toFixed(1)} pages/s, ratio ${(took / base).toFixed(2)} (goal 2)`);
  } else {
    throw new Error(`no benchmark named ${name}`);
  }
});
