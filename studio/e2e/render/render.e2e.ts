// The renderer's drawing checks in real Chromium, through the test page served by Vite.
import { afterAll, beforeAll, expect } from 'vitest';
import type { Page } from 'playwright-core';
import { openRenderPage } from './browser.mjs';
import { defineRenderChecks, type PageCall } from './checks';

let page: Page;
let close: () => Promise<void>;
let errors: string[];

beforeAll(async () => {
  ({ page, close, errors } = await openRenderPage());
});
afterAll(async () => {
  expect(errors).toEqual([]);
  await close?.();
});

const call: PageCall = (name, ...args) =>
  page.evaluate(([n, a]) => (window.renderPage[n as 'probe'] as (...x: unknown[]) => unknown)(...(a as unknown[])), [name, args] as const) as never;

defineRenderChecks(call, 'Chromium');
