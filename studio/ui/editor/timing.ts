// Hooks for timing the editor from outside (the benchmarks): how often the canvas drew, and a bare
// drawing of the selected slide on a canvas of the same size to compare a drag's drawing with.
import { drawSlide } from '../../design/draw';
import type { ProjectDocument, ViewState } from '../../model/types';
import { activeDrawer } from './canvas';
import { MAX_DENSITY } from './slide_canvas';

export function editorTimingHooks(getState: () => ProjectDocument, ui: () => ViewState) {
  let bare: HTMLCanvasElement | null = null;
  return {
    drawings: (): number => activeDrawer?.drawings ?? 0,
    /** Draws the selected slide on a plain canvas as large as the editor's; answers the milliseconds. */
    drawBare(): number {
      const shown = document.querySelector<HTMLCanvasElement>('.slide-canvas');
      const show = getState().shows.find((s) => s.id === ui().showId);
      const slide = show?.slides.find((s) => s.id === ui().slideId);
      if (!shown || !show || !slide) return -1;
      const start = performance.now();
      bare ??= document.createElement('canvas');
      bare.width = shown.width;
      bare.height = shown.height;
      const ctx = bare.getContext('2d')!;
      ctx.setTransform(bare.width / show.w, 0, 0, bare.height / show.h, 0, 0);
      drawSlide(ctx, slide, show, getState().library, { editing: true });
      return performance.now() - start;
    },
    maxDensity: MAX_DENSITY,
  };
}
