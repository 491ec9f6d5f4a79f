// Shared ground of the named operations: the store, the design kit, and lookups in the open show.

import type { DesignKit } from './design-kit';
import type { Store } from './store';
import type { DesignElement, DesignSlide, LibraryEntry, ProjectDocument, Show, Slide } from './types';

/** A picture file the user chose: its full path and its name. */
export interface ChosenFile {
  path: string;
  name: string;
}

/** The dialog and the import of one picture (media import provides them). */
export interface PictureSource {
  pick(): Promise<ChosenFile | null>;
  importPicture(file: ChosenFile): Promise<LibraryEntry>;
}

export interface OpsContext {
  store: Store;
  kit: DesignKit;
  pictures?: PictureSource;
}

export const deepCopy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

export function showIn(doc: ProjectDocument, showId: string | null): Show | undefined {
  return showId === null ? undefined : doc.shows.find((s) => s.id === showId);
}

export function slideIn(show: Show | undefined, slideId: string): Slide | undefined {
  return show?.slides.find((s) => s.id === slideId);
}

export function designSlideIn(show: Show | undefined, slideId: string): DesignSlide | undefined {
  const slide = slideIn(show, slideId);
  return slide?.type === 'design' ? slide : undefined;
}

export function elementIn(slide: Slide | undefined, elId: string): DesignElement | undefined {
  return slide?.type === 'design' ? slide.doc.els.find((e) => e.id === elId) : undefined;
}

/** The show open in the editor, read afresh (changes may have replaced records). */
export function openShow(ctx: OpsContext): Show | undefined {
  return showIn(ctx.store.getState(), ctx.store.ui().showId);
}

/** One hundredth of the show's shorter side. */
export const unitOf = (show: { w: number; h: number }): number => Math.min(show.w, show.h) / 100;
