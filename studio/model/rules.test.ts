import { describe, expect, it } from 'vitest';
import { describeRule, hasLimits, manifestRule, normaliseRule, playsAt, ruleFromManifest } from './rules';
import type { Rule } from './types';

/** 2026-05-15 is a Friday. */
const at = (date: string, time: string) => {
  const [y, m, d] = date.split('-').map(Number);
  const [hh, mm] = time.split(':').map(Number);
  return new Date(y, m - 1, d, hh, mm, 30);
};

describe('limits and canonical form', () => {
  it.each([
    [null, false],
    [{ open: true }, false],
    [{ days: [] }, false],
    [{ from: '' }, false],
    [{ days: ['mon'] }, true],
    [{ end: '2026-01-01' }, true],
  ] as Array<[Rule | null, boolean]>)('has limits: %j → %s', (rule, limited) => {
    expect(hasLimits(rule)).toBe(limited);
  });

  it.each([
    ['equal times', { from: '09:00', to: '09:00' }, null],
    ['only from midnight', { from: '00:00' }, null],
    ['only to midnight', { to: '00:00' }, null],
    ['midnight to midnight with a day', { from: '00:00', to: '00:00', days: ['sat'] }, { days: ['sat'] }],
    ['swapped dates', { start: '2026-05-10', end: '2026-05-01' }, { start: '2026-05-01', end: '2026-05-10' }],
    ['open flag kept beside limits', { open: true, to: '11:00' }, { open: true, to: '11:00' }],
  ] as Array<[string, Rule, Rule | null]>)('normalises %s', (_, rule, expected) => {
    const copy = JSON.parse(JSON.stringify(rule));
    expect(normaliseRule(rule)).toEqual(expected);
    expect(rule).toEqual(copy);
  });
});

describe('describing a rule', () => {
  it.each([
    [{ from: '09:00', to: '09:00' }, 'All the time'],
    [{ days: ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'] }, 'All the time'],
    [{ days: ['fri', 'mon', 'tue', 'wed', 'thu'] }, 'Weekdays'],
    [{ days: ['sun', 'sat'] }, 'Weekends'],
    [{ days: ['fri', 'mon', 'wed'] }, 'Mon, Wed, Fri'],
    [{ days: ['mon', 'tue', 'wed', 'thu', 'fri'], from: '07:00', to: '11:00' }, 'Weekdays \u00B7 07:00 to 11:00'],
    [{ from: '18:00' }, 'from 18:00'],
    [{ to: '11:00' }, 'until 11:00'],
    [{ start: '2026-03-01', end: '2026-03-20' }, 'Mar 1 to Mar 20'],
    [{ end: '2026-03-01', start: '2026-12-24', days: ['sat'] }, 'Sat \u00B7 Mar 1 to Dec 24'],
    [{ start: '2026-03-01' }, 'from Mar 1'],
    [{ end: '2026-03-01' }, 'until Mar 1'],
  ] as Array<[Rule, string]>)('%j reads "%s"', (rule, text) => {
    expect(describeRule(rule, 'en-US')).toBe(text);
  });

  it('writes dates in the given language', () => {
    expect(describeRule({ start: '2026-03-01' }, 'de-DE')).toBe('from 1. März');
  });
});

describe('plays at', () => {
  it.each([
    ['equal times play always', { from: '09:00', to: '09:00' }, '2026-05-15', '03:00', true],
    ['only to midnight plays always', { to: '00:00' }, '2026-05-15', '03:00', true],
    ['late window 23:30', { from: '22:00', to: '02:00' }, '2026-05-15', '23:30', true],
    ['late window 01:30', { from: '22:00', to: '02:00' }, '2026-05-15', '01:30', true],
    ['late window 02:00 excluded', { from: '22:00', to: '02:00' }, '2026-05-15', '02:00', false],
    ['late window noon', { from: '22:00', to: '02:00' }, '2026-05-15', '12:00', false],
    ['Friday night window on Saturday 01:30', { from: '22:00', to: '02:00', days: ['fri'] }, '2026-05-16', '01:30', true],
    ['Friday night window on Friday 01:30', { from: '22:00', to: '02:00', days: ['fri'] }, '2026-05-15', '01:30', false],
    ['Friday night window on Friday 22:00', { from: '22:00', to: '02:00', days: ['fri'] }, '2026-05-15', '22:00', true],
    ['to 00:00 with from runs to midnight', { from: '18:00', to: '00:00' }, '2026-05-15', '23:59', true],
    ['to 00:00 with from not before', { from: '18:00', to: '00:00' }, '2026-05-15', '17:59', false],
    ['only from, at 18:00', { from: '18:00' }, '2026-05-15', '18:00', true],
    ['only from, before', { from: '18:00' }, '2026-05-15', '17:59', false],
    ['only to, before', { to: '11:00' }, '2026-05-15', '10:59', true],
    ['only to, at it', { to: '11:00' }, '2026-05-15', '11:00', false],
    ['swapped dates, inside', { start: '2026-05-10', end: '2026-05-01' }, '2026-05-05', '12:00', true],
    ['swapped dates, last day', { start: '2026-05-10', end: '2026-05-01' }, '2026-05-10', '23:59', true],
    ['swapped dates, after', { start: '2026-05-10', end: '2026-05-01' }, '2026-05-11', '00:00', false],
    ['night window counts the day before against the start date', { from: '22:00', to: '02:00', start: '2026-05-15' }, '2026-05-15', '01:00', false],
    ['night window counts the day before against the end date', { from: '22:00', to: '02:00', end: '2026-05-14' }, '2026-05-15', '01:00', true],
    ['across a month end', { from: '23:00', to: '01:00', days: ['thu'] }, '2026-05-01', '00:30', true],
  ] as Array<[string, Rule, string, string, boolean]>)('%s', (_, rule, date, time, plays) => {
    expect(playsAt(rule, at(date, time))).toBe(plays);
  });
});

describe('manifest form', () => {
  it.each([
    [{ days: ['sat', 'mon'] }, { days: 'mon,sat' }],
    [{ days: ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'] }, null],
    [{ days: ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'], from: '08:00' }, { from: '08:00' }],
    [{ from: '09:00', to: '09:00' }, null],
    [{ open: true, from: '22:00', to: '02:00', start: '2026-05-10', end: '2026-05-01' }, { from: '22:00', to: '02:00', start: '2026-05-01', end: '2026-05-10' }],
    [null, null],
  ] as Array<[Rule | null, object | null]>)('%j → %j', (rule, form) => {
    expect(manifestRule(rule)).toEqual(form);
  });
});

describe('reading a rule back from the manifest', () => {
  it.each([
    ['days in week order, times and dates', { days: ['sat', 'mon'], from: '22:00', to: '02:00', start: '2026-05-10', end: '2026-05-01', open: true },
      { days: ['mon', 'sat'], from: '22:00', to: '02:00', start: '2026-05-01', end: '2026-05-10' }],
    ['only an end date', { end: '2026-01-01' }, { end: '2026-01-01' }],
    ['all seven days limit nothing', { days: ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'] }, null],
  ] as Array<[string, Rule, Rule | null]>)('gives back what was written: %s', (_name, rule, expected) => {
    expect(ruleFromManifest(manifestRule(rule))).toEqual(expected);
  });

  it.each([
    ['not an object', 'mon'],
    ['unknown days and a number for a time', { days: 'someday', from: 9 }],
    ['impossible times and a date of another form', { from: '25:00', to: '9:00', start: '1/5/2026' }],
  ])('leaves out what it cannot read, limiting nothing: %s', (_name, form) => {
    expect(ruleFromManifest(form)).toBeNull();
  });
});
