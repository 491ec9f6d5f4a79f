// Letting the video encoder shrink frames itself. Chromium's encoders scale any frame to their configured size in
// native code, which is several times faster than copying each 4K frame out and averaging it in script. Engines
// that crop, stretch oddly or refuse such frames keep the plane shrink, so this is checked once by encoding a
// small picture and decoding it again.
import type { VideoSample } from 'mediabunny';

type Toolkit = typeof import('mediabunny');

const PROBE_CODEC = 'avc1.42001f';
const PROBE_SIZE = 64;
const PROBE_TIMEOUT_MS = 5000;
const DARK = 16;
const LIGHT = 235;

let scales: Promise<boolean> | null = null;

/** Whether the engine's H.264 encoder scales a frame twice its configured size down whole (cached). */
export function encoderScalesFrames(): Promise<boolean> {
  scales ??= withTimeout(probe(), PROBE_TIMEOUT_MS).catch(() => false);
  return scales;
}

function withTimeout<T>(work: Promise<T>, ms: number): Promise<T> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('timed out')), ms);
    work.then(
      (value) => { clearTimeout(timer); resolve(value); },
      (error: unknown) => { clearTimeout(timer); reject(error instanceof Error ? error : new Error(String(error))); },
    );
  });
}

/** A picture dark on its left half and light on its right: a crop shows only dark, a scale shows both. */
export function halvesPicture(size: number): Uint8Array {
  const picture = new Uint8Array((size * size * 3) / 2).fill(128);
  for (let y = 0; y < size; y++) {
    picture.fill(DARK, y * size, y * size + size / 2);
    picture.fill(LIGHT, y * size + size / 2, (y + 1) * size);
  }
  return picture;
}

/** True when a decoded luma plane of the probe shows the dark half left and the light half right. */
export function showsBothHalves(luma: Uint8Array, stride: number, width: number, height: number): boolean {
  const row = Math.floor(height / 2) * stride;
  const left = luma[row + Math.floor(width / 4)];
  const right = luma[row + Math.floor((3 * width) / 4)];
  return left < (DARK + LIGHT) / 2 - 40 && right > (DARK + LIGHT) / 2 + 40;
}

async function probe(): Promise<boolean> {
  if (typeof VideoEncoder === 'undefined' || typeof VideoDecoder === 'undefined') return false;
  const chunks: EncodedVideoChunk[] = [];
  let codec: string | null = null;
  let failed = false;
  const encoder = new VideoEncoder({
    output: (chunk, meta) => {
      chunks.push(chunk);
      codec ??= meta?.decoderConfig?.codec ?? null;
    },
    error: () => { failed = true; },
  });
  try {
    encoder.configure({
      codec: PROBE_CODEC, width: PROBE_SIZE, height: PROBE_SIZE, bitrate: 1_000_000, framerate: 25,
      avc: { format: 'annexb' },
    });
    const big = PROBE_SIZE * 2;
    const frame = new VideoFrame(halvesPicture(big), { format: 'I420', codedWidth: big, codedHeight: big, timestamp: 0 });
    try {
      encoder.encode(frame, { keyFrame: true });
    } finally {
      frame.close();
    }
    await encoder.flush();
  } finally {
    if (encoder.state !== 'closed') encoder.close();
  }
  if (failed || chunks.length === 0) return false;
  return decodesAsScaled(chunks[0], codec ?? PROBE_CODEC);
}

async function decodesAsScaled(chunk: EncodedVideoChunk, codec: string): Promise<boolean> {
  let decoded: VideoFrame | null = null;
  const decoder = new VideoDecoder({
    output: (frame) => {
      if (decoded) frame.close();
      else decoded = frame;
    },
    error: () => undefined,
  });
  try {
    decoder.configure({ codec });
    decoder.decode(chunk);
    await decoder.flush();
  } finally {
    if (decoder.state !== 'closed') decoder.close();
  }
  const frame = decoded as VideoFrame | null;
  if (!frame) return false;
  try {
    const width = frame.visibleRect?.width ?? frame.codedWidth;
    const height = frame.visibleRect?.height ?? frame.codedHeight;
    if (width !== PROBE_SIZE || height !== PROBE_SIZE || (frame.format !== 'I420' && frame.format !== 'NV12')) return false;
    const data = new Uint8Array(frame.allocationSize());
    const layout = await frame.copyTo(data);
    return showsBothHalves(data.subarray(layout[0].offset), layout[0].stride, width, height);
  } finally {
    frame.close();
  }
}

type SampleClass = new (frame: VideoFrame, init: { timestamp: number; duration: number }) => VideoSample;
const sampleClasses = new WeakMap<Toolkit, SampleClass>();

/**
 * A sample that carries the full decoded frame but tells the pipeline it is `width` × `height`, so the encoder is
 * configured at the target size and scales each frame natively. No pixel is copied in script.
 */
export function encoderSizedSample(mb: Toolkit, sample: VideoSample, width: number, height: number): VideoSample {
  const Sized = encoderSizedClass(mb);
  const frame = sample.toVideoFrame();
  try {
    return new Sized(new VideoFrame(frame, { displayWidth: width, displayHeight: height }), {
      timestamp: sample.timestamp,
      duration: sample.duration,
    });
  } finally {
    frame.close();
  }
}

function encoderSizedClass(mb: Toolkit): SampleClass {
  let made = sampleClasses.get(mb);
  if (made) return made;
  class EncoderSized extends mb.VideoSample {
    override get codedWidth(): number {
      return this.squarePixelWidth;
    }
    override get codedHeight(): number {
      return this.squarePixelHeight;
    }
    // Repeated frames (a fixed output rate) must keep telling the target size.
    override clone(): VideoSample {
      return encoderSizedSample(mb, this, this.squarePixelWidth, this.squarePixelHeight);
    }
  }
  made = EncoderSized;
  sampleClasses.set(mb, made);
  return made;
}
