// Drawing a slide in the show's pixel space on a context the caller has scaled.
import type { Background, DesignElement, ImageElement, LibraryEntry, RectElement, Show, Slide } from '../model/types';
import { blurredCover, type Picture } from './blur';
import { fontStack } from './fonts';
import { drawLayer } from './layers';
import { boxPath, fitPicture } from './geometry';
import { decodedPicture, pictureAddress, pictureFailed } from './pictures';
import { drawQr } from './qr';
import { drawText } from './text';
import { theme, type Theme } from './themes';

export type Library = Record<string, LibraryEntry>;

export interface DrawOptions {
  /** Editing marks: placeholders and the video badge. */
  editing?: boolean;
  /** No video badge, even when editing. */
  noBadge?: boolean;
}

type ShowSize = Pick<Show, 'w' | 'h'> & Partial<Pick<Show, 'videoFit'>>;

function sizeOf(p: Picture): { w: number; h: number } {
  return p instanceof HTMLImageElement ? { w: p.naturalWidth, h: p.naturalHeight } : { w: p.width, h: p.height };
}

/** Draws the picture fitted into the box, clipped to the box's rounded path. */
export function drawPictureInBox(ctx: CanvasRenderingContext2D, p: Picture, x: number, y: number, w: number, h: number, fit: 'cover' | 'contain', r: number): void {
  const size = sizeOf(p);
  const d = fitPicture(size.w, size.h, { x, y, w, h }, fit);
  ctx.save();
  boxPath(ctx, x, y, w, h, r);
  ctx.clip();
  ctx.drawImage(p, d.x, d.y, d.w, d.h);
  ctx.restore();
}

/** Blur threshold: pictures this close to the slide's shape simply fill it. */
export const BLUR_FILL_SHAPE_TOLERANCE = 0.012;

/** Fills the slide with the picture: all of it on a blurred, darker copy unless it has the slide's shape. */
export function drawBlurFill(ctx: CanvasRenderingContext2D, p: Picture, w: number, h: number): void {
  const size = sizeOf(p);
  if (Math.abs(size.w / size.h - w / h) < BLUR_FILL_SHAPE_TOLERANCE) {
    drawPictureInBox(ctx, p, 0, 0, w, h, 'cover', 0);
    return;
  }
  const blur = Math.round(Math.max(w, h) * 0.035);
  drawLayer(ctx, p, `fill ${w}x${h}`, w, h, (c) => {
    drawBlurred(c, blurredCover(p, w, h, 1.12, blur, { brightness: 0.55, saturation: 1.2 }), w, h);
    drawPictureInBox(c, p, 0, 0, w, h, 'contain', 0);
  });
}

/** Stretches a small blurred copy over the slide; plain bilinear scaling is enough for it. */
function drawBlurred(ctx: CanvasRenderingContext2D, small: HTMLCanvasElement, w: number, h: number): void {
  const quality = ctx.imageSmoothingQuality;
  ctx.imageSmoothingQuality = 'low';
  ctx.drawImage(small, 0, 0, w, h);
  ctx.imageSmoothingQuality = quality;
}

export function drawPlaceholder(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, label: string): void {
  const small = Math.min(w, h);
  ctx.save();
  boxPath(ctx, x, y, w, h, 0.04 * small);
  ctx.fillStyle = 'rgba(255,255,255,0.06)';
  ctx.fill();
  const dash = Math.max(6, 0.02 * w);
  ctx.setLineDash([dash, dash]);
  ctx.lineWidth = Math.max(2, 0.008 * small);
  ctx.strokeStyle = 'rgba(255,255,255,0.35)';
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.fillStyle = 'rgba(255,255,255,0.6)';
  ctx.font = `600 ${Math.max(14, 0.09 * small)}px ${fontStack('body')}`;
  ctx.letterSpacing = '0px';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(label, x + w / 2, y + h / 2, 0.9 * w);
  ctx.restore();
}

function drawPlayBadge(ctx: CanvasRenderingContext2D, w: number, h: number): void {
  const d = 0.09 * Math.min(w, h);
  const cx = w / 2;
  const cy = h / 2;
  ctx.beginPath();
  ctx.arc(cx, cy, d, 0, Math.PI * 2);
  ctx.fillStyle = 'rgba(15,17,19,0.72)';
  ctx.fill();
  ctx.beginPath();
  ctx.moveTo(cx - 0.3 * d, cy - 0.45 * d);
  ctx.lineTo(cx + 0.5 * d, cy);
  ctx.lineTo(cx - 0.3 * d, cy + 0.45 * d);
  ctx.closePath();
  ctx.fillStyle = '#ffffff';
  ctx.fill();
}

export function drawBackground(ctx: CanvasRenderingContext2D, bg: Background | undefined, library: Library, w: number, h: number): void {
  ctx.fillStyle = '#000000';
  ctx.fillRect(0, 0, w, h);
  if (!bg) return;
  if (bg.type === 'color') {
    ctx.fillStyle = bg.color;
    ctx.fillRect(0, 0, w, h);
  } else if (bg.type === 'gradient') {
    const a = (((bg.angle ?? 160) - 90) * Math.PI) / 180;
    const dx = Math.cos(a);
    const dy = Math.sin(a);
    const d = Math.abs(w * dx) / 2 + Math.abs(h * dy) / 2;
    const g = ctx.createLinearGradient(w / 2 - d * dx, h / 2 - d * dy, w / 2 + d * dx, h / 2 + d * dy);
    g.addColorStop(0, bg.from);
    g.addColorStop(1, bg.to);
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, w, h);
  } else if (bg.type === 'image') {
    const p = decodedPicture(bg.media ? pictureAddress(library[bg.media]) : null);
    const blur = bg.blur ? Math.round(Math.max(w, h) * 0.012 * bg.blur) : 0;
    const paint = (c: CanvasRenderingContext2D) => {
      if (p) {
        if (blur > 0) drawBlurred(c, blurredCover(p, w, h, 1.08, blur, null), w, h);
        else drawPictureInBox(c, p, 0, 0, w, h, 'cover', 0);
      } else {
        c.fillStyle = bg.color ?? '#15171A';
        c.fillRect(0, 0, w, h);
      }
      darken(c, bg.dim, bg.shade, w, h);
    };
    if (p) drawLayer(ctx, p, `bg ${w}x${h} ${blur} ${bg.dim ?? 0} ${bg.shade ?? 0}`, w, h, paint);
    else paint(ctx);
  }
}

/** The dim over the whole slide, then the shade growing towards the bottom. */
function darken(ctx: CanvasRenderingContext2D, dim: number | undefined, shade: number | undefined, w: number, h: number): void {
  if (dim) {
    ctx.fillStyle = `rgba(0,0,0,${dim})`;
    ctx.fillRect(0, 0, w, h);
  }
  if (shade) {
    const g = ctx.createLinearGradient(0, 0.35 * h, 0, h);
    g.addColorStop(0, 'rgba(0,0,0,0)');
    g.addColorStop(1, `rgba(0,0,0,${shade})`);
    ctx.fillStyle = g;
    // Above 0.35 h the shade is fully transparent.
    ctx.fillRect(0, 0.35 * h, w, 0.65 * h);
  }
}

function drawRect(ctx: CanvasRenderingContext2D, el: RectElement): void {
  boxPath(ctx, el.x, el.y, el.w, el.h, el.radius ?? 0);
  if (el.fill) {
    ctx.fillStyle = el.fill;
    ctx.fill();
  }
  if (el.stroke) {
    ctx.strokeStyle = el.stroke;
    ctx.lineWidth = el.strokeW ?? 4;
    ctx.stroke();
  }
}

/** `a` moved towards `b` by `part` (0 to 1); both "#RRGGBB". */
function mixColour(a: string, b: string, part: number): string {
  const channel = (c: string, i: number) => parseInt(c.slice(1 + 2 * i, 3 + 2 * i), 16);
  const out = [0, 1, 2].map((i) => Math.round(channel(a, i) + (channel(b, i) - channel(a, i)) * part));
  return `#${out.map((v) => v.toString(16).padStart(2, '0')).join('')}`;
}

/**
 * A picture place nobody filled, on a slide that is shown: a field in the theme's accent that
 * deepens towards its background, so that it reads as part of the design and not as a gap.
 */
function drawEmptyPlace(ctx: CanvasRenderingContext2D, el: ImageElement, t: Theme): void {
  const g = ctx.createLinearGradient(el.x, el.y, el.x + el.w, el.y + el.h);
  g.addColorStop(0, t.accent);
  g.addColorStop(1, mixColour(t.accent, t.bg, 0.45));
  boxPath(ctx, el.x, el.y, el.w, el.h, el.radius ?? 0);
  ctx.fillStyle = g;
  ctx.fill();
}

function drawImageElement(ctx: CanvasRenderingContext2D, el: ImageElement, library: Library, editing: boolean, t: Theme): void {
  const p = decodedPicture(el.media ? pictureAddress(library[el.media]) : null);
  if (p) drawPictureInBox(ctx, p, el.x, el.y, el.w, el.h, el.fit === 'contain' ? 'contain' : 'cover', el.radius ?? 0);
  else if (editing) drawPlaceholder(ctx, el.x, el.y, el.w, el.h, 'Your picture');
  else drawEmptyPlace(ctx, el, t);
}

/** `t`: the theme of the slide the element is on (for a picture place left empty). */
export function drawElement(ctx: CanvasRenderingContext2D, el: DesignElement, library: Library, editing: boolean, t: Theme = theme(null)): void {
  ctx.globalAlpha = el.opacity ?? 1;
  if (el.type === 'rect') drawRect(ctx, el);
  else if (el.type === 'text') drawText(ctx, el);
  else if (el.type === 'qr') drawQr(ctx, el);
  else if (el.type === 'image') drawImageElement(ctx, el, library, editing, t);
  ctx.globalAlpha = 1;
}

/** Draws the slide; only pictures already decoded are drawn, so prepare first. */
export function drawSlide(ctx: CanvasRenderingContext2D, slide: Slide, show: ShowSize, library: Library, options: DrawOptions = {}): void {
  const { w, h } = show;
  const editing = !!options.editing;
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, 0, w, h);
  ctx.clip();
  if (slide.type === 'image') {
    ctx.fillStyle = slide.bg || '#000000';
    ctx.fillRect(0, 0, w, h);
    const entry = library[slide.media];
    const address = pictureAddress(entry);
    const p = decodedPicture(address);
    if (p) {
      if (slide.fit === 'blur') drawBlurFill(ctx, p, w, h);
      else drawPictureInBox(ctx, p, 0, 0, w, h, slide.fit === 'cover' ? 'cover' : 'contain', 0);
    } else if (editing) {
      const missing = !entry || !address || pictureFailed(address);
      drawPlaceholder(ctx, 0.1 * w, 0.35 * h, 0.8 * w, 0.3 * h, missing ? 'Picture missing' : 'Loading...');
    }
  } else if (slide.type === 'video') {
    ctx.fillStyle = '#000000';
    ctx.fillRect(0, 0, w, h);
    const p = decodedPicture(pictureAddress(library[slide.media]));
    if (p) drawPictureInBox(ctx, p, 0, 0, w, h, show.videoFit === 'cover' ? 'cover' : 'contain', 0);
    if (editing && !options.noBadge) drawPlayBadge(ctx, w, h);
  } else if (slide.type === 'design') {
    drawBackground(ctx, slide.doc.bg, library, w, h);
    const t = theme(slide.doc.theme);
    for (const el of slide.doc.els) drawElement(ctx, el, library, editing, t);
  }
  ctx.restore();
}
