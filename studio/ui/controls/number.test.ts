import { describe, expect, it } from 'vitest';
import { settleTyped, stepNumber } from './number';

describe('number box rules', () => {
  it.each([
    ['12', 5, {}, 12],
    [' 7 ', 5, {}, 7],
    ['2,5', 5, { step: 0.5 }, 2.5],
    ['abc', 5, {}, 5],
    ['', 5, {}, 5],
    ['1e3', 5, {}, 5],
    ['-4', 5, {}, 0],
    ['120000', 5, {}, 99999],
    ['0', 10, { min: 1, max: 3600 }, 1],
    ['9999', 10, { min: 1, max: 3600 }, 3600],
  ])('typing %j over %d settles to the right value', (text, previous, range, expected) => {
    expect(settleTyped(text, previous, range)).toBe(expected);
  });

  it('steps by one step and stays inside the range', () => {
    expect(stepNumber(10, 1)).toBe(11);
    expect(stepNumber(0, -1)).toBe(0);
    expect(stepNumber(99999, 1)).toBe(99999);
    expect(stepNumber(0.2, 1, { step: 0.1, max: 1 })).toBe(0.3);
    expect(stepNumber(1, 1, { step: 0.1, max: 1 })).toBe(1);
  });
});
