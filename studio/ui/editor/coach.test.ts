import { describe, expect, it } from 'vitest';
import { EXAMPLE_WIFI } from '../../model/examples';
import { designedSlide, newShow, pictureSlide } from '../../model/document';
import type { DesignElement, LibraryEntry, Show } from '../../model/types';
import { coachLine } from './coach';

const box = { x: 0, y: 0, w: 10, h: 10 };
const words: DesignElement = { ...box, id: 'w', type: 'text', text: 'Example', ex: true };
const emptyBox: DesignElement = { ...box, id: 'p', type: 'image', media: null };
const code: DesignElement = { ...box, id: 'q', type: 'qr', value: EXAMPLE_WIFI };
const lib: Record<string, LibraryEntry> = { pic: { id: 'pic', kind: 'image', name: 'a.jpg', file: '/a.jpg', bytes: 1, w: 1, h: 1, added: 0 } };

const showOf = (...slides: Show['slides']): Show => ({ ...newShow('S', 1920, 1080, 1000), slides });
const design = (...els: DesignElement[]) => designedSlide({ els });

describe('coach line', () => {
  it('goes through its rules in order', () => {
    const missing = pictureSlide('gone');
    const withWords = design(words);
    const withWords2 = design(words);
    const withBox = design(emptyBox, code);
    const fine = pictureSlide('pic');
    const show = showOf(fine, withWords, withBox, missing, withWords2);

    expect(coachLine(showOf(), lib, null)).toMatchObject({ tone: 'tip', text: expect.stringMatching(/^Start here/), button: null });
    expect(coachLine(show, lib, fine.id)).toMatchObject({ tone: 'bad', icon: 'warn', button: { label: 'Show me', slideId: missing.id } });
    expect(coachLine(show, lib, missing.id).button).toBeNull();

    const rest = showOf(fine, withWords, withBox, withWords2);
    expect(coachLine(rest, lib, withWords.id).text).toBe('Click our example words on this slide and type your own. 2 slides still have example words.');
    expect(coachLine(rest, lib, withBox.id).text).toBe('This slide has an empty picture box. Press \u201CChoose your picture\u201D on the right.');
    expect(coachLine(rest, lib, fine.id)).toMatchObject({ text: '2 slides still have our example words.', button: { label: 'Go to the first one', slideId: withWords.id } });
    expect(coachLine(showOf(fine, withBox), lib, fine.id)).toMatchObject({ text: 'Slide 2 has an empty picture box. It will show as a plain color.', button: { label: 'Go to slide 2' } });
    expect(coachLine(showOf(fine, withWords), lib, fine.id)).toMatchObject({ button: { label: 'Go to slide 2' } });
    expect(coachLine(showOf(design(code)), lib, null).button?.label).toBe('Go to slide 1');
    const codeOnly = design(code);
    expect(coachLine(showOf(codeOnly), lib, codeOnly.id).text).toMatch(/^The square code on this slide/);
  });

  it('ends with the publishing state', () => {
    const slide = pictureSlide('pic');
    const show = showOf(slide);
    expect(coachLine(show, lib, slide.id)).toMatchObject({ tone: 'ok', text: expect.stringMatching(/^Your show is ready/) });
    const changed = { ...show, published: { at: 1000, version: 'v', via: 'card' as const }, updated: 9000 };
    expect(coachLine(changed, lib, slide.id)).toMatchObject({ tone: 'warn', button: { kind: 'publish', label: 'Update my screen' } });
    expect(coachLine({ ...changed, updated: 1000 }, lib, slide.id)).toMatchObject({ tone: 'ok', text: expect.stringMatching(/^This show is on your screen/) });
  });
});

describe('coach line for a slide that never played', () => {
  it('names the screen on the slide itself, and offers to go to the first such slide from elsewhere', () => {
    const fine = pictureSlide('pic');
    const ruled = pictureSlide('pic');
    const show = showOf(fine, ruled);
    const never = [{ slideId: ruled.id, index: 1, screen: 'Counter' }];
    expect(coachLine(show, lib, ruled.id, never)).toMatchObject({ tone: 'tip', text: 'This slide has not played on \u201CCounter\u201D in the last 7 days: its rule never matched.', button: null });
    expect(coachLine(show, lib, fine.id, never)).toMatchObject({
      text: 'Slide 2 has not played on \u201CCounter\u201D in the last 7 days: its rule never matched.',
      button: { label: 'Go to slide 2', kind: 'select', slideId: ruled.id },
    });
    // A finding that stops publishing comes first.
    expect(coachLine(showOf(pictureSlide('gone'), ruled), lib, ruled.id, never).tone).toBe('bad');
  });
});
