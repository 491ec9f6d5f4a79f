// Blurred and toned copies of pictures, drawn with our own pixel code: some web views accept
// ctx.filter and ignore it. The blur runs on a small copy (a blur of sigma B at full size equals one
// of sigma B·k at scale k), so it costs little, and each result is kept with its picture.
import { canvasRGBA } from 'stackblur-canvas';
import { fitPicture } from './geometry';

export type Picture = HTMLImageElement | HTMLCanvasElement | ImageBitmap;

export interface Tone {
  brightness: number;
  saturation: number;
}

/** Blur strength on the small copy, in its pixels (standard deviation). */
const SMALL_SIGMA = 8;

const made = new WeakMap<object, Map<string, HTMLCanvasElement>>();

function pictureSize(p: Picture): { w: number; h: number } {
  if (p instanceof HTMLImageElement) return { w: p.naturalWidth, h: p.naturalHeight };
  return { w: p.width, h: p.height };
}

function newCanvas(w: number, h: number): HTMLCanvasElement {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  return c;
}

/** Brightness, then saturation, as the filter-effects colour matrices define them. */
function applyTone(data: Uint8ClampedArray, tone: Tone): void {
  const b = tone.brightness;
  const s = tone.saturation;
  const m = [
    0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s,
    0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s,
    0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s,
  ];
  for (let i = 0; i < data.length; i += 4) {
    const r = data[i] * b;
    const g = data[i + 1] * b;
    const bl = data[i + 2] * b;
    data[i] = m[0] * r + m[1] * g + m[2] * bl;
    data[i + 1] = m[3] * r + m[4] * g + m[5] * bl;
    data[i + 2] = m[6] * r + m[7] * g + m[8] * bl;
  }
}

/**
 * A canvas standing for the whole w × h slide: the picture cover-fitted, enlarged `enlarge` times
 * about its centre, blurred by `blurPx` (standard deviation, slide pixels) and toned.
 */
export function blurredCover(picture: Picture, w: number, h: number, enlarge: number, blurPx: number, tone: Tone | null): HTMLCanvasElement {
  const key = [w, h, enlarge, blurPx, tone?.brightness, tone?.saturation].join(',');
  let mine = made.get(picture);
  const known = mine?.get(key);
  if (known) return known;
  const k = Math.min(1, SMALL_SIGMA / Math.max(blurPx, 1e-6));
  const sw = Math.max(1, Math.round(w * k));
  const sh = Math.max(1, Math.round(h * k));
  const canvas = newCanvas(sw, sh);
  const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
  const size = pictureSize(picture);
  const fitted = fitPicture(size.w, size.h, { x: 0, y: 0, w: sw, h: sh }, 'cover');
  const ew = fitted.w * enlarge;
  const eh = fitted.h * enlarge;
  ctx.imageSmoothingEnabled = true;
  // The heavy blur that follows hides the difference from the slower 'high' filter.
  ctx.imageSmoothingQuality = 'medium';
  ctx.drawImage(picture, (sw - ew) / 2, (sh - eh) / 2, ew, eh);
  // StackBlur's triangle of radius r has a standard deviation of about (r + 1) / √6.
  const radius = Math.max(0, Math.round(blurPx * k * Math.sqrt(6) - 1));
  if (radius > 0) canvasRGBA(canvas, 0, 0, sw, sh, radius);
  if (tone) {
    const pixels = ctx.getImageData(0, 0, sw, sh);
    applyTone(pixels.data, tone);
    ctx.putImageData(pixels, 0, 0);
  }
  if (!mine) {
    mine = new Map();
    made.set(picture, mine);
  }
  if (mine.size >= 4) mine.delete(mine.keys().next().value as string);
  mine.set(key, canvas);
  return canvas;
}
