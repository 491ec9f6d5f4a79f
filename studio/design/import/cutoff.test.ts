import { describe, expect, it } from 'vitest';
import { isCutOff } from './cutoff';

/** A top-level box: its declared length (default: its real one), its type and a body of that many bytes. */
function box(type: string, body: number, declared?: number): Uint8Array {
  const data = new Uint8Array(8 + body);
  new DataView(data.buffer).setUint32(0, declared ?? 8 + body);
  data.set([...type].map((c) => c.charCodeAt(0)), 4);
  return data;
}

function wideBox(type: string, body: number): Uint8Array {
  const data = new Uint8Array(16 + body);
  const view = new DataView(data.buffer);
  view.setUint32(0, 1);
  data.set([...type].map((c) => c.charCodeAt(0)), 4);
  view.setBigUint64(8, BigInt(16 + body));
  return data;
}

const file = (...parts: Uint8Array[]) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  parts.reduce((at, p) => (out.set(p, at), at + p.length), 0);
  return out;
};

const judge = (data: Uint8Array, keep = data.length) => {
  const cut = data.subarray(0, keep);
  return isCutOff(async (start, end) => cut.slice(start, end), cut.length);
};

describe('telling a cut-off MP4', () => {
  const whole = file(box('ftyp', 16), box('mdat', 4000), box('moov', 300));
  const fastStart = file(box('ftyp', 16), box('moov', 300), box('mdat', 4000));

  it.each<[string, Uint8Array, number | undefined, boolean]>([
    ['a whole file', whole, undefined, false],
    ['a whole file with its index first', fastStart, undefined, false],
    ['the index never arrived', whole, 24 + 4008, true],
    ['cut inside the media data', whole, 2000, true],
    ['index first, cut inside the media data', fastStart, 2000, true],
    ['cut inside the index', whole, whole.length - 10, true],
    ['media data with a 64-bit length', file(box('ftyp', 16), wideBox('mdat', 100), box('moov', 20)), undefined, false],
    ['the last box runs to the end', file(box('ftyp', 16), box('moov', 20), box('mdat', 100, 0)), undefined, false],
    ['text, not boxes', new TextEncoder().encode('this is not a video at all\n'.repeat(40)), undefined, false],
    ['an empty file', new Uint8Array(0), undefined, false],
  ])('%s: %s', async (_, data, keep, cut) => {
    expect(await judge(data, keep)).toBe(cut);
  });
});
