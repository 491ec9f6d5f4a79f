// Rendering slides to surfaces, published JPEGs and thumbnails, with their caches.
import type { Show, Slide } from '../model/types';
import { OldestFirstCache } from './caches';
import { drawSlide, type DrawOptions, type Library } from './draw';
import { loadFont } from './fonts';
import { dataUrlWithoutColourProfile } from './jpeg_profile';
import { decodedPicture, pictureAddress, preparePicture } from './pictures';

type ShowLike = Pick<Show, 'w' | 'h'> & Partial<Pick<Show, 'videoFit'>>;

export const PICTURE_UNAVAILABLE = 'a picture on this slide could not be opened. Add the picture again, or remove the slide.';

/** Library keys of the pictures a slide shows: its own picture or still, or its design's pictures. */
function pictureKeys(slide: Slide): string[] {
  if (slide.type === 'image' || slide.type === 'video') return [slide.media];
  const keys: string[] = [];
  const bg = slide.doc.bg;
  if (bg?.type === 'image' && bg.media) keys.push(bg.media);
  for (const el of slide.doc.els) if (el.type === 'image' && el.media) keys.push(el.media);
  return keys;
}

/**
 * Loads every picture and font the slide needs, all at once. Gives whether all of them loaded,
 * that is whether a drawing now shows the slide as it is meant to look.
 */
export async function prepare(slide: Slide, library: Library): Promise<boolean> {
  const tasks: Promise<boolean>[] = [];
  for (const key of pictureKeys(slide)) {
    const address = pictureAddress(library[key]);
    if (address) tasks.push(preparePicture(address).then(() => !!decodedPicture(address)));
    else tasks.push(Promise.resolve(false));
  }
  if (slide.type === 'design') {
    for (const el of slide.doc.els) if (el.type === 'text') tasks.push(loadFont(!!el.italic, el.weight ?? 700, el.font));
  }
  return (await Promise.all(tasks)).every(Boolean);
}

export function renderKey(slide: Slide, show: ShowLike, library: Library): string {
  const s = slide as Partial<Record<'media' | 'fit' | 'bg' | 'doc', unknown>>;
  const entry = typeof s.media === 'string' ? library[s.media] : undefined;
  return JSON.stringify([slide.type, s.media, s.fit, s.bg, s.doc, show.w, show.h, show.videoFit, entry ? (entry.poster ?? null) : null, entry ? entry.file : null]);
}

function newSurface(w: number, h: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  return canvas;
}

/** Draws the prepared slide on `canvas`, sized `width` pixels wide. */
function drawSized(canvas: HTMLCanvasElement, slide: Slide, show: ShowLike, library: Library, width: number, options: DrawOptions): void {
  const s = width / show.w;
  const cw = Math.max(1, Math.round(show.w * s));
  const ch = Math.max(1, Math.round(show.h * s));
  if (canvas.width !== cw) canvas.width = cw;
  if (canvas.height !== ch) canvas.height = ch;
  const ctx = canvas.getContext('2d')!;
  // A reused surface may hold an earlier slide; a translucent picture-slide colour must not show it.
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, cw, ch);
  ctx.setTransform(s, 0, 0, s, 0, 0);
  ctx.globalAlpha = 1;
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  drawSlide(ctx, slide, show, library, options);
}

/** Prepares and draws the slide on a new surface `width` pixels wide. */
export async function render(slide: Slide, show: ShowLike, library: Library, width: number, options: DrawOptions = {}): Promise<HTMLCanvasElement> {
  await prepare(slide, library);
  const canvas = newSurface(1, 1);
  drawSized(canvas, slide, show, library, width, options);
  return canvas;
}

/**
 * Starts the JPEG of what `canvas` shows now. The picture is taken when this is called, so the
 * surface may be drawn over as soon as it returns.
 */
function encode(canvas: HTMLCanvasElement, quality: number): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    canvas.toBlob(
      (blob) => {
        if (!blob) reject(new Error('The slide could not be turned into a picture.'));
        else blob.arrayBuffer().then((b) => resolve(new Uint8Array(b)), reject);
      },
      'image/jpeg',
      quality,
    );
  });
}

// Published pictures are drawn one after another on one full-size surface: a new surface for each
// cost more than drawing and encoding the slide on it. It is let go once publishing has rested.
let publishSurface: HTMLCanvasElement | null = null;
let releaseTimer: ReturnType<typeof setTimeout> | null = null;
const RELEASE_SURFACE_MS = 15_000;

function releaseLater(): void {
  if (releaseTimer !== null) clearTimeout(releaseTimer);
  releaseTimer = setTimeout(() => {
    releaseTimer = null;
    publishSurface = null;
  }, RELEASE_SURFACE_MS);
}

const published = new OldestFirstCache<Uint8Array>(60);
/** Published pictures being made: a second ask for the same slide waits for the first drawing. */
const publishing = new Map<string, Promise<Uint8Array>>();

/** The published picture of the slide if it is already made, without drawing. */
export function cachedPublishPicture(slide: Slide, show: ShowLike, library: Library): Uint8Array | null {
  return slide.type === 'video' ? null : (published.get(renderKey(slide, show, library)) ?? null);
}

/**
 * The full-size JPEG of a picture or designed slide. Several slides may be asked for at once: each
 * is drawn as soon as its pictures and fonts are loaded, so loading one overlaps drawing another.
 */
export async function publishPicture(slide: Slide, show: ShowLike, library: Library): Promise<Uint8Array> {
  if (slide.type === 'video') throw new Error('a video slide is published as its video, not as a picture.');
  const key = renderKey(slide, show, library);
  const cached = published.get(key);
  if (cached) return cached;
  const inFlight = publishing.get(key);
  if (inFlight) return inFlight;
  const task = makePublished(slide, show, library, key);
  publishing.set(key, task);
  try {
    return await task;
  } finally {
    publishing.delete(key);
  }
}

async function makePublished(slide: Slide, show: ShowLike, library: Library, key: string): Promise<Uint8Array> {
  await prepare(slide, library);
  for (const k of pictureKeys(slide)) {
    if (!decodedPicture(pictureAddress(library[k]))) throw new Error(PICTURE_UNAVAILABLE);
  }
  // Drawing and taking the picture happen in one go, so no other slide draws on the surface between.
  publishSurface ??= newSurface(1, 1);
  drawSized(publishSurface, slide, show, library, show.w, {});
  const encoding = encode(publishSurface, publishQuality(slide));
  releaseLater();
  const bytes = await encoding;
  published.set(key, bytes);
  return bytes;
}

/** The JPEG quality of a slide's published file: designed slides keep their fine lines and type. */
const publishQuality = (slide: Slide) => (slide.type === 'design' ? 0.95 : 0.92);

const thumbnails = new Map<string, string>();
// Thumbnails leave as data addresses, so one surface serves them all (it is cleared before each):
// making a surface costs about a millisecond in some web views, as much as drawing a small slide.
let thumbSurface: HTMLCanvasElement | null = null;

/**
 * Somewhere that keeps thumbnails from one run of the studio to the next, so that a list seen
 * before shows its pictures at once instead of drawing them all again at start-up.
 */
export interface KeptThumbnails {
  get(key: string): string | null;
  keep(key: string, url: string): void;
}

let kept: KeptThumbnails | null = null;

/** Where thumbnails asked for with `keep` are kept between runs (null: nowhere). */
export function keepThumbnailsIn(store: KeptThumbnails | null): void {
  kept = store;
}

export interface ThumbnailOptions {
  /** Also look in, and add to, the thumbnails kept between runs. */
  keep?: boolean;
}

/** The key of a thumbnail: the render key followed by the side. */
export function thumbnailKey(slide: Slide, show: ShowLike, library: Library, side = 260): string {
  return renderKey(slide, show, library) + side;
}

function known(key: string, options: ThumbnailOptions): string | null {
  const cached = thumbnails.get(key);
  if (cached || !options.keep || !kept) return cached ?? null;
  const url = kept.get(key);
  if (url) remember(key, url);
  return url;
}

function remember(key: string, url: string): void {
  if (thumbnails.size > 400) thumbnails.clear();
  thumbnails.set(key, url);
}

/** The cached thumbnail, or null, without drawing. */
export function cachedThumbnail(slide: Slide, show: ShowLike, library: Library, side = 260, options: ThumbnailOptions = {}): string | null {
  return known(thumbnailKey(slide, show, library, side), options);
}

/** A JPEG data address of the slide, its longer side `side` pixels. */
export async function thumbnail(slide: Slide, show: ShowLike, library: Library, side = 260, options: ThumbnailOptions = {}): Promise<string> {
  const key = thumbnailKey(slide, show, library, side);
  const cached = known(key, options);
  if (cached) return cached;
  const width = show.w >= show.h ? side : Math.round((side * show.w) / show.h);
  const complete = await prepare(slide, library);
  thumbSurface ??= newSurface(1, 1);
  drawSized(thumbSurface, slide, show, library, width, { editing: true, noBadge: true });
  const url = dataUrlWithoutColourProfile(thumbSurface.toDataURL('image/jpeg', 0.8));
  remember(key, url);
  // A drawing with a picture or font missing is not kept: the next run draws it again, complete.
  if (options.keep && complete) kept?.keep(key, url);
  return url;
}

/** For tests: how many entries each cache holds. */
export function renderCacheSizes(): { published: number; thumbnails: number } {
  return { published: published.size, thumbnails: thumbnails.size };
}
