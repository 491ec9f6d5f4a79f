import { describe, expect, it } from 'vitest';
import { exampleAddress } from './examples';
import { designedSlide, pictureSlide } from './document';
import { ADDING_REFUSAL } from './ops-elements';
import { createOperations, type PictureSource } from './operations';
import { createStore } from './store';
import { FakeHost, ManualClock, standInKit, STAND_IN_THEMES } from './test-fakes';
import type { DesignSlide, LibraryEntry, TextElement } from './types';

function setup(pictures?: PictureSource) {
  const clock = new ManualClock();
  const store = createStore({ host: new FakeHost(), clock });
  const ops = createOperations({ store, kit: standInKit, pictures });
  const open = () => store.currentShow()!;
  return { clock, store, ops, open };
}

/** An open wide show with four picture slides. */
function withFourSlides(size = { w: 1920, h: 1080 }) {
  const s = setup();
  s.ops.newShow({ name: 'Four', ...size });
  s.ops.addSlides(['a', 'b', 'c', 'd'].map((m) => pictureSlide(m)));
  const order = () => s.open().slides.map((x) => (x.type === 'image' ? x.media : '?')).join('');
  const idOf = (media: string) => s.open().slides.find((x) => x.type === 'image' && x.media === media)!.id;
  return { ...s, order, idOf };
}

const ink = STAND_IN_THEMES[0];

describe('shows', () => {
  it('names unnamed shows, puts them first and records the choices in prefs', () => {
    const { store, ops } = setup();
    ops.newShow({ open: false });
    ops.newShow({ w: 1280, h: 800, open: false });
    const third = ops.newShow({ theme: 'sun', trade: 'food', w: 1000, h: 1000, starter: true });
    const doc = store.getState();
    expect(doc.shows.map((s) => s.name)).toEqual(['Show 3', 'Show 2', 'My first show']);
    expect(doc.prefs).toMatchObject({ welcomed: true, lastSize: 'l800', lastTrade: 'food', lastTheme: 'sun' });
    expect(third.slides.map((s) => (s as DesignSlide).doc.template)).toEqual(['welcome', 'offer', 'hours', 'scan']);
    expect(store.ui()).toMatchObject({ view: 'editor', showId: third.id, slideId: third.slides[0].id });
    // Making shows is not undoable.
    expect(store.canUndo()).toBe(false);
  });

  it('copies a show with fresh identifiers, no publication, first in the list', () => {
    const { store, ops, clock } = setup();
    const source = ops.newShow({ name: 'Menu', starter: true });
    store.update((d) => (d.shows[0].published = { at: 1, version: 'v', via: 'card' }));
    clock.advance(5000);
    const copy = ops.copyShow(source.id)!;
    const shows = store.getState().shows;
    expect(shows[0]).toBe(copy);
    expect(copy).toMatchObject({ name: 'Menu (copy)', published: null, created: clock.now(), updated: clock.now() });
    const ids = (s: typeof copy) => [s.id, ...s.slides.flatMap((x) => [x.id, ...(x.type === 'design' ? x.doc.els.map((e) => e.id) : [])])];
    const sourceIds = new Set(ids(shows[1]));
    expect(ids(copy).filter((id) => sourceIds.has(id))).toEqual([]);
    expect(store.ui().toasts.at(-1)!.text).toBe('Made "Menu (copy)"');
  });

  it('deletes the open show with an undo on its toast, and opening another clears history', () => {
    const { store, ops } = setup();
    const a = ops.newShow({ name: 'A' });
    ops.addSlides([pictureSlide('x')]);
    ops.deleteShow(a.id);
    expect(store.ui()).toMatchObject({ view: 'home', showId: null });
    const t = store.ui().toasts.at(-1)!;
    expect(t).toMatchObject({ text: '"A" was deleted', kind: 'ok', action: { label: 'Undo' } });
    store.runToastAction(t.id);
    expect(store.getState().shows.map((s) => s.name)).toEqual(['A']);
    ops.openShow(a.id);
    ops.changeShow((s) => (s.seconds = 4));
    ops.openShow(a.id);
    expect(store.canUndo()).toBe(true); // re-opening the open show keeps its history
    const b = ops.newShow({ name: 'B' });
    expect(store.ui().showId).toBe(b.id);
    expect(store.canUndo()).toBe(false);
  });

  it('renames and changes trade without an undo step or a new stamp', () => {
    const { store, ops, open, clock } = setup();
    const show = ops.newShow({ name: 'A' });
    const stamp = show.updated;
    clock.advance(10_000);
    ops.renameShow(show.id, 'B');
    ops.changeTrade('shop');
    expect(open()).toMatchObject({ name: 'B', trade: 'shop', updated: stamp });
    expect(store.getState().prefs.lastTrade).toBe('shop');
    expect(store.canUndo()).toBe(false);
  });

  it('recolours slides in the old theme and leaves a slide with its own theme alone', () => {
    const { store, ops, open } = setup();
    ops.newShow({ starter: false });
    ops.addStarterSlide('welcome');
    const own = designedSlide(standInKit.buildDesign('offer', 1080, 1920, 'sun'));
    const absent = designedSlide({ els: [{ id: 'e', type: 'text', x: 0, y: 0, w: 1, h: 1, color: ink.fg }] });
    ops.addSlides([own, absent]);
    ops.changeShowTheme('ocean');
    const [welcome, sun, noTheme] = open().slides as DesignSlide[];
    expect(welcome.doc.theme).toBe('ocean');
    expect((welcome.doc.els[1] as TextElement).color).toBe(STAND_IN_THEMES[1].fg);
    expect(sun.doc).toEqual(own.doc);
    expect((noTheme.doc.els[0] as TextElement).color).toBe(STAND_IN_THEMES[1].fg);
    expect(open().theme).toBe('ocean');
    expect(store.getState().prefs.lastTheme).toBe('ocean');
    // The same theme again is no step.
    const steps = store.historySize().undo;
    ops.changeShowTheme('ocean');
    expect(store.historySize().undo).toBe(steps);
  });
});

describe('slides', () => {
  it('adds after the selected slide and selects the first new one', () => {
    const { ops, order, idOf, store } = withFourSlides();
    store.setUi({ slideId: idOf('b') });
    const added = [pictureSlide('x'), pictureSlide('y')];
    const entry = { id: 'x', kind: 'image', name: 'x.png', file: '/l/x', bytes: 1, w: 1, h: 1, added: 0 } as LibraryEntry;
    expect(ops.addSlides(added, [entry])).toBe(true);
    expect(order()).toBe('abxycd');
    expect(store.ui().slideId).toBe(added[0].id);
    expect(store.getState().library.x).toEqual(entry);
    expect(ops.addSlides([])).toBe(false);
    expect(ops.addSlides([pictureSlide('z')], [], 'show_nope')).toBe(false);
  });

  it('keeps the name slides already show when the same picture is added under another name', () => {
    const { ops, store } = withFourSlides();
    const named = (name: string, file = '/l/a') => ({ id: 'a', kind: 'image', name, file, bytes: 1, w: 1, h: 1, added: 0 }) as LibraryEntry;
    store.update((d) => {
      d.library.a = named('cake.jpg');
      d.library.gone = { ...named('old.jpg'), id: 'gone', unused: 5 };
    });
    ops.addSlides([pictureSlide('a')], [named('IMG_2231.jpg', '/l/a-moved')]);
    expect(store.getState().library.a).toEqual(named('cake.jpg', '/l/a-moved'));
    // No slide shows an entry nobody uses: it takes the new name and loses its unused mark.
    ops.addSlides([pictureSlide('gone')], [{ ...named('new.jpg'), id: 'gone' }]);
    expect(store.getState().library.gone).toEqual({ ...named('new.jpg'), id: 'gone' });
  });

  it('adds to a show that is not open at its end, leaving the selection', () => {
    const { ops, store, open } = withFourSlides();
    const other = ops.newShow({ name: 'Other', open: false });
    const selected = store.ui().slideId;
    ops.addSlides([pictureSlide('q')], [], other.id);
    expect(store.getState().shows.find((s) => s.id === other.id)!.slides).toHaveLength(1);
    expect(store.ui().slideId).toBe(selected);
    expect(open().slides).toHaveLength(4);
  });

  it.each([
    ['a', 3, 'bcad'],
    ['a', 4, 'bcda'],
    ['a', 0, 'abcd'],
    ['d', 0, 'dabc'],
    ['c', 1, 'acbd'],
    ['b', 99, 'acdb'],
    ['c', -5, 'cabd'],
  ])('moves %s to position %i giving %s', (media, position, expected) => {
    const { ops, order, idOf } = withFourSlides();
    ops.moveSlideTo(idOf(media), position);
    expect(order()).toBe(expected);
  });

  it('moves by one and not past either end', () => {
    const { ops, order, idOf } = withFourSlides();
    ops.moveSlideBy(idOf('a'), -1);
    ops.moveSlideBy(idOf('d'), 1);
    expect(order()).toBe('abcd');
    ops.moveSlideBy(idOf('a'), 1);
    ops.moveSlideBy(idOf('d'), -1);
    expect(order()).toBe('badc');
  });

  it('selects the next, else the previous, else nothing after removing', () => {
    const { ops, store, idOf, open } = withFourSlides();
    ops.removeSlide(idOf('b'));
    expect(store.ui().slideId).toBe(idOf('c'));
    expect(store.ui().toasts.at(-1)).toMatchObject({ text: 'Slide 2 was removed', action: { label: 'Undo' } });
    ops.removeSlide(idOf('d'));
    expect(store.ui().slideId).toBe(idOf('c'));
    ops.removeSlide(idOf('a'));
    ops.removeSlide(idOf('c'));
    expect(open().slides).toEqual([]);
    expect(store.ui().slideId).toBeNull();
  });

  it('copies a slide right after itself with new identifiers and selects it', () => {
    const { ops, store, open } = setup();
    ops.newShow({ starter: true });
    const source = open().slides[1] as DesignSlide;
    const copy = ops.copySlide(source.id) as DesignSlide;
    expect(open().slides[2]).toBe(copy);
    expect(copy.id).not.toBe(source.id);
    expect(copy.doc.els.map((e) => e.id).some((id) => source.doc.els.some((e) => e.id === id))).toBe(false);
    expect(store.ui()).toMatchObject({ slideId: copy.id, elId: null });
  });

  it('puts words on a picture keeping the rule, seconds, name and place', () => {
    const { ops, store, open, idOf } = withFourSlides();
    const rule = { days: ['mon' as const] };
    ops.changeSlide(idOf('b'), (s) => Object.assign(s, { rule, seconds: 7, name: 'Cake', fit: 'cover' }));
    const slideId = idOf('b');
    store.setUi({ slideId: idOf('d') });
    const el = ops.wordsOnPicture(slideId)!;
    const slide = open().slides[1] as DesignSlide;
    expect(slide).toEqual({
      id: slideId,
      type: 'design',
      doc: { theme: 'ink', bg: { type: 'image', media: 'b', dim: 0, shade: 0.78, color: '#000000' }, els: [el] },
      seconds: 7,
      rule,
      name: 'Cake',
    });
    // Wide 1920 × 1080: u = 10.8, margin 86, band 367.
    expect(el).toMatchObject({ x: 86, y: 713, w: 1748, h: 281, size: 119, ex: true, text: 'Your words here' });
    // The new element is selected together with its slide, even when another slide was selected.
    expect(store.ui()).toMatchObject({ slideId, elId: el.id });
    expect(ops.wordsOnPicture(slideId)).toBeUndefined();
  });
});

describe('elements', () => {
  function withDesign(w = 1080, h = 1920) {
    const s = setup();
    s.ops.newShow({ w, h, theme: 'ocean' });
    s.ops.addSlides([designedSlide({ theme: 'sun', els: [] })]);
    const slideId = s.open().slides[0].id;
    const els = () => (s.open().slides[0] as DesignSlide).doc.els;
    return { ...s, slideId, els };
  }

  it('adds each kind centred in the slide theme, on top, selected', () => {
    const { ops, slideId, els, store } = withDesign();
    const sun = STAND_IN_THEMES[2];
    const text = ops.addElement(slideId, 'text')!;
    expect(text).toMatchObject({ x: 162, y: 874, w: 756, h: 173, size: 108, color: sun.fg, ex: true, role: 'Words' });
    expect(ops.addElement(slideId, 'rect')).toMatchObject({ x: 324, y: 744, w: 432, h: 432, fill: sun.accent, radius: 32 });
    expect(ops.addElement(slideId, 'qr')).toMatchObject({ x: 302, y: 722, w: 475, h: 475, value: exampleAddress() });
    const pic = ops.addElement(slideId, 'anything')!;
    expect(pic).toMatchObject({ type: 'image', x: 216, y: 722, w: 648, h: 475, media: null, radius: 22, fallback: sun.panel });
    expect(els().map((e) => e.type)).toEqual(['text', 'rect', 'qr', 'image']);
    expect(store.ui().elId).toBe(pic.id);
  });

  it('layers, removes and sets words dropping the example mark', () => {
    const { ops, slideId, els, store, clock } = withDesign();
    const a = ops.addElement(slideId, 'text')!;
    const b = ops.addElement(slideId, 'rect')!;
    ops.elementToEdge(slideId, b.id, 'back');
    expect(els().map((e) => e.id)).toEqual([b.id, a.id]);
    ops.elementToEdge(slideId, b.id, 'front');
    expect(els().map((e) => e.id)).toEqual([a.id, b.id]);
    const before = store.historySize().undo;
    for (const t of ['H', 'He', 'Hey']) {
      ops.setElementWords(slideId, a.id, t);
      clock.advance(300);
    }
    expect(store.historySize().undo).toBe(before + 1);
    expect(els()[0]).toMatchObject({ text: 'Hey' });
    expect('ex' in els()[0]).toBe(false);
    ops.removeElement(slideId, b.id);
    expect(els().map((e) => e.id)).toEqual([a.id]);
    expect(store.ui().elId).toBeNull();
  });

  it('Bigger stops at 900 and keeps a box near the right edge inside the show', () => {
    const { ops, slideId, els, store } = withDesign(1920, 1080);
    const el = ops.addElement(slideId, 'text')!;
    ops.changeElement(slideId, el.id, (e) => Object.assign(e, { x: 1500, y: 900, w: 400, h: 150, size: 300, align: 'right', valign: 'bottom' }));
    const before = store.historySize().undo;
    for (let i = 0; i < 10; i++) {
      ops.resizeWords(slideId, el.id, 1.15);
      const e = els()[0];
      expect(e.x).toBeGreaterThanOrEqual(0);
      expect(e.y).toBeGreaterThanOrEqual(0);
      expect(e.x + e.w).toBeLessThanOrEqual(1920);
      expect(e.y + e.h).toBeLessThanOrEqual(1080);
    }
    expect(store.historySize().undo).toBe(before + 10);
    expect(els()[0]).toMatchObject({ size: 900, w: 1619, h: 607 });
    // The right and bottom edges stay put (within rounding) while the box fits.
    expect(Math.abs(els()[0].x + els()[0].w - 1900)).toBeLessThanOrEqual(1);
    expect(Math.abs(els()[0].y + els()[0].h - 1050)).toBeLessThanOrEqual(1);
  });

  it('Smaller shrinks the words to no less than 12 and never the box', () => {
    const { ops, slideId, els } = withDesign();
    const el = ops.addElement(slideId, 'text')!;
    ops.changeElement(slideId, el.id, (e) => Object.assign(e, { size: 13 }));
    const box = { ...els()[0] };
    ops.resizeWords(slideId, el.id, 1 / 1.15);
    ops.resizeWords(slideId, el.id, 1 / 1.15);
    expect(els()[0]).toMatchObject({ size: 12, x: box.x, y: box.y, w: box.w, h: box.h });
  });

  it('does nothing for elements or slides that are not there', () => {
    const { ops, slideId, store } = withDesign();
    const steps = store.historySize().undo;
    ops.removeElement(slideId, 'el_missing');
    ops.resizeWords(slideId, 'el_missing', 1.15);
    ops.addElement('sl_missing', 'text');
    ops.removeSlide('sl_missing');
    expect(store.historySize().undo).toBe(steps);
  });
});

describe('choosing one picture', () => {
  const entry = { id: 'pic1', kind: 'image', name: 'cake.jpg', file: '/l/pic1.jpg', bytes: 5, w: 10, h: 10, added: 0 } as LibraryEntry;

  it('refuses while files are being added, without opening the dialog', async () => {
    let asked = 0;
    const { ops, store } = setup({ pick: async () => (asked++, null), importPicture: async () => entry });
    store.setAdding(true);
    await ops.chooseOnePicture(() => {});
    expect(asked).toBe(0);
    expect(store.ui().toasts.at(-1)).toMatchObject({ text: ADDING_REFUSAL, kind: 'bad' });
  });

  it('adds the entry, hands it on, and clears the busy state', async () => {
    let busyWhileImporting: unknown = null;
    const { ops, store } = setup({
      pick: async () => ({ path: '/home/me/cake.jpg', name: 'cake.jpg' }),
      importPicture: async () => {
        busyWhileImporting = store.ui().busy;
        return entry;
      },
    });
    const used: LibraryEntry[] = [];
    await ops.chooseOnePicture((e) => used.push(e));
    expect(busyWhileImporting).toEqual({ label: 'Adding cake.jpg', progress: null });
    expect(used).toEqual([entry]);
    expect(store.getState().library.pic1).toEqual(entry);
    expect(store.ui().busy).toBeNull();
    expect(store.isAdding()).toBe(false);
    expect(store.canUndo()).toBe(false);
  });

  it('shows the failure and clears the adding flag', async () => {
    const { ops, store } = setup({
      pick: async () => ({ path: '/x.jpg', name: 'x.jpg' }),
      importPicture: async () => {
        throw new Error('This picture could not be read.');
      },
    });
    await ops.chooseOnePicture(() => {});
    expect(store.ui().toasts.at(-1)).toMatchObject({ text: 'This picture could not be read.', kind: 'bad' });
    expect(store.isAdding()).toBe(false);
    expect(store.ui().busy).toBeNull();
  });
});
