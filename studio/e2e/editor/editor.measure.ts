// The editor's benchmarks inside the real program (WebKitGTK): a drag on a busy tall slide at twice
// the density, and opening a show of 200 slides. Each prints one line: figure, baseline, ratio.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, test } from 'vitest';
import { startApp, type AppSession } from '../app/harness';

const which = process.env.VANSIG_MEASURE ?? '';
let app: AppSession;
const ff = ['-hide_banner', '-loglevel', 'error', '-y'];

beforeAll(async () => {
  if (!['editor-drag', 'editor-open'].includes(which)) return;
  app = await startApp();
  mkdirSync(app.scratchDir, { recursive: true });
  await app.browser.waitUntil(() => app.browser.execute(() => !!(window as any).__studio?.test?.editor), { timeout: 30_000 });
  await app.browser.setTimeout({ script: 400_000 });
  // Let the studio's own start-up work finish before the first samples.
  await app.browser.pause(1500);
});
afterAll(async () => { await app?.stop(); });

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Imports pictures into the library and answers their entries. */
async function pictures(names: Array<{ name: string; w: number; h: number; colour: string }>): Promise<any[]> {
  for (const p of names) {
    execFileSync('ffmpeg', [...ff, '-f', 'lavfi', '-i', `testsrc2=size=${p.w}x${p.h}`, '-vf', `drawbox=c=${p.colour}@0.5:t=fill:w=iw/3:h=ih/3`, '-frames:v', '1', join(app.scratchDir, p.name)]);
  }
  return app.run<any[]>(`
    const out = [];
    for (const p of args[0]) {
      const r = await window.__studio.backend.importFile({ path: p.path, name: p.name });
      out.push({ id: r.id, kind: 'image', name: p.name, file: r.file, bytes: r.bytes, w: p.w, h: p.h, added: Date.now() });
    }
    return out;`, names.map((p) => ({ ...p, path: join(app.scratchDir, p.name) })));
}

test.runIf(which === 'editor-drag')('editor-drag', async () => {
  const [bg] = await pictures([{ name: 'backdrop.jpg', w: 1080, h: 1920, colour: 'orange' }]);
  const r = await app.run<{ parts: number[]; storeOnly: number[]; renderOnly: number[]; ours: number[]; bare: number[]; drawings: number; density: number }>(`
    const entry = args[0];
    const s = window.__studio;
    Object.defineProperty(window, 'devicePixelRatio', { configurable: true, get: () => 2 });
    const show = s.ops.newShow({ name: 'Drag', w: 1080, h: 1920, starter: false, open: false });
    s.update((d) => {
      d.library[entry.id] = entry;
      d.shows[0].slides = [{ id: 'sl_drag', type: 'design', rule: null, name: '', seconds: null, doc: { theme: 'ink',
        bg: { type: 'image', media: entry.id, dim: 0.2, blur: 0, shade: 0.6, color: '#15171A' },
        els: [
          { id: 'head', type: 'text', x: 80, y: 160, w: 920, h: 420, text: 'Fresh bread every morning', font: 'display', weight: 800, size: 150, color: '#FFFFFF', shadow: true, autoFit: true },
          { id: 'sub', type: 'text', x: 80, y: 640, w: 920, h: 200, text: 'Sourdough, rye and seeded loaves, baked here before seven.', font: 'body', weight: 500, size: 64, color: '#F7F6F3' },
          { id: 'tag', type: 'rect', x: 80, y: 1500, w: 500, h: 160, fill: '#FF4F18', radius: 24 },
          { id: 'code', type: 'qr', x: 640, y: 1360, w: 360, h: 360, value: 'https://corner-bakery.example/menu/today?from=screen', fg: '#111111', bg: '#FFFFFF' },
        ] } }];
    });
    s.ops.openShow(show.id);
    const frame = () => new Promise((r) => requestAnimationFrame(() => r(null)));
    const settle = () => new Promise((r) => setTimeout(r, 0));
    for (let i = 0; i < 200 && !document.querySelector('.canvas-overlay'); i++) await frame();
    await new Promise((r) => setTimeout(r, 1500)); // the backdrop decoded and drawn
    const overlay = document.querySelector('.canvas-overlay');
    const box = overlay.getBoundingClientRect();
    const scale = box.width / 1080;
    const startX = box.left + 820 * scale, startY = box.top + 1540 * scale;
    const ev = (type, x, y) => overlay.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 7, button: 0, buttons: type === 'pointerup' ? 0 : 1, clientX: x, clientY: y, isPrimary: true, pointerType: 'mouse' }));
    const ours = [], bare = [], parts = [];
    const before = s.test.editor.drawings();
    ev('pointerdown', startX, startY);
    for (let i = 1; i <= 60; i++) {
      await frame();
      const t0 = performance.now();
      ev('pointermove', startX - i * 3, startY - i * 2);
      const handled = performance.now() - t0;
      await settle();
      ours.push(performance.now() - t0);
      const d = s.test.editor.lastDrawing();
      parts.push([handled, d.at - t0, d.ms]);
    }
    ev('pointerup', startX - 180, startY - 120);
    const drawings = s.test.editor.drawings() - before;
    // Where the time goes: the store's change alone, without drawing.
    const storeOnly = [];
    for (let i = 0; i < 30; i++) {
      const t0 = performance.now();
      s.update((d) => { d.shows[0].slides[0].doc.els[3].x = 600 + (i % 2); }, 'drag-code');
      storeOnly.push(performance.now() - t0);
    }
    const renderOnly = [];
    for (let i = 0; i < 30; i++) {
      const t0 = performance.now();
      s.setUi({ hotEl: i % 2 ? 'head' : null });
      await settle();
      renderOnly.push(performance.now() - t0);
    }
    for (let i = 0; i < 60; i++) {
      await frame();
      const t0 = performance.now();
      s.test.editor.drawBare();
      await settle();
      bare.push(performance.now() - t0);
    }
    s.test.editor.removeBare();
    const mid = (k) => parts.map((p) => p[k]).sort((a, b) => a - b)[Math.floor(parts.length / 2)];
    return { parts: [mid(0), mid(1), mid(2)], storeOnly, renderOnly, ours: ours.slice(10), bare: bare.slice(10), drawings, density: document.querySelector('.slide-canvas').width / box.width };`, bg);
  const ours = median(r.ours);
  const base = median(r.bare);
  console.log(`editor-drag detail: a move's handler ${r.parts[0].toFixed(1)} ms, its drawing done after ${r.parts[1].toFixed(1)} ms, the drawing itself ${r.parts[2].toFixed(1)} ms`);
  console.log(`editor-drag detail: a change in the store alone ${median(r.storeOnly).toFixed(1)} ms, a redraw of the page without a canvas change ${median(r.renderOnly).toFixed(1)} ms`);
  console.log(`editor-drag detail: ${r.drawings} drawings for 60 moves, canvas at ${r.density.toFixed(2)}x, slowest move ${Math.max(...r.ours).toFixed(1)} ms`);
  console.log(`editor-drag: ${ours.toFixed(2)} ms, baseline ${base.toFixed(2)} ms, ratio ${(ours / base).toFixed(2)} (goal 1.5)`);
});

test.runIf(which === 'editor-open')('editor-open', async () => {
  const pics = await pictures(Array.from({ length: 8 }, (_, i) => ({ name: `pic${i}.jpg`, w: 1600, h: 900, colour: ['red', 'blue', 'green', 'yellow', 'purple', 'cyan', 'white', 'black'][i] })));
  const runs = 5;
  const r = await app.run<{ home: number[]; editor: number[] }>(`
    const [pics, runs] = args;
    const s = window.__studio;
    const frame = () => new Promise((r) => requestAnimationFrame(() => r(null)));
    const inView = (el) => { const b = el.getBoundingClientRect(); return b.right > 0 && b.left < innerWidth && b.bottom > 0 && b.top < innerHeight; };
    const drawn = (sel) => [...document.querySelectorAll(sel)].filter(inView).every((t) => { const img = t.querySelector('img'); return img && img.complete && img.naturalWidth > 0; });
    s.update((d) => { for (const p of pics) d.library[p.id] = p; d.library.vid = { id: 'vid', kind: 'video', name: 'clip.mp4', file: pics[0].file.replace(/[^/]*$/, 'none.mp4'), bytes: 1, w: 1920, h: 1080, added: 1, duration: 8, poster: pics[1].file }; });
    const home = [], editor = [];
    for (let run = 0; run < runs; run++) {
      const show = s.ops.newShow({ name: 'Big show ' + run, w: 1920, h: 1080, starter: false, open: false });
      const slides = [];
      for (let i = 0; i < 200; i++) {
        const id = 'sl_' + run + '_' + i;
        if (i % 3 === 0) slides.push({ id, type: 'image', rule: null, name: '', seconds: null, media: pics[i % pics.length].id, fit: 'blur', bg: '#0000' + String(10 + run) });
        else if (i % 3 === 1) slides.push({ id, type: 'design', rule: null, name: '', seconds: null, doc: { theme: 'ink', bg: { type: 'color', color: '#15171A' }, els: [{ id: 't' + i, type: 'text', x: 100, y: 100, w: 1500, h: 400, text: 'Run ' + run + ', slide ' + i, size: 140, color: '#FFFFFF' }] } });
        else slides.push({ id, type: 'video', rule: null, name: '', media: 'vid' });
      }
      s.update((d) => { d.shows.find((x) => x.id === show.id).slides = slides; });
      s.setUi({ view: 'settings', showId: null });
      await frame(); await frame();
      let t0 = performance.now();
      s.setUi({ view: 'home', showId: null });
      while (!(document.querySelector('.show-card') && drawn('.show-card .thumb'))) await frame();
      home.push(performance.now() - t0);
      await frame(); await frame();
      t0 = performance.now();
      s.ops.openShow(show.id);
      while (!(document.querySelector('.slide-canvas') && s.test.editor.drawings() > 0 && document.querySelectorAll('.strip-tile').length > 0 && drawn('.strip-tile'))) await frame();
      editor.push(performance.now() - t0);
    }
    return { home, editor };`, pics, runs);
  const ours = median(r.editor);
  const base = median(r.home);
  console.log(`editor-open detail: editor ${r.editor.map((x) => x.toFixed(0)).join(', ')} ms; My shows ${r.home.map((x) => x.toFixed(0)).join(', ')} ms`);
  console.log(`editor-open: ${ours.toFixed(0)} ms, baseline ${base.toFixed(0)} ms, ratio ${(ours / base).toFixed(2)} (goal ${((base + 500) / base).toFixed(2)})`);
});
