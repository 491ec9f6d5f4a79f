// Shrinking decoded frames in their own YUV planes. Drawing each 4K frame through a 2-D canvas (the toolkit's
// general way) costs far more than averaging the planes, and the encoder wants YUV again afterwards anyway.
import type { VideoSample, VideoSampleTransformationDescription } from 'mediabunny';
import { encoderScalesFrames, encoderSizedSample } from './encoderScale';

type Toolkit = typeof import('mediabunny');

/**
 * Area-averages a source plane into a rectangle of the target plane. Each target pixel is the mean of the
 * source pixels its area covers (at least one), which keeps fine detail from aliasing.
 */
export function scalePlane(
  src: Uint8Array, srcOffset: number, srcStride: number, sw: number, sh: number,
  dst: Uint8Array, dstOffset: number, dstStride: number, dw: number, dh: number,
): void {
  if (sw === dw * 2 && sh === dh * 2) return halvePlane(src, srcOffset, srcStride, dst, dstOffset, dstStride, dw, dh);
  const colStart = new Int32Array(dw + 1);
  for (let x = 0; x <= dw; x++) colStart[x] = Math.min(sw, Math.floor((x * sw) / dw));
  const band = new Uint32Array(sw);
  for (let y = 0; y < dh; y++) {
    const y0 = Math.floor((y * sh) / dh);
    const y1 = Math.max(y0 + 1, Math.min(sh, Math.floor(((y + 1) * sh) / dh)));
    band.fill(0);
    for (let sy = y0; sy < y1; sy++) {
      const row = srcOffset + sy * srcStride;
      for (let sx = 0; sx < sw; sx++) band[sx] += src[row + sx];
    }
    const rows = y1 - y0;
    const out = dstOffset + y * dstStride;
    for (let x = 0; x < dw; x++) {
      const x0 = colStart[x];
      const x1 = Math.max(x0 + 1, colStart[x + 1]);
      let sum = 0;
      for (let sx = x0; sx < x1; sx++) sum += band[sx];
      const n = (x1 - x0) * rows;
      dst[out + x] = (sum + (n >> 1)) / n;
    }
  }
}

/** The common 4K to Full HD case: each target pixel is the rounded mean of a 2 × 2 block. */
function halvePlane(
  src: Uint8Array, srcOffset: number, srcStride: number,
  dst: Uint8Array, dstOffset: number, dstStride: number, dw: number, dh: number,
): void {
  const srcBase = src.byteOffset + srcOffset;
  const dstBase = dst.byteOffset + dstOffset;
  // Word-aligned rows take four target pixels per step; anything else goes a byte at a time.
  const words = srcBase % 4 === 0 && srcStride % 4 === 0 && dstBase % 4 === 0 && dstStride % 4 === 0;
  const whole = words ? dw - (dw % 4) : 0;
  const src32 = words ? new Uint32Array(src.buffer, srcBase, Math.floor((src.byteLength - srcOffset) / 4)) : null;
  const dst32 = words ? new Uint32Array(dst.buffer, dstBase, Math.floor((dst.byteLength - dstOffset) / 4)) : null;
  for (let y = 0; y < dh; y++) {
    if (src32 && dst32 && whole > 0) halveRowWords(src32, (2 * y * srcStride) / 4, srcStride / 4, dst32, (y * dstStride) / 4, whole / 4);
    let a = srcOffset + 2 * y * srcStride + 2 * whole;
    let b = a + srcStride;
    let o = dstOffset + y * dstStride + whole;
    const end = dstOffset + y * dstStride + dw;
    while (o < end) {
      dst[o++] = (src[a] + src[a + 1] + src[b] + src[b + 1] + 2) >> 2;
      a += 2;
      b += 2;
    }
  }
}

/**
 * Halves two rows held as little-endian words, four target pixels per step: neighbouring bytes are summed in
 * 16-bit lanes (at most 4 × 255, so no lane overflows), rounded and packed, exactly as the byte loop does.
 */
function halveRowWords(src: Uint32Array, a: number, stride: number, dst: Uint32Array, o: number, count: number): void {
  const M = 0x00ff00ff;
  let b = a + stride;
  for (let i = 0; i < count; i++, a += 2, b += 2, o++) {
    const w0 = src[a];
    const w1 = src[a + 1];
    const v0 = src[b];
    const v1 = src[b + 1];
    const s0 = (((w0 & M) + ((w0 >>> 8) & M) + (v0 & M) + ((v0 >>> 8) & M) + 0x00020002) >>> 2) & M;
    const s1 = (((w1 & M) + ((w1 >>> 8) & M) + (v1 & M) + ((v1 >>> 8) & M) + 0x00020002) >>> 2) & M;
    dst[o] = ((s0 & 0xff) | ((s0 >>> 8) & 0xff00) | ((s1 & 0xff) << 16) | ((s1 >>> 16) << 24)) >>> 0;
  }
}

/** Where a picture of w × h goes inside W × H when fitted whole: even sizes and offsets, for 4:2:0 planes. */
export function containRect(w: number, h: number, W: number, H: number): { x: number; y: number; w: number; h: number } {
  const r = Math.min(W / w, H / h);
  const even = (v: number) => Math.max(2, Math.round(v / 2) * 2);
  const cw = Math.min(W, even(w * r));
  const ch = Math.min(H, even(h * r));
  return { x: Math.floor((W - cw) / 4) * 2, y: Math.floor((H - ch) / 4) * 2, w: cw, h: ch };
}

/** The transformation is a plain shrink (no turn, flip, crop or cover) to even sizes no larger than the frame. */
function plainShrink(sample: VideoSample, d: VideoSampleTransformationDescription): boolean {
  const vis = sample.visibleRect;
  return d.rotation === 0 && !d.flip && d.fit !== 'cover' &&
    sample.squarePixelWidth === vis.width && sample.squarePixelHeight === vis.height &&
    d.crop.left === 0 && d.crop.top === 0 && d.crop.width === vis.width && d.crop.height === vis.height &&
    d.width <= vis.width && d.height <= vis.height && d.width % 2 === 0 && d.height % 2 === 0;
}

async function shrinkFrame(mb: Toolkit, sample: VideoSample, d: VideoSampleTransformationDescription): Promise<VideoSample | null> {
  if (!plainShrink(sample, d)) return null;
  const sw = sample.visibleRect.width;
  const sh = sample.visibleRect.height;
  const W = d.width;
  const H = d.height;
  const place = d.fit === 'fill' ? { x: 0, y: 0, w: W, h: H } : containRect(sw, sh, W, H);
  const bars = place.w !== W || place.h !== H;
  // Only the encoder ever receives transformed frames, so it may do the whole shrink when it can.
  if (!bars && (sample.format === 'I420' || sample.format === 'NV12') && (await encoderScalesFrames())) {
    return encoderSizedSample(mb, sample, W, H);
  }
  return shrinkPlanes(mb, sample, d);
}

/** Spare frame buffers (the source and target sizes), so a long conversion does not allocate 12 MB a frame. */
const spares = new Map<number, Uint8Array>();
const SPARE_SIZES = 2;
const takeBuffer = (size: number) => {
  const spare = spares.get(size);
  spares.delete(size);
  return spare ?? new Uint8Array(size);
};
const giveBack = (buffer: Uint8Array) => {
  spares.delete(buffer.byteLength);
  spares.set(buffer.byteLength, buffer);
  for (const size of spares.keys()) if (spares.size > SPARE_SIZES) spares.delete(size);
};

/** Shrinks an I420 frame in script, plane by plane; the way used where the encoder cannot scale. */
export async function shrinkPlanes(mb: Toolkit, sample: VideoSample, d: VideoSampleTransformationDescription): Promise<VideoSample | null> {
  if (sample.format !== 'I420' || !plainShrink(sample, d)) return null;
  const sw = sample.visibleRect.width;
  const sh = sample.visibleRect.height;
  const W = d.width;
  const H = d.height;
  const place = d.fit === 'fill' ? { x: 0, y: 0, w: W, h: H } : containRect(sw, sh, W, H);
  const source = takeBuffer(sample.allocationSize());
  const out = takeBuffer((W * H * 3) / 2);
  try {
    const layout = await sample.copyTo(source);
    if (place.w !== W || place.h !== H) {
      out.fill(sample.colorSpace.fullRange ? 0 : 16, 0, W * H);
      out.fill(128, W * H);
    }
    scalePlane(source, layout[0].offset, layout[0].stride, sw, sh, out, place.y * W + place.x, W, place.w, place.h);
    const cw = W / 2;
    for (const plane of [1, 2]) {
      const base = W * H + (plane - 1) * cw * (H / 2);
      scalePlane(
        source, layout[plane].offset, layout[plane].stride, Math.ceil(sw / 2), Math.ceil(sh / 2),
        out, base + (place.y / 2) * cw + place.x / 2, cw, place.w / 2, place.h / 2,
      );
    }
    // The toolkit's sample keeps its own copy of the pixels, so both buffers can serve the next frame.
    return new mb.VideoSample(out, {
      format: 'I420',
      codedWidth: W,
      codedHeight: H,
      timestamp: sample.timestamp,
      duration: sample.duration,
      colorSpace: sample.colorSpace.toJSON(),
    });
  } finally {
    giveBack(source);
    giveBack(out);
  }
}

export function registerPlaneDownscale(mb: Toolkit): void {
  mb.registerVideoSampleTransformer((sample, description) => shrinkFrame(mb, sample, description).catch(() => null));
}
