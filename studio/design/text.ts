// Text layout with its shrink-to-fit rule, and text drawing.
import type { TextElement } from '../model/types';
import { OldestFirstCache } from './caches';
import { fontGeneration, fontOf } from './fonts';
import { boxPath } from './geometry';

export interface TextLayout {
  lines: string[];
  widest: number;
  height: number;
  /** The settled size. */
  size: number;
  lh: number;
  pad: number;
  bw: number;
  bh: number;
}

const MIN_SIZE = 10;
const MAX_STEPS = 60;

/** One shrink step: 6 % smaller, whole pixels, never below 10. */
export function shrinkStep(size: number): number {
  return Math.max(MIN_SIZE, Math.floor(size * 0.94));
}

function setFont(ctx: CanvasRenderingContext2D, el: TextElement, size: number): void {
  ctx.font = fontOf(!!el.italic, el.weight ?? 700, size, el.font);
  ctx.letterSpacing = `${spacingAt(el, size).toFixed(2)}px`;
}

function spacingAt(el: TextElement, size: number): number {
  return Number(((el.tracking ?? 0) * size).toFixed(2));
}

// Engines shape text alike but round differently: one rounds every glyph's advance to a whole pixel
// at the size drawn, another keeps the fractions, so the same line can measure up to 1 % apart and
// break at another word. Lines are therefore measured at a large reference size and scaled to the
// size drawn, glyph by glyph with each advance rounded to a whole pixel there: the advance of a
// character before the next one is the pair's width less the next one's, which is the same whole
// number whether an engine rounds each advance or not. Letter spacing is added per character.
export const MEASURE_SIZE = 2000;

// Widths of single characters and pairs at the reference size, per font; dropped when a font loads.
const pieceWidths = new Map<string, Map<string, number>>();
let piecesGeneration = -1;

function piecesOf(font: string): Map<string, number> {
  if (piecesGeneration !== fontGeneration()) {
    pieceWidths.clear();
    piecesGeneration = fontGeneration();
  }
  let m = pieceWidths.get(font);
  if (!m) {
    m = new Map();
    pieceWidths.set(font, m);
  }
  return m;
}

/** Measures lines at the reference size, each distinct line once. */
class LineMeasure {
  private readonly lines = new Map<string, number>();
  private readonly font: string;
  private pieces: Map<string, number> | null = null;

  constructor(
    private readonly ctx: CanvasRenderingContext2D,
    private readonly el: TextElement,
  ) {
    this.font = fontOf(!!el.italic, el.weight ?? 700, MEASURE_SIZE, el.font);
  }

  private piece(text: string): number {
    if (!this.pieces) {
      this.pieces = piecesOf(this.font);
      this.ctx.font = this.font;
      this.ctx.letterSpacing = '0px';
    }
    let w = this.pieces.get(text);
    if (w === undefined) {
      w = this.ctx.measureText(text).width;
      this.pieces.set(text, w);
    }
    return w;
  }

  /** The line's width at the reference size, without letter spacing: a whole number of pixels. */
  private reference(line: string): number {
    let w = this.lines.get(line);
    if (w === undefined) {
      const chars = [...line];
      w = 0;
      for (let i = 0; i < chars.length; i++) {
        const next = chars[i + 1];
        w += next === undefined ? Math.round(this.piece(chars[i])) : Math.round(this.piece(chars[i] + next) - this.piece(next));
      }
      this.lines.set(line, w);
    }
    return w;
  }

  /** The line's width at size s with the element's letter spacing after each character. */
  width(line: string, size: number): number {
    const spacing = spacingAt(this.el, size);
    const chars = spacing === 0 ? 0 : [...line].length;
    return (this.reference(line) * size) / MEASURE_SIZE + spacing * chars;
  }
}

function wrap(measure: LineMeasure, size: number, words: string, bw: number): { lines: string[]; widest: number } {
  const lines: string[] = [];
  let widest = 0;
  const end = (line: string) => {
    lines.push(line);
    widest = Math.max(widest, measure.width(line, size));
  };
  for (const paragraph of words.split(/\r?\n/)) {
    const parts = paragraph.split(/\s+/).filter((p) => p.length > 0);
    if (parts.length === 0) {
      lines.push('');
      continue;
    }
    let line = parts[0];
    for (let i = 1; i < parts.length; i++) {
      const longer = line + ' ' + parts[i];
      if (measure.width(longer, size) <= bw) line = longer;
      else {
        end(line);
        line = parts[i];
      }
    }
    end(line);
  }
  return { lines, widest };
}

// The editor redraws on every change, mostly of other elements: a text's layout is kept until its
// words, box or font change, or a font finishes loading.
const layouts = new OldestFirstCache<TextLayout>(300);

function layoutKey(el: TextElement): string {
  return JSON.stringify([el.text, el.upper, el.pad, el.w, el.h, el.lineHeight, el.size, el.autoFit, el.italic, el.weight, el.font, el.tracking, fontGeneration()]);
}

/** Lays the words out in the element's box, shrinking them until they fit; leaves the settled font set. */
export function layoutText(ctx: CanvasRenderingContext2D, el: TextElement): TextLayout {
  const key = layoutKey(el);
  const kept = layouts.get(key);
  if (kept) {
    setFont(ctx, el, kept.size);
    return { ...kept, lines: [...kept.lines] };
  }
  const laid = measureLayout(ctx, el);
  layouts.set(key, { ...laid, lines: [...laid.lines] });
  return laid;
}

function measureLayout(ctx: CanvasRenderingContext2D, el: TextElement): TextLayout {
  const words = el.upper ? (el.text ?? '').toUpperCase() : (el.text ?? '');
  const pad = el.pad ?? 0;
  const bw = Math.max(10, el.w - 2 * pad);
  const bh = Math.max(10, el.h - 2 * pad);
  const lh = el.lineHeight ?? 1.12;
  let size = el.size ?? 64;
  const measure = new LineMeasure(ctx, el);
  const at = (s: number) => {
    const { lines, widest } = wrap(measure, s, words, bw);
    return { lines, widest, height: lines.length * s * lh };
  };
  let laid = at(size);
  if (el.autoFit !== false) {
    let steps = 0;
    while ((laid.height > bh || laid.widest > bw) && size > MIN_SIZE && steps < MAX_STEPS) {
      size = shrinkStep(size);
      steps++;
      laid = at(size);
    }
  }
  setFont(ctx, el, size);
  return { ...laid, size, lh, pad, bw, bh };
}

/** How much the context's transform enlarges; shadows are given in device pixels. */
function deviceScale(ctx: CanvasRenderingContext2D): number {
  const t = ctx.getTransform();
  return Math.hypot(t.a, t.b) || 1;
}

export function drawText(ctx: CanvasRenderingContext2D, el: TextElement): void {
  if (el.bg) {
    boxPath(ctx, el.x, el.y, el.w, el.h, el.radius ?? 0);
    ctx.fillStyle = el.bg;
    ctx.fill();
  }
  const layout = layoutText(ctx, el);
  const { size: s, lh, pad, bh } = layout;
  const align = el.align ?? 'left';
  ctx.fillStyle = el.color ?? '#ffffff';
  ctx.textAlign = align;
  ctx.textBaseline = 'alphabetic';
  const anchor = align === 'center' ? el.x + el.w / 2 : align === 'right' ? el.x + el.w - pad : el.x + pad;
  const free = bh - layout.height;
  const top = el.y + pad + (el.valign === 'bottom' ? free : el.valign === 'top' ? 0 : free / 2);
  ctx.save();
  if (el.shadow) {
    const k = deviceScale(ctx);
    ctx.shadowColor = 'rgba(0,0,0,0.55)';
    ctx.shadowBlur = 0.25 * s * k;
    ctx.shadowOffsetX = 0;
    ctx.shadowOffsetY = 0.04 * s * k;
  }
  layout.lines.forEach((line, i) => {
    ctx.fillText(line, anchor, top + i * s * lh + (s * lh) / 2 + 0.35 * s);
  });
  ctx.restore();
}
