// The renderer inside the real program's web view (WebKitGTK), where ctx.filter is accepted but
// ignored: the blur fill must still blur, and the codes must still read back.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { fileURLToPath } from 'node:url';
import { startApp, type AppSession } from '../app/harness';
import { pageBundle } from '../app/page-bundle';

let app: AppSession;
let bundle = '';

beforeAll(async () => {
  bundle = await pageBundle(fileURLToPath(new URL('./webkit-checks.ts', import.meta.url)), 'renderChecksBundle');
  app = await startApp();
  // The script goes in through the driver, as the page's content policy forbids eval.
  await app.run(`${bundle}\nreturn true;`);
});
afterAll(async () => {
  await app?.stop();
});

describe('renderer in the program', () => {
  test('ctx.filter does nothing here, yet the blur fill blurs and darkens', async () => {
    const honoured = await app.run<boolean>('return window.renderChecks.filterHonoured();');
    const { band, middle } = await app.run<{ band: { edge: number; mean: number }; middle: { edge: number; mean: number } }>('return window.renderChecks.blurFill();');
    console.log(`ctx.filter honoured in the web view: ${honoured}`);
    expect(middle.edge).toBeGreaterThan(15);
    expect(band.edge).toBeLessThan(middle.edge / 20);
    expect(band.mean).toBeGreaterThan(0.55 * 127.5 - 12);
    expect(band.mean).toBeLessThan(0.55 * 127.5 + 12);
  });

  test('the codes of the starter designs read back', async () => {
    const results = await app.run<[string, boolean][]>('return await window.renderChecks.qr();');
    expect(results.map((r) => r[0]).sort()).toEqual(['review', 'scan', 'social', 'wifi']);
    expect(results.filter((r) => !r[1])).toEqual([]);
  });
});
