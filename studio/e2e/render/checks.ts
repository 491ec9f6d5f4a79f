// The renderer's drawing checks, one list run by two runners: real Chromium (render.e2e.ts) and
// the real program's WebKitGTK view (webkit.e2e.ts). Each check calls the test page (page.ts) by
// name and judges the plain results it hands back.
import { describe, expect, it } from 'vitest';
import type { DesignDoc, Slide, TextElement } from '../../model/types';
import { EXAMPLE_WIFI, exampleAddress } from '../../model/examples';
import type { Probe, RenderPageApi } from './page';

type Method = { [K in keyof RenderPageApi]: RenderPageApi[K] extends (...args: never[]) => unknown ? K : never }[keyof RenderPageApi];
/** Calls one method of the test page inside the engine and answers its plain result. */
export type PageCall = <K extends Method>(name: K, ...args: Parameters<RenderPageApi[K]>) => Promise<Awaited<ReturnType<RenderPageApi[K]>>>;

const design = (doc: DesignDoc): Slide => ({ id: 'sl_t', type: 'design', doc, seconds: null, rule: null, name: '' });
const textEl = (over: Partial<TextElement>): TextElement => ({ id: 'el_t', type: 'text', x: 0, y: 0, w: 400, h: 2000, font: 'body', ...over });
type Stats = { mean: number; variance: number; edge: number };

export function defineRenderChecks(call: PageCall, engine: string): void {
  const probe = (input: Parameters<RenderPageApi['probe']>[0]) => call('probe', input) as Promise<unknown[]>;

  describe('QR codes read back as their text', () => {
    it('in every starter design and size', async () => {
      const results = await call('qrDesigns');
      const designs = new Set(results.map((r) => r[0]));
      expect([...designs].sort()).toEqual(['review', 'scan', 'social', 'wifi']);
      expect(results.filter((r) => !r[3])).toEqual([]);
      expect(results.some((r) => r[2] === EXAMPLE_WIFI)).toBe(true);
      expect(results.some((r) => r[2] === exampleAddress('/menu'))).toBe(true);
    });

    it('for Wi-Fi, Latin-1 and a text at the version-40 limit; one byte more draws only the square', async () => {
      const near = 'https://example.com/' + 'abcdefghijklmnopqrstuvwxyz0123456789-_/?=&'.repeat(60).slice(0, 2311);
      const read = (value: string, side: number) =>
        call('qrElement', value, { x: 20, y: 20, w: side, h: side }, { w: side + 40, h: side + 40 });
      for (const value of [EXAMPLE_WIFI, 'Caf\u00e9 \u00fcber \u00a35']) {
        const r = await read(value, 600);
        expect(r.matches, value).toBe(true);
        expect(r.wrongModules).toBe(0);
      }
      // jsQR cannot locate most drawings of version-40 codes, so this one is read from its modules
      // as sampled off the drawing.
      const big = await read(near, 1456);
      expect(big.modules).toBe(177);
      expect(big.wrongModules).toBe(0);
      expect(big.sampledMatches).toBe(true);
      const over = await call('qrElement', 'A'.repeat(2332), { x: 20, y: 20, w: 400, h: 400 }, { w: 440, h: 440 }, [{ kind: 'stats', x: 40, y: 40, w: 360, h: 360 }]);
      expect(over.modules).toBe(0);
      expect(over.readable).toBe(false);
      const [square] = over.probes as Stats[];
      expect(square.mean).toBeGreaterThan(254);
      expect(square.variance).toBeLessThan(0.5);
    });

    it('a 300 × 200 element draws a 200 square centred across its width', async () => {
      const probes: Probe[] = [
        { kind: 'pixel', x: 100 + 48, y: 100 + 100 },
        { kind: 'pixel', x: 100 + 52, y: 100 + 100 },
        { kind: 'pixel', x: 100 + 248, y: 100 + 100 },
        { kind: 'pixel', x: 100 + 252, y: 100 + 100 },
      ];
      const r = await call('qrElement', 'https://example.com', { x: 100, y: 100, w: 300, h: 200 }, { w: 500, h: 400 }, probes);
      expect(r.matches).toBe(true);
      const [outL, inL, inR, outR] = r.probes as number[][];
      expect(outL.slice(0, 3)).toEqual([0x20, 0x30, 0x40]);
      expect(inL.slice(0, 3)).toEqual([255, 255, 255]);
      expect(inR.slice(0, 3)).toEqual([255, 255, 255]);
      expect(outR.slice(0, 3)).toEqual([0x20, 0x30, 0x40]);
    });

    it('a kept copy of a drawn code gives the same pixels as drawing it afresh, and stays bounded', async () => {
      const { worst, mean, corner, kept } = await call('qrCopies');
      // A copy one pixel off differs by about 1 on average and by over 200 along module edges.
      expect(worst).toBeLessThanOrEqual(2);
      expect(mean).toBeLessThan(0.01);
      expect(corner.slice(0, 3)).toEqual([0, 255, 0]);
      expect(kept.count).toBeLessThanOrEqual(12);
      expect(kept.pixels).toBeLessThanOrEqual(8_000_000);
      expect(kept.count).toBeGreaterThan(0);
    });
  });

  describe('text fitting', () => {
    const layouts = (els: TextElement[]) => call('layouts', els);
    const steps = (from: number, n: number) => {
      const out = [from];
      for (let i = 0; i < n; i++) out.push(Math.max(10, Math.floor(out[out.length - 1] * 0.94)));
      return out;
    };

    it('words that fit stay at 64; words twice too wide stop at the first 6 % step that fits', async () => {
      const [natural] = await layouts([textEl({ text: 'Wonderful', autoFit: false, size: 64 })]);
      const [fits, shrunk] = await layouts([
        textEl({ text: 'Wonderful', w: Math.ceil(natural.widest) + 2 }),
        textEl({ text: 'Wonderful', w: Math.floor(natural.widest / 2) }),
      ]);
      expect(fits.size).toBe(64);
      const ladder = steps(64, 20);
      expect(ladder.slice(0, 5)).toEqual([64, 60, 56, 52, 48]);
      const at = ladder.indexOf(shrunk.size);
      expect(at).toBeGreaterThan(0);
      expect(shrunk.widest).toBeLessThanOrEqual(shrunk.bw);
      const [before] = await layouts([textEl({ text: 'Wonderful', w: Math.floor(natural.widest / 2), size: ladder[at - 1], autoFit: false })]);
      expect(before.widest).toBeGreaterThan(before.bw);
      expect(shrunk.size).toBeGreaterThan(28);
      expect(shrunk.size).toBeLessThan(34);
    });

    it('never goes below 10, stops after 60 steps, and autoFit false keeps its size', async () => {
      const [floor, capped, kept] = await layouts([
        textEl({ text: 'Unbreakablewordthatneverfits', w: 20, h: 20 }),
        textEl({ text: 'X', w: 10, h: 10, size: 100000 }),
        textEl({ text: 'Much too long for this box', w: 50, h: 20, size: 90, autoFit: false }),
      ]);
      expect(floor.size).toBe(10);
      expect(floor.lines).toEqual(['Unbreakablewordthatneverfits']);
      expect(capped.size).toBe(steps(100000, 60)[60]);
      expect(capped.size).toBeGreaterThan(10);
      expect(kept.size).toBe(90);
    });

    it('wraps greedily at spaces, keeps empty lines, honours capitals, padding and the font', async () => {
      const [a, b] = await layouts([
        textEl({ text: 'one two\n\nthree', w: 4000, size: 40, lineHeight: 1.5 }),
        textEl({ text: 'open  late   tonight', upper: true, w: 1, h: 4000, size: 12, pad: 5, italic: true, weight: 500, font: 'mono', tracking: 0.1, autoFit: false }),
      ]);
      expect(a.lines).toEqual(['one two', '', 'three']);
      expect(a.height).toBeCloseTo(3 * 40 * 1.5);
      expect(b.lines).toEqual(['OPEN', 'LATE', 'TONIGHT']);
      expect(b.bw).toBe(10);
      expect(b.font).toContain('italic 500 12px');
      expect(b.font).toContain('JetBrains Mono');
    });

    it('draws every font key with the face the studio carries, whatever the system has', async () => {
      for (const f of await call('firstFaces')) {
        const name = `${f.key}${f.italic ? ' italic' : ''}`;
        expect(f.stack, name).toBe(f.first);
        expect(f.first, name).not.toBe(f.fallback);
      }
    });

    it('measures lines as the engine draws them, kerning and letter spacing included', async () => {
      // Kerned pairs (AV, To, Wa), capitals with tracking, a variable weight, italics and a ligature.
      const cases: Partial<TextElement>[] = [
        { text: 'AVAST! Today We Travel', font: 'display', weight: 800, tracking: -0.03 },
        { text: 'office waffle fjord', font: 'body', weight: 500, italic: true },
        { text: 'GUEST NETWORK', font: 'mono', weight: 600, tracking: 0.08 },
        { text: 'The friendliest faces', font: 'serif', weight: 400, italic: true },
        { text: 'Wär schön, Ça va', font: 'body', weight: 650, tracking: 0.12 },
      ];
      const els = cases.flatMap((c) => [64, 311].map((size) => textEl({ ...c, size, w: 100_000, autoFit: false })));
      for (const [i, l] of (await layouts(els)).entries()) {
        expect(l.lines, JSON.stringify(els[i])).toHaveLength(1);
        // Engines that round each advance to a pixel at the size drawn stay within 1 % of the
        // exact width at these sizes; smaller sizes stray further.
        expect(Math.abs(l.widest / l.own - 1), `${els[i].text} at ${els[i].size}: ${l.widest} against ${l.own}`).toBeLessThan(0.015);
      }
    });

    it('places the lines it draws glyph by glyph at their alignment, tracking included', async () => {
      // Three boxes 1000 wide at x = 100, one line each; black slide, white words.
      const el = (align: 'left' | 'center' | 'right', y: number, over: Partial<TextElement> = {}) =>
        textEl({ x: 100, y, w: 1000, h: 100, text: 'Harbour Lane 12', size: 70, align, color: '#ffffff', ...over });
      const spans = await call('inkSpans', {
        slide: design({ bg: { type: 'color', color: '#000000' }, els: [el('left', 0), el('center', 100, { tracking: 0.1, upper: true }), el('right', 200, { font: 'serif', italic: true })] }),
        show: { w: 1200, h: 300 },
        bands: [[0, 100], [100, 200], [200, 300]],
      });
      const [left, centre, right] = spans as [number, number][];
      expect(left[0]).toBeGreaterThanOrEqual(100);
      expect(left[0]).toBeLessThan(112);
      // Trailing letter spacing counts in the line's width, so the ink sits half a spacing left.
      const mid = (centre[0] + centre[1]) / 2;
      expect(Math.abs(mid + 3.5 - 600)).toBeLessThan(6);
      expect(right[1]).toBeLessThanOrEqual(1100 + 4);
      expect(right[1]).toBeGreaterThan(1085);
    });

    it('words that overflow a middle-aligned box spill equally above and below', async () => {
      const el = textEl({ x: 100, y: 300, w: 800, h: 100, text: 'A\nB\nC\nD\nE', size: 80, autoFit: false, lineHeight: 1, color: '#ffffff' });
      const [above, below] = (await probe({
        slide: design({ bg: { type: 'color', color: '#000000' }, els: [el] }),
        show: { w: 1000, h: 700 },
        probes: [
          { kind: 'stats', x: 100, y: 150, w: 200, h: 150 },
          { kind: 'stats', x: 100, y: 400, w: 200, h: 150 },
        ],
      })) as Stats[];
      expect(above.mean).toBeGreaterThan(5);
      expect(below.mean).toBeGreaterThan(5);
      expect(Math.abs(above.mean - below.mean) / Math.max(above.mean, below.mean)).toBeLessThan(0.5);
    });

    it('lists every starter text whose example words settle below 70 % of its size', async () => {
      const shrunk = await call('shrunk', 0.7);
      console.log('Texts below 70 % of their size:\n' + (shrunk.join('\n') || '(none)'));
      // Forced by the given sizes and boxes: the quote mark's 36-unit letter in its 22-unit-high box.
      const allowed = (s: string) => s.startsWith('quote ') && s.includes('Quote mark');
      expect(shrunk.filter((s) => !allowed(s))).toEqual([]);
    });
  });

  describe('pictures and shapes', () => {
    it('the blur fill blurs and darkens the bands beside the picture, and really blurs', async () => {
      const [band, middle] = (await probe({
        slide: { id: 's', type: 'image', media: 'p', fit: 'blur', bg: '#000000', seconds: null, rule: null, name: '' },
        show: { w: 1080, h: 1920 },
        pictures: { p: { pattern: 'checker', w: 1600, h: 900 } },
        probes: [
          { kind: 'stats', x: 100, y: 100, w: 880, h: 400 },
          { kind: 'stats', x: 100, y: 800, w: 880, h: 300 },
        ],
      })) as Stats[];
      expect(middle.edge).toBeGreaterThan(15);
      expect(band.edge).toBeLessThan(middle.edge / 20);
      expect(band.variance).toBeLessThan(middle.variance / 50);
      // Our own blur does not lean on ctx.filter, which some engines accept and ignore.
      console.log(`ctx.filter honoured in ${engine}: ${await call('filterHonoured')}`);
      // Half black, half white, then brightness 0.55.
      expect(band.mean).toBeGreaterThan(0.55 * 127.5 - 12);
      expect(band.mean).toBeLessThan(0.55 * 127.5 + 12);
    });

    it('pictures within 0.012 of the slide shape fill it without the blur fill', async () => {
      const cases: [number, number, boolean][] = [
        [1000, 560, false], // 1.7857 against 1.7778
        [1000, 558, true], // 1.7921
      ];
      for (const [w, h, blurred] of cases) {
        const [corner] = (await probe({
          slide: { id: 's', type: 'image', media: 'p', fit: 'blur', bg: '#000000', seconds: null, rule: null, name: '' },
          show: { w: 1920, h: 1080 },
          pictures: { p: { pattern: 'stripes', w, h } },
          probes: [{ kind: 'stats', x: 0, y: 0, w: 1920, h: 4 }],
        })) as Stats[];
        if (blurred) expect(corner.edge, `${w}x${h}`).toBeLessThan(1);
        else expect(corner.edge, `${w}x${h}`).toBeGreaterThan(5);
      }
    });

    it('a blurred background picture is blurred; a missing one draws its colour, dim and shade', async () => {
      const [blurred] = (await probe({
        slide: design({ bg: { type: 'image', media: 'p', blur: 2 }, els: [] }),
        show: { w: 1280, h: 800 },
        pictures: { p: { pattern: 'checker', w: 1280, h: 800 } },
        probes: [{ kind: 'stats', x: 200, y: 200, w: 800, h: 400 }],
      })) as Stats[];
      expect(blurred.edge).toBeLessThan(3);
      expect(blurred.mean).toBeGreaterThan(100);

      const [top, lower, bottom] = (await probe({
        slide: design({ bg: { type: 'image', media: 'gone', color: '#336699', dim: 0.5, shade: 1 }, els: [] }),
        show: { w: 1000, h: 1000 },
        probes: [
          { kind: 'pixel', x: 500, y: 100 },
          { kind: 'pixel', x: 500, y: 675 },
          { kind: 'pixel', x: 500, y: 999 },
        ],
      })) as number[][];
      const near = (got: number[], want: number[]) => want.forEach((v, i) => expect(Math.abs(got[i] - v)).toBeLessThanOrEqual(3));
      near(top, [0x33 / 2, 0x66 / 2, 0x99 / 2]);
      near(lower, [0x33 / 4, 0x66 / 4, 0x99 / 4]);
      near(bottom, [0, 0, 0]);
    });

    it('picture backgrounds and blur fills drawn again from their kept copies look the same', async () => {
      // Blurred, dimmed and shaded background; plain background; blur fill of a picture slide.
      for (const { mean, worst } of await call('layerCopies')) {
        expect(mean).toBeLessThan(0.05);
        expect(worst).toBeLessThanOrEqual(4);
      }
    });

    it('a radius above half the shorter side gives round ends, not a broken path', async () => {
      const [corner, leftMiddle, topMiddle, centre] = (await probe({
        slide: design({ bg: { type: 'color', color: '#000000' }, els: [{ id: 'r', type: 'rect', x: 100, y: 100, w: 400, h: 100, radius: 900, fill: '#ff0000' }] }),
        show: { w: 600, h: 300 },
        probes: [
          { kind: 'pixel', x: 103, y: 103 },
          { kind: 'pixel', x: 102, y: 150 },
          { kind: 'pixel', x: 300, y: 102 },
          { kind: 'pixel', x: 300, y: 150 },
        ],
      })) as number[][];
      expect(corner[0]).toBe(0);
      expect(leftMiddle[0]).toBeGreaterThan(200);
      expect(topMiddle[0]).toBe(255);
      expect(centre[0]).toBe(255);
    });

    it('marks placeholders and the play badge only when editing', async () => {
      const missing: Slide = { id: 's', type: 'image', media: 'gone', fit: 'cover', bg: '#000000', seconds: null, rule: null, name: '' };
      const video: Slide = { id: 'v', type: 'video', media: 'clip', rule: null, name: '' };
      const area: Probe = { kind: 'stats', x: 100, y: 350, w: 800, h: 300 };
      const centre: Probe = { kind: 'pixel', x: 505, y: 500 };
      const pictures = { clip: { pattern: 'solid' as const, w: 1000, h: 1000, color: '#000000', kind: 'video' as const } };
      const [edit] = (await probe({ slide: missing, show: { w: 1000, h: 1000 }, editing: true, probes: [area] })) as Stats[];
      const [plain] = (await probe({ slide: missing, show: { w: 1000, h: 1000 }, probes: [area] })) as Stats[];
      expect(edit.mean).toBeGreaterThan(5);
      expect(plain.mean).toBe(0);
      const [badge] = (await probe({ slide: video, show: { w: 1000, h: 1000 }, pictures, editing: true, probes: [centre] })) as number[][];
      const [noBadge] = (await probe({ slide: video, show: { w: 1000, h: 1000 }, pictures, editing: true, noBadge: true, probes: [centre] })) as number[][];
      expect(badge.slice(0, 3)).toEqual([255, 255, 255]);
      expect(noBadge.slice(0, 3)).toEqual([0, 0, 0]);
    });

    it('an empty picture place of a shown slide is a field of the theme\u2019s colour, not a grey block', async () => {
      // The starter kit's empty place, as on a "photo with a caption" slide of the dark theme.
      const doc: DesignDoc = {
        theme: 'ink',
        bg: { type: 'color', color: '#23272C' },
        els: [{ id: 'el_p', type: 'image', x: 0, y: 0, w: 1000, h: 1000, media: null, fit: 'cover', radius: 0, fallback: '#23272C' }],
      };
      const corner: Probe = { kind: 'pixel', x: 4, y: 4 };
      const far: Probe = { kind: 'pixel', x: 995, y: 995 };
      const [top, bottom] = (await probe({ slide: design(doc), show: { w: 1000, h: 1000 }, probes: [corner, far] })) as number[][];
      // The theme's accent (#FF4F18) at one corner, deepening towards its background at the other.
      expect(top.slice(0, 3).map((v, i) => Math.abs(v - [0xff, 0x4f, 0x18][i]) <= 3)).toEqual([true, true, true]);
      expect(bottom[0]).toBeLessThan(top[0]);
      expect(bottom[0]).toBeGreaterThan(0x23 + 40);
      // While editing it still says where the picture goes.
      const [edit] = (await probe({ slide: design(doc), show: { w: 1000, h: 1000 }, editing: true, probes: [corner] })) as number[][];
      expect(edit[0]).toBeLessThan(0x80);
    });
  });

  describe('published pictures and thumbnails', () => {
    const photoSlide = (media: string): Slide => ({ id: 's', type: 'image', media, fit: 'cover', bg: '#000000', seconds: null, rule: null, name: '' });

    it('publishes a full-size JPEG once per content; a missing picture or a video fails', async () => {
      const ok = await call('publish', { slide: photoSlide('p'), w: 1280, h: 800, pictures: { p: { pattern: 'checker', w: 640, h: 400 } } });
      expect(ok).toMatchObject({ ok: true, head: [0xff, 0xd8, 0xff], same: true, asOnPage: true, w: 1280, h: 800 });
      const text = design({ bg: { type: 'gradient', from: '#203040', to: '#a05010' }, els: [textEl({ x: 100, y: 300, w: 1700, h: 300, text: 'Fresh bread 9 €', size: 160, color: '#ffffff' })] });
      expect(await call('publish', { slide: text, w: 1920, h: 1080 })).toMatchObject({ ok: true, same: true, asOnPage: true, w: 1920, h: 1080 });
      // Slides asked for at once are drawn one after another on one surface: each file shows its own
      // slide, and a picture slide's see-through colour shows none of the slide drawn before it.
      const plain = (colour: string): Slide => ({ ...design({ bg: { type: 'color', color: colour }, els: [] }), id: colour });
      const seeThrough: Slide = { id: 'glass', type: 'image', media: 'tall', fit: 'contain', bg: 'rgba(0,0,0,0)', seconds: null, rule: null, name: '' };
      const together = await call('publishTogether', {
        slides: [plain('#ff0000'), plain('#00ff00'), seeThrough, plain('#0000ff')],
        w: 1280,
        h: 800,
        pictures: { tall: { pattern: 'solid', color: '#ffffff', w: 100, h: 400 } },
      });
      const near = (got: number[], want: number[]) => got.every((v, i) => Math.abs(v - want[i]) <= 12);
      expect(together.map((t) => near(t.middle, [255, 0, 0]))).toEqual([true, false, false, false]);
      expect(near(together[1].middle, [0, 255, 0]) && near(together[3].middle, [0, 0, 255])).toBe(true);
      expect(near(together[2].middle, [255, 255, 255]) && near(together[2].corner, [0, 0, 0])).toBe(true);
      const missing = await call('publish', { slide: photoSlide('gone'), w: 1280, h: 800 });
      expect(missing).toEqual({ ok: false, message: 'a picture on this slide could not be opened. Add the picture again, or remove the slide.' });
      const inDesign = await call('publish', { slide: design({ els: [{ id: 'i', type: 'image', x: 0, y: 0, w: 10, h: 10, media: 'gone' }] }), w: 1280, h: 800 });
      expect(inDesign).toMatchObject({ ok: false });
      const video = await call('publish', { slide: { id: 'v', type: 'video', media: 'x', rule: null, name: '' }, w: 1280, h: 800 });
      expect(video).toMatchObject({ ok: false });
    });

    it('thumbnails keep the longer side and are cached', async () => {
      const slide = design({ bg: { type: 'color', color: '#123456' }, els: [] });
      const tall = await call('thumbs', { slide, w: 1080, h: 1920 });
      expect(tall).toEqual({ before: null, prefix: 'data:image/jpeg;base64,', cachedSame: true, w: 146, h: 260 });
      const wide = await call('thumbs', { slide, w: 1920, h: 1080, side: 420 });
      expect(wide).toMatchObject({ w: 420, h: 236 });
    });

    it('a picture that cannot be decoded is not kept, so it is tried again', async () => {
      expect(await call('badPicture')).toEqual({ first: null, kept: false });
    });
  });
}
