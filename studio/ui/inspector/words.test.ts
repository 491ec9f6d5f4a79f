import { describe, expect, it } from 'vitest';
import { centred, cornerMax, readingOrder, roleLabel, rowsFor, shapeDiffers } from './words';

const box = (id: string, x: number, y: number, w: number, h: number) => ({ id, x, y, w, h });

describe('words boxes', () => {
  it('reads top to bottom, and boxes on one line left to right', () => {
    const els = [
      box('price', 700, 420, 200, 100), // top 20 below the name, half the smaller height is 50: same line
      box('footer', 0, 900, 1000, 80),
      box('name', 100, 400, 500, 120),
      box('title', 100, 100, 800, 200),
    ];
    expect(readingOrder(els).map((e) => e.id)).toEqual(['title', 'name', 'price', 'footer']);
  });

  it('keeps boxes apart when their tops differ by half the smaller height', () => {
    const els = [box('right', 600, 150, 100, 100), box('left', 0, 100, 100, 100)];
    expect(readingOrder(els).map((e) => e.id)).toEqual(['left', 'right']);
    expect(readingOrder([box('b', 0, 150, 100, 100), box('a', 600, 100, 100, 100)]).map((e) => e.id)).toEqual(['a', 'b']);
  });

  it.each([
    ['Big words', 'Title'],
    ['Small line', 'Line above the title'],
    ['Words', 'More words'],
    [undefined, 'More words'],
    ['Price', 'Price'],
  ])('labels the role %s as %s', (role, label) => {
    expect(roleLabel(role)).toBe(label);
  });

  it('gives a box one row per line, from 1 to 5', () => {
    expect([undefined, '', 'a\nb', 'a\nb\nc\nd\ne\nf\ng'].map(rowsFor)).toEqual([1, 1, 2, 5]);
  });

  it('centres and rounds, and limits round corners to half the smaller side', () => {
    expect(centred(1080, 301)).toBe(390);
    expect(cornerMax({ w: 301, h: 85 })).toBe(43);
  });

  it('tells a picture whose shape differs from the show by 0.012 or more', () => {
    const show = { w: 1920, h: 1080 };
    expect(shapeDiffers({ w: 1920, h: 1080 }, show)).toBe(false);
    expect(shapeDiffers({ w: 1000, h: 570 }, show)).toBe(true); // 1.7544 against 1.7778
    expect(shapeDiffers({ w: 1000, h: 566 }, show)).toBe(false); // 1.7668
  });
});
