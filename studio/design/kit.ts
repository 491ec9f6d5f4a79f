// The layout kit every starter design is built from: units, margin and element makers.
import { newElementId } from '../model/ids';
import type { Background, DesignDoc, DesignElement, ImageElement, QrElement, RectElement, TextElement } from '../model/types';
import type { Theme } from './themes';

type Over<T> = Partial<Omit<T, 'id' | 'type'>>;

export interface Kit {
  W: number;
  H: number;
  /** One hundredth of the shorter side. */
  u: number;
  /** A square show is tall. */
  wide: boolean;
  /** The margin, 8u rounded. */
  m: number;
  t: Theme;
  /** k × u rounded: sizes and lengths given in units. */
  k(n: number): number;
  text(words: string, x: number, y: number, w: number, h: number, over?: Over<TextElement>): TextElement;
  head(words: string, x: number, y: number, w: number, h: number, over?: Over<TextElement>): TextElement;
  eyebrow(words: string, x: number, y: number, w: number, h: number, over?: Over<TextElement>): TextElement;
  rect(x: number, y: number, w: number, h: number, fill: string, over?: Over<RectElement>): RectElement;
  pic(x: number, y: number, w: number, h: number, over?: Over<ImageElement>): ImageElement;
  qr(value: string, x: number, y: number, side: number, over?: Over<QrElement>): QrElement;
  doc(els: DesignElement[], background?: Background): DesignDoc;
}

export function makeKit(W: number, H: number, t: Theme): Kit {
  const u = Math.min(W, H) / 100;
  const k = (n: number) => Math.round(n * u);
  const box = (x: number, y: number, w: number, h: number) => ({ x: Math.round(x), y: Math.round(y), w: Math.round(w), h: Math.round(h) });
  const text: Kit['text'] = (words, x, y, w, h, over = {}) => ({
    id: newElementId(),
    type: 'text',
    ...box(x, y, w, h),
    text: words,
    font: 'body',
    weight: 600,
    size: k(5),
    color: t.fg,
    align: 'left',
    valign: 'middle',
    lineHeight: 1.12,
    autoFit: true,
    role: 'More words',
    ...over,
  });
  return {
    W,
    H,
    u,
    wide: W > H,
    m: k(8),
    t,
    k,
    text,
    head: (words, x, y, w, h, over = {}) =>
      text(words, x, y, w, h, { font: 'display', weight: 800, size: k(14), tracking: -0.03, lineHeight: 0.98, role: 'Title', ...over }),
    eyebrow: (words, x, y, w, h, over = {}) =>
      text(words, x, y, w, h, { font: 'mono', weight: 600, size: k(3), tracking: 0.08, upper: true, color: t.accent, role: 'Line above the title', ...over }),
    rect: (x, y, w, h, fill, over = {}) => ({ id: newElementId(), type: 'rect', ...box(x, y, w, h), fill, radius: 0, ...over }),
    pic: (x, y, w, h, over = {}) => ({ id: newElementId(), type: 'image', ...box(x, y, w, h), media: null, fit: 'cover', radius: 0, fallback: t.panel, ...over }),
    qr: (value, x, y, side, over = {}) => ({ id: newElementId(), type: 'qr', ...box(x, y, side, side), value, fg: '#111111', bg: '#FFFFFF', ...over }),
    doc: (els, background) => ({ bg: background ?? { type: 'color', color: t.bg }, els }),
  };
}

/** A row of a list: its name, an optional value and an optional note under it. */
export type ListRow = [name: string, value?: string, note?: string];

export interface ListOptions {
  row?: string;
  size?: number;
  nameRole?: string;
  valueRole?: string;
  valueFont?: TextElement['font'];
  valueColor?: string;
}

/** Rows of names with values on the right, notes under them and dividers between. */
export function makeList(kit: Kit, rows: ListRow[], x: number, top: number, width: number, p: number, options: ListOptions = {}): DesignElement[] {
  const { k, u, t } = kit;
  const label = options.row ?? 'Line';
  const size = options.size ?? 5.2;
  const valueRole = options.valueRole ?? 'right side';
  const els: DesignElement[] = [];
  rows.forEach(([name, value, note], i) => {
    const y = top + i * p;
    const th = note ? 0.5 * p : 0.8 * p;
    const n = i + 1;
    els.push(
      kit.text(name, x, y + 0.08 * p, value ? width * 0.62 : width, th, {
        weight: 700,
        size: k(size),
        role: options.nameRole ? `${label} ${n}, ${options.nameRole}` : `${label} ${n}`,
        ex: true,
      }),
    );
    if (value) {
      els.push(
        kit.text(value, x + 0.62 * width, y + 0.08 * p, width * 0.38, th, {
          font: options.valueFont ?? 'mono',
          weight: 600,
          size: Math.round(size * u * 0.9),
          align: 'right',
          color: options.valueColor ?? t.accent,
          role: `${label} ${n}, ${valueRole}`,
          ex: true,
        }),
      );
    }
    if (note) {
      els.push(
        kit.text(note, x, y + 0.56 * p, width, 0.3 * p, {
          weight: 400,
          size: k(3.1),
          color: t.muted,
          valign: 'top',
          role: `${label} ${n}, small words under it`,
          ex: true,
        }),
      );
    }
    if (i < rows.length - 1) els.push(kit.rect(x, y + p - 1, width, Math.max(2, Math.round(0.2 * u)), t.panel));
  });
  return els;
}
