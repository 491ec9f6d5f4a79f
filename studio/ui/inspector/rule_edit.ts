// Edits the rule editor makes to a slide's rule. Every edit keeps the rule marked open, so the
// fields stay in view while the user empties them.
import { DAY_KEYS, hasLimits } from '../../model/rules';
import type { DayKey, Rule } from '../../model/types';

/** "Only at certain times" is on while the rule limits anything or is marked open. */
export const certainTimes = (rule: Rule | null | undefined): boolean => !!rule && (hasLimits(rule) || !!rule.open);

/** The days shown as marked: all seven when the rule names none. */
export function markedDays(rule: Rule | null | undefined): DayKey[] {
  const days = Array.isArray(rule?.days) ? rule!.days : [];
  return days.length === 0 ? [...DAY_KEYS] : DAY_KEYS.filter((d) => days.includes(d));
}

/** Pressing a day toggles it; all seven or none stored as no day limit, else the days in week order. */
export function toggleDay(rule: Rule | null | undefined, day: DayKey): DayKey[] {
  const marked = new Set(markedDays(rule));
  if (marked.has(day)) marked.delete(day);
  else marked.add(day);
  if (marked.size === 0 || marked.size === DAY_KEYS.length) return [];
  return DAY_KEYS.filter((d) => marked.has(d));
}

export type RuleField = 'from' | 'to' | 'start' | 'end';

/** The rule with one field set, or removed when emptied; always marked open. */
export function withField(rule: Rule | null | undefined, field: RuleField, value: string): Rule {
  const next: Rule = { ...(rule ?? {}), open: true };
  if (value) next[field] = value;
  else delete next[field];
  return next;
}

export function withDays(rule: Rule | null | undefined, days: DayKey[]): Rule {
  return { ...(rule ?? {}), open: true, days };
}
