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
    lastDrawing: () => activeDrawer?.lastDrawing ?? { at: 0, ms: 0 },
    /** Draws the selected slide on a plain canvas as large as the editor's; answers the milliseconds. */
    drawBare(): number {
      const shown = document.querySelector<HTMLCanvasElement>('.slide-canvas');
      const show = getState().shows.find((s) => s.id === ui().showId);
      const slide = show?.slides.find((s) => s.id === ui().slideId);
      if (!shown || !show || !slide) return -1;
      const start = performance.now();
      if (!bare) {
        // Shown where the editor's canvas is, so that its frames are painted the same way.
        bare = document.createElement('canvas');
        const r = shown.getBoundingClientRect();
        Object.assign(bare.style, { position: 'fixed', left: `${r.left}px`, top: `${r.top}px`, width: `${r.width}px`, height: `${r.height}px`, zIndex: '100', pointerEvents: 'none' });
        document.body.appendChild(bare);
      }
      bare.width = shown.width;
      bare.height = shown.height;
      const ctx = bare.getContext('2d')!;
      ctx.setTransform(bare.width / show.w, 0, 0, bare.height / show.h, 0, 0);
      drawSlide(ctx, slide, show, getState().library, { editing: true });
      return performance.now() - start;
    },
    /** Takes the bare canvas away again. */
    removeBare(): void {
      bare?.remove();
      bare = null;
    },
    maxDensity: MAX_DENSITY,
  };
}
