// The renderer's benchmarks inside the real program's web view (WebKitGTK); bench/render-*.sh and
// bench/blur-fill.sh print this line last, after the Chromium figure.
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, test } from 'vitest';
import { startApp, type AppSession } from '../harness';
import { pageBundle } from '../page-bundle';

const GOALS: Record<string, { runs: number; goal: string }> = {
  'render-publish': { runs: 15, goal: '3' },
  'render-thumbnail': { runs: 15, goal: '4' },
  'render-redraw': { runs: 30, goal: '1' },
  'blur-fill': { runs: 15, goal: '10' },
};
const which = process.env.VANSIG_MEASURE ?? '';
let app: AppSession;

beforeAll(async () => {
  if (!GOALS[which]) return;
  const bundle = await pageBundle(fileURLToPath(new URL('../../render/page.ts', import.meta.url)), 'renderPageBundle');
  app = await startApp();
  // In through the driver: the page's content policy forbids eval.
  await app.run(`${bundle}\nreturn true;`);
  // The studio has only just started: let its own start-up work (fonts, first drawing) finish
  // before the first samples.
  await app.run('while (!window.renderPage.ready) await new Promise((r) => setTimeout(r, 20)); await new Promise((r) => setTimeout(r, 1500)); return true;');
});
afterAll(async () => { await app?.stop(); });

test.runIf(!!GOALS[which])('renderer benchmark in the program', async () => {
  const { runs, goal } = GOALS[which];
  const { ours, base } = await app.run<{ ours: number; base: number }>(
    'return await window.renderPage.bench(args[0], args[1]);', which, runs);
  console.log(`${which}: ${ours.toFixed(2)} ms, baseline ${base.toFixed(2)} ms, ratio ${(ours / base).toFixed(2)} (goal ${goal})`);
});
