import { describe, expect, it } from 'vitest';
import { dayKeyOf, fadeOpacity, nextPlayable, Playback, playableAt, pretendMoment, totalMs, type PlayItem } from './schedule';

class Clock {
  constructor(public t = 0) {}
  now = () => this.t;
}

const items: PlayItem[] = [
  { id: 'a', kind: 'image', durationMs: 5000 },
  { id: 'v', kind: 'video', durationMs: 3000 },
  { id: 'sat', kind: 'design', durationMs: 10000, rule: { days: ['sat'], from: '08:00', to: '11:00' } },
];

describe('which slides play', () => {
  it('counts a Saturday-morning slide on Saturday 09:00 and not on Monday 09:00', () => {
    const wednesday = new Date(2026, 11, 16, 15, 0);
    const saturday = pretendMoment('sat', '09:00', wednesday);
    expect([saturday.getDate(), saturday.getHours(), dayKeyOf(saturday)]).toEqual([19, 9, 'sat']);
    expect(playableAt(items, saturday).map((i) => i.id)).toEqual(['a', 'v', 'sat']);
    expect(playableAt(items, pretendMoment('mon', '09:00', wednesday)).map((i) => i.id)).toEqual(['a', 'v']);
    expect(playableAt(items, null)).toHaveLength(3);
  });

  it('finds the next slide that may show, wrapping round, the one on screen last', () => {
    const saturday = new Date(2026, 11, 19, 9, 0);
    const monday = new Date(2026, 11, 21, 9, 0);
    expect([nextPlayable(items, -1, monday), nextPlayable(items, 1, monday), nextPlayable(items, 1, saturday)]).toEqual([0, 0, 2]);
    expect(nextPlayable(items, 0, monday, (i) => i === 1)).toBe(0);
    expect(nextPlayable(items, 2, null)).toBe(0);
    expect(nextPlayable([items[2]], 0, monday)).toBe(-1);
    expect(nextPlayable([], -1, null)).toBe(-1);
  });

  it.each([
    ['today counts as the next such day', 'wed', '07:30', [16, 7, 30]],
    ['an empty time is noon', 'thu', '', [17, 12, 0]],
    ['a broken time is noon', 'tue', '25:99', [22, 12, 0]],
  ] as const)('%s', (_name, day, time, [date, h, m]) => {
    const moment = pretendMoment(day, time, new Date(2026, 11, 16, 23, 59));
    expect([moment.getDate(), moment.getHours(), moment.getMinutes()]).toEqual([date, h, m]);
  });
});

describe('playing', () => {
  it('moves on after a picture\u2019s duration, waits for a video\u2019s end, and wraps round', () => {
    const clock = new Clock();
    const p = new Playback(items, clock, 'a');
    clock.t = 4999;
    expect(p.tick()).toBe(false);
    clock.t = 5000;
    expect(p.tick()).toBe(true);
    expect(p.current?.id).toBe('v');
    clock.t = 60_000; // long past the video's length: it still plays to its end
    expect(p.tick()).toBe(false);
    p.videoEnded();
    expect(p.tick()).toBe(true);
    p.next();
    expect(p.current?.id).toBe('a');
    p.previous();
    expect(p.current?.id).toBe('sat');
  });

  it('halts the time while paused, and play or pause start the slide\u2019s time again', () => {
    const clock = new Clock();
    const p = new Playback(items, clock, 'missing');
    expect(p.current?.id).toBe('a');
    clock.t = 3000;
    expect(p.progress()).toBeCloseTo(0.6);
    p.pause();
    clock.t = 20_000;
    expect([p.playing, p.elapsed(), p.tick()]).toEqual([false, 0, false]);
    p.play();
    clock.t = 24_000;
    expect(p.tick()).toBe(false);
    clock.t = 25_000;
    expect(p.tick()).toBe(true);
  });

  it('does nothing with no slide to play', () => {
    const p = new Playback([], new Clock());
    p.next();
    expect([p.current, p.tick(), p.progress()]).toEqual([undefined, false, 0]);
  });

  it('fades linearly over the transition, at once with none', () => {
    expect([0, 150, 300, 600, 900].map((t) => fadeOpacity(t, 600))).toEqual([0, 0.25, 0.5, 1, 1]);
    expect(fadeOpacity(0, 0)).toBe(1);
    expect(totalMs(items)).toBe(18000);
  });
});
