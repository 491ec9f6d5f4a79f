// Frames as Chromium's compositor hands them out (CDP screencast), not as the page says it drew
// them: for checking that no black frame shows between slides, and for frame times during fades.
import type { CDPSession, Page } from 'playwright-core';
import { launch } from './harness';

export interface Frame {
  /** Seconds, from the compositor's frame metadata. */
  at: number;
  jpeg: string;
}

export interface Capture {
  stop(): Promise<Frame[]>;
}

export async function captureFrames(page: Page, maxWidth = 320, maxHeight = 180): Promise<Capture> {
  const cdp: CDPSession = await page.context().newCDPSession(page);
  const frames: Frame[] = [];
  cdp.on('Page.screencastFrame', (f) => {
    frames.push({ at: f.metadata.timestamp ?? Date.now() / 1000, jpeg: f.data });
    void cdp.send('Page.screencastFrameAck', { sessionId: f.sessionId }).catch(() => undefined);
  });
  await cdp.send('Page.startScreencast', { format: 'jpeg', quality: 70, maxWidth, maxHeight, everyNthFrame: 1 });
  return {
    async stop() {
      await cdp.send('Page.stopScreencast').catch(() => undefined);
      await cdp.detach().catch(() => undefined);
      return frames;
    },
  };
}

export interface FrameLook {
  /** Share of sampled points that are black (every channel under 40). */
  black: number;
  /** The mean colour, to tell slides apart. */
  mean: [number, number, number];
}

/** Looks at each frame on a grid of points, in batches inside the browser. */
export async function lookAtFrames(frames: Frame[]): Promise<FrameLook[]> {
  const page = await (await launch()).newPage();
  const looks: FrameLook[] = [];
  try {
    for (let i = 0; i < frames.length; i += 40) {
      const batch = frames.slice(i, i + 40).map((f) => f.jpeg);
      looks.push(
        ...(await page.evaluate(async (jpegs) => {
          const out: Array<{ black: number; mean: [number, number, number] }> = [];
          for (const b64 of jpegs) {
            const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
            const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }));
            const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
            const ctx = canvas.getContext('2d')!;
            ctx.drawImage(bitmap, 0, 0);
            const { data, width, height } = ctx.getImageData(0, 0, bitmap.width, bitmap.height);
            let black = 0;
            let n = 0;
            const sum = [0, 0, 0];
            for (let y = 2; y < height; y += 8)
              for (let x = 2; x < width; x += 8) {
                const k = (y * width + x) * 4;
                if (data[k] < 40 && data[k + 1] < 40 && data[k + 2] < 40) black++;
                sum[0] += data[k];
                sum[1] += data[k + 1];
                sum[2] += data[k + 2];
                n++;
              }
            out.push({ black: black / n, mean: [sum[0] / n, sum[1] / n, sum[2] / n] });
          }
          return out;
        }, batch)),
      );
    }
  } finally {
    await page.close();
  }
  return looks;
}

/** The name of a frame's colour when it is one plain slide colour, else null (a fade between two). */
export function plainColour(look: FrameLook): string | null {
  const [r, g, b] = look.mean.map((v) => (v > 200 ? 1 : v < 55 ? 0 : -1));
  if (r < 0 || g < 0 || b < 0) return null;
  return ['black', 'blue', 'lime', 'cyan', 'red', 'magenta', 'yellow', 'white'][r * 4 + g * 2 + b];
}
