import { describe, expect, it } from 'vitest';
import type { CloudScreen } from './types';
import { allArrived, firstChosen, sendButtonLabel } from './words';

const scr = (id: string, name = id, playing: string | null = null): CloudScreen => ({
  id, name, created: '', published: null, seen: playing === null ? null : { at: '', playing },
});

describe('cloud pane words', () => {
  it.each<[CloudScreen[], boolean, string]>([
    [[scr('a'), scr('b')], false, 'Send to 2 screens'],
    [[scr('a', 'Window by the door')], false, 'Send it to Window by the door'],
    [[scr('a', 'x'.repeat(26))], false, `Send it to ${'x'.repeat(26)}`],
    [[scr('a', 'x'.repeat(27))], false, `Send it to ${'x'.repeat(25)}\u2026`],
    [[], false, 'Send it to my screen'],
    [[scr('a'), scr('b')], true, 'Send it with our example words'],
  ])('send button for %j (unsure %s)', (ticked, unsure, label) => expect(sendButtonLabel(ticked, unsure)).toBe(label));

  it('starts with the record, else the last send, plus a screen just connected', () => {
    expect(firstChosen(['a'], undefined, ['b'])).toEqual(['a']);
    expect(firstChosen(undefined, undefined, ['b'])).toEqual(['b']);
    expect(firstChosen([], 'n', undefined)).toEqual(['n']);
  });

  it('arrives only when every screen that took it plays the version', () => {
    expect(allArrived(['a', 'b'], [scr('a', 'a', 'v2'), scr('b', 'b', 'v1')], 'v2')).toBe(false);
    expect(allArrived(['a', 'b'], [scr('a', 'a', 'v2'), scr('b', 'b', 'v2')], 'v2')).toBe(true);
    expect(allArrived([], [], 'v2')).toBe(false);
  });
});
