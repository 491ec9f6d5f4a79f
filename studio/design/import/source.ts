// Reading a library file for the media toolkit in pieces, so a large video is never held whole.
import type { Source } from 'mediabunny';
import type { RangeReader } from './cutoff';
import type { MediaSink } from './library';

type Toolkit = typeof import('mediabunny');

/** At most this much of a file is kept in memory while it is read. */
export const READ_CACHE_BYTES = 32 * 2 ** 20;

/**
 * The library's file address answers byte ranges; the toolkit reads only the parts it needs. Where
 * there is no address (no host), the file's bytes are all there is.
 */
export async function librarySource(mb: Toolkit, sink: MediaSink, file: string): Promise<Source> {
  const address = sink.url(file);
  if (!address) return new mb.BufferSource(await sink.readFile(file));
  return new mb.UrlSource(address, { maxCacheSize: READ_CACHE_BYTES });
}

/** Reads byte ranges of a library file through its address; where there is none, from its bytes. */
export function libraryRanges(sink: MediaSink, file: string): RangeReader {
  const address = sink.url(file);
  if (!address) {
    let whole: Promise<Uint8Array> | null = null;
    return async (start, end) => (await (whole ??= sink.readFile(file))).subarray(start, end);
  }
  return async (start, end) => {
    const answer = await fetch(address, { headers: { Range: `bytes=${start}-${end - 1}` } });
    if (!answer.ok) throw new Error(`reading ${file} answered ${answer.status}`);
    const data = new Uint8Array(await answer.arrayBuffer());
    return answer.status === 206 ? data : data.subarray(start, end);
  };
}
