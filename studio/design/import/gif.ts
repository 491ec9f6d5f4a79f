// Whether a GIF is animated: its blocks are walked without decoding any pixels.

const colourTableBytes = (flags: number) => (flags & 0x80 ? 3 * (1 << ((flags & 0x07) + 1)) : 0);

/** True when the data holds more than one picture. */
export function isAnimatedGif(data: Uint8Array): boolean {
  const signature = String.fromCharCode(...data.subarray(0, 6));
  if (signature !== 'GIF87a' && signature !== 'GIF89a' || data.length < 13) return false;
  let at = 13 + colourTableBytes(data[10]);
  const skipSubBlocks = () => {
    while (at < data.length) {
      const length = data[at++];
      if (length === 0) return;
      at += length;
    }
  };
  let pictures = 0;
  while (at < data.length) {
    const block = data[at++];
    if (block === 0x2c) {
      if (++pictures > 1) return true;
      at += 8;
      at += 1 + colourTableBytes(data[at]);
      at += 1; // the smallest code size of the compressed data
      skipSubBlocks();
    } else if (block === 0x21) {
      at += 1; // the extension's label
      skipSubBlocks();
    } else {
      break; // the trailer, or data that is not a block
    }
  }
  return false;
}
