// WebKitGTK's web process dies when a decoded AudioData is copied out in its own sample type (its
// straight-copy path frees a bad pointer); a copy that changes the sample type goes through
// GStreamer's converter and works. The media toolkit copies decoded sound in its own type, for
// example while it measures the AAC encoder's delay, and copies of part of a buffer overran in
// the converting path too. So in that engine every copy takes the whole buffer, in a type that
// differs from its own, and the part and form asked for are made here in the page.

type SampleType = 'u8' | 's16' | 's32' | 'f32';

const typeOf = (format: AudioSampleFormat): SampleType => format.replace('-planar', '') as SampleType;
const isPlanar = (format: AudioSampleFormat) => format.endsWith('-planar');

/** The type the engine copies into instead: never the source's own, and losing nothing that matters. */
export function bridgeType(source: SampleType): SampleType {
  return source === 'f32' ? 's32' : 'f32';
}

const toUnit: Record<SampleType, (v: number) => number> = {
  u8: (v) => (v - 128) / 128,
  s16: (v) => v / 32768,
  s32: (v) => v / 2147483648,
  f32: (v) => v,
};

const clamp = (v: number, low: number, high: number) => Math.min(high, Math.max(low, v));
const fromUnit: Record<SampleType, (v: number) => number> = {
  u8: (v) => clamp(Math.round(v * 128 + 128), 0, 255),
  s16: (v) => clamp(Math.round(v * 32768), -32768, 32767),
  s32: (v) => clamp(Math.round(v * 2147483648), -2147483648, 2147483647),
  f32: (v) => v,
};

const arrayFor: Record<SampleType, new (buffer: ArrayBufferLike, offset: number, length: number) => ArrayLike<number> & { [i: number]: number }> = {
  u8: Uint8Array,
  s16: Int16Array,
  s32: Int32Array,
  f32: Float32Array,
};
const bytesOf: Record<SampleType, number> = { u8: 1, s16: 2, s32: 4, f32: 4 };

/**
 * Writes interleaved frames (all channels, of type `from`) into `destination` as `format`: all
 * channels interleaved, or only channel `plane` when `format` is planar.
 */
export function writeFrames(
  frames: ArrayLike<number>,
  from: SampleType,
  channels: number,
  destination: AllowSharedBufferSource,
  format: AudioSampleFormat,
  plane: number,
): void {
  const to = typeOf(format);
  const count = frames.length / channels;
  const length = isPlanar(format) ? count : frames.length;
  const buffer = ArrayBuffer.isView(destination) ? destination.buffer : destination;
  const offset = ArrayBuffer.isView(destination) ? destination.byteOffset : 0;
  if (length * bytesOf[to] > buffer.byteLength - offset) throw new RangeError('The destination is too small for the sound.');
  const out = new arrayFor[to](buffer, offset, length);
  const read = toUnit[from];
  const write = fromUnit[to];
  if (isPlanar(format)) {
    for (let i = 0; i < count; i++) out[i] = write(read(frames[i * channels + plane]));
  } else {
    for (let i = 0; i < frames.length; i++) out[i] = write(read(frames[i]));
  }
}

let installed = false;

/** Puts the converting copy in place, once, in engines whose straight copy is broken. */
export function guardAudioCopies(): void {
  if (installed || typeof AudioData === 'undefined' || typeof navigator === 'undefined') return;
  if (!/apple/i.test(navigator.vendor ?? '')) return; // the WebKit family; Chromium copies fine
  installed = true;
  const copy = AudioData.prototype.copyTo;
  AudioData.prototype.copyTo = function (this: AudioData, destination, options) {
    const source = this.format;
    if (!source) return copy.call(this, destination, options);
    const format = options.format ?? source;
    const channels = this.numberOfChannels;
    const frameOffset = options.frameOffset ?? 0;
    const frameCount = options.frameCount ?? this.numberOfFrames - frameOffset;
    if (frameOffset < 0 || frameCount < 0 || frameOffset + frameCount > this.numberOfFrames) {
      throw new RangeError('The asked frames lie outside the sound.');
    }
    // The engine only ever makes one kind of copy: every frame, interleaved, into another type.
    const via = bridgeType(typeOf(source));
    const all = new arrayFor[via](new ArrayBuffer(this.numberOfFrames * channels * bytesOf[via]), 0, this.numberOfFrames * channels);
    copy.call(this, all as unknown as AllowSharedBufferSource, { planeIndex: 0, format: via as AudioSampleFormat });
    const frames = (all as unknown as Int32Array).subarray(frameOffset * channels, (frameOffset + frameCount) * channels);
    writeFrames(frames, via, channels, destination, format, options.planeIndex);
  };
}
