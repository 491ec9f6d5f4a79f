import { describe, expect, it } from 'vitest';
import { newShow, designedSlide } from '../../model/document';
import type { PublishedRecord, Show } from '../../model/types';
import { publishLabel, showCount, showStatus } from './show_status';

const NOW = 1_700_000_000_000;

function show(slides: number, published: PublishedRecord | null, updatedAfter = 0): Show {
  const s = newShow('Bakery', 1080, 1920, NOW - 3_600_000);
  s.slides = Array.from({ length: slides }, () => designedSlide({ els: [] }));
  s.published = published;
  s.updated = (published?.at ?? s.updated) + updatedAfter;
  return s;
}

describe('show card status', () => {
  it.each([
    ['no slides', show(0, null), 'none', 'Empty. Open it and add pictures.', 'Put it on my screen'],
    ['never published', show(2, null), 'none', 'Not on a screen yet', 'Put it on my screen'],
    ['changed after a card', show(2, { at: NOW - 120_000, version: 'a', via: 'card' }, 1501), 'warn', 'You changed it since. Your screen still has the old one.', 'Update my screen'],
    ['saved within the grace', show(2, { at: NOW - 120_000, version: 'a', via: 'card' }, 1500), 'ok', 'Copied to a card or stick 2 minutes ago', 'Put it on again'],
    ['sent', show(1, { at: NOW - 3 * 3_600_000, version: 'a', via: 'cloud', screens: ['s1'] }), 'ok', 'Sent to your screen 3 hours ago', 'Put it on again'],
    ['folder', show(1, { at: NOW - 10_000, version: 'a', via: 'folder' }), 'ok', 'Saved to a folder just now', 'Put it on again'],
  ])('%s', (_, s, tone, text, label) => {
    expect(showStatus(s, NOW)).toEqual({ tone, text });
    expect(publishLabel(s)).toBe(label);
  });

  it('counts slides and how long the show plays', () => {
    expect(showCount(show(0, null), {})).toBe('0 slides');
    expect(showCount(show(1, null), {})).toBe('1 slide \u00B7 plays for 10 seconds');
    expect(showCount(show(12, null), {})).toBe('12 slides \u00B7 plays for about 2 minutes');
  });
});
