// Show folders for the page's browser tests and benchmarks, written by the studio's own package
// builder (file names, manifest, README) from plain coloured pictures and short videos.
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { copyFile, mkdir, readFile, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { newShow, pictureSlide, videoSlide } from '../../../studio/model/document';
import type { LibraryEntry, Rule, Show, Slide } from '../../../studio/model/types';
import { addExtras, buildPackage, type StageHost } from '../../../studio/publish/package';

export type Fill = string | { quadrants: [string, string, string, string] } | { plasma: string };

export interface SlideSpec {
  /** A picture of one colour (or four quadrants: top left, top right, bottom left, bottom right). */
  picture?: Fill;
  /** A video of one colour lasting `videoSeconds`. */
  video?: string;
  videoSeconds?: number;
  seconds?: number;
  rule?: Rule;
  name?: string;
}

export interface ShowSpec {
  w?: number;
  h?: number;
  slides: SlideSpec[];
  show?: Partial<Show>;
}

const sha = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');

/** A stage that is a plain folder: what the host would copy onto a card. */
function folderStage(dir: string): StageHost {
  const staged = async (name: string) => {
    const bytes = await readFile(join(dir, name));
    return { name, sha256: sha(bytes), size: bytes.length };
  };
  return {
    stageBegin: async () => {
      await mkdir(dir, { recursive: true });
      return dir;
    },
    stageBytes: async (_stage, name, bytes) => {
      await writeFile(join(dir, name), bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes);
      return staged(name);
    },
    stageMedia: async (_stage, name, file) => {
      await copyFile(file, join(dir, name));
      return staged(name);
    },
    stageText: async (_stage, name, text) => {
      await writeFile(join(dir, name), text);
      return staged(name);
    },
  };
}

const made = new Map<string, string>();

async function media(cache: string, spec: SlideSpec, w: number, h: number): Promise<string> {
  const key = JSON.stringify([spec.picture, spec.video, spec.videoSeconds, w, h]);
  const known = made.get(key);
  if (known) return known;
  await mkdir(cache, { recursive: true });
  const file = join(cache, `${createHash('sha1').update(key).digest('hex').slice(0, 12)}.${spec.video ? 'mp4' : 'jpg'}`);
  const exists = await stat(file).then(() => true, () => false);
  if (!exists && spec.video) {
    execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `color=c=${spec.video}:s=${w}x${h}:r=30:d=${spec.videoSeconds ?? 1}`,
      '-c:v', 'libx264', '-preset', 'veryfast', '-pix_fmt', 'yuv420p', '-movflags', '+faststart', file]);
  } else if (!exists) {
    const fill = spec.picture ?? '#808080';
    const args = typeof fill === 'string'
      ? ['-size', `${w}x${h}`, `xc:${fill}`]
      : 'plasma' in fill
      ? ['-seed', '7', '-size', `${w}x${h}`, `plasma:${fill.plasma}`]
      : ['-size', `${w}x${h}`, `xc:${fill.quadrants[0]}`,
        '-fill', fill.quadrants[1], '-draw', `rectangle ${w / 2},0 ${w},${h / 2}`,
        '-fill', fill.quadrants[2], '-draw', `rectangle 0,${h / 2} ${w / 2},${h}`,
        '-fill', fill.quadrants[3], '-draw', `rectangle ${w / 2},${h / 2} ${w},${h}`];
    execFileSync('convert', [...args, '-quality', '92', file]);
  }
  made.set(key, file);
  return file;
}

/** Writes the package of a show made of `spec` into `dir`; answers its settings manifest. */
export async function writeShowFolder(dir: string, spec: ShowSpec, cache: string) {
  const w = spec.w ?? 1920;
  const h = spec.h ?? 1080;
  const library: Record<string, LibraryEntry> = {};
  const slides: Slide[] = [];
  for (const [i, s] of spec.slides.entries()) {
    const file = await media(cache, s, w, h);
    const id = `m${i}`;
    library[id] = { id, kind: s.video ? 'video' : 'image', name: `${s.name ?? `slide ${i + 1}`}.${s.video ? 'mp4' : 'jpg'}`, file, bytes: 1, w, h, added: 0, duration: s.video ? (s.videoSeconds ?? 1) : undefined };
    const slide = s.video ? videoSlide(id) : pictureSlide(id, 'contain');
    slides.push({ ...slide, ...(s.video ? {} : { seconds: s.seconds ?? null }), rule: s.rule ?? null } as Slide);
  }
  const show: Show = { ...newShow('Test show', w, h), ...spec.show, slides };
  const host = folderStage(dir);
  // The renderer's publish picture of a full-size picture is that picture: hand over its bytes.
  const picture = async (slide: Slide) => readFile(library[(slide as { media: string }).media].file);
  const pkg = await buildPackage(show, library, 'test', () => undefined, { host, picture });
  await addExtras(host, pkg);
  return pkg;
}
