// The renderer's test page: runs drawing checks, gallery renders and benchmarks inside a real
// browser and hands plain results back to the test runner.
import jsQR from 'jsqr';
import type { DesignDoc, LibraryEntry, Show, Slide, TextElement } from '../../model/types';
import { buildDesign, DESIGNS, drawSlide, layoutText, loadStudioFonts, prepare, publishPicture, render, thumbnail, cachedThumbnail, THEMES } from '../../design';
import { loadPicture } from '../../design/pictures';
import { FONTS, loadFont } from '../../design/fonts';
import { pictureCacheKeys } from '../../design/pictures';
import { drawQr, keptCodes, paintQr, qrMatrix } from '../../design/qr';

type Library = Record<string, LibraryEntry>;
export type Probe = { kind: 'pixel'; x: number; y: number } | { kind: 'stats'; x: number; y: number; w: number; h: number };
export interface PictureSpec {
  pattern: 'checker' | 'stripes' | 'solid';
  w: number;
  h: number;
  color?: string;
}

const pictureUrls = new Map<string, string>();

/** A generated picture as a PNG data address: black-and-white checks, stripes or one colour. */
function pictureUrl(spec: PictureSpec): string {
  const key = JSON.stringify(spec);
  const known = pictureUrls.get(key);
  if (known) return known;
  const c = document.createElement('canvas');
  c.width = spec.w;
  c.height = spec.h;
  const ctx = c.getContext('2d')!;
  ctx.fillStyle = spec.color ?? '#ffffff';
  ctx.fillRect(0, 0, spec.w, spec.h);
  ctx.fillStyle = '#000000';
  const cell = 16;
  if (spec.pattern === 'checker') {
    for (let y = 0; y < spec.h; y += cell) for (let x = (y / cell) % 2 ? cell : 0; x < spec.w; x += 2 * cell) ctx.fillRect(x, y, cell, cell);
  } else if (spec.pattern === 'stripes') {
    for (let x = 0; x < spec.w; x += 2 * cell) ctx.fillRect(x, 0, cell, spec.h);
  }
  const url = c.toDataURL('image/png');
  pictureUrls.set(key, url);
  return url;
}

function library(specs: Record<string, PictureSpec & { kind?: 'image' | 'video' }>): Library {
  const lib: Library = {};
  for (const [key, spec] of Object.entries(specs)) {
    const url = pictureUrl(spec);
    lib[key] =
      spec.kind === 'video'
        ? { id: key, kind: 'video', name: key + '.mp4', file: '/nowhere/' + key + '.mp4', poster: url, bytes: 1, w: spec.w, h: spec.h, added: 0, duration: 5 }
        : { id: key, kind: 'image', name: key + '.png', file: url, bytes: 1, w: spec.w, h: spec.h, added: 0 };
  }
  return lib;
}

function show(w: number, h: number, extra: Partial<Show> = {}): Show {
  return { id: 'show_t', name: 'Test', w, h, slides: [], trade: 'other', seconds: 10, transition_ms: 600, videoFit: 'contain', sound: false, hours: null, rotate: 0, pin: '', created: 0, updated: 0, published: null, ...extra };
}

function designSlide(doc: DesignDoc): Slide {
  return { id: 'sl_t', type: 'design', doc, seconds: null, rule: null, name: '' };
}

function measure(canvas: HTMLCanvasElement, probes: Probe[]): unknown[] {
  const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
  return probes.map((p) => {
    if (p.kind === 'pixel') return [...ctx.getImageData(p.x, p.y, 1, 1).data];
    const { data } = ctx.getImageData(p.x, p.y, p.w, p.h);
    const lum = (i: number) => 0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2];
    let sum = 0;
    let sq = 0;
    let edges = 0;
    let edgeCount = 0;
    const n = p.w * p.h;
    for (let y = 0; y < p.h; y++)
      for (let x = 0; x < p.w; x++) {
        const i = (y * p.w + x) * 4;
        const v = lum(i);
        sum += v;
        sq += v * v;
        if (x + 1 < p.w) {
          edges += Math.abs(v - lum(i + 4));
          edgeCount++;
        }
      }
    const mean = sum / n;
    return { mean, variance: sq / n - mean * mean, edge: edges / Math.max(1, edgeCount) };
  });
}

/** Reads the QR code whose square is (x, y, side) on the canvas; the bytes it carries, or null. */
function readQr(canvas: HTMLCanvasElement, x: number, y: number, side: number, scale = 1, white = true): number[] | null {
  // The reader wants a wider quiet zone than the 2.5 modules we draw: give it a white border.
  const border = white ? Math.round(side * scale * 0.1) : 0;
  const n = Math.ceil(side * scale) + 2 * border;
  const copy = document.createElement('canvas');
  copy.width = n;
  copy.height = n;
  const ctx = copy.getContext('2d', { willReadFrequently: true })!;
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, n, n);
  ctx.drawImage(canvas, x, y, side, side, border, border, side * scale, side * scale);
  const img = ctx.getImageData(0, 0, n, n);
  const code = jsQR(img.data, n, n, { inversionAttempts: 'dontInvert' });
  return code ? code.binaryData : null;
}

/** Draws modules k pixels each with a four-module quiet zone and reads them. */
function readModules(dark: Uint8Array, n: number, k: number): number[] | null {
  const size = (n + 8) * k;
  const img = new ImageData(size, size);
  img.data.fill(255);
  for (let r = 0; r < n; r++)
    for (let c = 0; c < n; c++) {
      if (!dark[r * n + c]) continue;
      for (let y = 0; y < k; y++)
        for (let x = 0; x < k; x++) {
          const i = (((r + 4) * k + y) * size + (c + 4) * k + x) * 4;
          img.data[i] = img.data[i + 1] = img.data[i + 2] = 0;
        }
    }
  const code = jsQR(img.data, size, size, { inversionAttempts: 'dontInvert' });
  return code ? code.binaryData : null;
}

const bytesOf = (text: string) => [...text].flatMap((ch) => {
  const out: number[] = [];
  for (let i = 0; i < ch.length; i++) out.push(ch.charCodeAt(i) & 0xff);
  return out;
});

export type DrawSpec = ({ design: string; theme?: string } | { els: TextElement[] }) & { w: number; h: number };
export interface DrawnText {
  role: string;
  lines: string[];
  size: number;
}

/** The exact pixels of a PNG data address (or of encoded picture bytes), with no colour conversion. */
async function pixelsOf(source: string | Blob): Promise<ImageData> {
  const blob = typeof source === 'string' ? await (await fetch(source)).blob() : source;
  const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  const c = document.createElement('canvas');
  c.width = bitmap.width;
  c.height = bitmap.height;
  const ctx = c.getContext('2d', { willReadFrequently: true })!;
  ctx.drawImage(bitmap, 0, 0);
  return ctx.getImageData(0, 0, c.width, c.height);
}

const SIZES: [number, number][] = [[1080, 1920], [1920, 1080], [800, 1280], [1280, 800]];

const api = {
  ready: false,
  SIZES,

  /** Whether this engine honours ctx.filter at all (WebKitGTK accepts it and draws unfiltered). */
  filterHonoured(): boolean {
    const c = document.createElement('canvas');
    c.width = c.height = 40;
    const ctx = c.getContext('2d', { willReadFrequently: true })!;
    ctx.filter = 'brightness(0)';
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, 40, 40);
    return ctx.getImageData(20, 20, 1, 1).data[0] < 128;
  },

  /** Every code each starter design draws, read back: [design, size, value, matches]. */
  async qrDesigns(): Promise<[string, string, string, boolean][]> {
    const out: [string, string, string, boolean][] = [];
    for (const d of DESIGNS) {
      for (const [W, H] of SIZES) {
        const doc = buildDesign(d.id, W, H, 'ink');
        const codes = doc.els.filter((e) => e.type === 'qr');
        if (codes.length === 0) continue;
        const canvas = await render(designSlide(doc), show(W, H), {}, W);
        for (const c of codes) {
          const read = readQr(canvas, c.x, c.y, Math.min(c.w, c.h));
          const value = c.value ?? ' ';
          out.push([d.id, `${W}x${H}`, value, JSON.stringify(read) === JSON.stringify(bytesOf(value))]);
        }
      }
    }
    return out;
  },

  /** One code element drawn on a dark slide: whether it reads back as its text, and pixel probes. */
  async qrElement(value: string, box: { x: number; y: number; w: number; h: number }, slide: { w: number; h: number }, probes: Probe[] = [], scale = 1, white = true) {
    const doc: DesignDoc = { bg: { type: 'color', color: '#203040' }, els: [{ id: 'el_q', type: 'qr', ...box, value, fg: '#111111', bg: '#FFFFFF' }] };
    const canvas = await render(designSlide(doc), show(slide.w, slide.h), {}, slide.w);
    const side = Math.min(box.w, box.h);
    const read = readQr(canvas, box.x + (box.w - side) / 2, box.y + (box.h - side) / 2, side, scale, white);
    const matrix = qrMatrix(value || ' ');
    // Every module's centre, sampled from the drawing, against the encoder's matrix; then the
    // sampled modules, redrawn crisp with a standard quiet zone, read back (jsQR misreads many
    // drawings of the largest codes however they are scaled).
    let wrongModules = 0;
    let firstWrong: number[] | null = null;
    let sampledRead: number[] | null = null;
    if (matrix) {
      const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
      const all = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
      const m = side / (matrix.n + 5);
      const x0 = box.x + (box.w - side) / 2;
      const y0 = box.y + (box.h - side) / 2;
      const sampled = new Uint8Array(matrix.n * matrix.n);
      for (let r = 0; r < matrix.n; r++)
        for (let c = 0; c < matrix.n; c++) {
          const px = Math.floor(x0 + (c + 3) * m);
          const py = Math.floor(y0 + (r + 3) * m);
          const dark = all[(py * canvas.width + px) * 4] < 128;
          sampled[r * matrix.n + c] = dark ? 1 : 0;
          if (dark !== (matrix.dark[r * matrix.n + c] === 1)) {
            wrongModules++;
            firstWrong ??= [r, c, px, py];
          }
        }
      for (const k of [4, 5, 6, 3, 7, 8]) {
        sampledRead = readModules(sampled, matrix.n, k);
        if (sampledRead) break;
      }
    }
    return { wrongModules, firstWrong, sampledMatches: JSON.stringify(sampledRead) === JSON.stringify(bytesOf(value || ' ')), matches: JSON.stringify(read) === JSON.stringify(bytesOf(value || ' ')), readable: read !== null, modules: matrix?.n ?? 0, probes: measure(canvas, probes) };
  },

  /**
   * Codes drawn through their kept device-size copy against the same codes painted afresh, at
   * several scales and sub-pixel positions: the largest channel difference, whether a new colour
   * shows, and the kept copies' count and pixels after many large codes.
   */
  qrCopies() {
    const el = { id: 'el_q', type: 'qr' as const, x: 13.3, y: 7.7, w: 300, h: 240, value: 'https://example.com/menu', fg: '#112233', bg: '#FFEEDD' };
    const surface = () => {
      const c = document.createElement('canvas');
      c.width = c.height = 700;
      const ctx = c.getContext('2d', { willReadFrequently: true })!;
      ctx.fillStyle = '#203040';
      ctx.fillRect(0, 0, 700, 700);
      return ctx;
    };
    // Edge pixels of the rounded corners may differ a little: engines flatten arcs by position.
    let worst = 0;
    let total = 0;
    let count = 0;
    for (const [scale, off] of [[1, 0], [1, 0.37], [2, 0.5], [0.1351, 3.21], [1.5, 0.999]]) {
      const kept = surface();
      const fresh = surface();
      const first = surface();
      for (const c of [first, kept, fresh]) c.setTransform(scale, 0, 0, scale, off, off);
      // The first drawing paints afresh; the one that comes again is made from the copy.
      drawQr(first, el);
      drawQr(kept, el);
      paintQr(fresh, el);
      const a = kept.getImageData(0, 0, 700, 700).data;
      const b = fresh.getImageData(0, 0, 700, 700).data;
      for (let i = 0; i < a.length; i++) {
        const d = Math.abs(a[i] - b[i]);
        worst = Math.max(worst, d);
        total += d;
        count++;
      }
    }
    const recoloured = surface();
    drawQr(recoloured, el);
    drawQr(recoloured, { ...el, bg: '#00FF00' });
    const corner = [...recoloured.getImageData(el.x + 35 + 5, el.y + 5, 1, 1).data];
    const big = surface();
    big.setTransform(4, 0, 0, 4, 0, 0);
    for (let i = 0; i < 30; i++) for (const _ of [1, 2]) drawQr(big, { ...el, x: 0, y: 0, w: 600, h: 600, value: 'code ' + i });
    return { worst, mean: total / count, corner, kept: keptCodes() };
  },

  /**
   * Slides whose picture parts go through kept copies: the first drawing (painted straight on)
   * against the third (from the copy), on an editor-like surface. Mean and largest channel difference.
   */
  async layerCopies() {
    const lib = library({ photo: { pattern: 'checker', w: 1600, h: 900, color: '#4a7bd0' } });
    const slides: Slide[] = [
      designSlide({ bg: { type: 'image', media: 'photo', blur: 1, dim: 0.3, shade: 0.6 }, els: [] }),
      designSlide({ bg: { type: 'image', media: 'photo', dim: 0.2 }, els: [] }),
      { id: 's', type: 'image', media: 'photo', fit: 'blur', bg: '#000000', seconds: null, rule: null, name: '' },
    ];
    const out: { mean: number; worst: number }[] = [];
    for (const slide of slides) {
      await prepare(slide, lib);
      const draws = [0, 1, 2].map(() => {
        const c = document.createElement('canvas');
        c.width = 600;
        c.height = 1000;
        const ctx = c.getContext('2d', { willReadFrequently: true })!;
        ctx.setTransform(0.5, 0, 0, 0.5, 30, 20);
        ctx.imageSmoothingEnabled = true;
        ctx.imageSmoothingQuality = 'high';
        drawSlide(ctx, slide, show(1080, 1920), lib, { editing: true });
        return ctx.getImageData(0, 0, 600, 1000).data;
      });
      let total = 0;
      let worst = 0;
      for (let i = 0; i < draws[0].length; i++) {
        const d = Math.abs(draws[0][i] - draws[2][i]);
        total += d;
        worst = Math.max(worst, d);
      }
      out.push({ mean: total / draws[0].length, worst });
    }
    return out;
  },

  /**
   * For every font key, plain and italic: the sample's width with the whole stack, with the first
   * family before a fallback, and with the fallback alone. The first family is drawn when the
   * first two agree and differ from the third. Monospaced faces share their widths, so a
   * monospaced stack is held against a serif fallback.
   */
  async firstFaces() {
    const ctx = document.createElement('canvas').getContext('2d')!;
    const sample = 'Hamburgefonstiv 0123 WAVE';
    const out: { key: string; italic: boolean; stack: number; first: number; fallback: number }[] = [];
    for (const f of FONTS)
      for (const italic of [false, true]) {
        await loadFont(italic, 700, f.key);
        const width = (family: string) => {
          ctx.font = `${italic ? 'italic ' : ''}700 50px ${family}`;
          return ctx.measureText(sample).width;
        };
        const first = f.stack.split(',')[0].trim();
        const fallback = f.stack.endsWith('monospace') ? 'serif' : 'monospace';
        out.push({ key: f.key, italic, stack: width(f.stack), first: width(`${first}, ${fallback}`), fallback: width(fallback) });
      }
    return out;
  },

  /** Text layouts of elements on a scratch canvas. */
  layouts(els: TextElement[]) {
    const ctx = document.createElement('canvas').getContext('2d')!;
    return els.map((el) => {
      const l = layoutText(ctx, el);
      // The engine's own width of the first line at the settled font, to hold the layout's against.
      const own = ctx.measureText(l.lines[0] ?? '').width;
      return { lines: l.lines, widest: l.widest, height: l.height, size: l.size, bw: l.bw, bh: l.bh, font: ctx.font, own };
    });
  },

  /**
   * Draws a slide at full size: each text element's lines and settled size, and the raw pixels as
   * a PNG data address (lossless, so another engine's drawing can be compared pixel for pixel).
   */
  async drawnText(spec: DrawSpec): Promise<{ texts: DrawnText[]; png: string }> {
    const doc: DesignDoc = 'design' in spec ? buildDesign(spec.design, spec.w, spec.h, spec.theme ?? 'ink') : { bg: { type: 'color', color: '#15171A' }, els: spec.els };
    const canvas = await render(designSlide(doc), show(spec.w, spec.h), {}, spec.w);
    const ctx = document.createElement('canvas').getContext('2d')!;
    const texts = doc.els.filter((e): e is TextElement => e.type === 'text').map((el) => {
      const l = layoutText(ctx, el);
      return { role: el.role ?? el.id, lines: l.lines, size: l.size };
    });
    return { texts, png: canvas.toDataURL('image/png') };
  },

  /** Peak signal-to-noise ratio in dB between two drawings of the same size, over their colour channels. */
  async psnr(a: string, b: string): Promise<number> {
    const [pa, pb] = await Promise.all([pixelsOf(a), pixelsOf(b)]);
    if (pa.width !== pb.width || pa.height !== pb.height) throw new Error(`sizes differ: ${pa.width}x${pa.height} and ${pb.width}x${pb.height}`);
    let sum = 0;
    for (let i = 0; i < pa.data.length; i += 4)
      for (let c = 0; c < 3; c++) {
        const d = pa.data[i + c] - pb.data[i + c];
        sum += d * d;
      }
    const mse = sum / ((pa.data.length / 4) * 3);
    return mse === 0 ? Infinity : 10 * Math.log10((255 * 255) / mse);
  },

  /** Renders a slide and measures pixels. Library pictures are generated from their specs. */
  async probe(input: { slide: Slide; show: { w: number; h: number; videoFit?: string }; pictures?: Record<string, PictureSpec & { kind?: 'image' | 'video' }>; width?: number; editing?: boolean; noBadge?: boolean; probes: Probe[] }) {
    const lib = library(input.pictures ?? {});
    const canvas = await render(input.slide, show(input.show.w, input.show.h, { videoFit: input.show.videoFit ?? 'contain' }), lib, input.width ?? input.show.w, { editing: input.editing, noBadge: input.noBadge });
    return measure(canvas, input.probes);
  },

  /** The left and right ends of the ink on each row band [y0, y1) of a rendered slide (null when bare). */
  async inkSpans(input: { slide: Slide; show: { w: number; h: number }; bands: [number, number][] }) {
    const canvas = await render(input.slide, show(input.show.w, input.show.h), {}, input.show.w);
    const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
    const { data, width } = ctx.getImageData(0, 0, canvas.width, canvas.height);
    const [r0, g0, b0] = [data[0], data[1], data[2]];
    return input.bands.map(([y0, y1]) => {
      let left = Infinity;
      let right = -Infinity;
      for (let y = y0; y < y1; y++)
        for (let x = 0; x < width; x++) {
          const i = (y * width + x) * 4;
          if (Math.abs(data[i] - r0) + Math.abs(data[i + 1] - g0) + Math.abs(data[i + 2] - b0) > 60) {
            left = Math.min(left, x);
            right = Math.max(right, x);
          }
        }
      return left === Infinity ? null : [left, right];
    });
  },

  /** Several slides published at once: the colour at the middle and at a corner of each JPEG, in order. */
  async publishTogether(input: { slides: Slide[]; w: number; h: number; pictures?: Record<string, PictureSpec> }) {
    const lib = library(input.pictures ?? {});
    const all = await Promise.all(input.slides.map((slide) => publishPicture(slide, show(input.w, input.h), lib)));
    return Promise.all(
      all.map(async (bytes) => {
        const { data, width, height } = await pixelsOf(new Blob([bytes.slice()], { type: 'image/jpeg' }));
        const at = (x: number, y: number) => [...data.slice((y * width + x) * 4, (y * width + x) * 4 + 3)];
        return { middle: at(width >> 1, height >> 1), corner: at(4, 4) };
      }),
    );
  },
  /** Publishing: bytes, cache reuse and failures. */
  async publish(input: { slide: Slide; w: number; h: number; pictures?: Record<string, PictureSpec> }) {
    const lib = library(input.pictures ?? {});
    try {
      // Two asks at once share one drawing; a later ask gets the kept bytes.
      const [a, together] = await Promise.all([publishPicture(input.slide, show(input.w, input.h), lib), publishPicture(input.slide, show(input.w, input.h), lib)]);
      const b = await publishPicture(input.slide, show(input.w, input.h), lib);
      const bitmap = await createImageBitmap(new Blob([a.slice()], { type: 'image/jpeg' }));
      // The same size and quality as the slide's own surface encoded by hand.
      const drawn = await render(input.slide, show(input.w, input.h), lib, input.w);
      const quality = input.slide.type === 'design' ? 0.95 : 0.92;
      const onPage = await new Promise<Uint8Array>((resolve, reject) =>
        drawn.toBlob((blob) => (blob ? blob.arrayBuffer().then((x) => resolve(new Uint8Array(x)), reject) : reject(new Error('no JPEG'))), 'image/jpeg', quality),
      );
      return {
        ok: true,
        head: [a[0], a[1], a[2]],
        same: a === b && a === together,
        asOnPage: a.length === onPage.length && a.every((x, i) => x === onPage[i]),
        w: bitmap.width,
        h: bitmap.height,
      };
    } catch (e) {
      return { ok: false, message: (e as Error).message };
    }
  },

  async thumbs(input: { slide: Slide; w: number; h: number; side?: number }) {
    const before = cachedThumbnail(input.slide, show(input.w, input.h), {}, input.side);
    const url = await thumbnail(input.slide, show(input.w, input.h), {}, input.side);
    const after = cachedThumbnail(input.slide, show(input.w, input.h), {}, input.side);
    const img = new Image();
    img.src = url;
    await img.decode();
    return { before, prefix: url.slice(0, 23), cachedSame: after === url, w: img.naturalWidth, h: img.naturalHeight };
  },

  /** A picture that cannot be decoded gives null and is tried again next time. */
  async badPicture() {
    const address = 'data:image/png;base64,bm90IGEgcGljdHVyZQ==';
    const first = await loadPicture(address);
    const kept = pictureCacheKeys().loads.includes(address);
    return { first, kept };
  },

  /** Every text of every design, size and theme whose words settle below `fraction` of its size. */
  async shrunk(fraction: number) {
    await loadStudioFonts(10_000);
    const ctx = document.createElement('canvas').getContext('2d')!;
    const found = new Set<string>();
    for (const d of DESIGNS)
      for (const [W, H] of SIZES)
        for (const t of THEMES) {
          const doc = buildDesign(d.id, W, H, t.id);
          await prepare(designSlide(doc), {});
          for (const el of doc.els) {
            if (el.type !== 'text') continue;
            const l = layoutText(ctx, el);
            const size = el.size ?? 64;
            if (l.size < fraction * size) found.add(`${d.id} ${W}x${H} ${el.role}: ${l.size}/${size}`);
          }
        }
    return [...found];
  },

  /** The JPEG of a starter design, as base64, through the publishing path. */
  async designJpeg(id: string, W: number, H: number, themeId: string): Promise<string> {
    const bytes = await publishPicture(designSlide(buildDesign(id, W, H, themeId)), show(W, H), {});
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s);
  },

  /** Median milliseconds of `runs` calls of each named job (for the benchmarks). */
  async bench(name: string, runs: number): Promise<{ ours: number; base: number }> {
    const median = (xs: number[]) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    // Some engines' page clocks count whole milliseconds, so each sample times a batch of calls
    // lasting at least `batchMs` and divides. Every call gets its own number.
    const time = async (job: (i: number) => Promise<unknown> | unknown, batchMs = 25) => {
      let n = 0;
      // Kept copies are made on the second drawing: three calls warm every cache.
      for (let k = 0; k < 3; k++) await job(n++);
      // The batch is as many calls as fill `batchMs`.
      let batch = 0;
      const t = performance.now();
      do {
        await job(n++);
        batch++;
      } while (performance.now() - t < batchMs && batch < 500);
      const xs: number[] = [];
      for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        for (let k = 0; k < batch; k++) await job(n++);
        xs.push((performance.now() - t0) / batch);
      }
      return median(xs);
    };
    await loadStudioFonts(10_000);
    const photo = { pattern: 'checker' as const, w: 1920, h: 1080, color: '#4a7bd0' };
    const lib = library({ photo });
    const doc = buildDesign('scan', 1080, 1920, 'ink');
    doc.bg = { type: 'image', media: 'photo', dim: 0.3, blur: 1, shade: 0.5 };
    const tall = show(1080, 1920);
    const slide = designSlide(doc);
    const bareJpeg = (w: number, h: number, q: number) => () =>
      new Promise((done) => {
        const c = document.createElement('canvas');
        c.width = w;
        c.height = h;
        const x = c.getContext('2d')!;
        x.fillStyle = '#15171A';
        x.fillRect(0, 0, w, h);
        c.toBlob(done, 'image/jpeg', q);
      });
    if (name === 'render-publish') {
      // Each run changes the words so the published-picture cache does not answer.
      const ours = await time((i) => {
        const d = structuredClone(doc);
        const first = d.els.find((e) => e.type === 'text') as TextElement;
        first.text = `Point your camera here ${i}`;
        return publishPicture(designSlide(d), tall, lib);
      });
      return { ours, base: await time(bareJpeg(1080, 1920, 0.95)) };
    }
    if (name === 'render-thumbnail') {
      const ours = await time((i) => {
        const d = structuredClone(doc);
        (d.els.find((e) => e.type === 'text') as TextElement).text = `Point your camera here ${i}`;
        return thumbnail(designSlide(d), tall, lib, 260);
      });
      return { ours, base: await time(() => { const c = document.createElement('canvas'); c.width = 146; c.height = 260; c.getContext('2d')!.fillRect(0, 0, 146, 260); return c.toDataURL('image/jpeg', 0.8); }) };
    }
    if (name === 'render-redraw') {
      // The editor's canvas at twice the density of a 540-pixel-wide view of a tall show.
      await prepare(slide, lib);
      const c = document.createElement('canvas');
      const scale = (540 * 2) / 1080;
      c.width = 1080 * scale;
      c.height = 1920 * scale;
      const ctx = c.getContext('2d')!;
      const flush = () => ctx.getImageData(0, 0, 1, 1);
      const ours = await time(() => {
        ctx.setTransform(scale, 0, 0, scale, 0, 0);
        drawSlide(ctx, slide, tall, lib, { editing: true });
        flush();
      });
      const img = await loadPicture(lib.photo.file);
      const base = await time(() => {
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.drawImage(img!, 0, 0, c.width, c.height);
        flush();
      });
      return { ours, base };
    }
    if (name === 'blur-fill') {
      // A fresh picture each run, so the blurred copy kept with a picture is not reused. Each is
      // drawn once just before it is timed, which leaves out the browser's own decoding (a web view
      // may drop the decoded pixels of pictures drawn long ago).
      const specs = Array.from({ length: runs + 1 }, (_, i) => ({ pattern: 'checker' as const, w: 1920, h: 1080, color: `rgb(${i},90,200)` }));
      const pics = await Promise.all(specs.map((s) => loadPicture(pictureUrl(s))));
      const warm = document.createElement('canvas').getContext('2d', { willReadFrequently: true })!;
      const c = document.createElement('canvas');
      c.width = 1080;
      c.height = 1920;
      const ctx = c.getContext('2d')!;
      const { drawBlurFill } = await import('../../design/draw');
      const timeEach = (draw: (p: HTMLImageElement) => void) => {
        const xs: number[] = [];
        for (const [i, p] of pics.entries()) {
          warm.drawImage(p!, 0, 0, 16, 16);
          warm.getImageData(0, 0, 1, 1);
          const t0 = performance.now();
          draw(p!);
          ctx.getImageData(0, 0, 1, 1);
          if (i > 0) xs.push(performance.now() - t0);
        }
        return median(xs);
      };
      const ours = timeEach((p) => drawBlurFill(ctx, p, 1080, 1920));
      const base = timeEach((p) => ctx.drawImage(p, 0, 0, 1080, 1920));
      return { ours, base };
    }
    throw new Error('no such benchmark: ' + name);
  },
};

export type RenderPageApi = typeof api;

declare global {
  interface Window {
    renderPage: typeof api;
  }
}

window.renderPage = api;
loadStudioFonts(10_000).then(() => {
  api.ready = true;
});
