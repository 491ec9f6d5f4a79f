// The renderer's drawing checks inside the real program's web view (WebKitGTK), where ctx.filter
// is accepted but ignored: the same list as in Chromium, run on the same test page.
import { afterAll, beforeAll } from 'vitest';
import { fileURLToPath } from 'node:url';
import { startApp, type AppSession } from '../app/harness';
import { pageBundle } from '../app/page-bundle';
import { defineRenderChecks, type PageCall } from './checks';

let app: AppSession;

beforeAll(async () => {
  const bundle = await pageBundle(fileURLToPath(new URL('./page.ts', import.meta.url)), 'renderPageBundle');
  app = await startApp();
  // Some checks draw every starter design; give the page's scripts time.
  await app.browser.setTimeout({ script: 240_000 });
  // The script goes in through the driver, as the page's content policy forbids eval.
  await app.run(`${bundle}\nreturn true;`);
  await app.run(`while (!window.renderPage.ready) await new Promise((r) => setTimeout(r, 20)); return true;`);
});
afterAll(async () => {
  await app?.stop();
});

const call: PageCall = (name, ...args) =>
  app.run('return await window.renderPage[args[0]](...args[1]);', name, args) as never;

defineRenderChecks(call, 'the program (WebKitGTK)');
