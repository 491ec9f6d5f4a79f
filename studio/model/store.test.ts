import { describe, expect, it } from 'vitest';
import { newShow, pictureSlide } from './document';
import { NEWER_VERSION_MESSAGE } from './load';
import { createStore, RECOVERED_MESSAGE } from './store';
import { FakeHost, ManualClock } from './test-fakes';
import type { LoadStateAnswer } from './host';
import type { Show } from './types';

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function setup(answer: LoadStateAnswer | Error = null, dataDir?: string) {
  const clock = new ManualClock();
  const host = new FakeHost(answer, dataDir);
  const store = createStore({ host, clock });
  return { clock, host, store };
}

/** A store with one open show "A" holding two picture slides. */
function withOpenShow() {
  const s = setup();
  const show: Show = { ...newShow('A'), slides: [pictureSlide('p1'), pictureSlide('p2')] };
  s.store.update((d) => d.shows.push(show));
  s.store.setUi({ view: 'editor', showId: show.id, slideId: show.slides[0].id });
  return { ...s, show, current: () => s.store.getState().shows.find((x) => x.id === show.id)! };
}

describe('undo steps and group keys', () => {
  it('merges a burst of one key while each change follows within 900 ms', () => {
    const { store, clock, current } = withOpenShow();
    for (const name of ['B', 'Bo', 'Bob', 'Bobb']) {
      store.update(() => (current().name = name), 'showname');
      clock.advance(899);
    }
    clock.advance(2); // a pause longer than 900 ms starts a new step
    store.update(() => (current().name = 'Bobby'), 'showname');
    expect(store.historySize().undo).toBe(2);
    store.undo();
    expect(current().name).toBe('Bobb');
    store.undo();
    expect(current().name).toBe('A');
  });

  it('makes separate steps for different keys and for changes without a key', () => {
    const { store, clock, current } = withOpenShow();
    store.update(() => (current().seconds = 5), 'secs');
    clock.advance(100);
    store.update(() => (current().pin = '1'), 'pin');
    clock.advance(100);
    store.update(() => (current().rotate = 90), true);
    clock.advance(100);
    store.update(() => (current().rotate = 180), true);
    expect(store.historySize().undo).toBe(4);
  });

  it('keeps the last 80 steps of 81', () => {
    const { store, current } = withOpenShow();
    for (let i = 1; i <= 81; i++) store.update(() => (current().seconds = i), true);
    let steps = 0;
    while (store.undo()) steps++;
    expect(steps).toBe(80);
    expect(current().seconds).toBe(1);
    expect(store.canUndo()).toBe(false);
    expect(store.canRedo()).toBe(true);
  });

  it('lets non-undoable changes pass without a snapshot and without emptying redo', () => {
    const { store, current } = withOpenShow();
    store.update(() => (current().seconds = 5), true);
    store.undo();
    store.update(() => (current().name = 'Renamed from the list'));
    store.update((d) => (d.prefs.lastTrade = 'food'));
    expect(store.historySize()).toEqual({ undo: 0, redo: 1 });
    expect(store.redo()).toBe(true);
    expect(current().seconds).toBe(5);
  });

  it('stamps the open show on undoable changes only', () => {
    const { store, clock, current } = withOpenShow();
    const before = current().updated;
    clock.advance(5000);
    store.update(() => (current().name = 'x'));
    expect(current().updated).toBe(before);
    store.update(() => (current().name = 'y'), true);
    expect(current().updated).toBe(clock.now());
  });

  it('never undoes or redoes a publication', () => {
    const { store, clock, current } = withOpenShow();
    store.update(() => (current().seconds = 5), true);
    clock.advance(3000);
    const published = { at: clock.now(), version: 'v1', via: 'card' as const, drive: 'E:' };
    store.update(() => (current().published = published));
    store.undo();
    expect(current().seconds).toBe(10);
    expect(current().published).toEqual(published);
    store.redo();
    expect(current().published).toEqual(published);
  });

  it('brings a deleted open show back while the editor stays on the list of shows', () => {
    const { store, show } = withOpenShow();
    store.update((d) => (d.shows = d.shows.filter((s) => s.id !== show.id)), true);
    store.setUi({ view: 'home', showId: null, slideId: null });
    expect(store.undo()).toBe(true);
    expect(store.getState().shows.map((s) => s.id)).toEqual([show.id]);
    expect(store.ui()).toMatchObject({ view: 'home', showId: null });
  });

  it('repairs the selection after undo and redo', () => {
    const { store, current, show } = withOpenShow();
    const first = show.slides[0].id;
    // The selected slide goes away: the first slide is selected.
    store.update(() => current().slides.unshift(pictureSlide('p0')), true);
    store.setUi({ slideId: current().slides[0].id, elId: 'el_gone' });
    store.undo();
    expect(store.ui()).toMatchObject({ slideId: first, elId: null });
    // The open show goes away while the editor shows it: back to the list.
    store.redo();
    store.update((d) => (d.shows = []), true);
    store.undo();
    store.setUi({ view: 'editor', showId: show.id });
    store.redo();
    expect(store.ui()).toMatchObject({ view: 'home', showId: null });
  });

  it('does nothing on undo or redo during a drag', () => {
    const { store, current } = withOpenShow();
    store.update(() => (current().seconds = 5), true);
    store.setDragging(true);
    expect(store.undo()).toBe(false);
    expect(current().seconds).toBe(5);
    store.setDragging(false);
    expect(store.undo()).toBe(true);
    store.setDragging(true);
    expect(store.redo()).toBe(false);
    expect(current().seconds).toBe(10);
    // Showing another slide ends the drag.
    store.setUi({ slideId: current().slides[1].id });
    expect(store.isDragging()).toBe(false);
  });
});

describe('toasts', () => {
  it('keeps at most three and removes each after its time', () => {
    const { store, clock } = setup();
    for (const text of ['1', '2', '3', '4']) store.toast(text);
    expect(store.ui().toasts.map((t) => t.text)).toEqual(['2', '3', '4']);
    clock.advance(4199);
    expect(store.ui().toasts).toHaveLength(3);
    clock.advance(1);
    expect(store.ui().toasts).toHaveLength(0);
  });

  it('opening a dialog keeps only bad and fresh toasts, and drops those with an action', () => {
    const { store, clock } = setup();
    store.toast('old ok');
    store.toast('old bad', 'bad');
    clock.advance(700);
    store.toast('fresh action', 'ok', 4200, { label: 'Undo', run: () => {} });
    store.toast('fresh', 'info');
    clock.advance(100);
    store.setUi({ modal: { type: 'confirm' } });
    expect(store.ui().toasts.map((t) => t.text)).toEqual(['old bad', 'fresh']);
    // The same dialog record again is not a new dialog.
    clock.advance(1000);
    store.toast('later', 'info');
    store.setUi({ busy: null });
    expect(store.ui().toasts.map((t) => t.text)).toEqual(['old bad', 'fresh', 'later']);
  });

  it('switching view keeps only bad toasts from the old view; a new show drops action toasts', () => {
    const { store } = setup();
    store.toast('home note');
    store.toast('home bad', 'bad');
    store.setUi({ view: 'editor', showId: 'a' });
    expect(store.ui().toasts.map((t) => t.text)).toEqual(['home bad']);
    store.toast('editor note');
    store.toast('editor undo', 'ok', 4200, { label: 'Undo', run: () => {} });
    store.setUi({ showId: 'b' });
    expect(store.ui().toasts.map((t) => t.text)).toEqual(['home bad', 'editor note']);
    store.setUi({ slideId: 'x' });
    expect(store.ui().toasts).toHaveLength(2);
  });

  it('runs an action once and dismisses its toast', () => {
    const { store } = setup();
    let runs = 0;
    const id = store.toast('x', 'ok', 4200, { label: 'Undo', run: () => runs++ });
    store.runToastAction(id);
    store.runToastAction(id);
    expect(runs).toBe(1);
    expect(store.ui().toasts).toHaveLength(0);
  });
});

describe('saving', () => {
  it('saves 500 ms after the last change, once for a burst', async () => {
    const { store, clock, host } = setup();
    store.update((d) => (d.prefs.cloudBase = 'a'));
    clock.advance(400);
    store.update((d) => (d.prefs.cloudBase = 'b'));
    clock.advance(499);
    expect(host.saved).toHaveLength(0);
    clock.advance(1);
    await flush();
    expect(host.saved).toHaveLength(1);
    expect(JSON.parse(host.saved[0]).prefs.cloudBase).toBe('b');
  });

  it('saves at once on focus loss and cancels the pending timer', async () => {
    const { store, clock, host } = setup();
    store.update((d) => (d.prefs.welcomed = true));
    clock.advance(100);
    await store.saveNow();
    expect(host.saved).toHaveLength(1);
    expect(clock.pending()).toBe(0);
    clock.advance(1000);
    await flush();
    expect(host.saved).toHaveLength(1);
  });

  it('posts a toast when the host cannot save, and tries again with the next change', async () => {
    const { store, host } = setup();
    host.saveFailure = 'Disk full';
    await store.saveNow();
    expect(store.ui().toasts[0]).toMatchObject({
      kind: 'bad',
      text: 'Your last change could not be saved (Disk full). Check that the disk is not full.',
    });
    host.saveFailure = null;
    await store.saveNow();
    expect(host.landed).toHaveLength(1);
  });

  it('never lets an older save land after a newer one', async () => {
    const { store, host } = setup();
    host.holdSaves = true;
    const texts: string[] = [];
    for (const base of ['one', 'two', 'three', 'four']) {
      store.update((d) => (d.prefs.cloudBase = base));
      void store.saveNow();
      texts.push(JSON.stringify(store.getState()));
      await flush();
    }
    // One save in flight; the waiting ones collapse into the newest text.
    expect(host.maxInFlight).toBe(1);
    expect(host.saved).toEqual([texts[0]]);
    host.held.shift()!.resolve();
    await flush();
    expect(host.saved).toEqual([texts[0], texts[3]]);
    host.held.shift()!.resolve();
    await flush();
    expect(host.landed).toEqual([texts[0], texts[3]]);
    expect(host.held).toHaveLength(0);
  });

  it('sends at once when the page is leaving, even with a save still out', async () => {
    const { store, host } = setup();
    host.holdSaves = true;
    void store.saveNow();
    store.update((d) => (d.prefs.cloudBase = 'last words'));
    void store.saveBeforeLeaving();
    await flush();
    expect(host.saved).toHaveLength(2);
    expect(JSON.parse(host.saved[1]).prefs.cloudBase).toBe('last words');
    host.held.forEach((h) => h.resolve());
    await flush();
    expect(host.saved).toHaveLength(2);
  });

  it('sends the next save after a failed one', async () => {
    const { store, host } = setup();
    host.holdSaves = true;
    void store.saveNow();
    store.update((d) => (d.prefs.cloudBase = 'later'));
    const second = store.saveNow();
    host.held.shift()!.reject(new Error('Busy'));
    await flush();
    host.held.shift()!.resolve();
    await second;
    expect(JSON.parse(host.landed[0]).prefs.cloudBase).toBe('later');
  });
});

describe('loading at start-up', () => {
  const stored = (extra: object = {}) => JSON.stringify({ v: 1, shows: [], library: {}, ...extra });

  it('opens a stored document given as plain text or as a record', async () => {
    for (const answer of [stored({ prefs: { welcomed: true } }), { json: stored({ prefs: { welcomed: true } }), recovered: false }]) {
      const { store } = setup(answer);
      const doc = await store.load();
      expect(doc.prefs).toEqual({ welcomed: true, cloudBase: '' });
      expect(store.loadError()).toBeNull();
    }
  });

  it('starts from the empty document when nothing is stored', async () => {
    const { store, host, clock } = setup({ json: null, recovered: false });
    const doc = await store.load();
    expect(doc.shows).toEqual([]);
    clock.advance(1000);
    await flush();
    expect(host.saved).toHaveLength(0);
  });

  it.each([
    ['a newer version', stored({ v: 2 }), NEWER_VERSION_MESSAGE],
    ['no version', JSON.stringify({ shows: [] }), expect.stringContaining('kept exactly as it is')],
    ['damaged text', '{"v":1', expect.stringContaining('kept exactly as it is')],
  ])('blocks on %s, keeps the text and never saves', async (_, text, message) => {
    const { store, host, clock } = setup({ json: text, recovered: false }, 'C:\\Data');
    await store.load();
    expect(store.loadError()).toEqual(message);
    store.update((d) => d.shows.push(newShow()), true);
    await store.saveNow();
    clock.advance(2000);
    await flush();
    expect(host.saved).toHaveLength(0);
    expect(host.forgotten).toHaveLength(0);
  });

  it('takes the host failure as the blocking error', async () => {
    const { store, host } = setup(new Error('The state file could not be read.'));
    await store.load();
    expect(store.loadError()).toBe('The state file could not be read.');
    await store.saveNow();
    expect(host.saved).toHaveLength(0);
  });

  it('repairs library paths of a moved data folder and saves once', async () => {
    const show = { ...newShow(), slides: [pictureSlide('a')] };
    const text = stored({
      shows: [show],
      library: { a: { id: 'a', kind: 'image', name: 'a.jpg', file: 'D:\\Old\\library\\a.jpg', bytes: 1, w: 1, h: 1, added: 0 } },
    });
    const { store, host, clock } = setup({ json: text, recovered: false }, 'C:\\New');
    await store.load();
    clock.advance(600);
    await flush();
    expect(host.saved).toHaveLength(1);
    expect(JSON.parse(host.saved[0]).library.a.file).toBe('C:\\New\\library\\a.jpg');
  });

  it('marks unused entries but forgets nothing when the backup copy was opened', async () => {
    const clock0 = new ManualClock();
    const text = stored({
      library: {
        old: { id: 'old', kind: 'image', name: 'o', file: '/l/o', bytes: 1, w: 1, h: 1, added: 0, unused: clock0.now() - 2 * 86_400_000 },
        fresh: { id: 'fresh', kind: 'image', name: 'f', file: '/l/f', bytes: 1, w: 1, h: 1, added: 0 },
      },
    });
    const recovered = setup({ json: text, recovered: true });
    await recovered.store.load();
    expect(recovered.host.forgotten).toHaveLength(0);
    expect(Object.keys(recovered.store.getState().library).sort()).toEqual(['fresh', 'old']);
    expect(recovered.store.getState().library.fresh.unused).toBeUndefined();
    expect(recovered.store.ui().recovered).toBe(true);
    recovered.store.announceRecovery();
    expect(recovered.store.ui().toasts[0]).toMatchObject({ text: RECOVERED_MESSAGE, kind: 'bad' });

    const normal = setup({ json: text, recovered: false });
    await normal.store.load();
    expect(normal.host.forgotten).toEqual([['/l/o']]);
    expect(Object.keys(normal.store.getState().library)).toEqual(['fresh']);
    expect(normal.store.getState().library.fresh.unused).toBe(normal.clock.now());
  });

  it('hands out a frozen document after the first change and a moment after start-up, and undo returns the loaded shows', async () => {
    const show = { ...newShow('Loaded'), slides: [pictureSlide('a')] };
    const edited = setup({ json: stored({ shows: [show] }), recovered: false });
    await edited.store.load();
    edited.store.update((d) => {
      d.shows[0].name = 'Renamed';
    }, true);
    const now = edited.store.getState();
    expect(Object.isFrozen(now.shows[0].slides[0])).toBe(true);
    expect(() => {
      (now.shows[0] as { name: string }).name = 'x';
    }).toThrow();
    edited.store.undo();
    expect(edited.store.getState().shows[0]).toEqual(show);

    const idle = setup({ json: stored({ shows: [show] }), recovered: false });
    await idle.store.load();
    idle.clock.advance(2000);
    expect(Object.isFrozen(idle.store.getState().shows[0].slides[0])).toBe(true);
  });
});
