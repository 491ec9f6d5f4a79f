// Operations on whole shows: make, open, delete, rename, copy, theme and trade.

import { designedSlide, DEFAULT_THEME, DEFAULT_TRADE, docTheme, newShow, screenSizeOfShow, showTheme, unnamedShowName } from './document';
import { newElementId, newShowId, newSlideId } from './ids';
import { deepCopy, openShow, showIn, type OpsContext } from './ops-context';
import type { UndoOption } from './store';
import type { DesignDoc, Show } from './types';

export interface NewShowOptions {
  name?: string;
  w?: number;
  h?: number;
  starter?: boolean;
  theme?: string;
  trade?: string;
  open?: boolean;
}

export function makeShow(ctx: OpsContext, options: NewShowOptions = {}): Show {
  const { store, kit } = ctx;
  const doc = store.getState();
  const w = options.w ?? 1080;
  const h = options.h ?? 1920;
  const show = newShow(options.name || unnamedShowName(doc), w, h, store.now());
  show.theme = options.theme || DEFAULT_THEME;
  show.trade = options.trade || DEFAULT_TRADE;
  if (options.starter) {
    show.slides = kit.starterDesigns(show.trade).map((id) => designedSlide(kit.buildDesign(id, w, h, show.theme!), ''));
  }
  store.update((d) => {
    d.shows.unshift(show);
    d.prefs.welcomed = true;
    const size = screenSizeOfShow(show);
    if (size) d.prefs.lastSize = size.id;
    d.prefs.lastTrade = show.trade;
    d.prefs.lastTheme = show.theme;
  });
  if (options.open !== false) openShowById(ctx, show.id);
  return show;
}

export function openShowById(ctx: OpsContext, showId: string): void {
  const { store } = ctx;
  const show = showIn(store.getState(), showId);
  if (!show) return;
  if (store.ui().showId !== showId) store.clearHistory();
  store.setUi({ view: 'editor', showId, slideId: show.slides[0]?.id ?? null, elId: null, hotEl: null, modal: null });
}

export function deleteShow(ctx: OpsContext, showId: string): void {
  const { store } = ctx;
  const name = showIn(store.getState(), showId)?.name;
  const wasOpen = store.ui().showId === showId;
  store.update((d) => {
    d.shows = d.shows.filter((s) => s.id !== showId);
  }, true);
  if (wasOpen) store.setUi({ view: 'home', showId: null, slideId: null, elId: null, hotEl: null });
  const who = name === undefined ? 'The show' : `"${name}"`;
  store.toast(`${who} was deleted`, 'ok', 8000, { label: 'Undo', run: () => store.undo() });
}

/** From the list of shows: not undoable and leaves `updated` alone. */
export function renameShow(ctx: OpsContext, showId: string, name: string): void {
  ctx.store.update((d) => {
    const show = showIn(d, showId);
    if (show) show.name = name;
  });
}

export function copyShow(ctx: OpsContext, showId: string): Show | undefined {
  const { store } = ctx;
  const source = showIn(store.getState(), showId);
  if (!source) return undefined;
  const copy = deepCopy(source);
  const now = store.now();
  copy.id = newShowId();
  copy.name = `${source.name} (copy)`;
  copy.created = now;
  copy.updated = now;
  copy.published = null;
  for (const slide of copy.slides) {
    slide.id = newSlideId();
    if (slide.type === 'design') for (const el of slide.doc.els) el.id = newElementId();
  }
  store.update((d) => {
    d.shows.unshift(copy);
  });
  store.toast(`Made "${copy.name}"`, 'ok');
  return copy;
}

export function changeShowTheme(ctx: OpsContext, themeId: string): void {
  const { store, kit } = ctx;
  const show = openShow(ctx);
  if (!show || showTheme(show) === themeId) return;
  const oldTheme = showTheme(show);
  // Recoloured from the stored slides: the kit copies them, which a draft does not allow.
  const recoloured = new Map<string, DesignDoc>();
  for (const slide of show.slides) {
    // A slide given its own theme keeps it.
    if (slide.type === 'design' && docTheme(slide.doc) === oldTheme) recoloured.set(slide.id, kit.recolour(slide.doc, oldTheme, themeId));
  }
  store.update((d) => {
    const target = showIn(d, show.id)!;
    target.theme = themeId;
    for (const slide of target.slides) {
      const doc = recoloured.get(slide.id);
      if (doc && slide.type === 'design') slide.doc = doc;
    }
    d.prefs.lastTheme = themeId;
  }, true);
}

export function changeTrade(ctx: OpsContext, tradeId: string): void {
  const show = openShow(ctx);
  if (!show) return;
  ctx.store.update((d) => {
    showIn(d, show.id)!.trade = tradeId;
    d.prefs.lastTrade = tradeId;
  });
}

export function changeShow(ctx: OpsContext, change: (show: Show) => void, undo: UndoOption = true): void {
  const show = openShow(ctx);
  if (!show) return;
  ctx.store.update((d) => {
    const target = showIn(d, show.id);
    if (target) change(target);
  }, undo);
}
