import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { guardAudioCopies, writeFrames } from './audioCopy';

// An engine's AudioData that, like WebKitGTK's, dies on any copy but a whole one into another type.
class EngineAudioData {
  readonly numberOfFrames: number;
  constructor(
    readonly format: AudioSampleFormat,
    readonly numberOfChannels: number,
    private readonly planes: number[][], // one list of unit values per channel
  ) {
    this.numberOfFrames = planes[0].length;
  }
  copyTo(destination: Int32Array, options: AudioDataCopyToOptions): void {
    const whole = options.frameOffset === undefined && options.frameCount === undefined && options.planeIndex === 0;
    if (!whole || options.format !== 's32' || this.format.startsWith('s32')) throw new Error('the web process died');
    for (let i = 0; i < this.numberOfFrames; i++)
      for (let c = 0; c < this.numberOfChannels; c++)
        destination[i * this.numberOfChannels + c] = Math.round(this.planes[c][i] * 2147483648);
  }
}

const saved = { AudioData: (globalThis as any).AudioData, navigator: Object.getOwnPropertyDescriptor(globalThis, 'navigator') };
beforeAll(() => {
  (globalThis as any).AudioData = EngineAudioData;
  Object.defineProperty(globalThis, 'navigator', { value: { vendor: 'Apple Computer, Inc.' }, configurable: true });
  guardAudioCopies();
});
afterAll(() => {
  (globalThis as any).AudioData = saved.AudioData;
  if (saved.navigator) Object.defineProperty(globalThis, 'navigator', saved.navigator);
});

const left = [0.5, -0.25, 0.125, -1];
const right = [0, 0.75, -0.5, 0.25];
const stereo = () => new EngineAudioData('f32-planar', 2, [left, right]) as unknown as AudioData;

describe('copies of decoded sound in the WebKit family', () => {
  it.each([
    ['one plane in its own format', { planeIndex: 1, format: 'f32-planar' }, Float32Array, right],
    ['one plane, no format named', { planeIndex: 0 }, Float32Array, left],
    ['part of a plane', { planeIndex: 0, format: 'f32-planar', frameOffset: 1, frameCount: 2 }, Float32Array, [-0.25, 0.125]],
    ['interleaved', { planeIndex: 0, format: 'f32' }, Float32Array, [0.5, 0, -0.25, 0.75, 0.125, -0.5, -1, 0.25]],
    ['16-bit, from frame 2', { planeIndex: 0, format: 's16', frameOffset: 2 }, Int16Array, [4096, -16384, -32768, 8192]],
  ] as const)('%s', (_name, options, Type, want) => {
    const out = new Type(want.length);
    stereo().copyTo(out, options as AudioDataCopyToOptions);
    expect([...out]).toEqual(want);
  });

  it('refuses frames outside the sound and a destination too small', () => {
    expect(() => stereo().copyTo(new Float32Array(8), { planeIndex: 0, frameOffset: 3, frameCount: 2 })).toThrow(RangeError);
    expect(() => stereo().copyTo(new Float32Array(3), { planeIndex: 0, format: 'f32' })).toThrow(RangeError);
  });
});

describe('writing frames', () => {
  it('clamps values past full scale and writes at the view offset', () => {
    const buffer = new ArrayBuffer(8);
    writeFrames([1.5, -2], 'f32', 1, new Int16Array(buffer, 4, 2), 's16-planar', 0);
    expect([...new Int16Array(buffer)]).toEqual([0, 0, 32767, -32768]);
    const bytes = new Uint8Array(2);
    writeFrames([-2147483648, 0], 's32', 2, bytes, 'u8', 0);
    expect([...bytes]).toEqual([0, 128]);
  });
});
