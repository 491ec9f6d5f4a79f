import { describe, expect, it } from 'vitest';
import { halvesPicture, showsBothHalves } from './encoderScale';
import { scalePlane } from './downscale';

describe('encoder scaling check', () => {
  const big = halvesPicture(128);

  it('tells a scaled picture from a cropped, flat or missing one', () => {
    const scaled = new Uint8Array(64 * 64);
    scalePlane(big, 0, 128, 128, 128, scaled, 0, 64, 64, 64);
    const cropped = new Uint8Array(64 * 64);
    for (let y = 0; y < 64; y++) cropped.set(big.subarray(y * 128, y * 128 + 64), y * 64);
    const cases: [string, Uint8Array, number, boolean][] = [
      ['scaled', scaled, 64, true],
      ['scaled with a padded stride', Uint8Array.from({ length: 80 * 64 }, (_, i) => scaled[Math.floor(i / 80) * 64 + (i % 80)] ?? 0), 80, true],
      ['top-left crop', cropped, 64, false],
      ['flat grey', new Uint8Array(64 * 64).fill(128), 64, false],
      ['mirrored', Uint8Array.from(scaled, (_, i) => scaled[Math.floor(i / 64) * 64 + 63 - (i % 64)]), 64, false],
    ];
    for (const [name, luma, stride, expected] of cases) {
      expect(showsBothHalves(luma, stride, 64, 64), name).toBe(expected);
    }
  });
});
