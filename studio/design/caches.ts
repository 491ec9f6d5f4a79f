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

type Sized = { width: number; height: number };

/**
 * Drawn copies (surfaces) kept by use, limited both by number and by their pixels together: the
 * least recently used go first. A copy larger than the whole budget is not kept.
 */
export class PixelBudgetCache<V extends Sized> {
  readonly map = new Map<string, V>();
  private used = 0;
  constructor(
    readonly limit: number,
    readonly budget: number,
  ) {}
  /** The copy, moved to the newest place. */
  use(key: string): V | undefined {
    const value = this.map.get(key);
    if (value === undefined) return undefined;
    this.map.delete(key);
    this.map.set(key, value);
    return value;
  }
  /** Keeps the copy, dropping the least recently used until it fits; false when it never fits. */
  set(key: string, value: V): boolean {
    const size = value.width * value.height;
    this.delete(key);
    if (size > this.budget) return false;
    while (this.map.size > 0 && (this.map.size >= this.limit || this.used + size > this.budget)) {
      this.delete(this.map.keys().next().value as string);
    }
    this.map.set(key, value);
    this.used += size;
    return true;
  }
  /**
   * When keeping a width × height copy would drop the least recently used one and that one has the
   * same size, takes it out and answers it, so its surface can be drawn over instead of a new one
   * being made (making a large surface costs more than drawing it).
   */
  takeSpare(width: number, height: number): V | undefined {
    const oldest = this.map.keys().next().value as string | undefined;
    if (oldest === undefined) return undefined;
    const value = this.map.get(oldest)!;
    const full = this.map.size >= this.limit || this.used + width * height > this.budget;
    if (!full || value.width !== width || value.height !== height) return undefined;
    this.delete(oldest);
    return value;
  }
  delete(key: string): void {
    const value = this.map.get(key);
    if (value === undefined) return;
    this.used -= value.width * value.height;
    this.map.delete(key);
  }
  get size(): number {
    return this.map.size;
  }
  get pixels(): number {
    return this.used;
  }
}
