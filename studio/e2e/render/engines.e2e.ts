// The same slide drawn in Chromium and in the real program's web view (WebKitGTK): every text
// must break at the same words and settle at the same size, and the pictures must agree closely.
// The engines round glyph advances differently, so words near the edge of their box show it first.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { TextElement } from '../../model/types';
import { DESIGNS } from '../../design/catalogue';
import type { AppSession } from '../app/harness';
import type { PageCall } from './checks';
import { openChromiumRenderPage } from './chromium-page';
import type { DrawSpec } from './page';
import { openWebKitRenderPage } from './webkit-page';

const SIZES: [number, number][] = [[1080, 1920], [1920, 1080], [800, 1280], [1280, 800]];
const MIN_PSNR = 30;

let chromium: PageCall;
let webkit: PageCall;
let app: AppSession;
let closeChromium: () => Promise<void>;
let chromiumErrors: string[];

beforeAll(async () => {
  ({ call: chromium, close: closeChromium, errors: chromiumErrors } = await openChromiumRenderPage());
  ({ app, call: webkit } = await openWebKitRenderPage());
}, 300_000);
afterAll(async () => {
  await app?.stop();
  await closeChromium?.();
  expect(chromiumErrors).toEqual([]);
});

interface Compared {
  differences: string[];
  psnr: number;
}

/** Draws one slide in both engines; what differs in its texts, and the PSNR between the drawings. */
async function compare(name: string, spec: DrawSpec): Promise<Compared> {
  const [a, b] = await Promise.all([chromium('drawnText', spec), webkit('drawnText', spec)]);
  const differences: string[] = [];
  expect(b.texts.length).toBe(a.texts.length);
  a.texts.forEach((t, i) => {
    const o = b.texts[i];
    if (t.size !== o.size || JSON.stringify(t.lines) !== JSON.stringify(o.lines))
      differences.push(`${name} ${t.role}: Chromium ${t.size}px ${JSON.stringify(t.lines)}, WebKitGTK ${o.size}px ${JSON.stringify(o.lines)}`);
  });
  return { differences, psnr: await chromium('psnr', a.png, b.png) };
}

/** Logs the PSNR figures, then asks that no text differs and that every drawing is close enough. */
function judge(what: string, differences: string[], psnrs: [string, number][]): void {
  const sorted = [...psnrs].sort((x, y) => x[1] - y[1]);
  const median = sorted[Math.floor(sorted.length / 2)][1];
  console.log(
    `${what}: PSNR between the engines min ${sorted[0][1].toFixed(1)} dB (${sorted[0][0]}), median ${median.toFixed(1)} dB over ${sorted.length} slides; lowest: ` +
      sorted.slice(0, 5).map(([n, p]) => `${n} ${p.toFixed(1)}`).join(', '),
  );
  expect(differences).toEqual([]);
  expect(psnrs.filter(([, p]) => p <= MIN_PSNR)).toEqual([]);
}

describe('the same slide in Chromium and in the program (WebKitGTK)', () => {
  it('every starter design at every size breaks and fits its words alike, and looks alike', async () => {
    const differences: string[] = [];
    const psnrs: [string, number][] = [];
    for (const [w, h] of SIZES)
      for (const d of DESIGNS) {
        const name = `${d.id} ${w}x${h}`;
        const r = await compare(name, { design: d.id, w, h });
        differences.push(...r.differences);
        psnrs.push([name, r.psnr]);
      }
    judge('starter designs', differences, psnrs);
  }, 900_000);

  // Customer words whose width lies within 1.5 % of their box, on either side: a box one line high
  // shrinks them or keeps them, a tall box wraps the last words or keeps them on the line.
  // `upTo` words make the line that meets the edge (all of them when absent).
  const CUSTOMER: { text: string; over: Partial<TextElement>; upTo?: number; tall?: boolean }[] = [
    { text: 'Fresh bread from our own oven every morning', over: { font: 'body', weight: 600, size: 64 } },
    { text: 'Watch this space for something new', over: { font: 'body', weight: 500, size: 72 }, tall: true },
    { text: 'Everything must go before Sunday', over: { font: 'display', weight: 800, size: 120, tracking: -0.03 } },
    { text: 'Please wait here until you are called to the desk', over: { font: 'display', weight: 800, size: 96, tracking: -0.03 }, upTo: 5, tall: true },
    { text: 'Table numbers are on the wall by the window', over: { font: 'mono', weight: 600, size: 48 } },
    { text: 'Guest network password changes every Monday', over: { font: 'mono', weight: 600, size: 40, tracking: 0.08, upper: true }, tall: true },
    { text: 'The best coffee in town and the friendliest faces', over: { font: 'serif', weight: 400, italic: true, size: 80, lineHeight: 1.2 }, upTo: 5, tall: true },
    { text: 'A warm welcome to all our new members this spring', over: { font: 'serif', weight: 800, size: 70 } },
    { text: 'Our kitchen closes at ten on weekdays', over: { font: 'body', weight: 700, size: 90 }, tall: true },
    { text: 'Ask at the counter about gluten free choices', over: { font: 'body', weight: 400, size: 56, italic: true } },
    { text: 'Live music on the terrace every Friday night', over: { font: 'display', weight: 600, size: 84 }, upTo: 4, tall: true },
    { text: 'Happy birthday to the whole wonderful team', over: { font: 'display', weight: 800, size: 110, tracking: -0.03 }, tall: true },
    { text: 'Opening hours change over the holidays', over: { font: 'body', weight: 600, size: 60, tracking: 0.04 } },
    { text: 'Wear your badge and report spills at once', over: { font: 'body', weight: 600, size: 64, lineHeight: 1.4 }, upTo: 6, tall: true },
    { text: 'Scan the code to see the full menu today', over: { font: 'mono', weight: 400, size: 52 }, tall: true },
    { text: 'Two coffees and a cake for only eight pounds', over: { font: 'display', weight: 700, size: 76, upper: true, tracking: 0.02 } },
    { text: 'Doors open at seven and everyone is welcome', over: { font: 'serif', weight: 600, size: 66 }, tall: true },
    { text: 'Back in five minutes, thank you for waiting', over: { font: 'body', weight: 800, size: 100 }, upTo: 4, tall: true },
    { text: 'Meeting rooms on the first and second floor', over: { font: 'body', weight: 500, size: 58, upper: true, tracking: 0.06 } },
    { text: 'New collection in store now, come and try it on', over: { font: 'display', weight: 800, size: 88, tracking: -0.03 }, upTo: 6, tall: true },
  ];
  const OFFSETS = [-0.014, -0.01, -0.006, -0.003, -0.001, 0.001, 0.003, 0.006, 0.01, 0.014];

  it('customer words within 1.5 % of their box break and fit alike, and look alike', async () => {
    const base = (c: (typeof CUSTOMER)[number], text: string, w: number): TextElement => ({
      id: 'el_t', type: 'text', x: 60, y: 60, w, h: 0, text, color: '#F7F6F3', ...c.over,
    });
    // The edge line's own width, measured on one line at the element's size.
    const natural = await chromium('layouts', CUSTOMER.map((c) => base(c, c.text.split(' ').slice(0, c.upTo).join(' '), 100_000)).map((el) => ({ ...el, h: 100_000, autoFit: false })));
    const differences: string[] = [];
    const psnrs: [string, number][] = [];
    for (const [i, c] of CUSTOMER.entries()) {
      const offset = OFFSETS[i % OFFSETS.length];
      const w = Math.round(natural[i].widest * (1 + offset));
      const size = c.over.size ?? 64;
      const line = size * (c.over.lineHeight ?? 1.12);
      const el = base(c, c.text, w);
      el.h = Math.ceil(c.tall ? line * 4 : line * 1.05);
      const slideW = Math.max(1920, w + 120);
      const name = `"${c.text}" in ${w} px (${(offset * 100).toFixed(1)} %)`;
      expect(Math.abs(w / natural[i].widest - 1), name).toBeLessThan(0.015);
      const r = await compare(name, { els: [el], w: slideW, h: 1080 });
      differences.push(...r.differences);
      psnrs.push([name, r.psnr]);
    }
    judge('customer words', differences, psnrs);
  }, 600_000);
});
