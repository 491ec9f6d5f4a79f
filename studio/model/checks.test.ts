import { describe, expect, it } from 'vitest';
import { EXAMPLE_WIFI, exampleAddress } from './examples';
import { showChecks } from './checks';
import { designedSlide, newShow, pictureSlide, videoSlide } from './document';
import type { DesignElement, LibraryEntry, Show } from './types';

const box = { x: 0, y: 0, w: 10, h: 10 };
const lib = (id: string, kind: 'image' | 'video'): LibraryEntry =>
  ({ id, kind, name: id, file: `/l/${id}`, bytes: 1, w: 1, h: 1, added: 0 }) as LibraryEntry;

const showOf = (...slides: Show['slides']): Show => ({ ...newShow(), slides });

describe('show checks', () => {
  it('stops on missing files and looks no further at those slides', () => {
    const show = showOf(pictureSlide('gone'), videoSlide('gone2'), pictureSlide('here'), videoSlide('vid'));
    const findings = showChecks(show, { here: lib('here', 'image'), vid: lib('vid', 'video') });
    expect(findings).toEqual([
      { level: 'stop', kind: 'missing', slide: 0, id: show.slides[0].id, text: 'Slide 1: the picture is missing. Remove the slide, or add the file again.' },
      { level: 'stop', kind: 'missing', slide: 1, id: show.slides[1].id, text: 'Slide 2: the video is missing. Remove the slide, or add the file again.' },
    ]);
  });

  it('finds example words, an empty picture box and an example code, in that order', () => {
    const els: DesignElement[] = [
      { ...box, id: 'q', type: 'qr', value: EXAMPLE_WIFI.toLowerCase() },
      { ...box, id: 'blank', type: 'text', text: '  \n ', ex: true },
      { ...box, id: 'own', type: 'text', text: 'Our own words' },
      { ...box, id: 't1', type: 'text', text: '\n  A very long example headline that goes on\nsecond line', ex: true },
      { ...box, id: 't2', type: 'text', text: 'Another', ex: true },
      { ...box, id: 'pic', type: 'image', media: null },
    ];
    const show = showOf(pictureSlide('p'), designedSlide({ els }));
    const findings = showChecks(show, { p: lib('p', 'image') });
    expect(findings.map((f) => [f.level, f.kind, f.slide])).toEqual([
      ['look', 'words', 1],
      ['look', 'picture', 1],
      ['look', 'code', 1],
    ]);
    expect(findings[0]).toMatchObject({ el: 't1', text: 'Slide 2 still has our example words (\u201CA very long example headline\u201D).' });
    expect(findings[1].text).toBe('Slide 2 has an empty picture box. It will show as a plain color.');
    expect(findings[2].text).toBe('Slide 2: the square phone code still leads to our example. Set your own link.');
  });

  it.each([
    [exampleAddress('/menu').toUpperCase(), true],
    ['WIFI:T:WPA;S:Guest;P:harbour1988;', false],
    ['https://my-cafe.test/menu', false],
    [undefined, false],
  ])('treats the code value %j as the example: %s', (value, flagged) => {
    const show = showOf(designedSlide({ els: [{ ...box, id: 'q', type: 'qr', value }] }));
    expect(showChecks(show, {}).some((f) => f.kind === 'code')).toBe(flagged);
  });

  it('finds nothing in a finished show', () => {
    const els: DesignElement[] = [
      { ...box, id: 't', type: 'text', text: 'Soup 4.50' },
      { ...box, id: 'i', type: 'image', media: 'p' },
      { ...box, id: 'q', type: 'qr', value: 'https://my-cafe.test' },
    ];
    expect(showChecks(showOf(designedSlide({ els }), pictureSlide('p')), { p: lib('p', 'image') })).toEqual([]);
  });
});
