// Pointer geometry of the editor canvas: which element is hit, how a handle resizes a box, how a
// moved box snaps to the slide's centre and edges. Everything here is in slide pixels unless named.
import type { DesignElement } from '../../model/types';

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export type Handle = 'nw' | 'n' | 'ne' | 'e' | 'se' | 's' | 'sw' | 'w';

/** Smallest side a box can be pulled to. */
export const MIN_SIDE = 24;
/** Screen pixels within which a moved box snaps to the centre or an edge. */
export const SNAP_PX = 8;
/** Screen pixels the pointer must travel before a press becomes a drag. */
export const DRAG_START_PX = 3;
/** A box narrower (or lower) than this on screen has no middle handles on that side. */
export const MIDDLE_HANDLES_FROM_PX = 70;

/** The topmost element whose box holds the point, edges included. */
export function hitTest(els: readonly DesignElement[], x: number, y: number): DesignElement | undefined {
  for (let i = els.length - 1; i >= 0; i--) {
    const e = els[i];
    if (x >= e.x && x <= e.x + e.w && y >= e.y && y <= e.y + e.h) return e;
  }
  return undefined;
}

/** The handles a selected box shows at its size on screen. */
export function handlesFor(screenW: number, screenH: number): Handle[] {
  const list: Handle[] = ['nw', 'ne', 'se', 'sw'];
  if (screenW > MIDDLE_HANDLES_FROM_PX) list.push('n', 's');
  if (screenH > MIDDLE_HANDLES_FROM_PX) list.push('e', 'w');
  return list;
}

/** Where a handle sits on a box, as fractions of its width and height. */
export function handleSpot(handle: Handle): [number, number] {
  const fx = handle.includes('w') ? 0 : handle.includes('e') ? 1 : 0.5;
  const fy = handle.includes('n') ? 0 : handle.includes('s') ? 1 : 0.5;
  return [fx, fy];
}

/**
 * The box after pulling `handle` by (dx, dy) slide pixels from `start`. Sides never go below
 * MIN_SIDE; a box pulled by its left or top keeps its right or bottom edge. `square` (phone codes)
 * makes both sides the larger of the two.
 */
export function resizeBox(start: Box, handle: Handle, dx: number, dy: number, square = false): Box {
  const west = handle.includes('w');
  const north = handle.includes('n');
  let w = start.w;
  let h = start.h;
  if (handle.includes('e')) w = start.w + dx;
  if (west) w = start.w - dx;
  if (handle.includes('s')) h = start.h + dy;
  if (north) h = start.h - dy;
  w = Math.max(MIN_SIDE, w);
  h = Math.max(MIN_SIDE, h);
  if (square) w = h = Math.max(w, h);
  const x = west ? start.x + start.w - w : start.x;
  const y = north ? start.y + start.h - h : start.y;
  return { x: Math.round(x), y: Math.round(y), w: Math.round(w), h: Math.round(h) };
}

export interface Snapped {
  x: number;
  y: number;
  /** Slide x of the vertical guide, or null. */
  guideX: number | null;
  /** Slide y of the horizontal guide, or null. */
  guideY: number | null;
}

/** One axis: the centre first, then the near edge, then the far edge. */
function snapAxis(pos: number, size: number, span: number, reach: number): [number, number | null] {
  if (Math.abs(pos + size / 2 - span / 2) <= reach) return [span / 2 - size / 2, span / 2];
  if (Math.abs(pos) <= reach) return [0, 0];
  if (Math.abs(pos + size - span) <= reach) return [span - size, span];
  return [pos, null];
}

/**
 * The position of a box moved by (dx, dy) slide pixels on a slide `slideW` × `slideH`, shown at
 * `scale` screen pixels per slide pixel.
 */
export function moveBox(start: Box, dx: number, dy: number, slideW: number, slideH: number, scale: number): Snapped {
  const reach = SNAP_PX / scale;
  const [x, guideX] = snapAxis(start.x + dx, start.w, slideW, reach);
  const [y, guideY] = snapAxis(start.y + dy, start.h, slideH, reach);
  return { x: Math.round(x), y: Math.round(y), guideX, guideY };
}

/** The largest box of the show's proportions inside the given space, at least 40 × 40. */
export function fitCanvas(spaceW: number, spaceH: number, showW: number, showH: number): { w: number; h: number } {
  const s = Math.min(spaceW / showW, spaceH / showH);
  return { w: Math.max(40, Math.floor(showW * s)), h: Math.max(40, Math.floor(showH * s)) };
}

/**
 * Where a dragged thumbnail lands: the number of thumbnails (the dragged one included, where it is
 * drawn) whose middle lies left of the pointer.
 */
export function landingPlace(middles: readonly number[], pointerX: number): number {
  return middles.filter((m) => m < pointerX).length;
}
