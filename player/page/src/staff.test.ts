import { describe, expect, it } from 'vitest';
import { CodeCheck, TapCounter } from './staff';

describe('opening the staff menu', () => {
  it.each([
    ['five quick taps open it', [0, 300, 600, 900, 1200], [false, false, false, false, true]],
    ['taps spread over more than a few seconds do not', [0, 1500, 3000, 4500, 6000], [false, false, false, false, false]],
    ['a slow first tap is forgotten, the next five count', [0, 5000, 5200, 5400, 5600, 5800], [false, false, false, false, false, true]],
  ])('%s', (_name, times, opens) => {
    const taps = new TapCounter();
    expect(times.map((t) => taps.tap(t))).toEqual(opens);
  });

  it('opens only for the right code, and locks for a minute after five wrong ones', () => {
    const codes = new CodeCheck();
    expect(new CodeCheck().check('', '', 0)).toBe('wrong'); // no code set: nothing opens it
    expect(codes.check('1234', '1234', 0)).toBe('open');
    expect(['1', '2', '3', '4', '12345'].map((c) => codes.check(c, '1234', 1))).toEqual(['wrong', 'wrong', 'wrong', 'wrong', 'locked']);
    expect(codes.check('1234', '1234', 2)).toBe('locked');
    expect(codes.check('1234', '1234', 60_000)).toBe('locked');
    expect(codes.check('1234', '1234', 60_001)).toBe('open');
  });
});
