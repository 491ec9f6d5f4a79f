import { describe, expect, it } from 'vitest';
import { keptThumbnailStore, type KeptStorage } from './kept_thumbnails';

/** Storage in memory that refuses to hold more than `quota` characters, as a web view's does. */
function memoryStorage(quota = Infinity): KeptStorage & { items: Map<string, string> } {
  const items = new Map<string, string>();
  const used = () => [...items].reduce((n, [k, v]) => n + k.length + v.length, 0);
  return {
    items,
    get length() {
      return items.size;
    },
    key: (i) => [...items.keys()][i] ?? null,
    getItem: (k) => items.get(k) ?? null,
    setItem(k, v) {
      const before = items.get(k);
      items.set(k, v);
      if (used() > quota) {
        if (before === undefined) items.delete(k);
        else items.set(k, before);
        throw new DOMException('full', 'QuotaExceededError');
      }
    },
    removeItem: (k) => void items.delete(k),
  };
}

describe('show pictures kept between runs', () => {
  it('gives back what this build kept, nothing for another build, and leaves other storage alone', () => {
    const storage = memoryStorage();
    storage.setItem('vansig-studio-state', '{"shows":[]}');
    keptThumbnailStore(storage, 'build 1').keep('slide A@420', 'data:image/jpeg;base64,AAA');
    expect(keptThumbnailStore(storage, 'build 1').get('slide A@420')).toBe('data:image/jpeg;base64,AAA');
    expect(keptThumbnailStore(storage, 'build 1').get('slide B@420')).toBeNull();
    expect(keptThumbnailStore(storage, 'build 2').get('slide A@420')).toBeNull();
    expect(storage.getItem('vansig-studio-state')).toBe('{"shows":[]}');
  });

  it('prunes the pictures no show uses any more and those of other builds', () => {
    const storage = memoryStorage();
    keptThumbnailStore(storage, 'old').keep('live@420', 'data:old');
    const store = keptThumbnailStore(storage, 'new');
    store.keep('gone@420', 'data:gone');
    store.keep('live too@420', 'data:live');
    storage.setItem('vansig-studio-state', '{}');
    store.prune(['live@420', 'live too@420']);
    expect([...storage.items.keys()].sort()).toEqual(['kept-thumbnail:live too@420', 'vansig-studio-state']);
  });

  it('makes room by dropping other builds\' pictures when full, and otherwise gives up quietly', () => {
    const storage = memoryStorage(200);
    keptThumbnailStore(storage, 'old').keep('a', 'x'.repeat(120));
    const store = keptThumbnailStore(storage, 'new');
    store.keep('b', 'y'.repeat(120));
    expect(store.get('b')).toBe('y'.repeat(120));
    expect(storage.items.has('kept-thumbnail:a')).toBe(false);
    expect(() => store.keep('c', 'z'.repeat(120))).not.toThrow();
    expect(store.get('c')).toBeNull();
    expect(store.get('b')).toBe('y'.repeat(120));
  });

  it('answers nothing when the storage cannot be read', () => {
    const broken = { ...memoryStorage(), getItem: () => { throw new Error('gone'); } };
    const store = keptThumbnailStore(broken, 'b');
    expect(store.get('k')).toBeNull();
    expect(() => store.prune([])).not.toThrow();
  });
});
