import { describe, expect, it } from 'vitest';
import { DAY_KEYS } from '../../model/rules';
import type { DayKey, Rule } from '../../model/types';
import { certainTimes, markedDays, toggleDay, withField } from './rule_edit';

describe('rule editor', () => {
  it('marks all seven days while the rule names none', () => {
    expect(markedDays({ open: true })).toEqual(DAY_KEYS);
    expect(markedDays({ days: ['sun', 'mon'] })).toEqual(['mon', 'sun']);
  });

  it.each<[string, DayKey[], DayKey, DayKey[]]>([
    ['unmarking one of all seven leaves six in week order', [], 'wed', ['mon', 'tue', 'thu', 'fri', 'sat', 'sun']],
    ['marking the seventh stores no day limit', ['mon', 'tue', 'wed', 'thu', 'fri', 'sat'], 'sun', []],
    ['unmarking the last stores no day limit', ['fri'], 'fri', []],
    ['a day is added in week order', ['sat'], 'mon', ['mon', 'sat']],
  ])('%s', (_, days, day, stored) => {
    expect(toggleDay({ days, open: true }, day)).toEqual(stored);
  });

  it('removes a limit whose box is emptied and keeps the rule open', () => {
    const rule: Rule = { from: '07:00', to: '11:00' };
    expect(withField(rule, 'from', '')).toEqual({ to: '11:00', open: true });
    expect(withField(null, 'start', '2026-05-01')).toEqual({ start: '2026-05-01', open: true });
  });

  it('shows "Only at certain times" for a limiting or open rule', () => {
    expect(certainTimes(null)).toBe(false);
    expect(certainTimes({ days: [] })).toBe(false);
    expect(certainTimes({ open: true })).toBe(true);
    expect(certainTimes({ to: '11:00' })).toBe(true);
  });
});
