import { describe, expect, it } from 'vitest';
import { containRect, scalePlane } from './downscale';

describe('plane downscale', () => {
  it('averages each covered area, honouring strides and offsets', () => {
    // 4×2 source with a stride of 6 (two bytes of padding per row), halved into a 2×1 target at offset 1.
    const src = Uint8Array.from([10, 20, 30, 40, 99, 99, 30, 40, 50, 61, 99, 99]);
    const dst = new Uint8Array(4);
    scalePlane(src, 0, 6, 4, 2, dst, 1, 3, 2, 1);
    expect([...dst]).toEqual([0, 25, 45, 0]); // (10+20+30+40)/4, (30+40+50+61)/4 rounded
  });

  it('halves exactly, rounding each 2 × 2 mean', () => {
    const src = Uint8Array.from([0, 1, 200, 201, 1, 1, 202, 203]);
    const dst = new Uint8Array(2);
    scalePlane(src, 0, 4, 4, 2, dst, 0, 2, 2, 1);
    expect([...dst]).toEqual([1, 202]); // 3/4 rounds to 1, 806/4 = 201.5 rounds to 202
  });

  it('keeps a flat picture flat at uneven ratios', () => {
    const src = new Uint8Array(3840 * 9).fill(77);
    const dst = new Uint8Array(1920 * 4);
    scalePlane(src, 0, 3840, 3840, 9, dst, 0, 1920, 1920, 4);
    expect(dst.every((v) => v === 77)).toBe(true);
  });

  it('places a fitted picture on even offsets', () => {
    expect(containRect(3840, 2160, 1920, 1080)).toEqual({ x: 0, y: 0, w: 1920, h: 1080 });
    expect(containRect(1000, 1000, 1920, 1080)).toEqual({ x: 420, y: 0, w: 1080, h: 1080 });
    expect(containRect(1201, 1921, 1080, 1728)).toEqual({ x: 0, y: 0, w: 1080, h: 1728 });
  });
});
