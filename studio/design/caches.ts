// Small keyed caches. Each keeps insertion order, so the first key is the oldest.

/** Drops the oldest entry before adding one when `limit` are stored. */
export class OldestFirstCache<V> {
  readonly map = new Map<string, V>();
  constructor(readonly limit: number) {}
  get(key: string): V | undefined {
    return this.map.get(key);
  }
  has(key: string): boolean {
    return this.map.has(key);
  }
  set(key: string, value: V): void {
    if (this.map.has(key)) this.map.delete(key);
    else if (this.map.size >= this.limit) this.map.delete(this.map.keys().next().value as string);
    this.map.set(key, value);
  }
  delete(key: string): void {
    this.map.delete(key);
  }
  get size(): number {
    return this.map.size;
  }
  clear(): void {
    this.map.clear();
  }
}

/** Oldest-first eviction where `touch` moves an entry to the newest place (least recently used). */
export class RecentFirstCache<V> extends OldestFirstCache<V> {
  touch(key: string): boolean {
    const value = this.map.get(key);
    if (value === undefined) return false;
    this.map.delete(key);
    this.map.set(key, value);
    return true;
  }
}
