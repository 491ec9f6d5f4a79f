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

describe('plane halving in words', () => {
  /** The plain rounded 2 × 2 mean, byte by byte. */
  function reference(src: Uint8Array, so: number, ss: number, dw: number, dh: number, dst: Uint8Array, doff: number, ds: number) {
    for (let y = 0; y < dh; y++)
      for (let x = 0; x < dw; x++) {
        const a = so + 2 * y * ss + 2 * x;
        dst[doff + y * ds + x] = (src[a] + src[a + 1] + src[a + ss] + src[a + ss + 1] + 2) >> 2;
      }
  }

  it.each([
    // [label, source offset, source stride, target width, target height, target offset, target stride]
    ['aligned, width a multiple of four', 0, 64, 32, 5, 0, 32],
    ['aligned, with a tail of three', 8, 80, 35, 4, 4, 40],
    ['unaligned source offset', 3, 64, 32, 3, 0, 32],
    ['unaligned target stride', 0, 64, 30, 3, 2, 31],
    ['narrower than one word', 0, 8, 3, 2, 0, 4],
  ])('matches the byte-wise mean: %s', (_, so, ss, dw, dh, doff, ds) => {
    const src = Uint8Array.from({ length: so + ss * 2 * dh + 8 }, (_, i) => (i * 97 + (i >> 3) * 31) & 255);
    src.fill(255, so, so + 2 * ss); // extremes, where lanes could carry over
    src.fill(0, so + 2 * ss, so + 3 * ss);
    const expected = new Uint8Array(doff + ds * dh);
    const got = new Uint8Array(doff + ds * dh);
    reference(src, so, ss, dw, dh, expected, doff, ds);
    scalePlane(src, so, ss, 2 * dw, 2 * dh, got, doff, ds, dw, dh);
    expect([...got]).toEqual([...expected]);
  });

  it('reads and writes planes that sit inside a larger buffer', () => {
    const buffer = new ArrayBuffer(4 + 16 * 4 + 4 + 8 * 2);
    const src = new Uint8Array(buffer, 4, 16 * 4).fill(200);
    const dst = new Uint8Array(buffer, 4 + 16 * 4 + 4, 8 * 2);
    scalePlane(src, 0, 16, 16, 4, dst, 0, 8, 8, 2);
    expect(dst.every((v) => v === 200)).toBe(true);
    expect(new Uint8Array(buffer, 0, 4).every((v) => v === 0)).toBe(true);
  });
});
