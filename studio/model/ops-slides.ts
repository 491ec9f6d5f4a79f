// Operations on the slides of a show: add, remove, copy, move, retheme, words on a picture.

import { designedSlide, docTheme, putLibraryEntry, showTheme } from './document';
import { newElementId, newSlideId } from './ids';
import { deepCopy, designSlideIn, openShow, showIn, slideIn, unitOf, type OpsContext } from './ops-context';
import type { UndoOption } from './store';
import type { DesignSlide, LibraryEntry, Slide, TextElement } from './types';

/** Adds slides (and the library entries they use) to a show; false when there is nothing to do. */
export function addSlides(
  ctx: OpsContext,
  slides: Slide[],
  entries: LibraryEntry[] = [],
  showId: string | null = ctx.store.ui().showId,
): boolean {
  const { store } = ctx;
  const target = showIn(store.getState(), showId);
  if (!target || slides.length === 0) return false;
  const ui = store.ui();
  const isOpen = ui.showId === target.id;
  store.update((d) => {
    for (const entry of entries) putLibraryEntry(d, entry);
    const show = showIn(d, target.id)!;
    const at = isOpen ? show.slides.findIndex((s) => s.id === ui.slideId) : -1;
    if (at >= 0) show.slides.splice(at + 1, 0, ...slides);
    else show.slides.push(...slides);
  }, true);
  if (isOpen) store.setUi({ slideId: slides[0].id, elId: null, hotEl: null });
  return true;
}

export function addStarterSlide(ctx: OpsContext, designId: string): boolean {
  const show = openShow(ctx);
  if (!show) return false;
  const doc = ctx.kit.buildDesign(designId, show.w, show.h, showTheme(show));
  return addSlides(ctx, [designedSlide(doc, '')]);
}

export function changeSlide(ctx: OpsContext, slideId: string, change: (slide: Slide) => void, undo: UndoOption = true): void {
  const show = openShow(ctx);
  if (!slideIn(show, slideId)) return;
  ctx.store.update((d) => {
    const slide = slideIn(showIn(d, show!.id), slideId);
    if (slide) change(slide);
  }, undo);
}

export function changeSlideTheme(ctx: OpsContext, slideId: string, themeId: string): void {
  const stored = designSlideIn(openShow(ctx), slideId);
  if (!stored) return;
  // Recoloured from the stored slide: the kit copies it, which a draft does not allow.
  const doc = ctx.kit.recolour(stored.doc, docTheme(stored.doc), themeId);
  changeSlide(ctx, slideId, (slide) => {
    (slide as DesignSlide).doc = doc;
  });
}

export function removeSlide(ctx: OpsContext, slideId: string): void {
  const { store } = ctx;
  const show = openShow(ctx);
  const i = show ? show.slides.findIndex((s) => s.id === slideId) : -1;
  if (!show || i < 0) return;
  const next = show.slides[i + 1] ?? show.slides[i - 1] ?? null;
  store.update((d) => {
    const target = showIn(d, show.id)!;
    target.slides = target.slides.filter((s) => s.id !== slideId);
  }, true);
  store.setUi({ slideId: next?.id ?? null, elId: null, hotEl: null });
  store.toast(`Slide ${i + 1} was removed`, 'ok', 7000, { label: 'Undo', run: () => store.undo() });
}

export function copySlide(ctx: OpsContext, slideId: string): Slide | undefined {
  const { store } = ctx;
  const show = openShow(ctx);
  const source = slideIn(show, slideId);
  if (!show || !source) return undefined;
  const copy = deepCopy(source);
  copy.id = newSlideId();
  if (copy.type === 'design') for (const el of copy.doc.els) el.id = newElementId();
  store.update((d) => {
    const target = showIn(d, show.id)!;
    target.slides.splice(target.slides.findIndex((s) => s.id === slideId) + 1, 0, copy);
  }, true);
  store.setUi({ slideId: copy.id, elId: null, hotEl: null });
  return copy;
}

/** `position` counts insertion points in the list before the move: 0 is before the first slide. */
export function moveSlideTo(ctx: OpsContext, slideId: string, position: number): void {
  const show = openShow(ctx);
  if (!show) return;
  const from = show.slides.findIndex((s) => s.id === slideId);
  if (from < 0) return;
  const last = show.slides.length - 1;
  const to = Math.min(Math.max(position > from ? position - 1 : position, 0), last);
  if (to === from) return;
  ctx.store.update((d) => {
    const slides = showIn(d, show.id)!.slides;
    const [slide] = slides.splice(from, 1);
    slides.splice(to, 0, slide);
  }, true);
}

export function moveSlideBy(ctx: OpsContext, slideId: string, step: -1 | 1): void {
  const show = openShow(ctx);
  if (!show) return;
  const from = show.slides.findIndex((s) => s.id === slideId);
  const to = from + step;
  if (from < 0 || to < 0 || to >= show.slides.length) return;
  moveSlideTo(ctx, slideId, step > 0 ? to + 1 : to);
}

/** Turns a picture slide into a designed slide with the picture behind a line of words. */
export function wordsOnPicture(ctx: OpsContext, slideId: string): TextElement | undefined {
  const { store } = ctx;
  const show = openShow(ctx);
  const slide = slideIn(show, slideId);
  if (!show || slide?.type !== 'image') return undefined;
  const { w, h } = show;
  const u = unitOf(show);
  const r = Math.round(u * 8);
  const s = Math.round(h * (w > h ? 0.34 : 0.26));
  const el: TextElement = {
    id: newElementId(),
    type: 'text',
    text: 'Your words here',
    x: r,
    y: h - s,
    w: w - 2 * r,
    h: s - r,
    font: 'display',
    weight: 800,
    size: Math.round(u * 11),
    color: '#FFFFFF',
    align: 'left',
    valign: 'bottom',
    lineHeight: 1.02,
    tracking: -0.02,
    autoFit: true,
    shadow: true,
    role: 'Words on the picture',
    ex: true,
  };
  store.update((d) => {
    const target = showIn(d, show.id)!;
    const i = target.slides.findIndex((x) => x.id === slideId);
    const old = target.slides[i];
    if (old?.type !== 'image') return;
    const designed: DesignSlide = {
      id: old.id,
      type: 'design',
      doc: {
        theme: showTheme(target),
        bg: { type: 'image', media: old.media, dim: 0, shade: 0.78, color: '#000000' },
        els: [el],
      },
      seconds: old.seconds ?? null,
      rule: old.rule ?? null,
      name: old.name ?? '',
    };
    target.slides[i] = designed;
  }, true);
  store.setUi({ slideId, elId: el.id });
  return el;
}
