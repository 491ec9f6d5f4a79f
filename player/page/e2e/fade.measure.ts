// Benchmark player-fade: frame times during fades between two 1080p pictures on the player's page,
// against a bare page that fades the same two pictures with a plain opacity animation, measured the
// same way in the same run: from the frames Chromium's compositor draws (DrawFrame events of a
// trace), inside each fade.
import { writeFile } from 'node:fs/promises';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closeBrowser, launch, serve, tempDir, type Served } from './harness';
import { writeShowFolder } from './show_folder';

const FADES = Number(process.env.VANSIG_FADES ?? 6);
const FADE_MS = 1000;
const SLIDE_S = 2;
const DISPLAY_MS = 1000 / 60;

let served: Served;
let dir: { path: string; remove(): Promise<void> };
let pictures: string[] = [];

beforeAll(async () => {
  dir = await tempDir('vansig-player-fade-');
  const pkg = await writeShowFolder(`${dir.path}/fade`, {
    show: { transition_ms: FADE_MS },
    slides: [{ picture: { plasma: 'red-blue' }, seconds: SLIDE_S }, { picture: { plasma: 'green-yellow' }, seconds: SLIDE_S }],
  }, `${dir.path}/media`);
  pictures = pkg.names;
  // The baseline: the same two pictures, the top one fading in over the other, nothing else.
  await writeFile(`${dir.path}/fade/bare.html`, `<!doctype html><html><body style="margin:0;background:#000;overflow:hidden">
<img id="a" src="${pictures[0]}" style="position:fixed;inset:0;width:100vw;height:100vh;object-fit:contain">
<img id="b" src="${pictures[1]}" style="position:fixed;inset:0;width:100vw;height:100vh;object-fit:contain;opacity:0">
<script>
window.__fades = [];
let next = document.getElementById('b');
Promise.all([...document.images].map((i) => i.decode())).then(() => setInterval(() => {
  document.body.appendChild(next);
  window.__fades.push(performance.now());
  console.timeStamp('fade');
  next.animate([{ opacity: 0 }, { opacity: 1 }], { duration: ${FADE_MS}, easing: 'linear', fill: 'forwards' });
  next = next.id === 'a' ? document.getElementById('b') : document.getElementById('a');
}, ${SLIDE_S * 1000}));
</script></body></html>`);
  served = await serve(dir.path);
});

afterAll(async () => {
  await closeBrowser();
  await served?.close();
  await dir?.remove();
});

interface Gap {
  ms: number;
  /** When the frame before it was drawn, in ms after its fade started. */
  after: number;
}

/**
 * Frame gaps (ms) inside the fades of a page that marks each fade's start with
 * console.timeStamp('fade'): the compositor's DrawFrame events from a trace, on the trace's clock.
 */
async function fadeFrameGaps(page: Page): Promise<Gap[]> {
  const browser = page.context().browser()!;
  await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline.frame'] });
  await page.waitForFunction((n) => ((window as unknown as { __fades: number[] }).__fades ?? []).length > n, FADES, { timeout: 120_000, polling: 200 });
  await page.waitForTimeout(FADE_MS + 200);
  const trace = JSON.parse((await browser.stopTracing()).toString()) as { traceEvents: Array<{ name: string; ts: number; args?: { data?: { message?: string } } }> };
  const events = trace.traceEvents;
  const draws = [...new Set(events.filter((e) => e.name === 'DrawFrame').map((e) => e.ts / 1000))].sort((a, b) => a - b);
  const starts = events.filter((e) => e.name === 'TimeStamp' && e.args?.data?.message === 'fade').map((e) => e.ts / 1000).sort((a, b) => a - b).slice(1, FADES + 1);
  const gaps: Gap[] = [];
  for (const from of starts) {
    const to = from + FADE_MS;
    const inside = draws.filter((t) => t >= from && t <= to);
    const times = [from, ...inside];
    for (let i = 1; i < times.length; i++) gaps.push({ ms: times[i] - times[i - 1], after: times[i - 1] - from });
    if (inside.length === 0) gaps.push({ ms: FADE_MS, after: 0 });
  }
  return gaps;
}

const worst = (gaps: Gap[]) => Math.max(...gaps.map((g) => g.ms));
const slow = (gaps: Gap[]) => gaps.filter((g) => g.ms > 2 * DISPLAY_MS);
const median = (gaps: Gap[]) => gaps.map((g) => g.ms).sort((a, b) => a - b)[gaps.length >> 1];
const fixed = (n: number) => n.toFixed(1);
/** The slow frames as "ms@start" (start: ms into the fade), to tell a fade's start from its middle. */
const where = (gaps: Gap[]) => slow(gaps).map((g) => `${g.ms.toFixed(0)}@${g.after.toFixed(0)}`).join(' ') || 'none';

it('measures frame times during fades', async () => {
  const browser = await launch();
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  // The page's fades start when a slide layer's fade-in animation starts (a picture may wait on the
  // stage, invisible, before that).
  await page.addInitScript(() => {
    const w = window as unknown as { __fades: number[] };
    w.__fades = [];
    const animate = Element.prototype.animate;
    Element.prototype.animate = function (this: Element, ...args: Parameters<Element['animate']>) {
      const [from, to] = Array.isArray(args[0]) ? args[0] : [];
      if (this.classList.contains('slide') && this.parentElement?.id === 'stage' && from?.opacity === 0 && to?.opacity === 1) {
        w.__fades.push(performance.now());
        console.timeStamp('fade');
      }
      return animate.apply(this, args);
    };
  });
  await page.goto(`${served.origin}/index.html?show=shows/fade/&files=${pictures.join(',')}`);
  const ours = await fadeFrameGaps(page);
  await page.close();

  const bare = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await bare.goto(`${served.origin}/shows/fade/bare.html`);
  const base = await fadeFrameGaps(bare);
  await bare.close();

  expect(ours.length).toBeGreaterThan(FADES);
  expect(base.length).toBeGreaterThan(FADES);
  console.log(
    `player-fade detail: ${FADES} fades of ${FADE_MS} ms between two 1920x1080 pictures; display interval ${fixed(DISPLAY_MS)} ms; ` +
      `frames over ${fixed(2 * DISPLAY_MS)} ms: player ${slow(ours).length} of ${ours.length}, baseline ${slow(base).length} of ${base.length}; ` +
      `median gap: player ${fixed(median(ours))} ms, baseline ${fixed(median(base))} ms; ` +
      `slow frames (ms@ms into the fade): player ${where(ours)}; baseline ${where(base)}`,
  );
  console.log(`player-fade: ${fixed(worst(ours))} ms, baseline ${fixed(worst(base))} ms, ratio ${(worst(ours) / worst(base)).toFixed(2)} (goal 1)`);
});
