// Builds a show package in a host stage: one numbered file per slide, then the manifest and README.
import type { Bytes, StagedFile } from '../bridge/records';
import { mediaReferences } from '../model/document';
import type { LibraryEntry, Show, Slide } from '../model/types';
import { makeManifest, manifestText, type Manifest } from './manifest';
import { slideFileNames } from './names';
import { readmeText } from './readme';

export const MAX_SLIDES = 500;
/** The files every package holds besides its slides, staged by `addExtras`. */
export const EXTRA_NAMES = ['README.txt', 'settings.json'];
/** Room kept in the estimate for the two extras. */
const EXTRAS_ESTIMATE = 256 * 1024;
/** Pictures asked of the renderer beyond the one being waited for. */
const PICTURES_AHEAD = 3;
/** Staging calls out at once. */
const STAGING_AT_ONCE = 2;

/** A package whose videos are staged and whose pictures are still being drawn. */
export interface PackageUnderWay {
  stage: string;
  /** Every file the finished package holds. */
  names: string[];
  /** Its expected size in bytes: the videos as staged, each picture at one byte per pixel of the show. */
  estimate: number;
}

/** The stage commands a package needs. */
export interface StageHost {
  stageBegin(): Promise<string>;
  stageBytes(stage: string, name: string, bytes: Bytes): Promise<StagedFile>;
  stageMedia(stage: string, name: string, file: string): Promise<StagedFile>;
  stageText(stage: string, name: string, text: string): Promise<StagedFile>;
}

export type PictureMaker = (slide: Slide, show: Show, library: Record<string, LibraryEntry>) => Promise<Uint8Array>;

export interface PackageProgress {
  label: string;
  progress: number;
}

export interface ShowPackage {
  stage: string;
  files: StagedFile[];
  names: string[];
  version: string;
  settings: Manifest;
  show: Show;
  bytes: number;
  extras: boolean;
}

export interface PackageTools {
  host: StageHost;
  /** The full-size JPEG of a picture or designed slide (the renderer's publish picture). */
  picture: PictureMaker;
  /** The slide's picture when it is already made (drawn ahead), without drawing. */
  made?: (slide: Slide, show: Show, library: Record<string, LibraryEntry>) => Uint8Array | null;
  now?: () => Date;
  /** Lets other waiting work run; the interface draws its progress meanwhile. */
  pause?: () => Promise<void>;
  /** True once the package is no longer wanted: the build ends before its next picture. */
  stopped?: () => boolean;
  /** Told once the videos are staged, before the first picture is drawn, so a copy can begin. */
  onUnderWay?: (pkg: PackageUnderWay) => void;
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err)).replace(/^Error: /, '');

/**
 * Packs a copy of the show, so edits made meanwhile do not reach the package. The videos are
 * staged first (they cost only a link), so a card copy can start on them while the pictures are
 * drawn; later slides' pictures are made while the host still stages earlier ones.
 */
export async function buildPackage(
  show: Show,
  library: Record<string, LibraryEntry>,
  /** The program's version for the manifest; asked of the host while the slides are drawn. */
  programVersion: string | Promise<string>,
  onProgress: (p: PackageProgress) => void,
  tools: PackageTools,
): Promise<ShowPackage> {
  if (show.slides.length === 0) throw new Error('This show has no slides yet.');
  if (show.slides.length > MAX_SLIDES) throw new Error('A show can hold up to 500 slides. Remove some and try again.');
  const copy: Show = structuredClone(show);
  const lib: Record<string, LibraryEntry> = {};
  for (const key of mediaReferences(copy)) if (library[key]) lib[key] = structuredClone(library[key]);

  const { host, picture } = tools;
  const pause = tools.pause ?? nextTurn;
  const names = slideFileNames(copy, lib);
  const files: StagedFile[] = [];
  const total = copy.slides.length;
  // A few staging calls may be out at once (the host answers them in any order); the slides are
  // drawn meanwhile.
  const staging = new Set<Promise<void>>();
  let stagingFailure: { err: unknown } | null = null;
  const queue = (run: () => Promise<StagedFile>) => {
    const call: Promise<void> = run().then(
      (file) => {
        files.push(file);
      },
      (err: unknown) => {
        stagingFailure ??= { err };
      },
    );
    staging.add(call);
    void call.then(() => staging.delete(call));
  };
  const settled = async () => {
    await Promise.all(staging);
    if (stagingFailure) throw stagingFailure.err;
  };
  const fail = async (text: string): Promise<never> => {
    await settled(); // an earlier slide's failure is told first
    throw new Error(text);
  };

  // Every video is checked before anything is drawn.
  for (let i = 0; i < total; i++) {
    const slide = copy.slides[i];
    if (slide.type === 'video' && !lib[slide.media]) {
      throw new Error(`Slide ${i + 1}: the video is missing from the library. Remove the slide or add the video again.`);
    }
  }
  const drawn = copy.slides.flatMap((s, i) => (s.type === 'video' ? [] : [i]));
  // Pictures made already (drawn earlier) are staged before the copy begins: the copy then finds
  // them at once, and staging them does not compete with the card's writes.
  const early = new Map<number, Uint8Array>();
  for (const i of drawn) {
    const slide = copy.slides[i];
    const bytes = slide.type === 'image' && !lib[slide.media] ? null : tools.made?.(slide, copy, lib);
    if (bytes) early.set(i, bytes);
  }
  // The pictures take the time: a few are asked for ahead, so the next slides' pictures and fonts
  // load while earlier ones are drawn and staged. The first ones are drawn while the stage begins.
  const asked = new Map<number, Promise<Uint8Array>>();
  const ask = (k: number) => {
    if (k >= drawn.length || asked.has(k) || early.has(drawn[k])) return;
    const slide = copy.slides[drawn[k]];
    if (slide.type === 'image' && !lib[slide.media]) return; // told when its turn comes
    if (tools.stopped?.()) return; // the loop below ends the build
    const bytes = picture(slide, copy, lib);
    bytes.catch(() => {}); // looked at when its turn comes
    asked.set(k, bytes);
  };
  const firstDrawn = drawn.findIndex((i) => !early.has(i));
  if (firstDrawn >= 0) for (let k = firstDrawn; k <= firstDrawn + PICTURES_AHEAD; k++) ask(k);

  // Videos are staged first, by reference.
  const stage = await host.stageBegin();
  for (let i = 0; i < total; i++) {
    const slide = copy.slides[i];
    if (slide.type !== 'video') continue;
    files.push(await host.stageMedia(stage, names[i], lib[slide.media].file));
  }
  for (const [i, bytes] of early) {
    while (staging.size >= STAGING_AT_ONCE) await Promise.race(staging);
    queue(() => host.stageBytes(stage, names[i], bytes));
  }
  await settled();
  tools.onUnderWay?.({
    stage,
    names: [...names, ...EXTRA_NAMES],
    estimate: files.reduce((sum, f) => sum + f.size, 0) + drawn.length * copy.w * copy.h + EXTRAS_ESTIMATE,
  });

  // Progress counts the pictures.
  for (let k = 0; k < drawn.length; k++) {
    const i = drawn[k];
    const c = i + 1;
    const slide = copy.slides[i];
    onProgress({ label: `Preparing slide ${c} of ${total}`, progress: k / drawn.length });
    if (early.has(i)) continue;
    if (tools.stopped?.()) return fail('The show was not finished.');
    for (let ahead = k; ahead <= k + PICTURES_AHEAD; ahead++) ask(ahead);
    if (slide.type === 'image' && !lib[slide.media]) return fail(`Slide ${c}: the picture is missing. Remove the slide or add the picture again.`);
    let bytes: Uint8Array;
    try {
      bytes = await asked.get(k)!;
    } catch (err) {
      return fail(`Slide ${c}: ${messageOf(err)}`);
    }
    asked.delete(k);
    if (stagingFailure) await settled();
    while (staging.size >= STAGING_AT_ONCE) await Promise.race(staging);
    queue(() => host.stageBytes(stage, names[i], bytes));
    await pause();
  }
  await settled();
  files.sort((x, y) => (x.name < y.name ? -1 : x.name > y.name ? 1 : 0));

  const { version, settings } = makeManifest(copy, names, await programVersion, (tools.now ?? (() => new Date()))());
  onProgress({ label: 'Finishing', progress: 1 });
  return { stage, files, names, version, settings, show: copy, bytes: files.reduce((sum, f) => sum + f.size, 0), extras: false };
}

/** Stages "settings.json" and "README.txt" once per package, just before a card or folder gets it. */
export async function addExtras(host: StageHost, pkg: ShowPackage, made: Date = new Date()): Promise<void> {
  if (pkg.extras) return;
  await host.stageText(pkg.stage, 'settings.json', manifestText(pkg.settings));
  await host.stageText(pkg.stage, 'README.txt', readmeText(pkg.show, pkg.names, made));
  pkg.extras = true;
}
