import { describe, expect, it } from 'vitest';
import { newShow } from '../../model/document';
import { settleTyped } from '../controls/number';
import { ownSeconds, SECONDS_RANGE, slideSecondsShown } from './seconds';
import { digitsOnly } from './show_fields';

describe('seconds', () => {
  it('stores no own value for the show’s time, so the slide follows the show', () => {
    const show = { ...newShow(), seconds: 15 };
    expect(ownSeconds(show, 15)).toBeNull();
    expect(ownSeconds(show, 10)).toBe(10);
    expect(slideSecondsShown({ ...show, seconds: 30 }, { seconds: null })).toBe(30);
    // a show without its own time counts as 10
    expect(ownSeconds({ ...show, seconds: 0 }, 10)).toBeNull();
    expect(slideSecondsShown({ ...show, seconds: 0 }, { seconds: null })).toBe(10);
  });

  it.each([
    ['abc', 12],
    ['0', 1],
    ['99999', 3600],
    ['45', 45],
  ])('a typed %j settles to %i', (typed, settled) => {
    expect(settleTyped(typed, 12, SECONDS_RANGE)).toBe(settled);
  });

  it('keeps only digits of a staff code, at most 12', () => {
    expect(digitsOnly('12a-3 4')).toBe('1234');
    expect(digitsOnly('1234567890123456')).toBe('123456789012');
  });
});
