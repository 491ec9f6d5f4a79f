// Device-size copies of the expensive, rarely changing parts of a slide (a picture background with
// its blur, dim and shade; a blur fill). The editor redraws on every keystroke; with the copy kept
// a redraw of such a part is one unscaled copy instead of scaled picture draws. A copy is made the
// second time the same part is drawn at the same size.
import type { Picture } from './blur';
import { OldestFirstCache, PixelBudgetCache } from './caches';

// A full-size tall slide is about 2 million pixels, at twice the density about 8 million: the
// budget keeps the editor's current slide at either density beside the many small layers of the
// thumbnails, which must not push it out by their number.
const KEPT_LAYERS = 32;
const KEPT_LAYER_PIXELS = 24_000_000;
const kept = new PixelBudgetCache<HTMLCanvasElement>(KEPT_LAYERS, KEPT_LAYER_PIXELS);
const seenOnce = new OldestFirstCache<true>(40);
const pictureIds = new WeakMap<object, number>();
let nextPictureId = 1;

function pictureId(p: Picture): number {
  let id = pictureIds.get(p);
  if (id === undefined) {
    id = nextPictureId++;
    pictureIds.set(p, id);
  }
  return id;
}

/**
 * Paints `paint` (drawing in the slide's w × h space) through a copy kept at the context's device
 * size. Falls back to painting directly when the context is rotated or skewed.
 */
export function drawLayer(ctx: CanvasRenderingContext2D, owner: Picture, key: string, w: number, h: number, paint: (c: CanvasRenderingContext2D) => void): void {
  const t = ctx.getTransform();
  if (t.b !== 0 || t.c !== 0 || t.a <= 0 || t.d <= 0) {
    paint(ctx);
    return;
  }
  const dw = Math.max(1, Math.round(w * t.a));
  const dh = Math.max(1, Math.round(h * t.d));
  const full = `${pictureId(owner)}|${key}|${dw}x${dh}`;
  let layer = kept.use(full);
  if (!layer) {
    // Published pictures and slides seen once are painted straight on: making and filling a
    // slide-sized copy costs more than the painting it would save.
    if (!seenOnce.has(full)) {
      seenOnce.set(full, true);
      paint(ctx);
      return;
    }
    layer = kept.takeSpare(dw, dh);
    if (!layer) {
      layer = document.createElement('canvas');
      layer.width = dw;
      layer.height = dh;
    }
    const lc = layer.getContext('2d')!;
    lc.setTransform(1, 0, 0, 1, 0, 0);
    lc.clearRect(0, 0, dw, dh);
    lc.globalAlpha = 1;
    lc.imageSmoothingEnabled = true;
    lc.imageSmoothingQuality = 'high';
    lc.scale(dw / w, dh / h);
    paint(lc);
    kept.set(full, layer);
  }
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, t.e, t.f);
  // A copy at whole-pixel offsets lands pixel for pixel: filtering it only costs time.
  if (Number.isInteger(t.e) && Number.isInteger(t.f)) ctx.imageSmoothingEnabled = false;
  ctx.drawImage(layer, 0, 0);
  ctx.restore();
}
