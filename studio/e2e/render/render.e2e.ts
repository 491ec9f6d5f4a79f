// The renderer's drawing checks in real Chromium, through the test page served by Vite.
import { afterAll, beforeAll, expect } from 'vitest';
import { defineRenderChecks, type PageCall } from './checks';
import { openChromiumRenderPage } from './chromium-page';

let pageCall: PageCall;
let close: () => Promise<void>;
let errors: string[];

beforeAll(async () => {
  ({ call: pageCall, close, errors } = await openChromiumRenderPage());
});
afterAll(async () => {
  expect(errors).toEqual([]);
  await close?.();
});

const call: PageCall = (name, ...args) => pageCall(name, ...args);

defineRenderChecks(call, 'Chromium');
