// QR codes: the matrix from qrcode-generator (byte mode, level M, smallest version, best mask), and
// the drawing with a 2.5-module margin whose modules overlap by 0.4 pixel so no seams show.
import qrcode from 'qrcode-generator';
import type { QrElement } from '../model/types';
import { OldestFirstCache, PixelBudgetCache } from './caches';
import { boxPath } from './geometry';

export interface QrMatrix {
  n: number;
  /** n × n, row by row: 1 for a dark module. */
  dark: Uint8Array;
}

const matrices = new OldestFirstCache<QrMatrix | null>(40);

/** The modules of the code for `text`, or null when it is too long for version 40 at level M. */
export function qrMatrix(text: string): QrMatrix | null {
  if (matrices.has(text)) return matrices.get(text) ?? null;
  let made: QrMatrix | null = null;
  try {
    const code = qrcode(0, 'M');
    // Byte mode: qrcode-generator's default conversion keeps each character's low 8 bits.
    code.addData(text, 'Byte');
    code.make();
    const n = code.getModuleCount();
    const dark = new Uint8Array(n * n);
    for (let r = 0; r < n; r++) for (let c = 0; c < n; c++) dark[r * n + c] = code.isDark(r, c) ? 1 : 0;
    made = { n, dark };
  } catch {
    made = null;
  }
  matrices.set(text, made);
  return made;
}

// Drawn codes kept at the device size they were drawn at, so that a redraw of an unchanged code is
// one unscaled copy rather than hundreds of module squares. A code at twice the density of a tall
// slide is about 3 million pixels, so the copies are limited by their pixels as well as by number.
const KEPT_CODES = 12;
const KEPT_CODE_PIXELS = 8_000_000;
const drawn = new PixelBudgetCache<HTMLCanvasElement>(KEPT_CODES, KEPT_CODE_PIXELS);
const seenOnce = new OldestFirstCache<true>(40);

/** For tests: how many drawn codes are kept and their pixels. */
export function keptCodes(): { count: number; pixels: number } {
  return { count: drawn.size, pixels: drawn.pixels };
}

/**
 * Draws the code element. On an unrotated context at full opacity the drawing goes through a copy
 * kept at device size; the copy keeps the sub-pixel position, so it is the very same pixels.
 */
export function drawQr(ctx: CanvasRenderingContext2D, el: QrElement): void {
  const t = ctx.getTransform();
  if (t.b !== 0 || t.c !== 0 || t.a <= 0 || t.d <= 0 || ctx.globalAlpha !== 1 || ctx.globalCompositeOperation !== 'source-over' || typeof document === 'undefined') {
    paintQr(ctx, el);
    return;
  }
  const side = Math.min(el.w, el.h);
  const x0 = el.x + (el.w - side) / 2;
  const y0 = el.y + (el.h - side) / 2;
  const dx = t.a * x0 + t.e;
  const dy = t.d * y0 + t.f;
  const ix = Math.floor(dx);
  const iy = Math.floor(dy);
  const fx = dx - ix;
  const fy = dy - iy;
  const key = JSON.stringify([el.value, el.fg, el.bg, el.radius, side, t.a, t.d, fx, fy]);
  let copy = drawn.use(key);
  if (!copy) {
    // A code being dragged is somewhere new in every frame: a copy is made only for a drawing
    // that comes again.
    if (!seenOnce.has(key)) {
      seenOnce.set(key, true);
      paintQr(ctx, el);
      return;
    }
    copy = document.createElement('canvas');
    copy.width = Math.max(1, Math.ceil(fx + t.a * side) + 1);
    copy.height = Math.max(1, Math.ceil(fy + t.d * side) + 1);
    const c = copy.getContext('2d')!;
    c.setTransform(t.a, 0, 0, t.d, fx - t.a * x0, fy - t.d * y0);
    paintQr(c, el);
    drawn.set(key, copy);
  }
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  // The copy lands pixel for pixel at whole-pixel offsets: filtering it only costs time.
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(copy, ix, iy);
  ctx.restore();
}

/** Draws the code's square and modules straight onto the context. */
export function paintQr(ctx: CanvasRenderingContext2D, el: QrElement): void {
  const side = Math.min(el.w, el.h);
  const x0 = el.x + (el.w - side) / 2;
  const y0 = el.y + (el.h - side) / 2;
  const matrix = qrMatrix(el.value ? el.value : ' ');
  const m = matrix ? side / (matrix.n + 5) : 0;
  // The usual 6 % corner would cut into the corner modules of the largest codes (from about 140
  // modules on), turning a light module the slide's colour; such codes get a smaller corner.
  const radius = el.radius ?? (matrix ? Math.min(0.06 * side, 8.5 * m) : 0.06 * side);
  boxPath(ctx, x0, y0, side, side, radius);
  ctx.fillStyle = el.bg ?? '#ffffff';
  ctx.fill();
  if (!matrix) return;
  const { n, dark } = matrix;
  // One path of horizontal runs covers exactly the union of the overlapping module squares and is
  // filled once, so a translucent code shows no darker overlaps either.
  ctx.beginPath();
  for (let r = 0; r < n; r++) {
    let c = 0;
    while (c < n) {
      if (!dark[r * n + c]) {
        c++;
        continue;
      }
      const start = c;
      while (c < n && dark[r * n + c]) c++;
      ctx.rect(x0 + (start + 2.5) * m - 0.2, y0 + (r + 2.5) * m - 0.2, (c - start) * m + 0.4, m + 0.4);
    }
  }
  ctx.fillStyle = el.fg ?? '#000000';
  ctx.fill();
}
