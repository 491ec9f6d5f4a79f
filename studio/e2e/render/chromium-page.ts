// Opens the renderer's test page in headless Chromium and calls it by name.
import { openRenderPage } from './browser.mjs';
import type { PageCall } from './checks';

export async function openChromiumRenderPage(): Promise<{ call: PageCall; errors: string[]; close: () => Promise<void> }> {
  const { page, errors, close } = await openRenderPage();
  const call: PageCall = (name, ...args) =>
    page.evaluate(([n, a]) => (window.renderPage[n as 'probe'] as (...x: unknown[]) => unknown)(...(a as unknown[])), [name, args] as const) as never;
  return { call, errors, close };
}
