// The renderer's drawing checks inside the real program's web view (WebKitGTK), where ctx.filter
// is accepted but ignored: the same list as in Chromium, run on the same test page.
import { afterAll, beforeAll } from 'vitest';
import type { AppSession } from '../app/harness';
import { defineRenderChecks, type PageCall } from './checks';
import { openWebKitRenderPage } from './webkit-page';

let app: AppSession;
let pageCall: PageCall;

beforeAll(async () => {
  ({ app, call: pageCall } = await openWebKitRenderPage());
});
afterAll(async () => {
  await app?.stop();
});

const call: PageCall = (name, ...args) => pageCall(name, ...args);

defineRenderChecks(call, 'the program (WebKitGTK)');
