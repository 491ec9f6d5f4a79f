import { describe, expect, it } from 'vitest';
import type { CloudScreen } from './types';
import { hoursOfScreen, litSince, quietMinutesOf, quietSince, quietText } from './quiet';
import { quietNotices } from './quiet_watch';
import type { ProjectDocument, Show } from '../../model/types';

/** A local time on 4 January 2027 (day 0) or the days around it. */
const at = (hh: number, mm: number, day = 0) => new Date(2027, 0, 4 + day, hh, mm).getTime();
const heardAt = (t: number | null) => ({ seen: t === null ? null : { at: new Date(t).toISOString() } });
const NIGHT = { on: '07:00', off: '22:00' };
const LATE = { on: '16:00', off: '02:00' }; // a bar open past midnight

describe('the hours a screen should be lit', () => {
  it.each([
    ['no hours: always', null, at(3, 0), -Infinity],
    ['the same on and off: always', { on: '08:00', off: '08:00' }, at(3, 0), -Infinity],
    ['hours that cannot be read: always', { on: '7', off: '22:00' }, at(3, 0), -Infinity],
    ['in the day', NIGHT, at(10, 40), at(7, 0)],
    ['the first minute lit', NIGHT, at(7, 0), at(7, 0)],
    ['the minute it goes dark', NIGHT, at(22, 0), null],
    ['in the night', NIGHT, at(3, 0), null],
    ['open past midnight, in the evening', LATE, at(23, 0), at(16, 0)],
    ['open past midnight, after midnight: lit since yesterday', LATE, at(1, 30), at(16, 0, -1)],
    ['open past midnight, in the morning', LATE, at(9, 0), null],
  ])('%s', (_, hours, now, since) => {
    expect(litSince(hours, now)).toBe(since);
  });
});

describe('a quiet screen', () => {
  it.each([
    ['quiet for 15 of 15 minutes', null, at(10, 25), at(10, 40), at(10, 25)],
    ['a minute short of quiet', null, at(10, 26), at(10, 40), null],
    ['never reported: its own status, not quiet', null, null, at(10, 40), null],
    ['dark for the night: not quiet', NIGHT, at(21, 0), at(23, 30), null],
    ['in the morning it gets 15 minutes to wake up', NIGHT, at(21, 0), at(7, 10, 1), null],
    ['then it is quiet since its last report', NIGHT, at(21, 0), at(7, 15, 1), at(21, 0)],
    ['after midnight in a late bar', LATE, at(23, 0), at(0, 30, 1), at(23, 0)],
    ['a report that claims the future', null, at(11, 0), at(10, 40), null],
  ])('%s', (_, hours, heard, now, since) => {
    expect(quietSince(heardAt(heard), hours, 15, now)).toBe(since);
  });

  it('takes the service setting, else 15 minutes', () => {
    expect([quietMinutesOf({ quiet_minutes: 2 }), quietMinutesOf({}), quietMinutesOf(null), quietMinutesOf({ quiet_minutes: 0 })]).toEqual([2, 15, 15, 15]);
    expect(quietSince(heardAt(at(10, 37)), null, 2, at(10, 40))).toBe(at(10, 37));
  });

  it('reads the hours of the show the screen plays, else of the last show sent to it', () => {
    const show = (id: string, hours: Show['hours'], version: string | null) => ({ id, hours, published: version ? { version } : null }) as unknown as Show;
    const doc = { shows: [show('day', NIGHT, 'v1'), show('late', LATE, null)], prefs: { sent: { s2: [{ showId: 'late', at: 1 }] } } } as unknown as ProjectDocument;
    expect(hoursOfScreen({ id: 's1', published: { version: 'v1', at: '' } }, doc)).toEqual(NIGHT);
    expect(hoursOfScreen({ id: 's2', published: { version: 'v-other', at: '' } }, doc)).toEqual(LATE);
    expect(hoursOfScreen({ id: 's3', published: { version: 'v-elsewhere', at: '' } }, doc)).toBeNull();
  });

  it('names the screen and the time of its last report', () => {
    const text = quietText('Counter', at(10, 40));
    expect(text).toMatch(/^\u201CCounter\u201D has been quiet since 10:40( AM)?\. Check that it is switched on and on the internet\.$/);
  });
});

describe('telling about quiet screens', () => {
  const screen = (id: string, name: string) => ({ id, name }) as CloudScreen;
  it('tells once for each stretch of quiet, and again after the screen spoke', () => {
    const told = new Map<string, number>();
    const list = [screen('a', 'Counter'), screen('b', 'Window')];
    let quiet: Record<string, number | null> = { a: at(10, 40), b: null };
    const notices = () => quietNotices(list, told, (s) => quiet[s.id] ?? null).map((t) => t.split(' has been quiet')[0]);
    expect(notices()).toEqual(['\u201CCounter\u201D']);
    expect(notices()).toEqual([]); // the next look says the same: nothing new
    quiet = { a: null, b: at(11, 0) }; // Counter spoke again, Window went quiet
    expect(notices()).toEqual(['\u201CWindow\u201D']);
    quiet = { a: at(11, 30), b: at(11, 0) };
    expect(notices()).toEqual(['\u201CCounter\u201D']);
    list.splice(0, 2);
    expect(notices()).toEqual([]);
    expect(told.size).toBe(0);
  });
});
