import { describe, expect, it } from 'vitest';
import { settleDate, settleTime } from './limit_text';

describe('time and date boxes', () => {
  it.each([
    ['09:00', '09:00'],
    ['9:05', '09:05'],
    ['2230', '22:30'],
    ['930', '09:30'],
    ['7', '07:00'],
    ['18.15', '18:15'],
    ['', ''],
    ['24:00', null],
    ['9:60', null],
    ['nine', null],
  ])('time %j settles to %j', (typed, settled) => {
    expect(settleTime(typed)).toBe(settled);
  });

  it.each([
    ['2026-05-01', '2026-05-01'],
    ['2026-5-1', '2026-05-01'],
    ['', ''],
    ['2026-02-30', null],
    ['05/01/2026', null],
  ])('date %j settles to %j', (typed, settled) => {
    expect(settleDate(typed)).toBe(settled);
  });
});
