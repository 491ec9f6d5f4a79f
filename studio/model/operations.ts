// The named operations on shows, slides and elements, bound to one store and design kit.

import * as elements from './ops-elements';
import type { OpsContext } from './ops-context';
import * as shows from './ops-shows';
import * as slides from './ops-slides';
import type { UndoOption } from './store';
import type { DesignElement, DesignSlide, LibraryEntry, Show, Slide } from './types';

export type { OpsContext, PictureSource, ChosenFile } from './ops-context';

export function createOperations(ctx: OpsContext) {
  return {
    newShow: (options?: shows.NewShowOptions) => shows.makeShow(ctx, options),
    openShow: (showId: string) => shows.openShowById(ctx, showId),
    deleteShow: (showId: string) => shows.deleteShow(ctx, showId),
    renameShow: (showId: string, name: string) => shows.renameShow(ctx, showId, name),
    copyShow: (showId: string) => shows.copyShow(ctx, showId),
    changeShowTheme: (themeId: string) => shows.changeShowTheme(ctx, themeId),
    changeTrade: (tradeId: string) => shows.changeTrade(ctx, tradeId),
    changeShow: (change: (show: Show) => void, undo?: UndoOption) => shows.changeShow(ctx, change, undo),

    addSlides: (list: Slide[], entries?: LibraryEntry[], showId?: string | null) =>
      slides.addSlides(ctx, list, entries, showId === undefined ? ctx.store.ui().showId : showId),
    addStarterSlide: (designId: string) => slides.addStarterSlide(ctx, designId),
    changeSlide: (slideId: string, change: (slide: Slide) => void, undo?: UndoOption) =>
      slides.changeSlide(ctx, slideId, change, undo),
    changeSlideTheme: (slideId: string, themeId: string) => slides.changeSlideTheme(ctx, slideId, themeId),
    removeSlide: (slideId: string) => slides.removeSlide(ctx, slideId),
    copySlide: (slideId: string) => slides.copySlide(ctx, slideId),
    moveSlideTo: (slideId: string, position: number) => slides.moveSlideTo(ctx, slideId, position),
    moveSlideBy: (slideId: string, step: -1 | 1) => slides.moveSlideBy(ctx, slideId, step),
    wordsOnPicture: (slideId: string) => slides.wordsOnPicture(ctx, slideId),

    addElement: (slideId: string, kind: string) => elements.addElement(ctx, slideId, kind),
    changeElement: (
      slideId: string,
      elId: string,
      change: (el: DesignElement, slide: DesignSlide) => void,
      undo?: UndoOption,
    ) => elements.changeElement(ctx, slideId, elId, change, undo),
    removeElement: (slideId: string, elId: string) => elements.removeElement(ctx, slideId, elId),
    elementToEdge: (slideId: string, elId: string, edge: 'front' | 'back') =>
      elements.elementToEdge(ctx, slideId, elId, edge),
    setElementWords: (slideId: string, elId: string, text: string) =>
      elements.setElementWords(ctx, slideId, elId, text),
    resizeWords: (slideId: string, elId: string, factor: number) => elements.resizeWords(ctx, slideId, elId, factor),
    chooseOnePicture: (use: (entry: LibraryEntry) => void) => elements.chooseOnePicture(ctx, use),
  };
}

export type Operations = ReturnType<typeof createOperations>;
