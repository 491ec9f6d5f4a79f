// Loading and keeping decoded pictures. Addresses come from library paths through a resolver the
// studio injects at start-up (the host bridge's asset address); the renderer never names the host.
import type { LibraryEntry } from '../model/types';
import { OldestFirstCache, RecentFirstCache } from './caches';

let resolveUrl: (fullPath: string) => string = (p) => p;

/** Sets how a library file's full path becomes an address the web view can load. */
export function setPictureUrlResolver(resolver: (fullPath: string) => string): void {
  resolveUrl = resolver;
}

/** A video entry's still, a picture entry's file; null when missing. */
export function pictureAddress(entry: LibraryEntry | undefined | null): string | null {
  if (!entry) return null;
  const path = entry.kind === 'video' ? entry.poster : entry.file;
  return path ? resolveUrl(path) : null;
}

const loads = new OldestFirstCache<Promise<HTMLImageElement | null>>(80);
const decoded = new RecentFirstCache<HTMLImageElement>(80);
/** Addresses whose last load failed, so the editor can call them missing rather than loading. */
const failed = new Set<string>();

function decode(address: string): Promise<HTMLImageElement | null> {
  const img = new Image();
  // Pictures from another origin must not taint the surface we encode to JPEG.
  if (!address.startsWith('data:') && !address.startsWith('blob:')) img.crossOrigin = 'anonymous';
  img.decoding = 'async';
  img.src = address;
  return img.decode().then(
    () => (img.naturalWidth > 0 && img.naturalHeight > 0 ? img : null),
    () => null,
  );
}

/** The decoded picture at `address`, or null when it cannot be decoded. */
export function loadPicture(address: string): Promise<HTMLImageElement | null> {
  const known = loads.get(address);
  if (known) return known;
  failed.delete(address);
  const task = decode(address).then((img) => {
    if (!img) {
      loads.delete(address);
      failed.add(address);
    }
    return img;
  });
  loads.set(address, task);
  return task;
}

/** Makes sure the picture is decoded and counts as just used. */
export async function preparePicture(address: string): Promise<void> {
  if (decoded.touch(address)) return;
  const img = await loadPicture(address);
  if (img) decoded.set(address, img);
}

/** The decoded picture, without loading or reordering. */
export function decodedPicture(address: string | null): HTMLImageElement | undefined {
  return address ? decoded.get(address) : undefined;
}

export function pictureFailed(address: string | null): boolean {
  return !!address && failed.has(address);
}

/** For tests: the cache contents, oldest first. */
export function pictureCacheKeys(): { loads: string[]; decoded: string[] } {
  return { loads: [...loads.map.keys()], decoded: [...decoded.map.keys()] };
}
