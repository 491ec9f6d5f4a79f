// Operations on the elements of a designed slide, and choosing one picture from the computer.

import { exampleAddress } from './examples';
import { DEFAULT_THEME, putLibraryEntry } from './document';
import { newElementId } from './ids';
import { designSlideIn, elementIn, openShow, showIn, unitOf, type OpsContext } from './ops-context';
import type { UndoOption } from './store';
import type { DesignElement, DesignSlide, LibraryEntry } from './types';

export const SIZE_MIN = 12;
export const SIZE_MAX = 900;
export const ADDING_REFUSAL = 'Still adding the last files. Try again in a moment.';

export type ElementKind = 'text' | 'rect' | 'qr' | 'image';

export function addElement(ctx: OpsContext, slideId: string, kind: string): DesignElement | undefined {
  const { store, kit } = ctx;
  const show = openShow(ctx);
  const slide = designSlideIn(show, slideId);
  if (!show || !slide) return undefined;
  const t = kit.theme(slide.doc.theme || show.theme || DEFAULT_THEME);
  const u = unitOf(show);
  const cx = show.w / 2;
  const cy = show.h / 2;
  const box = (x: number, y: number, w: number, h: number) => ({
    x: Math.round(x),
    y: Math.round(y),
    w: Math.round(w),
    h: Math.round(h),
  });
  const id = newElementId();
  let el: DesignElement;
  if (kind === 'text') {
    el = {
      id,
      type: 'text',
      ...box(cx - 35 * u, cy - 8 * u, 70 * u, 16 * u),
      text: 'Your words',
      font: 'display',
      weight: 800,
      size: Math.round(10 * u),
      color: t.fg,
      align: 'center',
      valign: 'middle',
      lineHeight: 1.05,
      tracking: -0.02,
      autoFit: true,
      role: 'Words',
      ex: true,
    };
  } else if (kind === 'rect') {
    el = { id, type: 'rect', ...box(cx - 20 * u, cy - 20 * u, 40 * u, 40 * u), fill: t.accent, radius: Math.round(3 * u) };
  } else if (kind === 'qr') {
    el = { id, type: 'qr', ...box(cx - 22 * u, cy - 22 * u, 44 * u, 44 * u), value: exampleAddress(), fg: '#111111', bg: '#FFFFFF' };
  } else {
    el = {
      id,
      type: 'image',
      ...box(cx - 30 * u, cy - 22 * u, 60 * u, 44 * u),
      media: null,
      fit: 'cover',
      radius: Math.round(2 * u),
      fallback: t.panel,
    };
  }
  store.update((d) => {
    designSlideIn(showIn(d, show.id), slideId)?.doc.els.push(el);
  }, true);
  store.setUi({ slideId, elId: id });
  return el;
}

export function changeElement(
  ctx: OpsContext,
  slideId: string,
  elId: string,
  change: (el: DesignElement, slide: DesignSlide) => void,
  undo: UndoOption = true,
): void {
  const show = openShow(ctx);
  if (!elementIn(designSlideIn(show, slideId), elId)) return;
  ctx.store.update((d) => {
    const slide = designSlideIn(showIn(d, show!.id), slideId);
    const el = elementIn(slide, elId);
    if (slide && el) change(el, slide);
  }, undo);
}

export function removeElement(ctx: OpsContext, slideId: string, elId: string): void {
  const show = openShow(ctx);
  if (!elementIn(designSlideIn(show, slideId), elId)) return;
  const { store } = ctx;
  store.update((d) => {
    const slide = designSlideIn(showIn(d, show!.id), slideId);
    if (slide) slide.doc.els = slide.doc.els.filter((e) => e.id !== elId);
  }, true);
  const ui = store.ui();
  store.setUi({ elId: null, hotEl: ui.hotEl === elId ? null : ui.hotEl });
}

export function elementToEdge(ctx: OpsContext, slideId: string, elId: string, edge: 'front' | 'back'): void {
  changeElement(ctx, slideId, elId, (el, slide) => {
    const rest = slide.doc.els.filter((e) => e.id !== el.id);
    slide.doc.els = edge === 'front' ? [...rest, el] : [el, ...rest];
  });
}

export function setElementWords(ctx: OpsContext, slideId: string, elId: string, text: string): void {
  changeElement(
    ctx,
    slideId,
    elId,
    (el) => {
      if (el.type !== 'text') return;
      el.text = text;
      delete el.ex;
    },
    `type-${elId}`,
  );
}

/** One press of Bigger (factor above 1) or Smaller: a step of its own, starting from the fitted size. */
export function resizeWords(ctx: OpsContext, slideId: string, elId: string, factor: number): void {
  const show = openShow(ctx);
  const found = elementIn(designSlideIn(show, slideId), elId);
  if (!show || found?.type !== 'text') return;
  const fitted = ctx.kit.fittedSize(found, show);
  changeElement(ctx, slideId, elId, (el) => {
    if (el.type !== 'text') return;
    el.size = Math.min(SIZE_MAX, Math.max(SIZE_MIN, Math.round(fitted * factor)));
    if (factor <= 1) return;
    const w = Math.min(show.w, el.w * factor);
    const h = Math.min(show.h, el.h * factor);
    const align = el.align ?? 'left';
    const valign = el.valign ?? 'middle';
    let x = align === 'left' ? el.x : align === 'right' ? el.x + el.w - w : el.x + (el.w - w) / 2;
    let y = valign === 'top' ? el.y : valign === 'bottom' ? el.y + el.h - h : el.y + (el.h - h) / 2;
    x = Math.min(Math.max(x, 0), show.w - w);
    y = Math.min(Math.max(y, 0), show.h - h);
    el.x = Math.round(x);
    el.y = Math.round(y);
    el.w = Math.round(w);
    el.h = Math.round(h);
  });
}

/** Asks for one picture, imports it into the library and hands its entry to `use`. */
export async function chooseOnePicture(ctx: OpsContext, use: (entry: LibraryEntry) => void): Promise<void> {
  const { store, pictures } = ctx;
  if (store.isAdding()) {
    store.toast(ADDING_REFUSAL, 'bad');
    return;
  }
  if (!pictures) return;
  const file = await pictures.pick();
  if (!file) return;
  store.setAdding(true);
  store.setUi({ busy: { label: `Adding ${file.name}`, progress: null } });
  try {
    const entry = await pictures.importPicture(file);
    store.update((d) => putLibraryEntry(d, entry));
    use(entry);
  } catch (err) {
    store.toast(err instanceof Error ? err.message : String(err), 'bad', 7000);
  } finally {
    store.setAdding(false);
    store.setUi({ busy: null });
  }
}
