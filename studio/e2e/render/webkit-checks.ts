// Renderer checks bundled into one script that the real program's web view runs (see webkit.e2e.ts).
import jsQR from 'jsqr';
import type { DesignDoc, Show, Slide } from '../../model/types';
import { buildDesign } from '../../design/catalogue';
import { drawBlurFill } from '../../design/draw';
import { render } from '../../design/render';

function show(w: number, h: number): Show {
  return { id: 'show_t', name: 'Test', w, h, slides: [], trade: 'other', seconds: 10, transition_ms: 600, videoFit: 'contain', sound: false, hours: null, rotate: 0, pin: '', created: 0, updated: 0, published: null };
}
const slideOf = (doc: DesignDoc): Slide => ({ id: 'sl_t', type: 'design', doc, seconds: null, rule: null, name: '' });

function edgeAndMean(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number) {
  const { data } = ctx.getImageData(x, y, w, h);
  let edge = 0;
  let sum = 0;
  for (let i = 0; i < data.length; i += 4) {
    sum += data[i];
    if ((i / 4) % w !== w - 1) edge += Math.abs(data[i] - data[i + 4]);
  }
  return { edge: edge / (w * h), mean: sum / (w * h) };
}

export const checks = {
  /** Whether the browser honours ctx.filter at all (WebKitGTK accepts it and draws unfiltered). */
  filterHonoured(): boolean {
    const c = document.createElement('canvas');
    c.width = c.height = 40;
    const ctx = c.getContext('2d')!;
    ctx.filter = 'brightness(0)';
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 40, 40);
    return ctx.getImageData(20, 20, 1, 1).data[0] < 128;
  },

  /** The blur fill of a black-and-white checked picture: the bands beside it against the picture. */
  blurFill() {
    const pic = document.createElement('canvas');
    pic.width = 1600;
    pic.height = 900;
    const p = pic.getContext('2d')!;
    p.fillStyle = '#ffffff';
    p.fillRect(0, 0, 1600, 900);
    p.fillStyle = '#000000';
    for (let y = 0; y < 900; y += 16) for (let x = (y / 16) % 2 ? 16 : 0; x < 1600; x += 32) p.fillRect(x, y, 16, 16);
    const slide = document.createElement('canvas');
    slide.width = 1080;
    slide.height = 1920;
    const ctx = slide.getContext('2d', { willReadFrequently: true })!;
    drawBlurFill(ctx, pic, 1080, 1920);
    return { band: edgeAndMean(ctx, 100, 100, 880, 400), middle: edgeAndMean(ctx, 100, 800, 880, 300) };
  },

  /** Every code of the designs that carry one, read back: [design, matches]. */
  async qr(): Promise<[string, boolean][]> {
    const out: [string, boolean][] = [];
    for (const id of ['wifi', 'scan', 'review', 'social']) {
      const doc = buildDesign(id, 1080, 1920, 'ink');
      const canvas = await render(slideOf(doc), show(1080, 1920), {}, 1080);
      const ctx = canvas.getContext('2d')!;
      for (const el of doc.els) {
        if (el.type !== 'qr') continue;
        const img = ctx.getImageData(el.x, el.y, el.w, el.h);
        const code = jsQR(img.data, el.w, el.h, { inversionAttempts: 'dontInvert' });
        out.push([id, code?.data === el.value]);
      }
    }
    return out;
  },
};

(window as unknown as { renderChecks: typeof checks }).renderChecks = checks;
