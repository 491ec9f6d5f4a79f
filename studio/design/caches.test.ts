import { describe, expect, it } from 'vitest';
import { OldestFirstCache, PixelBudgetCache, RecentFirstCache } from './caches';

describe('caches', () => {
  it('drop the oldest entry when full; storing a key again does not evict another', () => {
    const c = new OldestFirstCache<number>(3);
    for (const k of ['a', 'b', 'c']) c.set(k, 1);
    c.set('b', 2);
    expect([...c.map.keys()]).toEqual(['a', 'c', 'b']);
    c.set('d', 1);
    expect([...c.map.keys()]).toEqual(['c', 'b', 'd']);
  });

  it('a touched entry moves to the newest place and outlives older ones', () => {
    const c = new RecentFirstCache<number>(2);
    c.set('a', 1);
    c.set('b', 1);
    expect(c.touch('a')).toBe(true);
    expect(c.touch('zz')).toBe(false);
    c.set('c', 1);
    expect([...c.map.keys()]).toEqual(['a', 'c']);
  });

  it('drawn copies stay within their number and their pixels, least recently used going first', () => {
    const c = new PixelBudgetCache<{ width: number; height: number }>(3, 100);
    const of = (width: number, height = 10) => ({ width, height });
    c.set('a', of(3));
    c.set('b', of(3));
    c.set('c', of(3));
    expect(c.use('a')).toBeDefined();
    c.set('d', of(3));
    expect([...c.map.keys()]).toEqual(['c', 'a', 'd']);
    c.set('e', of(7));
    expect([...c.map.keys()]).toEqual(['d', 'e']);
    expect(c.pixels).toBe(100);
    expect(c.set('huge', of(11))).toBe(false);
    expect(c.map.has('huge')).toBe(false);
    c.set('e', of(1));
    expect(c.pixels).toBe(40);
  });

  it('hands over the copy it would drop next only when that one has the size asked for', () => {
    const c = new PixelBudgetCache<{ width: number; height: number }>(2, 1000);
    const a = { width: 4, height: 5 };
    c.set('a', a);
    expect(c.takeSpare(4, 5)).toBeUndefined();
    c.set('b', { width: 9, height: 9 });
    expect(c.takeSpare(5, 4)).toBeUndefined();
    expect(c.takeSpare(4, 5)).toBe(a);
    expect([...c.map.keys()]).toEqual(['b']);
    expect(c.pixels).toBe(81);
  });
});
