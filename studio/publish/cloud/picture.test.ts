import { describe, expect, it } from 'vitest';
import { LOOK_WAIT_MS, lookNow, pictureAge, pictureAlt, type LookWait } from './picture';

describe('the age of a picture', () => {
  it.each([
    [-5_000, 'just now'], // a service clock a little ahead
    [59_999, 'just now'],
    [60_000, '1 min ago'],
    [150_000, '2 min ago'], // whole minutes, never rounded up
    [59 * 60_000 + 59_999, '59 min ago'],
    [60 * 60_000, '1 hour ago'],
    [5 * 3_600_000 + 59 * 60_000, '5 hours ago'],
    [24 * 3_600_000, 'yesterday'],
    [3 * 86_400_000, '3 days ago'],
  ])('%i ms reads %j', (span, words) => {
    expect(pictureAge(span)).toBe(words);
  });

  it('names the screen and the age for a screen reader', () => {
    expect(pictureAlt('Counter', '2 min ago')).toBe('What \u201CCounter\u201D showed 2 min ago');
  });
});

/** A wait on a clock of its own: every sleep moves it on; `pictures` are what the list says at each look. */
function fakeWait(pictures: Array<string | null | 'fails'>, extra: Partial<LookWait> = {}) {
  let clock = 1_000_000;
  const looks: number[] = [];
  let asked = 0;
  const wait: LookWait = {
    ask: async () => void asked++,
    listed: async () => {
      looks.push(clock);
      const p = pictures[Math.min(looks.length - 1, pictures.length - 1)];
      if (p === 'fails') throw new Error('offline');
      return { picture: p === null ? null : { at: p, width: 640, height: 360 } };
    },
    now: () => clock,
    sleep: async (ms) => void (clock += ms),
    ...extra,
  };
  return { wait, looks, asked: () => asked, start: 1_000_000 };
}

const OLD = '2027-01-04T10:00:00.000Z';
const NEW = '2027-01-04T10:00:03.000Z';

describe('Look now', () => {
  it('asks once, then looks every second until the picture is newer than the one before', async () => {
    const f = fakeWait([OLD, OLD, 'fails', NEW]);
    expect(await lookNow(Date.parse(OLD), f.wait)).toBe('fresh');
    expect(f.asked()).toBe(1);
    expect(f.looks.map((t) => t - f.start)).toEqual([1000, 2000, 3000, 4000]);
  });

  it('takes any picture as fresh when there was none', async () => {
    const f = fakeWait([null, OLD]);
    expect(await lookNow(null, f.wait)).toBe('fresh');
  });

  it('gives up after twenty seconds when no newer picture comes, the last look at the limit', async () => {
    const f = fakeWait([OLD]);
    expect(await lookNow(Date.parse(OLD), f.wait)).toBe('no_answer');
    expect(f.looks.length).toBe(LOOK_WAIT_MS / 1000);
    expect(f.looks.at(-1)! - f.start).toBe(LOOK_WAIT_MS);
  });

  it('counts slow answers of the list against the twenty seconds', async () => {
    const f = fakeWait([OLD]);
    const slowList = f.wait.listed;
    f.wait.listed = async () => {
      f.wait.sleep(4_000); // each look takes four seconds
      return slowList();
    };
    expect(await lookNow(Date.parse(OLD), f.wait)).toBe('no_answer');
    expect(f.looks.length).toBe(4);
  });

  it('ends with the failure of the asking itself, and stops when nobody waits any more', async () => {
    const refused = fakeWait([NEW], { ask: () => Promise.reject(new Error('That screen is not yours.')) });
    await expect(lookNow(null, refused.wait)).rejects.toThrow('That screen is not yours.');
    expect(refused.looks).toEqual([]);
    let gone = false;
    const f = fakeWait([OLD, OLD, NEW]);
    const sleep = f.wait.sleep;
    f.wait.sleep = async (ms) => {
      await sleep(ms);
      gone = f.looks.length === 1;
    };
    f.wait.stopped = () => gone;
    expect(await lookNow(Date.parse(OLD), f.wait)).toBe('stopped');
    expect(f.looks.length).toBe(1);
  });
});
