import { afterEach, describe, expect, it } from 'vitest';
import { readSettings, slideItems } from './show';
import { clockTrusted, isNight, nextTurn } from './timing';

// A package as the studio writes it; 2026-12-19 is a Saturday.
const FILES = ['001-welcome_10s.jpg', '002-breakfast_8s.jpg', '003-late_5s.jpg', '004-summer_5s.jpg', '005-promo.mp4', 'README.txt', 'settings.json'];
const manifest = (more: Record<string, unknown> = {}) => ({
  seconds: 10,
  fit: 'contain',
  transition_ms: 600,
  sound: false,
  rotate_content: 0,
  show: { name: 'Cafe', version: '20260101-080000-0a3f', by: 'Vantor Redavez Studio 1.2.4' },
  rules: {
    '002-breakfast_8s.jpg': { days: 'sat', from: '08:00', to: '11:00' },
    '003-late_5s.jpg': { from: '22:00', to: '02:00' },
    '004-summer_5s.jpg': { start: '2026-06-01', end: '2026-08-31' },
  },
  ...more,
});

/** The names of the slides one round of the show plays at `now`, or why the screen is dark. */
function round(now: number, settingsJson: unknown = manifest(), files: string[] = FILES, lastGood: number | null = null): string[] | string {
  const settings = readSettings(settingsJson);
  const items = slideItems(files, settings);
  const seen: string[] = [];
  let at = -1;
  for (;;) {
    const turn = nextTurn(items, settings, at, now, lastGood);
    if (turn.dark) return turn.dark;
    if (seen.includes(items[turn.next].file)) return seen.map((f) => f.replace(/^\d+-|[_.].*$/g, ''));
    seen.push(items[turn.next].file);
    at = turn.next;
  }
}

const local = (y: number, m: number, d: number, h: number, min = 0) => new Date(y, m - 1, d, h, min).getTime();

const zoneBefore = process.env.TZ;
afterEach(() => {
  process.env.TZ = zoneBefore;
});

describe('which slides a round plays, by the local clock', () => {
  it.each([
    ['Saturday 09:00 shows the Saturday-morning slide', local(2026, 12, 19, 9), ['welcome', 'breakfast', 'promo']],
    ['Monday 09:00 does not', local(2026, 12, 21, 9), ['welcome', 'promo']],
    ['Saturday 11:00 is past the morning', local(2026, 12, 19, 11), ['welcome', 'promo']],
    ['22:00 to 02:00 plays at 01:30 the next day', local(2026, 12, 20, 1, 30), ['welcome', 'late', 'promo']],
    ['and at 23:30', local(2026, 12, 20, 23, 30), ['welcome', 'late', 'promo']],
    ['but not at 02:00', local(2026, 12, 20, 2), ['welcome', 'promo']],
    ['inside a date range', local(2026, 7, 15, 12), ['welcome', 'summer', 'promo']],
    ['on the last day of the range', local(2026, 8, 31, 21, 59), ['welcome', 'summer', 'promo']],
    ['after the range', local(2026, 9, 1, 12), ['welcome', 'promo']],
  ])('%s', (_name, now, expected) => {
    expect(round(now)).toEqual(expected);
  });

  it('goes dark when no slide is set to show, and for a package without slides', () => {
    const onlyMornings = manifest({ rules: { '001-a_5s.jpg': { from: '08:00', to: '11:00' } } });
    expect(round(local(2026, 12, 19, 12), onlyMornings, ['001-a_5s.jpg'])).toBe('nothing');
    expect(round(local(2026, 12, 19, 9), onlyMornings, ['001-a_5s.jpg'])).toEqual(['a']);
    expect(round(local(2026, 12, 19, 9), manifest(), ['README.txt', 'settings.json'])).toBe('nothing');
  });

  it.each([
    ['before the light comes on', { on: '07:00', off: '22:00' }, local(2026, 12, 19, 6, 59), true],
    ['when the light comes on', { on: '07:00', off: '22:00' }, local(2026, 12, 19, 7), false],
    ['in the day', { on: '07:00', off: '22:00' }, local(2026, 12, 19, 21, 59), false],
    ['from the dark time', { on: '07:00', off: '22:00' }, local(2026, 12, 19, 22), true],
    ['a late bar lit past midnight', { on: '18:00', off: '02:00' }, local(2026, 12, 19, 1), false],
    ['the bar dark in the morning', { on: '18:00', off: '02:00' }, local(2026, 12, 19, 3), true],
    ['equal times are never dark', { on: '07:00', off: '07:00' }, local(2026, 12, 19, 3), false],
  ])('night hours %s', (_name, schedule, now, dark) => {
    expect(isNight(schedule, new Date(now))).toBe(dark);
    expect(round(now, manifest({ schedule })) === 'night').toBe(dark);
  });
});

describe('a clock that cannot be right plays the whole show', () => {
  const built = local(2026, 1, 1, 8);
  it.each([
    ['a good clock', built + 1000, built, true],
    ['earlier than the last good time', built + 1000, built + 5000, false],
    ['earlier than the show was made', built - 1000, null, false],
    ['no last good time yet', built, null, true],
  ])('%s', (_name, now, lastGood, trusted) => {
    expect(clockTrusted(now, lastGood, built)).toBe(trusted);
  });

  it('ignores rules and night hours then, and only then', () => {
    const nightly = manifest({ schedule: { on: '07:00', off: '22:00' } });
    const everything = ['welcome', 'breakfast', 'late', 'summer', 'promo'];
    // A box that lost its time after a power cut starts in 1970.
    expect(round(0, nightly)).toEqual(everything);
    // Saturday 23:00, believable: dark for the night. The same clock behind the last good time: all slides.
    const saturdayNight = local(2026, 12, 19, 23);
    expect(round(saturdayNight, nightly, FILES, saturdayNight - 60_000)).toBe('night');
    expect(round(saturdayNight, nightly, FILES, saturdayNight + 60_000)).toEqual(everything);
  });
});

describe('daylight-saving changes and time zones', () => {
  // Each case is an instant read in its own zone, beside what the same instant gives under UTC:
  // where the two differ, the case passes only when the zone is really in force.
  const nightly = manifest({ schedule: { on: '07:00', off: '22:00' } });
  const lightOrNight = (instant: number) => (round(instant, nightly) === 'night' ? 'night' : 'light');
  it.each([
    ['Berlin, the morning the clocks go forward: 07:00 CEST is light', 'Europe/Berlin', Date.UTC(2026, 2, 29, 5, 0), 'light', 'night'],
    ['Berlin, spring: 06:59 CEST is still night', 'Europe/Berlin', Date.UTC(2026, 2, 29, 4, 59), 'night', 'night'],
    ['Berlin, spring: 22:30 CEST is night', 'Europe/Berlin', Date.UTC(2026, 2, 29, 20, 30), 'night', 'light'],
    ['Berlin, the morning the clocks go back: 07:00 CET is light', 'Europe/Berlin', Date.UTC(2026, 9, 25, 6, 0), 'light', 'night'],
    ['Berlin, autumn: 06:59 CET is still night', 'Europe/Berlin', Date.UTC(2026, 9, 25, 5, 59), 'night', 'night'],
    ['New York, clocks forward: 06:59 EDT is still night', 'America/New_York', Date.UTC(2026, 2, 8, 10, 59), 'night', 'light'],
    ['New York, clocks forward: 07:00 EDT is light', 'America/New_York', Date.UTC(2026, 2, 8, 11, 0), 'light', 'light'],
    ['New York, clocks back: 06:59 EST is still night', 'America/New_York', Date.UTC(2026, 10, 1, 11, 59), 'night', 'light'],
    ['New York, clocks back: 07:00 EST is light', 'America/New_York', Date.UTC(2026, 10, 1, 12, 0), 'light', 'light'],
    ['New York, 21:30 EST is light', 'America/New_York', Date.UTC(2026, 11, 20, 2, 30), 'light', 'night'],
  ])('%s', (_name, zone, instant, expected, underUtc) => {
    process.env.TZ = zone;
    expect(lightOrNight(instant)).toBe(expected);
    process.env.TZ = 'UTC';
    expect(lightOrNight(instant)).toBe(underUtc);
  });

  it.each([
    // 22:00 to 02:00 on the night the clocks go back in Berlin: 01:30 summer time plays; 02:30,
    // whether summer or winter time, does not.
    ['Berlin 01:30 CEST before the change', 'Europe/Berlin', Date.UTC(2026, 9, 24, 23, 30), 'late', true],
    ['Berlin 02:30 CEST', 'Europe/Berlin', Date.UTC(2026, 9, 25, 0, 30), 'late', false],
    ['Berlin 02:30 CET, the hour again', 'Europe/Berlin', Date.UTC(2026, 9, 25, 1, 30), 'late', false],
    // The Saturday-morning slide at 09:00 Saturday in New York, which is 14:00 in UTC.
    ['New York Saturday 09:00', 'America/New_York', Date.UTC(2026, 11, 19, 14, 0), 'breakfast', true],
  ])('rules by the local clock: %s', (_name, zone, instant, slide, plays) => {
    process.env.TZ = zone;
    expect((round(instant) as string[]).includes(slide)).toBe(plays);
  });

  it('really runs each case in its zone', () => {
    process.env.TZ = 'Europe/Berlin';
    expect(new Date(Date.UTC(2026, 0, 1)).getTimezoneOffset()).toBe(-60);
    process.env.TZ = 'America/New_York';
    expect(new Date(Date.UTC(2026, 6, 1)).getTimezoneOffset()).toBe(240);
  });
});
