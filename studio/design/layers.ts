// Device-size copies of the expensive, rarely changing parts of a slide (a picture background with
// its blur, dim and shade; a blur fill). The editor redraws on every keystroke; with the copy kept
// beside its picture a redraw of such a part is one unscaled copy instead of scaled picture draws.
import type { Picture } from './blur';

const kept = new WeakMap<object, Map<string, HTMLCanvasElement>>();
const PER_PICTURE = 4;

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
  const full = `${key}|${dw}x${dh}`;
  let mine = kept.get(owner);
  let layer = mine?.get(full);
  if (!layer) {
    layer = document.createElement('canvas');
    layer.width = dw;
    layer.height = dh;
    const lc = layer.getContext('2d')!;
    lc.imageSmoothingEnabled = true;
    lc.imageSmoothingQuality = 'high';
    lc.scale(dw / w, dh / h);
    paint(lc);
    if (!mine) {
      mine = new Map();
      kept.set(owner, mine);
    }
    if (mine.size >= PER_PICTURE) mine.delete(mine.keys().next().value as string);
    mine.set(full, layer);
  } else {
    mine!.delete(full);
    mine!.set(full, layer);
  }
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, t.e, t.f);
  ctx.drawImage(layer, 0, 0);
  ctx.restore();
}
