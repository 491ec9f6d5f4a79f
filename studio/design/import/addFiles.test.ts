import { describe, expect, it } from 'vitest';
import { newShow, pictureSlide, videoSlide } from '../../model/document';
import { createOperations } from '../../model/operations';
import { createStore } from '../../model/store';
import { FakeHost, ManualClock, standInKit } from '../../model/test-fakes';
import type { LibraryEntry } from '../../model/types';
import { addFiles, CLOSE_SENDING, SHOW_DELETED, STILL_ADDING, type AddFilesDeps } from './addFiles';
import type { ImportResult } from './importer';
import type { MediaSink } from './library';

const entry = (id: string): LibraryEntry => ({ id, kind: 'image', name: `${id}.jpg`, file: `/lib/${id}.jpg`, bytes: 1, w: 1, h: 1, added: 1 });
const files = (...names: string[]) => names.map((name) => ({ path: `/home/${name}`, name }));

function setup(result: Partial<ImportResult> = {}) {
  const store = createStore({ host: new FakeHost(), clock: new ManualClock() });
  const ops = createOperations({ store, kit: standInKit });
  const seen: { shows: { w: number; h: number }[]; busy: unknown[] } = { shows: [], busy: [] };
  let release: () => void = () => undefined;
  const held = new Promise<void>((done) => (release = done));
  let hold = false;
  const deps: AddFilesDeps = {
    store,
    ops,
    sink: {} as MediaSink,
    loadPicture: async () => null,
    importer: async (_sink, _load, _files, show, report) => {
      seen.shows.push(show);
      report({ label: 'Adding a.jpg', progress: null });
      seen.busy.push(store.ui().busy);
      if (hold) await held;
      report({});
      return { slides: [], library: {}, problems: [], notes: [], ...result };
    },
  };
  return { store, ops, deps, seen, holdImport: () => (hold = true), release };
}

const toastTexts = (store: ReturnType<typeof createStore>) => store.ui().toasts.map((t) => [t.text, t.kind]);

describe('adding files', () => {
  it('makes a new show at the last size, theme and trade when no show is open', async () => {
    const slides = [pictureSlide('a'), videoSlide('b')];
    const { store, deps, seen } = setup({ slides, library: { a: entry('a'), b: entry('b') } });
    store.update((d) => Object.assign(d.prefs, { lastSize: 'l800', lastTheme: 'sand', lastTrade: 'food' }));
    await addFiles(deps, files('a.jpg', 'b.mp4'));
    const [show] = store.getState().shows;
    expect([show.w, show.h, show.theme, show.trade]).toEqual([1280, 800, 'sand', 'food']);
    expect(show.slides.map((s) => s.id)).toEqual(slides.map((s) => s.id));
    expect(Object.keys(store.getState().library)).toEqual(['a', 'b']);
    expect(seen.shows).toEqual([{ w: 1280, h: 800 }]);
    expect(seen.busy).toEqual([{ label: 'Adding a.jpg', progress: null }]);
    expect(store.ui()).toMatchObject({ view: 'editor', showId: show.id, busy: null });
    expect(toastTexts(store)).toEqual([['Made a new show with 2 slides', 'ok']]);
    expect(store.isAdding()).toBe(false);
  });

  it('uses the first screen size when the last one is unknown', async () => {
    const { store, deps } = setup({ slides: [pictureSlide('a')] });
    store.update((d) => Object.assign(d.prefs, { lastSize: 'nonsense' }));
    await addFiles(deps, files('a.jpg'));
    expect([store.getState().shows[0].w, store.getState().shows[0].h]).toEqual([1080, 1920]);
  });

  it('adds to the show open in the editor, undoably, and lists problems', async () => {
    const { store, deps } = setup({ slides: [pictureSlide('a')], library: { a: entry('a') }, problems: ['x.txt: no', 'y.heic: no'] });
    const show = newShow('Open');
    store.update((d) => d.shows.push(show));
    store.setUi({ view: 'editor', showId: show.id });
    await addFiles(deps, files('a.jpg', 'x.txt', 'y.heic'));
    expect(store.getState().shows).toHaveLength(1);
    expect(store.getState().shows[0].slides).toHaveLength(1);
    expect(toastTexts(store)).toEqual([['Added 1 slide', 'ok']]);
    expect(store.ui().modal).toEqual({ type: 'problems', problems: ['x.txt: no', 'y.heic: no'], added: true });
    store.undo();
    expect(store.getState().shows[0].slides).toHaveLength(0);
  });

  it('refuses while files are still being added, and while the sending window is open', async () => {
    const { store, deps, seen, holdImport, release } = setup({ slides: [pictureSlide('a')] });
    holdImport();
    const first = addFiles(deps, files('a.jpg'));
    await addFiles(deps, files('b.jpg'));
    expect(toastTexts(store)).toContainEqual([STILL_ADDING, 'bad']);
    release();
    await first;
    expect(seen.shows).toHaveLength(1);

    store.setUi({ modal: { type: 'publish' } });
    await addFiles(deps, files('c.jpg'));
    expect(toastTexts(store)).toContainEqual([CLOSE_SENDING, 'bad']);
    expect(seen.shows).toHaveLength(1);
    await addFiles(deps, []);
    expect(seen.shows).toHaveLength(1);
  });

  it('toasts what an added file does not show; the problems never claim anything was added when nothing was', async () => {
    const partly = setup({ slides: [pictureSlide('a')], notes: ['party.gif: only the first picture of an animated GIF is shown.'] });
    await addFiles(partly.deps, files('party.gif'));
    expect(toastTexts(partly.store)).toEqual([
      ['Made a new show with 1 slide', 'ok'],
      ['party.gif: only the first picture of an animated GIF is shown.', 'info'],
    ]);

    const none = setup({ problems: ['x.pdf: damaged', 'y.mp4: damaged'] });
    await addFiles(none.deps, files('x.pdf', 'y.mp4'));
    expect(none.store.ui().modal).toEqual({ type: 'problems', problems: ['x.pdf: damaged', 'y.mp4: damaged'], added: false });
  });

  it('says so when the show was deleted meanwhile', async () => {
    const { store, deps, holdImport, release } = setup({ slides: [pictureSlide('a')], problems: ['b.txt: no'] });
    holdImport();
    const adding = addFiles(deps, files('a.jpg'));
    store.update((d) => d.shows.splice(0));
    release();
    await adding;
    expect(toastTexts(store)).toContainEqual([SHOW_DELETED, 'bad']);
    expect(store.getState().shows).toEqual([]);
    expect(store.ui().modal).toMatchObject({ type: 'problems', added: false });
  });

  it('turns an unexpected failure into a toast and clears the flag and busy state', async () => {
    const { store, deps } = setup();
    deps.importer = async (_s, _l, _f, _show, report) => {
      report({ label: 'Adding a.jpg', progress: null });
      throw new Error('Something broke.');
    };
    await addFiles(deps, files('a.jpg'));
    expect(toastTexts(store)).toContainEqual(['Something broke.', 'bad']);
    expect(store.isAdding()).toBe(false);
    expect(store.ui().busy).toBeNull();
  });
});
