import { describe, expect, it } from 'vitest';
import type { Show } from '../../model/types';
import { codeInBox, codeInDrawing, typedCode } from './code';
import { messageToSend, messageUntil, standingMessage } from './message_text';
import { cutName, putBackShow } from './screen_words';

describe('pairing code', () => {
  it.each([
    ['k7p 4qx', 'K7P4QX'],
    ['K7P-4QX', 'K7P4QX'],
    ['K7P4QX9', 'K7P4QX'], // a seventh character is dropped
    [' k-7 p ', 'K7P'],
    ['ÄK7', 'K7'],
  ])('%j is used as %j', (typed, code) => {
    expect(typedCode(typed)).toBe(code);
  });

  it('shows a space after the third character, and dots in the drawing', () => {
    expect(codeInBox('K7')).toBe('K7');
    expect(codeInBox('K7P4')).toBe('K7P 4');
    expect(typedCode(codeInBox('K7P4QX'))).toBe('K7P4QX');
    expect(codeInDrawing('K7P4')).toBe('K7P 4\u00B7\u00B7');
    expect(codeInDrawing('')).toBe('\u00B7\u00B7\u00B7 \u00B7\u00B7\u00B7');
  });
});

describe('message', () => {
  it('joins runs of white space and refuses only spaces', () => {
    expect(messageToSend('  Back\n\tsoon  ')).toBe('Back soon');
    expect(messageToSend(' \n  ')).toBe('');
  });

  it('stands until two minutes after its chosen time', () => {
    const sent = 1_000_000;
    const until = messageUntil(sent, 5);
    expect(until).toBe(sent + 7 * 60_000);
    const msgs = { s1: { text: 'Back soon', until } };
    expect(standingMessage(msgs, 's1', until - 1)).toEqual(msgs.s1);
    expect(standingMessage(msgs, 's1', until)).toBeNull();
    expect(standingMessage(msgs, 's2', sent)).toBeNull();
  });
});

describe('put back', () => {
  const show = (id: string, slides = 1) => ({ id, name: id, slides: Array(slides).fill({}) }) as unknown as Show;
  const shows = [show('a'), show('b'), show('empty', 0)];
  it.each([
    ['nothing sent', undefined, null],
    ['one show sent', [{ showId: 'a', at: 2 }], null],
    ['two different shows', [{ showId: 'a', at: 2 }, { showId: 'b', at: 1 }], 'b'],
    ['the same show twice', [{ showId: 'a', at: 2 }, { showId: 'a', at: 1 }], null],
    ['the earlier show was deleted', [{ showId: 'a', at: 2 }, { showId: 'gone', at: 1 }], null],
    ['the earlier show has no slides', [{ showId: 'a', at: 2 }, { showId: 'empty', at: 1 }], null],
  ])('%s', (_, sent, id) => {
    expect(putBackShow(sent, shows)?.id ?? null).toBe(id);
  });

  it('cuts long names with an ellipsis', () => {
    expect(cutName('x'.repeat(24), 24)).toBe('x'.repeat(24));
    expect(cutName('x'.repeat(25), 24)).toBe('x'.repeat(23) + '\u2026');
  });
});
