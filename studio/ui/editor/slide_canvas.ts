// Draws a slide on the editor's canvas at the screen's density (never above 2x), and only when what
// it shows changes. Pictures and fonts a slide needs are loaded once; the drawings after that are
// complete at once, so a drag draws each position exactly once.
// While an element is dragged, the slide without it is drawn once (what lies under it on the main
// canvas, what lies over it on a layer above) and each move draws only that element, on a small
// canvas of its own between the two: a move costs one element, not the whole slide.
import { drawElement, drawSlide, type Library } from '../../design/draw';
import { decodedPicture, pictureAddress } from '../../design/pictures';
import { prepare, renderKey } from '../../design/render';
import type { DesignElement, DesignSlide, Show, Slide } from '../../model/types';

export const MAX_DENSITY = 2;

/** Library keys of the pictures a slide shows. */
function pictureKeys(slide: Slide): string[] {
  if (slide.type !== 'design') return [slide.media];
  const keys: string[] = [];
  const bg = slide.doc.bg;
  if (bg?.type === 'image' && bg.media) keys.push(bg.media);
  for (const el of slide.doc.els) if (el.type === 'image' && el.media) keys.push(el.media);
  return keys;
}

/** The text faces a slide needs. */
function faces(slide: Slide): string {
  if (slide.type !== 'design') return '';
  return slide.doc.els.map((el) => (el.type === 'text' ? `${el.italic ? 'i' : ''}${el.weight ?? 700}${el.font ?? ''}` : '')).join(',');
}

/** Whether a drawing now would show every picture and face the slide needs. */
function complete(slide: Slide, library: Library): boolean {
  if (!loadedFaces.has(faces(slide))) return false;
  return pictureKeys(slide).every((key) => {
    const address = pictureAddress(library[key]);
    // A missing library entry draws its placeholder: nothing to wait for.
    return !library[key] || !address || !!decodedPicture(address);
  });
}

const loadedFaces = new Set<string>(['']);

export interface CanvasDrawer {
  /**
   * Draws when the slide, its library entry, the number of entries or the size changed since the last
   * drawing. `moving` names the element being dragged, drawn on its own layer until it is null again.
   */
  draw(slide: Slide, show: Show, library: Library, cssW: number, cssH: number, moving?: string | null): void;
  /** How many times it has drawn (for tests and timing). */
  readonly drawings: number;
  /** When the last drawing ended and how long it took (for timing). */
  readonly lastDrawing: { at: number; ms: number };
}

/** The canvases stacked over the main one for a drag: the dragged element, and what lies over it. */
export interface DragLayers {
  element: HTMLCanvasElement;
  above: HTMLCanvasElement;
}

/** Sizes the canvas for the slide at this density, clears it and scales it to the slide's units. */
function surface(target: HTMLCanvasElement, show: Show, cssW: number, cssH: number): CanvasRenderingContext2D | null {
  const density = Math.min(MAX_DENSITY, window.devicePixelRatio || 1);
  const bw = Math.max(1, Math.round(cssW * density));
  const bh = Math.max(1, Math.round(cssH * density));
  if (target.width !== bw) target.width = bw;
  if (target.height !== bh) target.height = bh;
  const ctx = target.getContext('2d');
  if (!ctx) return null;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, bw, bh);
  ctx.setTransform(bw / show.w, 0, 0, bh / show.h, 0, 0);
  ctx.globalAlpha = 1;
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  return ctx;
}

/** Room around an element for what it draws outside its box (a text's shadow, words that run over). */
function overhang(el: DesignElement): { x: number; y: number } {
  if (el.type !== 'text') return { x: 8, y: 8 };
  const size = el.size ?? 64;
  return { x: size, y: el.h + size };
}

/**
 * Draws one element on a canvas just large enough for it, placed over the main canvas (bw x bh
 * pixels) at whole pixels, so it lands on exactly the pixels a whole drawing would give it.
 */
function drawAlone(target: HTMLCanvasElement, el: DesignElement, show: Show, library: Library, bw: number, bh: number, density: number): void {
  const kx = bw / show.w;
  const ky = bh / show.h;
  const room = overhang(el);
  const left = Math.max(0, Math.floor((el.x - room.x) * kx));
  const top = Math.max(0, Math.floor((el.y - room.y) * ky));
  const right = Math.min(bw, Math.ceil((el.x + el.w + room.x) * kx));
  const bottom = Math.min(bh, Math.ceil((el.y + el.h + room.y) * ky));
  if (right <= left || bottom <= top) {
    target.style.display = 'none';
    return;
  }
  const w = right - left;
  const h = bottom - top;
  if (target.width !== w) target.width = w;
  if (target.height !== h) target.height = h;
  Object.assign(target.style, { display: 'block', left: `${left / density}px`, top: `${top / density}px`, width: `${w / density}px`, height: `${h / density}px` });
  const ctx = target.getContext('2d');
  if (!ctx) return;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, w, h);
  ctx.setTransform(kx, 0, 0, ky, -left, -top);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  drawElement(ctx, el, library, true);
}

export function canvasDrawer(canvas: HTMLCanvasElement, layers?: DragLayers): CanvasDrawer {
  let lastKey = '';
  let count = 0;
  let lastDrawing = { at: 0, ms: 0 };
  let current: { slide: Slide; show: Show; library: Library; cssW: number; cssH: number } | null = null;

  let layersKey = '';
  let elementKey = '';

  const paint = (only?: Slide) => {
    if (!current) return;
    const started = performance.now();
    const { show, library, cssW, cssH } = current;
    const slide = only ?? current.slide;
    const ctx = surface(canvas, show, cssW, cssH);
    if (!ctx) return;
    drawSlide(ctx, slide, show, library, { editing: true });
    count++;
    lastDrawing = { at: performance.now(), ms: performance.now() - started };
  };

  const hideLayers = () => {
    if (!layers || !layersKey) return;
    layers.element.style.display = 'none';
    layers.above.style.display = 'none';
    layersKey = elementKey = '';
  };

  /** The drag's drawing: answers false when the slide must be drawn whole instead. */
  const paintMoving = (slide: Slide, show: Show, library: Library, cssW: number, cssH: number, moving: string, density: number): boolean => {
    if (!layers || slide.type !== 'design' || !complete(slide, library)) return false;
    const els = slide.doc.els;
    const at = els.findIndex((e) => e.id === moving);
    if (at < 0) return false;
    const started = performance.now();
    const rest: DesignSlide = { ...slide, doc: { ...slide.doc, els: els.filter((e) => e.id !== moving) } };
    const key = `${renderKey(rest, show, library)}|${at}|${Object.keys(library).length}|${cssW}x${cssH}@${density}`;
    if (key !== layersKey) {
      layersKey = key;
      elementKey = '';
      paint({ ...slide, doc: { ...slide.doc, els: els.slice(0, at) } });
      const over = els.slice(at + 1);
      const ctx = over.length ? surface(layers.above, show, cssW, cssH) : null;
      if (ctx) {
        for (const el of over) drawElement(ctx, el, library, true);
        layers.above.style.display = 'block';
      } else layers.above.style.display = 'none';
    }
    const el = els[at];
    const ek = JSON.stringify(el);
    if (ek !== elementKey) {
      elementKey = ek;
      drawAlone(layers.element, el, show, library, canvas.width, canvas.height, density);
      count++;
    }
    lastDrawing = { at: performance.now(), ms: performance.now() - started };
    return true;
  };

  return {
    get drawings() {
      return count;
    },
    get lastDrawing() {
      return lastDrawing;
    },
    draw(slide, show, library, cssW, cssH, moving) {
      const density = Math.min(MAX_DENSITY, window.devicePixelRatio || 1);
      current = { slide, show, library, cssW, cssH };
      if (moving && paintMoving(slide, show, library, cssW, cssH, moving, density)) {
        // The main canvas holds only part of the slide now: drawn whole again once the drag ends.
        lastKey = '';
        return;
      }
      hideLayers();
      const key = `${renderKey(slide, show, library)}|${Object.keys(library).length}|${cssW}x${cssH}@${density}`;
      if (key === lastKey) return;
      lastKey = key;
      const whole = complete(slide, library);
      paint();
      if (whole) return;
      void prepare(slide, library).then(() => {
        loadedFaces.add(faces(slide));
        // Drawn again with what has loaded since, unless something newer was drawn meanwhile.
        if (lastKey === key) paint();
      });
    },
  };
}
