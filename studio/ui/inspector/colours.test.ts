import { describe, expect, it } from 'vitest';
import { MAX_SWATCHES, PALETTE, pickerStart, storedColour, swatchColours } from './colours';

describe('colour choice', () => {
  it('puts the extra colours first, in capitals, each once', () => {
    const list = swatchColours(['#f7f6f3', '#123abc', '#FF4F18', '#123ABC']);
    expect(list.slice(0, 3)).toEqual(['#F7F6F3', '#123ABC', '#FF4F18']);
    // the palette follows without the two it already holds
    expect(list.slice(3)).toEqual(PALETTE.filter((c) => c !== '#F7F6F3' && c !== '#FF4F18'));
  });

  it('stops at 16 swatches, dropping the end of the palette', () => {
    const list = swatchColours(['#111111', '#222222', '#333333', '#444444']);
    expect(list).toHaveLength(MAX_SWATCHES);
    expect(list.slice(4)).toEqual(PALETTE.slice(0, 12));
  });

  it('leaves out extras that are not six-digit colours', () => {
    expect(swatchColours(['rgba(10,11,13,0.72)', '#abc'])).toEqual([...PALETTE]);
  });

  it.each([
    ['#ff4f18', '#ff4f18'],
    ['#FF4F18', '#ff4f18'],
    ['rgba(0,0,0,0.5)', '#000000'],
    [undefined, '#000000'],
  ])('starts the picker at %s as %s', (value, start) => {
    expect(pickerStart(value)).toBe(start);
  });

  it('stores a picked colour in capitals', () => {
    expect(storedColour('#a1b2c3')).toBe('#A1B2C3');
  });
});
