import { describe, expect, it } from 'vitest';
import {
  designedSlide,
  emptyDocument,
  hasUnpublishedChanges,
  isTall,
  mediaReferences,
  newShow,
  pictureSlide,
  screenSizeFor,
  showDuration,
  showSeconds,
  showTheme,
  showTrade,
  showTransition,
  showVideoFit,
  slideDisplayName,
  slideDuration,
  unnamedShowName,
  videoSlide,
} from './document';
import { makeId } from './ids';
import type { LibraryEntry, Show, Slide } from './types';

const entry = (id: string, extra: Partial<LibraryEntry> = {}): LibraryEntry => ({
  id,
  kind: 'image',
  name: `${id}.jpg`,
  file: `C:\\data\\library\\${id}.jpg`,
  bytes: 10,
  w: 100,
  h: 100,
  added: 0,
  ...extra,
});

describe('identifiers', () => {
  it('start with their prefix, stay within 24 characters and differ within one millisecond', () => {
    const seen = new Set<string>();
    for (const prefix of ['show', 'sl', 'el', 'id']) {
      for (let i = 0; i < 250; i++) {
        const id = makeId(prefix, 1_765_000_000_000);
        expect(id.startsWith(prefix + '_')).toBe(true);
        expect(id.length).toBeLessThanOrEqual(24);
        seen.add(id);
      }
    }
    expect(seen.size).toBe(1000);
  });
});

describe('records', () => {
  it('a new empty document survives saving and loading unchanged', () => {
    expect(JSON.parse(JSON.stringify(emptyDocument()))).toEqual({
      v: 1,
      shows: [],
      screens: [],
      library: {},
      workspace: null,
      prefs: { welcomed: false, cloudBase: '' },
    });
  });

  it('makes shows and slides with their defaults', () => {
    const show = newShow(undefined, undefined, undefined, 5);
    expect(show).toMatchObject({ name: 'My first show', w: 1080, h: 1920, seconds: 10, transition_ms: 600, created: 5, updated: 5, published: null });
    expect('theme' in show).toBe(false);
    expect(pictureSlide('k')).toMatchObject({ type: 'image', media: 'k', fit: 'blur', bg: '#000000', seconds: null, rule: null, name: '' });
    expect(videoSlide('v')).toMatchObject({ type: 'video', media: 'v', rule: null, name: '' });
    expect(designedSlide({ els: [] }, 'N')).toMatchObject({ type: 'design', name: 'N', seconds: null, rule: null });
  });

  it('reads absent or odd show settings as their defaults', () => {
    const odd = { seconds: 0, videoFit: 'stretch' } as unknown as Show;
    expect([showSeconds(odd), showTransition(odd), showVideoFit(odd), showTheme(odd), showTrade(odd)]).toEqual([10, 600, 'contain', 'ink', 'other']);
    expect(showTransition({ transition_ms: 0 })).toBe(0);
  });

  it('names unnamed shows by how many exist', () => {
    const doc = emptyDocument();
    expect(unnamedShowName(doc)).toBe('My first show');
    doc.shows.push(newShow(), newShow());
    expect(unnamedShowName(doc)).toBe('Show 3');
  });

  it('picks screen sizes by their flags; square shows are tall', () => {
    expect(screenSizeFor(true, false).id).toBe('p1080');
    expect(screenSizeFor(false, true)).toMatchObject({ id: 'l800', w: 1280, h: 800 });
    expect(isTall({ w: 500, h: 500 })).toBe(true);
    expect(isTall({ w: 501, h: 500 })).toBe(false);
  });
});

describe('derived values', () => {
  const show: Show = { ...newShow(), seconds: 8 };

  it.each([
    ['video 0.04 s lasts 1 s', videoSlide('v'), { v: entry('v', { kind: 'video', duration: 0.04 }) }, 1],
    ['video 12.345 s lasts 12.3 s', videoSlide('v'), { v: entry('v', { kind: 'video', duration: 12.345 }) }, 12.3],
    ['video without entry lasts 10 s', videoSlide('v'), {}, 10],
    ['video entry without duration lasts 10 s', videoSlide('v'), { v: entry('v', { kind: 'video' }) }, 10],
    ['picture with own seconds', { ...pictureSlide('p'), seconds: 3 }, {}, 3],
    ['picture with seconds 0 takes the show', { ...pictureSlide('p'), seconds: 0 }, {}, 8],
  ] as Array<[string, Slide, Record<string, LibraryEntry>, number]>)('%s', (_, slide, library, seconds) => {
    expect(slideDuration(show, slide, library)).toBe(seconds);
  });

  it('falls back to 10 s when slide and show both say 0', () => {
    const zero = { ...newShow(), seconds: 0 };
    expect(slideDuration(zero, { ...pictureSlide('p'), seconds: 0 }, {})).toBe(10);
    expect(showDuration({ ...zero, slides: [pictureSlide('p'), videoSlide('x')] }, {})).toBe(20);
  });

  it.each([
    ['own name wins', { ...pictureSlide('p'), name: 'Mine' }, 'Mine'],
    ['picture name without extension', pictureSlide('p'), 'p'],
    ['long extensions stay', pictureSlide('q'), 'holiday.archive'],
    ['missing picture', pictureSlide('none'), 'Picture'],
    ['missing video', videoSlide('none'), 'Video'],
    ['designed: first non-blank text, first line, trimmed',
      designedSlide({ els: [
        { id: 'e1', type: 'text', x: 0, y: 0, w: 1, h: 1, text: '   ' },
        { id: 'e2', type: 'rect', x: 0, y: 0, w: 1, h: 1 },
        { id: 'e3', type: 'text', x: 0, y: 0, w: 1, h: 1, text: '\n  Hello there  \nsecond' },
      ] }), 'Hello there'],
    ['designed: cut to 40', designedSlide({ els: [{ id: 'e', type: 'text', x: 0, y: 0, w: 1, h: 1, text: 'x'.repeat(50) }] }), 'x'.repeat(40)],
    ['designed without words', designedSlide({ els: [] }), 'Ready-made slide'],
  ] as Array<[string, Slide, string]>)('display name: %s', (_, slide, name) => {
    const library = { p: entry('p', { name: 'p.JPEG' }), q: entry('q', { name: 'holiday.archive' }) };
    expect(slideDisplayName(slide, library)).toBe(name);
  });

  it('collects media of slides, picture backgrounds and picture boxes, without empty values', () => {
    const s: Show = {
      ...newShow(),
      slides: [
        pictureSlide('a'),
        videoSlide('b'),
        designedSlide({
          bg: { type: 'image', media: 'c' },
          els: [
            { id: 'e1', type: 'image', x: 0, y: 0, w: 1, h: 1, media: 'd' },
            { id: 'e2', type: 'image', x: 0, y: 0, w: 1, h: 1, media: null },
            { id: 'e3', type: 'image', x: 0, y: 0, w: 1, h: 1, media: '' },
          ],
        }),
      ],
    };
    expect([...mediaReferences(s)].sort()).toEqual(['a', 'b', 'c', 'd']);
  });

  it('counts changes more than 1500 ms after publishing as unpublished', () => {
    const published = { at: 1000, version: 'v', via: 'card' as const };
    expect(hasUnpublishedChanges({ ...newShow(), published: null, updated: 99999 })).toBe(false);
    expect(hasUnpublishedChanges({ ...newShow(), published, updated: 2500 })).toBe(false);
    expect(hasUnpublishedChanges({ ...newShow(), published, updated: 2501 })).toBe(true);
  });
});
