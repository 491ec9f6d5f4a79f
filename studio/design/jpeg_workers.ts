// JPEG encoding of full-size slides beside the page: the page hands a copy of the drawn pixels to a
// worker and can draw the next slide while the worker encodes. The worker's encoder is the web
// view's own, at the same quality, so the files are the very same bytes as the surface's toBlob
// gives. Where workers cannot encode (no OffscreenCanvas in workers, a worker that fails), the page
// encodes itself.

/** Workers kept: the machines the studio runs on often have only two cores. */
const POOL_SIZE = 2;
/** Idle workers are let go after this long; the next picture starts them again. */
const IDLE_MS = 20_000;

// Made from this text, the worker needs no file of its own beside the bundle.
const WORKER_SOURCE = `
self.onmessage = async (event) => {
  const { id, picture, quality } = event.data;
  try {
    const canvas = new OffscreenCanvas(picture.width, picture.height);
    canvas.getContext('bitmaprenderer').transferFromImageBitmap(picture);
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality });
    const bytes = await blob.arrayBuffer();
    self.postMessage({ id, bytes }, [bytes]);
  } catch (err) {
    self.postMessage({ id, error: String((err && err.message) || err) });
  }
};
`;

interface PoolWorker {
  worker: Worker;
  busy: number;
}

interface Job {
  resolve: (bytes: Uint8Array) => void;
  /** The page encodes instead. */
  fallBack: () => void;
}

let pool: PoolWorker[] | null = null;
let workersFailed = false;
let nextId = 1;
const jobs = new Map<number, Job>();
let idleTimer: ReturnType<typeof setTimeout> | null = null;

function workersPossible(): boolean {
  return (
    !workersFailed &&
    typeof Worker !== 'undefined' &&
    typeof OffscreenCanvas !== 'undefined' &&
    typeof createImageBitmap === 'function' &&
    typeof URL.createObjectURL === 'function'
  );
}

function stopPool(): void {
  for (const w of pool ?? []) w.worker.terminate();
  pool = null;
}

/** Every job still out is encoded on the page, and so is every later one. */
function giveUp(): void {
  workersFailed = true;
  stopPool();
  const waiting = [...jobs.values()];
  jobs.clear();
  for (const job of waiting) job.fallBack();
}

function startPool(): PoolWorker[] {
  const url = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
  const made: PoolWorker[] = [];
  try {
    for (let i = 0; i < POOL_SIZE; i++) {
      const entry: PoolWorker = { worker: new Worker(url), busy: 0 };
      entry.worker.onmessage = (event: MessageEvent<{ id: number; bytes?: ArrayBuffer }>) => {
        const { id, bytes } = event.data;
        const job = jobs.get(id);
        if (!job) return;
        jobs.delete(id);
        entry.busy--;
        if (bytes) job.resolve(new Uint8Array(bytes));
        else job.fallBack();
        if (jobs.size === 0) idleTimer = setTimeout(stopPool, IDLE_MS);
      };
      // A worker that cannot start or dies: the page takes over.
      entry.worker.onerror = giveUp;
      made.push(entry);
    }
  } finally {
    // The workers have fetched their text once they run; the address is not needed after that.
    setTimeout(() => URL.revokeObjectURL(url), IDLE_MS);
  }
  return made;
}

function encodeOnPage(canvas: HTMLCanvasElement, quality: number): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    canvas.toBlob(
      (blob) => {
        if (!blob) reject(new Error('The slide could not be turned into a picture.'));
        else blob.arrayBuffer().then((b) => resolve(new Uint8Array(b)), reject);
      },
      'image/jpeg',
      quality,
    );
  });
}

/**
 * The JPEG of what `canvas` shows now, at `quality`. The surface must not be drawn over until
 * this answers (where the page encodes after all, it reads the surface again).
 */
export async function encodeJpeg(canvas: HTMLCanvasElement, quality: number): Promise<Uint8Array> {
  if (!workersPossible()) return encodeOnPage(canvas, quality);
  let picture: ImageBitmap;
  try {
    picture = await createImageBitmap(canvas);
  } catch {
    return encodeOnPage(canvas, quality);
  }
  return new Promise<Uint8Array>((resolve) => {
    const fallBack = () => resolve(encodeOnPage(canvas, quality));
    try {
      pool ??= startPool();
    } catch {
      workersFailed = true;
      picture.close();
      fallBack();
      return;
    }
    if (idleTimer !== null) clearTimeout(idleTimer);
    idleTimer = null;
    const entry = pool.reduce((a, b) => (b.busy < a.busy ? b : a));
    const id = nextId++;
    jobs.set(id, { resolve, fallBack });
    entry.busy++;
    entry.worker.postMessage({ id, picture, quality }, [picture]);
  });
}

/** For tests: whether the workers were given up, and how many jobs are out. */
export function jpegWorkerState(): { failed: boolean; out: number } {
  return { failed: workersFailed, out: jobs.size };
}
