// Telling a cut-off MP4 or QuickTime file (a copy or download that stopped midway) from one that is damaged.

/** Reads the bytes [start, end) of a file. */
export type RangeReader = (start: number, end: number) => Promise<Uint8Array>;

/** Boxes a file of this family can begin with; anything else is not judged here. */
const FIRST_BOXES = new Set(['ftyp', 'moov', 'mdat', 'wide', 'free', 'skip', 'pnot']);
const MOST_BOXES = 10_000;

const typeOf = (head: Uint8Array) => String.fromCharCode(head[4], head[5], head[6], head[7]);

/**
 * Whether the file ends before its own top-level boxes say it does, or holds its media data without the
 * index a player needs. Each box states its length, so walking their headers is a few small reads.
 */
export async function isCutOff(read: RangeReader, size: number): Promise<boolean> {
  let at = 0;
  let media = false;
  let index = false;
  for (let n = 0; at + 8 <= size && n < MOST_BOXES; n++) {
    const head = await read(at, Math.min(at + 16, size));
    if (head.length < 8) return false;
    const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
    const type = typeOf(head);
    if (n === 0 && !FIRST_BOXES.has(type)) return false;
    if (!/^[\x20-\x7e]{4}$/.test(type)) return false;
    let length = view.getUint32(0);
    if (length === 1) {
      if (head.length < 16) return true;
      length = Number(view.getBigUint64(8));
    } else if (length === 0) {
      length = size - at; // the last box runs to the end of the file
    }
    if (length < 8) return false;
    if (type === 'mdat') media = true;
    if (type === 'moov') index = true;
    if (at + length > size) return true;
    at += length;
  }
  return media && !index;
}
