// Runs one renderer benchmark in Chromium and prints its result line:
// NAME: <ours> ms, baseline <base> ms, ratio <r> (goal <g>)
import { openRenderPage } from './browser.mjs';

const [name, runsText, goal] = process.argv.slice(2);
const runs = Number(runsText ?? 15);
const { page, close } = await openRenderPage();
try {
  const { ours, base } = await page.evaluate(([n, r]) => window.renderPage.bench(n, r), [name, runs]);
  const ratio = ours / base;
  console.log(`${name}: ${ours.toFixed(2)} ms, baseline ${base.toFixed(2)} ms, ratio ${ratio.toFixed(2)} (goal ${goal})`);
} finally {
  await close();
}
