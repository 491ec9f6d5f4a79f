import { describe, expect, it } from 'vitest';
import { screenStatus, unheardStatus } from './status';
import type { CloudScreen } from './types';

const NOW = Date.parse('2026-12-14T12:00:00.000Z');
const ago = (s: number) => new Date(NOW - s * 1000).toISOString();
const screen = (over: Partial<CloudScreen>): CloudScreen => ({ id: 's1', name: 'Window', seen: null, published: null, created: ago(60), ...over });
const sent = { version: 'v2', name: 'Lunch', at: ago(100) };

describe('screenStatus', () => {
  it.each<[string, Partial<CloudScreen>, string, string, boolean]>([
    ['online at 719 s', { seen: { at: ago(719), state: 'play', playing: null } }, 'ok', 'Connected \u00B7 waiting for its first show', true],
    ['not connected at 720 s', { seen: { at: ago(720), state: 'play', playing: null } }, 'off', 'Not connected \u00B7 last heard from it 12 minutes ago', false],
    ['plays a card', { seen: { at: ago(5), state: 'card', playing: 'v2' }, published: sent }, 'ok', 'Connected \u00B7 playing from a card that is plugged into it', true],
    ['dark for the night', { seen: { at: ago(5), state: 'off', playing: 'v2' }, published: sent }, 'ok', 'Connected \u00B7 switched to dark for the night', true],
    ['shows the sent show', { seen: { at: ago(5), state: 'play', playing: 'v2' }, published: sent }, 'ok', 'Connected \u00B7 showing \u201CLunch\u201D', true],
    ['gets it', { seen: { at: ago(5), state: 'play', playing: 'v1' }, published: sent }, 'busy', 'Connected \u00B7 getting \u201CLunch\u201D now', true],
    ['a show without a name', { seen: { at: ago(5), playing: 'v1' }, published: { ...sent, name: '' } }, 'busy', 'Connected \u00B7 getting your show now', true],
    ['paired 300 s ago', { created: ago(300) }, 'new', 'Connected just now', false],
    ['paired 301 s ago', { created: ago(301) }, 'wait', 'Connected, but the screen has not answered yet', false],
    ['waits for its card, however old', { created: ago(86_400 * 3), linked: 'card' }, 'new', 'Waiting for you to put the connect card in the screen', false],
  ])('%s', (_, over, tone, label, online) => {
    const st = screenStatus(screen(over), NOW);
    expect([st.tone, st.label, st.online]).toEqual([tone, label, online]);
  });

  it('tells playing and fresh apart', () => {
    expect(screenStatus(screen({ seen: { at: ago(5), playing: 'v2' }, published: sent }), NOW)).toMatchObject({ playing: true, fresh: false });
    expect(screenStatus(screen({ seen: { at: ago(5), state: 'card', playing: 'v2' }, published: sent }), NOW).playing).toBe(false);
    expect(screenStatus(screen({}), NOW)).toMatchObject({ playing: false, fresh: true, hint: 'In a few seconds this page says what it is playing.' });
  });
});

describe('unheardStatus, while the service cannot be asked', () => {
  it.each<[string, Partial<CloudScreen>, string]>([
    ['a screen that was showing the sent show is no longer green', { seen: { at: ago(200), state: 'play', playing: 'v2' }, published: sent }, 'Last heard from it 3 minutes ago \u00B7 it was showing \u201CLunch\u201D'],
    ['a screen that was getting it', { seen: { at: ago(30), state: 'play', playing: 'v1' }, published: sent }, 'Last heard from it 1 minute ago'],
    ['a screen never heard from', {}, 'Not heard from yet'],
  ])('%s', (_, over, label) => {
    const st = unheardStatus(screen(over), NOW);
    expect([st.tone, st.label]).toEqual(['unknown', label]);
    expect(st.hint).toBe('Studio cannot look at your screens right now. The screen keeps playing what it has.');
  });
});
