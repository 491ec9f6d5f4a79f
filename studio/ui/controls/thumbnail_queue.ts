// Thumbnails are drawn one at a time, those on screen first, in short slices between which the
// page paints: a page holding many shows is on screen at once and fills in picture by picture.

import { afterPaint } from './frames';

type Job = { run: () => Promise<unknown>; onScreen: boolean; cancelled: boolean };

const waiting: Job[] = [];
const SLICE_MS = 24;
let pumping = false;

function next(): Job | undefined {
  const i = waiting.findIndex((j) => j.onScreen);
  return waiting.splice(i >= 0 ? i : 0, 1)[0];
}

async function pump(): Promise<void> {
  pumping = true;
  try {
    // Each slice, the first too, waits for a painted frame: pictures queued together (one drawing
    // of the page) all take their places first, and a page that has just appeared is not held
    // back a frame by drawing pictures further down.
    while (waiting.length) {
      await afterPaint();
      const sliceEnds = performance.now() + SLICE_MS;
      do {
        const job = next();
        if (job && !job.cancelled) await job.run().catch(() => undefined);
      } while (waiting.length && performance.now() < sliceEnds);
    }
  } finally {
    pumping = false;
  }
}

export interface QueuedDrawing {
  /** The picture is (or is no longer) on screen; on-screen pictures are drawn first. */
  setOnScreen(onScreen: boolean): void;
  cancel(): void;
}

/** Queues a drawing; `run` is called once, unless cancelled before its turn. */
export function queueDrawing(run: () => Promise<unknown>, onScreen = false): QueuedDrawing {
  const job: Job = { run, onScreen, cancelled: false };
  waiting.push(job);
  if (!pumping) void pump();
  return {
    setOnScreen: (value) => {
      job.onScreen = value;
    },
    cancel: () => {
      job.cancelled = true;
      const i = waiting.indexOf(job);
      if (i >= 0) waiting.splice(i, 1);
    },
  };
}
