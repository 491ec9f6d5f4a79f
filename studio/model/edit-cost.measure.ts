// Cost of one undoable edit on a large document (snapshot, change, notify) against the floor of
// serialising the same shows once, and the heap a full history holds. Run by bench/model-edit.sh;
// prints the benchmark's last line.

import { it } from 'vitest';
import { designedSlide, newShow, pictureSlide } from './document';
import { createOperations } from './operations';
import { createStore } from './store';
import { FakeHost, ManualClock, standInKit } from './test-fakes';
import type { DesignSlide, TextElement } from './types';

const SHOWS = 20;
const SLIDES = 100;
const RUNS = 120;

function bigDocumentStore() {
  const clock = new ManualClock();
  const store = createStore({ host: new FakeHost(), clock });
  const ops = createOperations({ store, kit: standInKit });
  store.update((doc) => {
    for (let s = 0; s < SHOWS; s++) {
      const show = { ...newShow(`Show ${s + 1}`), theme: 'ink' };
      for (let i = 0; i < SLIDES; i++) {
        if (i % 3 === 0) {
          show.slides.push({ ...pictureSlide(`${'a'.repeat(56)}${String(i).padStart(8, '0')}`), name: `Picture ${i}` });
          continue;
        }
        const design = standInKit.buildDesign('menu', show.w, show.h, 'ink');
        for (let k = 0; k < 6; k++) {
          const base = design.els[1] as TextElement;
          design.els.push({
            ...base,
            id: `${base.id}${k}`.slice(0, 24),
            text: `Dish ${k}: soup of the day with bread`,
            font: 'body',
            weight: 600,
            size: 54,
            align: 'left',
            valign: 'middle',
            lineHeight: 1.12,
            tracking: 0,
            autoFit: true,
            role: `Dish ${k + 1}`,
            ex: true,
          });
        }
        show.slides.push(designedSlide(design));
      }
      doc.shows.push(show);
    }
  });
  ops.openShow(store.getState().shows[0].id);
  store.subscribe(() => {});
  return { store, ops };
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const gc = (globalThis as { gc?: () => void }).gc;
const heapMb = () => {
  gc?.();
  gc?.();
  return process.memoryUsage().heapUsed / 1e6;
};

it('measures an undoable edit on 20 shows of 100 slides', () => {
  const { store, ops } = bigDocumentStore();
  const slide = store.currentShow()!.slides[1] as DesignSlide;
  const elId = slide.doc.els[2].id;
  const heapBefore = heapMb();

  const edit: number[] = [];
  const floor: number[] = [];
  for (let i = 0; i < RUNS + 10; i++) {
    let t = performance.now();
    ops.changeElement(slide.id, elId, (el) => {
      if (el.type === 'text') el.text = `Soup ${i}`;
    }, true);
    const editMs = performance.now() - t;
    t = performance.now();
    JSON.stringify(store.getState().shows);
    const floorMs = performance.now() - t;
    if (i >= 10) {
      edit.push(editMs);
      floor.push(floorMs);
    }
  }
  const heapAfter = heapMb();
  const steps = store.historySize().undo;

  const undo: number[] = [];
  const redo: number[] = [];
  for (let i = 0; i < 20; i++) {
    let t = performance.now();
    store.undo();
    undo.push(performance.now() - t);
    t = performance.now();
    store.redo();
    redo.push(performance.now() - t);
  }

  // Moving a slide shifts the list of 100 around it.
  const move: number[] = [];
  for (let i = 0; i < 20; i++) {
    const t = performance.now();
    ops.moveSlideTo(slide.id, i % 2 === 0 ? SLIDES : 0);
    move.push(performance.now() - t);
  }

  const ours = median(edit);
  const base = median(floor);
  const showsMb = JSON.stringify(store.getState().shows).length / 1e6;
  console.log(
    `model-edit detail: shows text ${showsMb.toFixed(2)} MB; undo ${median(undo).toFixed(2)} ms, redo ${median(redo).toFixed(2)} ms, ` +
      `moving a slide ${median(move).toFixed(2)} ms`,
  );
  console.log(
    `model-edit history: ${steps} steps hold ` +
      `${gc ? (heapAfter - heapBefore).toFixed(2) + ' MB of heap' : '(heap not measured: no --expose-gc)'}; ` +
      `as whole texts they would be ${(showsMb * steps).toFixed(0)} MB`,
  );
  console.log(`model-edit: ${ours.toFixed(2)} ms, baseline ${base.toFixed(2)} ms, ratio ${(ours / base).toPrecision(2)} (goal 16 ms)`);
}, 600_000);
