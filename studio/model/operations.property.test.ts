import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { designedSlide, pictureSlide } from './document';
import { createOperations } from './operations';
import { createStore } from './store';
import { FakeHost, ManualClock, standInKit } from './test-fakes';
import type { ProjectDocument, PublishedRecord } from './types';

type Action =
  | { kind: 'newShow'; starter: boolean }
  | { kind: 'openShow' | 'deleteShow' | 'copyShow' | 'publish'; pick: number }
  | { kind: 'addPictures'; count: number }
  | { kind: 'addDesign' }
  | { kind: 'removeSlide' | 'copySlide' | 'wordsOnPicture' | 'selectSlide'; pick: number }
  | { kind: 'moveSlide'; pick: number; to: number }
  | { kind: 'addElement'; pick: number; type: string }
  | { kind: 'removeElement' | 'typeWords' | 'bigger' | 'toFront'; pick: number }
  | { kind: 'theme'; theme: string }
  | { kind: 'wait'; ms: number }
  | { kind: 'drag'; on: boolean }
  | { kind: 'undo' | 'redo' | 'undoRedo' };

const pick = fc.nat(50);
const action: fc.Arbitrary<Action> = fc.oneof(
  fc.record({ kind: fc.constant('newShow' as const), starter: fc.boolean() }),
  fc.record({ kind: fc.constantFrom('openShow' as const, 'deleteShow' as const, 'copyShow' as const, 'publish' as const), pick }),
  fc.record({ kind: fc.constant('addPictures' as const), count: fc.integer({ min: 1, max: 3 }) }),
  fc.record({ kind: fc.constant('addDesign' as const) }),
  fc.record({
    kind: fc.constantFrom('removeSlide' as const, 'copySlide' as const, 'wordsOnPicture' as const, 'selectSlide' as const),
    pick,
  }),
  fc.record({ kind: fc.constant('moveSlide' as const), pick, to: fc.integer({ min: -1, max: 12 }) }),
  fc.record({ kind: fc.constant('addElement' as const), pick, type: fc.constantFrom('text', 'rect', 'qr', 'image') }),
  fc.record({ kind: fc.constantFrom('removeElement' as const, 'typeWords' as const, 'bigger' as const, 'toFront' as const), pick }),
  fc.record({ kind: fc.constant('theme' as const), theme: fc.constantFrom('ink', 'ocean', 'sun') }),
  fc.record({ kind: fc.constant('wait' as const), ms: fc.constantFrom(100, 1000) }),
  fc.record({ kind: fc.constant('drag' as const), on: fc.boolean() }),
  fc.record({ kind: fc.constantFrom('undo' as const, 'redo' as const, 'undoRedo' as const) }),
);

function allIds(doc: ProjectDocument): string[] {
  return doc.shows.flatMap((show) => [
    show.id,
    ...show.slides.flatMap((slide) => [slide.id, ...(slide.type === 'design' ? slide.doc.els.map((e) => e.id) : [])]),
  ]);
}

const publications = (doc: ProjectDocument) =>
  new Map<string, PublishedRecord | null>(doc.shows.map((s) => [s.id, s.published ? structuredClone(s.published) : null]));

function run(actions: Action[]): void {
  const clock = new ManualClock();
  const store = createStore({ host: new FakeHost(), clock });
  const ops = createOperations({ store, kit: standInKit });
  const at = <T,>(list: T[], n: number): T | undefined => (list.length ? list[n % list.length] : undefined);
  const slides = () => store.currentShow()?.slides ?? [];
  const selectedDesign = () => {
    const slide = slides().find((s) => s.id === store.ui().slideId);
    return slide?.type === 'design' ? slide : undefined;
  };

  /** Undo or redo must leave every surviving show's publication as it was. */
  const historyStep = (step: () => boolean): boolean => {
    const before = publications(store.getState());
    const changed = step();
    for (const show of store.getState().shows) {
      if (before.has(show.id)) expect(show.published ?? null).toEqual(before.get(show.id));
    }
    return changed;
  };

  for (const a of actions) {
    const shows = store.getState().shows;
    switch (a.kind) {
      case 'newShow':
        ops.newShow({ starter: a.starter });
        break;
      case 'openShow':
        if (at(shows, a.pick)) ops.openShow(at(shows, a.pick)!.id);
        break;
      case 'deleteShow':
        if (at(shows, a.pick)) ops.deleteShow(at(shows, a.pick)!.id);
        break;
      case 'copyShow':
        if (at(shows, a.pick)) ops.copyShow(at(shows, a.pick)!.id);
        break;
      case 'publish': {
        const show = at(shows, a.pick);
        if (show) store.update((d) => (d.shows.find((s) => s.id === show.id)!.published = { at: clock.now(), version: `v${clock.now()}`, via: 'card' }));
        break;
      }
      case 'addPictures':
        ops.addSlides(Array.from({ length: a.count }, (_, i) => pictureSlide(`m${i}`)));
        break;
      case 'addDesign':
        ops.addSlides([designedSlide(standInKit.buildDesign('welcome', 1080, 1920, 'ink'))]);
        break;
      case 'removeSlide':
      case 'copySlide':
      case 'wordsOnPicture':
      case 'selectSlide': {
        const slide = at(slides(), a.pick);
        if (!slide) break;
        if (a.kind === 'removeSlide') ops.removeSlide(slide.id);
        if (a.kind === 'copySlide') ops.copySlide(slide.id);
        if (a.kind === 'wordsOnPicture') ops.wordsOnPicture(slide.id);
        if (a.kind === 'selectSlide') store.setUi({ slideId: slide.id, elId: null });
        break;
      }
      case 'moveSlide': {
        const slide = at(slides(), a.pick);
        if (slide) ops.moveSlideTo(slide.id, a.to);
        break;
      }
      case 'addElement': {
        const slide = selectedDesign();
        if (slide) ops.addElement(slide.id, a.type);
        break;
      }
      case 'removeElement':
      case 'typeWords':
      case 'bigger':
      case 'toFront': {
        const slide = selectedDesign();
        const el = slide && at(slide.doc.els, a.pick);
        if (!slide || !el) break;
        if (a.kind === 'removeElement') ops.removeElement(slide.id, el.id);
        if (a.kind === 'typeWords') ops.setElementWords(slide.id, el.id, `w${a.pick}`);
        if (a.kind === 'bigger') ops.resizeWords(slide.id, el.id, 1.15);
        if (a.kind === 'toFront') ops.elementToEdge(slide.id, el.id, 'front');
        break;
      }
      case 'theme':
        ops.changeShowTheme(a.theme);
        break;
      case 'wait':
        clock.advance(a.ms);
        break;
      case 'drag':
        store.setDragging(a.on);
        break;
      case 'undo':
        historyStep(store.undo);
        break;
      case 'redo':
        historyStep(store.redo);
        break;
      case 'undoRedo': {
        const before = JSON.stringify(store.getState().shows);
        if (historyStep(store.undo)) {
          expect(historyStep(store.redo)).toBe(true);
          expect(JSON.stringify(store.getState().shows)).toBe(before);
        }
        break;
      }
    }

    const doc = store.getState();
    const ids = allIds(doc);
    expect(new Set(ids).size).toBe(ids.length);

    const ui = store.ui();
    const show = doc.shows.find((s) => s.id === ui.showId);
    if (ui.showId !== null) expect(show).toBeDefined();
    const slide = show?.slides.find((s) => s.id === ui.slideId);
    if (ui.slideId !== null) expect(slide).toBeDefined();
    if (ui.elId !== null) {
      expect(slide?.type).toBe('design');
      expect(slide?.type === 'design' && slide.doc.els.some((e) => e.id === ui.elId)).toBe(true);
    }
  }
}

describe('random edit sessions', () => {
  it('keep identifiers unique, selections valid, undo and redo exact, publications fixed', () => {
    fc.assert(fc.property(fc.array(action, { minLength: 20, maxLength: 120 }), run), { numRuns: 150 });
    // About a second of work alone; a shared two-core machine can take several times that.
  }, 60_000);
});
