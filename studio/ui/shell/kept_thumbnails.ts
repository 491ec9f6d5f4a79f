// Show pictures kept in the web view's own storage from one run to the next, so that My shows and
// the welcome screen appear with their pictures at start instead of drawing them all again. It is
// only a cache: anything missing, from another build of the studio or unreadable is drawn afresh.
import type { KeptThumbnails } from '../../design/render';

const PREFIX = 'kept-thumbnail:';

/** The part of Storage this needs (localStorage, or a stand-in in tests). */
export type KeptStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem' | 'key' | 'length'>;

export interface KeptThumbnailStore extends KeptThumbnails {
  /** Removes every kept picture whose key is not in `live`, and those of other builds. */
  prune(live: Iterable<string>): void;
}

/**
 * `build` names this build of the studio: a picture kept by another build may have been drawn
 * differently and is not shown.
 */
export function keptThumbnailStore(storage: KeptStorage, build: string): KeptThumbnailStore {
  const stamp = build + '\n';

  function ownKeys(): string[] {
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const name = storage.key(i);
      if (name?.startsWith(PREFIX)) keys.push(name);
    }
    return keys;
  }

  function prune(live: Iterable<string>): void {
    const wanted = new Set([...live].map((k) => PREFIX + k));
    for (const name of ownKeys()) {
      if (wanted.has(name) && storage.getItem(name)?.startsWith(stamp)) continue;
      storage.removeItem(name);
    }
  }

  return {
    get(key) {
      try {
        const value = storage.getItem(PREFIX + key);
        return value?.startsWith(stamp) ? value.slice(stamp.length) : null;
      } catch {
        return null;
      }
    },
    keep(key, url) {
      const value = stamp + url;
      try {
        storage.setItem(PREFIX + key, value);
      } catch {
        // Full: make room by dropping what other builds kept, then give up quietly.
        try {
          for (const name of ownKeys()) if (!storage.getItem(name)?.startsWith(stamp)) storage.removeItem(name);
          storage.setItem(PREFIX + key, value);
        } catch {
          // The picture is drawn again next time.
        }
      }
    },
    prune(live) {
      try {
        prune(live);
      } catch {
        // Storage that cannot be read is left as it is.
      }
    },
  };
}
