// Draws a slide on the editor's canvas at the screen's density (never above 2x), and only when what
// it shows changes. Pictures and fonts a slide needs are loaded once; the drawings after that are
// complete at once, so a drag draws each position exactly once.
import { drawSlide, type Library } from '../../design/draw';
import { decodedPicture, pictureAddress } from '../../design/pictures';
import { prepare, renderKey } from '../../design/render';
import type { Show, Slide } from '../../model/types';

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
  /** Draws when the slide, its library entry, the number of entries or the size changed since the last drawing. */
  draw(slide: Slide, show: Show, library: Library, cssW: number, cssH: number): void;
  /** How many times it has drawn (for tests and timing). */
  readonly drawings: number;
  /** When the last drawing ended and how long it took (for timing). */
  readonly lastDrawing: { at: number; ms: number };
}

export function canvasDrawer(canvas: HTMLCanvasElement): CanvasDrawer {
  let lastKey = '';
  let count = 0;
  let lastDrawing = { at: 0, ms: 0 };
  let current: { slide: Slide; show: Show; library: Library; cssW: number; cssH: number } | null = null;

  const paint = () => {
    if (!current) return;
    const started = performance.now();
    const { slide, show, library, cssW, cssH } = current;
    const density = Math.min(MAX_DENSITY, window.devicePixelRatio || 1);
    const bw = Math.max(1, Math.round(cssW * density));
    const bh = Math.max(1, Math.round(cssH * density));
    if (canvas.width !== bw) canvas.width = bw;
    if (canvas.height !== bh) canvas.height = bh;
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, bw, bh);
    ctx.setTransform(bw / show.w, 0, 0, bh / show.h, 0, 0);
    ctx.globalAlpha = 1;
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    drawSlide(ctx, slide, show, library, { editing: true });
    count++;
    lastDrawing = { at: performance.now(), ms: performance.now() - started };
  };

  return {
    get drawings() {
      return count;
    },
    get lastDrawing() {
      return lastDrawing;
    },
    draw(slide, show, library, cssW, cssH) {
      const density = Math.min(MAX_DENSITY, window.devicePixelRatio || 1);
      const key = `${renderKey(slide, show, library)}|${Object.keys(library).length}|${cssW}x${cssH}@${density}`;
      current = { slide, show, library, cssW, cssH };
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
