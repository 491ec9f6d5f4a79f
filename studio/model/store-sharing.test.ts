import { describe, expect, it } from 'vitest';
import { newShow, pictureSlide } from './document';
import { createStore } from './store';
import { FakeHost, ManualClock } from './test-fakes';
import type { LibraryEntry, Show } from './types';

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Two shows of two picture slides; the first is open. */
function twoShows() {
  const clock = new ManualClock();
  const store = createStore({ host: new FakeHost(), clock });
  const make = (name: string): Show => ({ ...newShow(name), slides: [pictureSlide(`${name}1`), pictureSlide(`${name}2`)] });
  store.update((d) => d.shows.push(make('A'), make('B')));
  const first = store.getState().shows[0];
  store.setUi({ view: 'editor', showId: first.id, slideId: first.slides[0].id });
  return { clock, store };
}

describe('the document between edits', () => {
  it('copies only the changed path, keeps earlier versions intact and undoes to the very records of before', () => {
    const { store } = twoShows();
    const before = store.getState();
    store.update((d) => (d.shows[0].slides[1].name = 'Changed'), true);
    const after = store.getState();
    expect(after.shows[1]).toBe(before.shows[1]);
    expect(after.shows[0].slides[0]).toBe(before.shows[0].slides[0]);
    expect(after.shows[0].slides[1].name).toBe('Changed');
    expect(before.shows[0].slides[1].name).not.toBe('Changed');
    expect(after.library).toBe(before.library);

    store.undo();
    expect(store.getState().shows[0]).toBe(before.shows[0]);
    store.redo();
    expect(store.getState().shows[0]).toBe(after.shows[0]);
  });

  it('refuses a write made outside a change, so the history cannot be altered behind its back', () => {
    const { store } = twoShows();
    store.update((d) => (d.shows[0].seconds = 3), true);
    const shows = store.getState().shows;
    expect(() => (shows[0].seconds = 99)).toThrow(TypeError);
    expect(() => shows[1].slides.push(pictureSlide('x'))).toThrow(TypeError);
    store.undo();
    expect(store.getState().shows[0].seconds).toBe(10);
  });

  it('leaves the document and the history as they were when a change fails', () => {
    const { store } = twoShows();
    const before = store.getState();
    const failing = () =>
      store.update((d) => {
        d.shows[0].name = 'Half done';
        throw new Error('no');
      }, true);
    expect(failing).toThrow('no');
    expect(store.getState()).toBe(before);
    expect(store.historySize()).toEqual({ undo: 0, redo: 0 });
    // The store is not left inside the failed change.
    store.update((d) => (d.shows[0].name = 'Next'), true);
    expect(store.getState().shows[0].name).toBe('Next');
  });

  it('joins a change made from within another into the same step', () => {
    const { store } = twoShows();
    store.update((d) => {
      d.shows[0].name = 'Outer';
      store.update((inner) => (inner.shows[0].seconds = 7), true);
      expect(store.getState().shows[0].seconds).toBe(7);
    }, true);
    expect(store.getState().shows[0]).toMatchObject({ name: 'Outer', seconds: 7 });
    expect(store.historySize().undo).toBe(1);
    store.undo();
    expect(store.getState().shows[0]).toMatchObject({ name: 'A', seconds: 10 });
  });
});

describe('the start-up sweep', () => {
  it('keeps changes made while the host removes forgotten files', async () => {
    class SlowForget extends FakeHost {
      release: (() => void) | null = null;
      override async forgetFiles(files: string[]): Promise<unknown> {
        this.forgotten.push(files);
        await new Promise<void>((resolve) => (this.release = resolve));
        return 0;
      }
    }
    const clock = new ManualClock();
    const entry = (id: string, extra: Partial<LibraryEntry> = {}): LibraryEntry =>
      ({ id, kind: 'image', name: id, file: `/l/${id}`, bytes: 1, w: 1, h: 1, added: 0, ...extra }) as LibraryEntry;
    const text = JSON.stringify({
      v: 1,
      shows: [],
      library: { old: entry('old', { unused: clock.now() - 2 * 86_400_000 }), idle: entry('idle') },
    });
    const host = new SlowForget({ json: text, recovered: false });
    const store = createStore({ host, clock });
    const loading = store.load();
    while (host.release === null) await flush();

    store.update((d) => {
      d.prefs.cloudBase = 'typed meanwhile';
      d.library.added = entry('added');
    });
    host.release();
    await loading;

    const doc = store.getState();
    expect(host.forgotten).toEqual([['/l/old']]);
    expect(Object.keys(doc.library).sort()).toEqual(['added', 'idle']);
    expect(doc.library.idle.unused).toBe(clock.now());
    expect(doc.prefs.cloudBase).toBe('typed meanwhile');
  });
});
