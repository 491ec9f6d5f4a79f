// A video's still picture, size and length, read from the final library file.
import type { MediaSink } from './library';
import { librarySource } from './source';
import { mediaToolkit } from './toolkit';

export const STILL_SIDE = 720;
const STILL_QUALITY = 0.85;
const OPEN_TIMEOUT_MS = 20_000;

export interface Still {
  width: number;
  height: number;
  duration: number;
  jpeg: Uint8Array | null;
}

/** Seconds into the video where the still is taken. */
export function stillTime(length: number | null): number {
  return length !== null && Number.isFinite(length) && length > 0 ? Math.min(1, 0.25 * length) : 0.5;
}

export function stillSize(width: number, height: number): { width: number; height: number } {
  const r = Math.min(1, STILL_SIDE / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * r)), height: Math.max(1, Math.round(height * r)) };
}

async function encodeJpeg(canvas: HTMLCanvasElement | OffscreenCanvas): Promise<Uint8Array | null> {
  try {
    const blob =
      'convertToBlob' in canvas
        ? await canvas.convertToBlob({ type: 'image/jpeg', quality: STILL_QUALITY })
        : await new Promise<Blob | null>((done) => canvas.toBlob(done, 'image/jpeg', STILL_QUALITY));
    return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
  } catch {
    return null; // a still that cannot be encoded is left out
  }
}

async function readStill(sink: MediaSink, file: string): Promise<Still | null> {
  const mb = await mediaToolkit();
  const input = new mb.Input({ source: await librarySource(mb, sink, file), formats: mb.ALL_FORMATS });
  try {
    const track = await input.getPrimaryVideoTrack();
    if (!track) return null;
    const width = await track.getDisplayWidth();
    const height = await track.getDisplayHeight();
    const length = await input.computeDuration().catch(() => null);
    const size = stillSize(width, height);
    let jpeg: Uint8Array | null = null;
    try {
      const canvasSink = new mb.CanvasSink(track, { width: size.width, height: size.height, fit: 'contain' });
      const frame =
        (await canvasSink.getCanvas(stillTime(length))) ?? (await canvasSink.getCanvas(await track.getFirstTimestamp()));
      if (frame) jpeg = await encodeJpeg(frame.canvas);
    } catch {
      jpeg = null;
    }
    return { width, height, duration: length && length > 0 ? length : 10, jpeg };
  } finally {
    input.dispose();
  }
}

/** Null when the video cannot be opened within the probe time or fails; the caller then uses its own figures. */
export async function grabStill(sink: MediaSink, file: string): Promise<Still | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<null>((done) => {
    timer = setTimeout(() => done(null), OPEN_TIMEOUT_MS);
  });
  try {
    return await Promise.race([readStill(sink, file).catch(() => null), timeout]);
  } finally {
    clearTimeout(timer);
  }
}
