import { describe, expect, it } from 'vitest';
import { openingHours, readPlayed, slideNameOf, today, todayWords, unplayedSlides, type PlayedHour } from './played';
import type { Show } from '../../model/types';

/** A local time on 4 January 2027 (day 0) or the days around it. */
const at = (hh: number, mm: number, day = 0) => new Date(2027, 0, 4 + day, hh, mm).getTime();
const hour = (hh: number, dark: number, slides: Record<string, number> = {}): PlayedHour => ({ hour: new Date(at(hh, 0)).toISOString(), dark, slides });

describe('the opening hours of today', () => {
  it.each([
    ['no night hours: the whole day', null, at(10, 0), at(0, 0), at(0, 0, 1)],
    ['lit now', { on: '07:00', off: '22:00' }, at(10, 0), at(7, 0), at(22, 0)],
    ['dark in the morning: yesterday evening ended last', { on: '07:00', off: '22:00' }, at(5, 0), at(7, 0, -1), at(22, 0, -1)],
    ['dark in the evening: today', { on: '07:00', off: '22:00' }, at(23, 0), at(7, 0), at(22, 0)],
    ['open past midnight, after midnight', { on: '16:00', off: '02:00' }, at(1, 0), at(16, 0, -1), at(2, 0)],
  ])('%s', (_, hours, now, from, to) => {
    expect(openingHours(hours, now)).toEqual({ from, to });
  });
});

describe('what a screen did today', () => {
  it('splits each hour into playing, dark and off, and what is still to come', () => {
    const played = [
      hour(7, 0, { '001-menu_8s.jpg': 3000, '002-tea_8s.jpg': 600 }),
      hour(8, 1800, { '001-menu_8s.jpg': 1200 }), // 10 minutes of it unreported: off
      // 9:00 is missing: the screen was off
      hour(10, 0, { '002-tea_8s.jpg': 900 }),
    ];
    const t = today(played, { from: at(7, 0), to: at(12, 0) }, at(10, 30));
    expect(t.cells.map((c) => [c.playing, c.dark, c.off, c.later])).toEqual([
      [3600, 0, 0, 0],
      [1200, 1800, 600, 0],
      [0, 0, 3600, 0],
      [900, 0, 900, 1800],
      [0, 0, 0, 3600],
    ]);
    expect([t.playing, t.dark, t.off]).toEqual([5700, 1800, 5100]);
    expect(t.top).toEqual([
      { file: '001-menu_8s.jpg', seconds: 4200 },
      { file: '002-tea_8s.jpg', seconds: 1500 },
    ]);
    expect(todayWords(t, at(10, 30))).toMatch(/^Today from .+ until now: playing 1 h 35 min, dark 30 min, off 1 h 25 min\.$/);
  });

  it('an opening at half past takes its share of the hour, and a report counts no more than has passed', () => {
    const t = today([hour(8, 0, { '001-a.jpg': 3600 })], { from: at(8, 30), to: at(9, 30) }, at(8, 40));
    expect(t.cells[0]).toMatchObject({ playing: 600, off: 0, later: 1200 });
    expect(t.cells[1]).toMatchObject({ playing: 0, later: 1800 });
  });

  it('counts no time before the screen was connected as off', () => {
    const t = today([], { from: at(7, 0), to: at(9, 0) }, at(8, 30), at(8, 0));
    expect(t.cells.map((c) => [c.off, c.later])).toEqual([
      [0, 3600],
      [1800, 1800],
    ]);
  });

  it('counts what a screen reported from before it was connected, and only then leaves time unaccounted', () => {
    // Connected at 8:30; it reported 40 minutes of playing at 7:00 and 20 of dark at 8:00.
    const t = today([hour(7, 0, { '001-a.jpg': 2400 }), hour(8, 1200)], { from: at(7, 0), to: at(9, 0) }, at(8, 45), at(8, 30));
    expect(t.cells.map((c) => [c.playing, c.dark, c.off, c.later])).toEqual([
      [2400, 0, 0, 1200],
      [0, 1200, 900, 1500],
    ]);
  });

  it('reads only what makes sense of an answer', () => {
    expect(readPlayed(null)).toEqual([]);
    expect(readPlayed({ hours: 'many' })).toEqual([]);
    expect(readPlayed({ hours: [{ hour: 'soon' }, { hour: '2027-01-04T07:00:00.000Z', dark: '9', slides: { 'a.jpg': -3, 'b.jpg': 5 } }] })).toEqual([
      { hour: '2027-01-04T07:00:00.000Z', dark: 0, slides: { 'b.jpg': 5 } },
    ]);
  });
});

describe("a slide file's name in plain words", () => {
  it.each([
    ['002-happy-hour_8s.jpg', 'Happy hour'],
    ['004-opening-video.mp4', 'Opening video'],
    ['003-slide_7.5s.jpg', 'Slide'],
    ['001-.jpg', 'A slide'],
  ])('%s is %s without the show', (file, words) => {
    expect(slideNameOf(file, null, {})).toBe(words);
  });

  it("is the slide's own name when the screen plays a show of this studio", () => {
    const show = {
      seconds: 8,
      slides: [
        { id: 'sl_a', type: 'design', name: 'Soup of the day', doc: { els: [] } },
        { id: 'sl_b', type: 'design', name: 'Tea', doc: { els: [] } },
      ],
    } as unknown as Show;
    expect(slideNameOf('002-tea_8s.jpg', show, {})).toBe('Tea');
  });
});

describe('slides whose rule never matched', () => {
  const DAY = 86_400_000;
  const now = at(12, 0);
  const slide = (id: string, name: string, rule: Show['slides'][number]['rule'] = null) => ({ id, type: 'design', name, rule, doc: { els: [] } });
  const show = {
    seconds: 8,
    slides: [slide('sl_soup', 'Soup'), slide('sl_brunch', 'Brunch', { days: ['sun'] }), slide('sl_open', 'Open', { open: true }), slide('sl_tea', 'Tea', { from: '15:00', to: '17:00' })],
  } as unknown as Show;
  const week = (slides: Record<string, number>, daysAgo = 2) => [{ hour: new Date(now - daysAgo * DAY).toISOString(), dark: 0, slides }];
  const counter = (hours: PlayedHour[], since = now - 8 * DAY) => ({ name: 'Counter', since, hours });

  it.each([
    ['a week of the show: the rules that never matched', [counter(week({ '001-soup_8s.jpg': 900, '004-tea_8s.jpg': 60 }))], [['sl_brunch', 1]]],
    ['every ruled slide played', [counter(week({ '001-soup_8s.jpg': 900, '002-brunch_8s.jpg': 5, '004-tea_8s.jpg': 5 }))], []],
    ['the show came less than a week ago', [counter(week({ '001-soup_8s.jpg': 900 }), now - 3 * DAY)], []],
    ['off all week: nothing played, nothing to say', [counter([])], []],
    ['only played before the week', [counter(week({ '001-soup_8s.jpg': 900 }, 9))], []],
    ['played only a week ago, not since', [counter(week({ '001-soup_8s.jpg': 900, '002-brunch_8s.jpg': 8, '004-tea_8s.jpg': 8 }, 8)), counter(week({ '001-soup_8s.jpg': 900, '004-tea_8s.jpg': 1 }))], [['sl_brunch', 1]]],
  ])('%s', (_, screens, expected) => {
    expect(unplayedSlides(show, {}, screens, now).map((u) => [u.slideId, u.index])).toEqual(expected);
  });
});
