import { describe, expect, it } from 'vitest';
import type { DesignElement } from '../../model/types';
import { fitCanvas, handlesFor, hitTest, landingPlace, moveBox, resizeBox, type Handle } from './geometry';

const el = (id: string, x: number, y: number, w: number, h: number): DesignElement => ({ id, type: 'rect', x, y, w, h });

describe('hit test', () => {
  const els = [el('back', 0, 0, 100, 100), el('front', 50, 50, 100, 100)];
  it.each([
    [75, 75, 'front'],
    [10, 10, 'back'],
    [100, 100, 'front'],
    [150, 150, 'front'],
    [0, 0, 'back'],
    [151, 10, undefined],
  ])('(%i, %i) hits %s', (x, y, id) => {
    expect(hitTest(els, x, y)?.id).toBe(id);
  });
});

describe('resizing', () => {
  const start = { x: 100, y: 100, w: 200, h: 100 };
  it.each<[Handle, number, number, object]>([
    ['e', 30, 99, { x: 100, y: 100, w: 230, h: 100 }],
    ['s', 99, 20, { x: 100, y: 100, w: 200, h: 120 }],
    ['w', 50, 0, { x: 150, y: 100, w: 150, h: 100 }],
    ['n', 0, -40, { x: 100, y: 60, w: 200, h: 140 }],
    ['se', 10.4, 10.6, { x: 100, y: 100, w: 210, h: 111 }],
    // Pulled past the opposite edge: 24 px, the right or bottom edge stays where it was.
    ['w', 500, 0, { x: 276, y: 100, w: 24, h: 100 }],
    ['n', 0, 500, { x: 100, y: 176, w: 200, h: 24 }],
    ['e', -500, 0, { x: 100, y: 100, w: 24, h: 100 }],
    ['nw', 500, 500, { x: 276, y: 176, w: 24, h: 24 }],
  ])('%s by (%d, %d)', (handle, dx, dy, box) => {
    expect(resizeBox(start, handle, dx, dy)).toEqual(box);
  });

  it('keeps a phone code square, by its right or bottom edge on a left or top handle', () => {
    const qr = { x: 100, y: 100, w: 100, h: 100 };
    expect(resizeBox(qr, 'e', 50, 0, true)).toEqual({ x: 100, y: 100, w: 150, h: 150 });
    expect(resizeBox(qr, 's', 0, 30, true)).toEqual({ x: 100, y: 100, w: 130, h: 130 });
    expect(resizeBox(qr, 'w', -40, 0, true)).toEqual({ x: 60, y: 100, w: 140, h: 140 });
    expect(resizeBox(qr, 'nw', -20, -60, true)).toEqual({ x: 40, y: 40, w: 160, h: 160 });
    expect(resizeBox(qr, 'sw', 90, 90, true)).toEqual({ x: 10, y: 100, w: 190, h: 190 });
    expect(resizeBox(qr, 'nw', 500, 500, true)).toEqual({ x: 176, y: 176, w: 24, h: 24 });
  });
});

describe('moving with snaps', () => {
  // A 1000 × 600 slide shown at half size: 8 screen pixels reach 16 slide pixels.
  const start = { x: 100, y: 100, w: 200, h: 100 };
  it.each([
    ['7 screen px right of the centre snaps to it', 400 - 100 + 14, 0, { x: 400, guideX: 500 }],
    ['9 screen px right of the centre does not', 400 - 100 + 18, 0, { x: 418, guideX: null }],
    ['near the left edge snaps to 0', -90, 0, { x: 0, guideX: 0 }],
    ['near the right edge snaps to it', 690, 0, { x: 800, guideX: 1000 }],
    ['far from everything stays put', 150.4, 0, { x: 250, guideX: null }],
  ])('%s', (_name, dx, dy, want) => {
    expect(moveBox(start, dx, dy, 1000, 600, 0.5)).toMatchObject(want);
  });

  it('snaps down to the centre, top and bottom the same way', () => {
    expect(moveBox(start, 0, 150, 1000, 600, 0.5)).toMatchObject({ y: 250, guideY: 300 });
    expect(moveBox(start, 0, -95, 1000, 600, 0.5)).toMatchObject({ y: 0, guideY: 0 });
    expect(moveBox(start, 0, 395, 1000, 600, 0.5)).toMatchObject({ y: 500, guideY: 600 });
  });

  it('prefers the centre over an edge when both are in reach', () => {
    // A box as wide as the slide: its centre and both edges line up at once.
    expect(moveBox({ x: 0, y: 0, w: 1000, h: 50 }, 5, 0, 1000, 600, 0.5)).toMatchObject({ x: 0, guideX: 500 });
  });
});

describe('handles and canvas size', () => {
  it('shows the middle handles only on sides longer than 70 screen pixels', () => {
    expect(handlesFor(70, 70).sort()).toEqual(['ne', 'nw', 'se', 'sw']);
    expect(handlesFor(71, 40).sort()).toEqual(['n', 'ne', 'nw', 's', 'se', 'sw']);
    expect(handlesFor(40, 71).sort()).toEqual(['e', 'ne', 'nw', 'se', 'sw', 'w']);
  });

  it('fits the show in the space at its proportions, never below 40 px', () => {
    expect(fitCanvas(800, 800, 1920, 1080)).toEqual({ w: 800, h: 450 });
    expect(fitCanvas(800, 500, 1080, 1920)).toEqual({ w: 281, h: 500 });
    expect(fitCanvas(10, 10, 1920, 1080)).toEqual({ w: 40, h: 40 });
  });
});

describe('landing place of a dragged thumbnail', () => {
  const middles = [100, 300, 500, 700];
  it.each([
    [50, 0],
    [200, 1],
    [650, 3],
    [900, 4],
  ])('pointer at %i lands at %i', (x, place) => {
    expect(landingPlace(middles, x)).toBe(place);
  });
});
