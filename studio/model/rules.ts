// Slide rules: when a slide may play. The screen applies them by its own clock; the studio
// describes them, writes them into the manifest and evaluates them for the preview.

import type { DayKey, Rule } from './types';

export const DAY_KEYS: readonly DayKey[] = ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'];
export const DAY_NAMES: Record<DayKey, string> = {
  mon: 'Mon',
  tue: 'Tue',
  wed: 'Wed',
  thu: 'Thu',
  fri: 'Fri',
  sat: 'Sat',
  sun: 'Sun',
};

const DOT = ' \u00B7 ';
const MINUTES_PER_DAY = 1440;

/** The rule's days without repeats, in week order. */
function weekOrder(days: readonly string[] | undefined): DayKey[] {
  if (!Array.isArray(days)) return [];
  return DAY_KEYS.filter((d) => days.includes(d));
}

export function hasLimits(rule: Rule | null | undefined): boolean {
  if (!rule) return false;
  return (Array.isArray(rule.days) && rule.days.length > 0) || !!rule.from || !!rule.to || !!rule.start || !!rule.end;
}

export function normaliseRule(rule: Rule | null | undefined): Rule | null {
  if (!rule || !hasLimits(rule)) return null;
  const copy: Rule = { ...rule };
  if (Array.isArray(rule.days)) copy.days = [...rule.days];
  for (const key of ['from', 'to', 'start', 'end'] as const) if (!copy[key]) delete copy[key];
  if (copy.from && copy.to && copy.from === copy.to) {
    delete copy.from;
    delete copy.to;
  }
  if (copy.from === '00:00' && !copy.to) delete copy.from;
  if (copy.to === '00:00' && !copy.from) delete copy.to;
  if (copy.start && copy.end && copy.end < copy.start) [copy.start, copy.end] = [copy.end, copy.start];
  return hasLimits(copy) ? copy : null;
}

function shortDate(date: string, locale?: string | string[]): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return date;
  const when = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
  return new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', timeZone: 'UTC' }).format(when);
}

function describeDays(days: DayKey[]): string | null {
  if (days.length < 1 || days.length > 6) return null;
  const text = days.join(',');
  if (text === 'mon,tue,wed,thu,fri') return 'Weekdays';
  if (text === 'sat,sun') return 'Weekends';
  return days.map((d) => DAY_NAMES[d]).join(', ');
}

function span(from: string | undefined, to: string | undefined): string | null {
  if (from && to) return `${from} to ${to}`;
  if (from) return `from ${from}`;
  if (to) return `until ${to}`;
  return null;
}

/** The rule in words; dates in the user's language unless a locale is given. */
export function describeRule(rule: Rule | null | undefined, locale?: string | string[]): string {
  const r = normaliseRule(rule);
  if (!r) return 'All the time';
  const parts = [
    describeDays(weekOrder(r.days)),
    span(r.from, r.to),
    span(r.start && shortDate(r.start, locale), r.end && shortDate(r.end, locale)),
  ].filter((p): p is string => p !== null);
  return parts.length === 0 ? 'All the time' : parts.join(DOT);
}

function minutesOf(time: string | undefined): number | null {
  const m = time ? /^(\d{1,2}):(\d{2})$/.exec(time) : null;
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

const pad = (n: number): string => String(n).padStart(2, '0');

/** Whether a slide with this rule plays at the given local moment. */
export function playsAt(rule: Rule | null | undefined, moment: Date): boolean {
  const r = normaliseRule(rule);
  if (!r) return true;
  const now = moment.getHours() * 60 + moment.getMinutes();
  const from = minutesOf(r.from);
  const to = minutesOf(r.to);
  const s = from ?? 0;
  const e = to ?? MINUTES_PER_DAY;
  const pastMidnight = (from !== null || to !== null) && e <= s;

  let day = new Date(moment.getFullYear(), moment.getMonth(), moment.getDate());
  if (pastMidnight && now < e) {
    day = new Date(moment.getFullYear(), moment.getMonth(), moment.getDate() - 1);
  } else if (pastMidnight ? now < s : now < s || now >= e) {
    return false;
  }

  const days = Array.isArray(r.days) ? r.days : [];
  if (days.length > 0 && !days.includes(DAY_KEYS[(day.getDay() + 6) % 7])) return false;

  const date = `${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`;
  if (r.start && date < r.start) return false;
  if (r.end && date > r.end) return false;
  return true;
}

export interface ManifestRule {
  days?: string;
  from?: string;
  to?: string;
  start?: string;
  end?: string;
}

/** What the manifest's `rules` holds for the slide, or null. */
export function manifestRule(rule: Rule | null | undefined): ManifestRule | null {
  const r = normaliseRule(rule);
  if (!r) return null;
  const out: ManifestRule = {};
  const days = weekOrder(r.days);
  if (days.length >= 1 && days.length <= 6) out.days = days.join(',');
  for (const key of ['from', 'to', 'start', 'end'] as const) if (r[key]) out[key] = r[key];
  return Object.keys(out).length === 0 ? null : out;
}

/**
 * The rule a screen reads back from the manifest's `rules` entry. Anything that is not a text of
 * the expected kind is left out, so a damaged entry limits less rather than hiding a slide.
 */
export function ruleFromManifest(form: unknown): Rule | null {
  if (!form || typeof form !== 'object') return null;
  const entry = form as Record<string, unknown>;
  const rule: Rule = {};
  if (typeof entry.days === 'string') {
    const listed = entry.days.split(',').map((d) => d.trim().toLowerCase());
    const days = DAY_KEYS.filter((d) => listed.includes(d));
    if (days.length > 0) rule.days = days;
  }
  for (const key of ['from', 'to'] as const) {
    const v = entry[key];
    if (typeof v === 'string' && /^\d{2}:\d{2}$/.test(v) && Number(v.slice(0, 2)) < 24 && Number(v.slice(3)) < 60) rule[key] = v;
  }
  for (const key of ['start', 'end'] as const) {
    const v = entry[key];
    if (typeof v === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(v)) rule[key] = v;
  }
  return normaliseRule(rule);
}
