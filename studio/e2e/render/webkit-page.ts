// Opens the renderer's test page inside the real program's web view (WebKitGTK): the page's module
// goes in as one script through the driver, as the studio's content policy forbids eval.
import { fileURLToPath } from 'node:url';
import { startApp, type AppSession } from '../app/harness';
import { pageBundle } from '../app/page-bundle';
import type { PageCall } from './checks';

export async function openWebKitRenderPage(): Promise<{ app: AppSession; call: PageCall }> {
  const bundle = await pageBundle(fileURLToPath(new URL('./page.ts', import.meta.url)), 'renderPageBundle');
  const app = await startApp();
  try {
    // Some checks draw every starter design; give the page's scripts time.
    await app.browser.setTimeout({ script: 240_000 });
    await app.run(`${bundle}\nreturn true;`);
    await app.run(`while (!window.renderPage.ready) await new Promise((r) => setTimeout(r, 20)); return true;`);
  } catch (e) {
    await app.stop();
    throw e;
  }
  const call: PageCall = (name, ...args) => app.run('return await window.renderPage[args[0]](...args[1]);', name, args) as never;
  return { app, call };
}
