// Over many changes between pictures and videos (a video after a video, a video after a picture,
// the show coming round again), no frame the compositor produces is black, even in part.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { closeBrowser, openPlayer, serve, tempDir, type Served } from './harness';
import { captureFrames, lookAtFrames, plainColour } from './frames';
import { writeShowFolder } from './show_folder';

/** How many slide changes to watch; VANSIG_CHANGES=200 for the long run. */
const CHANGES = Number(process.env.VANSIG_CHANGES ?? 24);

let served: Served;
let dir: { path: string; remove(): Promise<void> };

beforeAll(async () => {
  dir = await tempDir('vansig-player-black-');
  await writeShowFolder(`${dir.path}/mixed`, {
    w: 1280,
    h: 720,
    show: { transition_ms: 200 },
    slides: [
      { picture: 'red', seconds: 1 },
      { video: 'lime', videoSeconds: 1 },
      { picture: 'blue', seconds: 1 },
      { video: 'magenta', videoSeconds: 1 },
      { video: 'cyan', videoSeconds: 1 },
      { picture: 'yellow', seconds: 1 },
    ],
  }, `${dir.path}/media`);
  served = await serve(dir.path);
});

afterAll(async () => {
  await closeBrowser();
  await served?.close();
  await dir?.remove();
});

it(`shows no black frame over ${CHANGES} changes mixing pictures and videos`, async () => {
  const { page, errors } = await openPlayer(served.origin, 'show=shows/mixed/');
  await page.waitForFunction(() => !!document.querySelector('#stage .slide'), null, { timeout: 15_000 });
  // The screen is black until the first slide is drawn; what is judged starts once it is.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const capture = await captureFrames(page);
  // Every change is counted by the page's own layer list only to know when to stop; what is
  // judged is the captured frames.
  await page.evaluate((changes) => new Promise<void>((resolve) => {
    let seen = 0;
    let last = '';
    const watch = setInterval(() => {
      const top = [...document.querySelectorAll<HTMLElement>('#stage .slide')].pop()?.dataset.file ?? '';
      if (top !== last) {
        last = top;
        if (++seen > changes) {
          clearInterval(watch);
          resolve();
        }
      }
    }, 20);
  }), CHANGES);
  const frames = await capture.stop();
  const looks = await lookAtFrames(frames);
  const blackFrames = looks.filter((l) => l.black > 0.02).length;
  // The slide colours in the order the frames show them, each run of frames counted once.
  const order: string[] = [];
  for (const look of looks) {
    const colour = plainColour(look);
    if (colour && colour !== order[order.length - 1]) order.push(colour);
  }
  console.log(`black frames: ${blackFrames} of ${looks.length} frames over ${order.length - 1} changes seen in the frames`);
  looks.forEach((l, i) => {
    if (l.black <= 0.02) return;
    const before = looks.slice(0, i).reverse().map(plainColour).find((c) => c);
    const after = looks.slice(i + 1).map(plainColour).find((c) => c);
    console.log(`black frame ${i}: ${Math.round(l.black * 100)} % black, between ${before} and ${after}`);
  });
  expect(blackFrames).toBe(0);
  expect(order.length - 1).toBeGreaterThanOrEqual(CHANGES - 1);
  // The frames show the slides in the show's order.
  const round = ['red', 'lime', 'blue', 'magenta', 'cyan', 'yellow'];
  const start = round.indexOf(order[0]);
  expect(order).toEqual(order.map((_, i) => round[(start + i) % round.length]));
  expect(errors).toEqual([]);
  await page.close();
}, Math.max(120_000, CHANGES * 3000));
