import { describe, expect, it } from 'vitest';
import { OldestFirstCache, RecentFirstCache } from './caches';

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
});
