import { describe, expect, it } from 'vitest';
import { byteSize, count, longDuration, shortDuration, timeAgo } from './wording';

describe('display wordings', () => {
  it.each([
    [59.4, '59 sec', '59 seconds'],
    [59.5, '1 min', 'about 1 minute'],
    [1, '1 sec', '1 second'],
    [0, '0 sec', '0 seconds'],
    [90, '1 min 30 sec', 'about 2 minutes'],
    [120, '2 min', 'about 2 minutes'],
    [149, '2 min 29 sec', 'about 2 minutes'],
    [3600, '60 min', 'about 60 minutes'],
  ])('%s s reads "%s" and "%s"', (seconds, short, long) => {
    expect(shortDuration(seconds)).toBe(short);
    expect(longDuration(seconds)).toBe(long);
  });

  it('counts with the plural for every number but 1', () => {
    expect(count(1, 'slide')).toBe('1 slide');
    expect(count(0, 'slide')).toBe('0 slides');
    expect(count(3, 'entry', 'entries')).toBe('3 entries');
  });

  it.each([
    [undefined, ''],
    [null, ''],
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '2 KB'],
    [5 * 1024 ** 2, '5.0 MB'],
    [1.25 * 1024 ** 2, '1.3 MB'],
    [9.97 * 1024 ** 2, '10 MB'],
    [12 * 1024 ** 2, '12 MB'],
    [3.5 * 1024 ** 3, '3.5 GB'],
  ])('%s bytes read "%s"', (bytes, text) => {
    expect(byteSize(bytes)).toBe(text);
  });

  const MIN = 60_000;
  it.each([
    [29_000, 'just now'],
    [30_000, '1 minute ago'],
    [59 * MIN, '59 minutes ago'],
    [59.5 * MIN, '1 hour ago'],
    [90 * MIN, '2 hours ago'],
    [23 * 60 * MIN, '23 hours ago'],
    [23.5 * 60 * MIN, 'yesterday'],
    [36 * 60 * MIN, '2 days ago'],
    [5 * 24 * 60 * MIN, '5 days ago'],
  ])('%s ms ago reads "%s"', (span, text) => {
    expect(timeAgo(span)).toBe(text);
  });
});
