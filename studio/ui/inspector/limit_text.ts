// What a time or date box may store. They are plain text boxes (WebKitGTK's own time field takes
// no typed digits), and the rules and night hours compare these texts as they stand, so only
// well-formed ones are kept.

/** "HH:MM" for a time of day typed as 9, 930, 9:30 or 09.30; empty for empty; null when it is no time. */
export function settleTime(typed: string): string | null {
  const text = typed.trim();
  if (text === '') return '';
  const m = /^(\d{1,2})(?:[:.h]?(\d{2}))?$/.exec(text);
  if (!m) return null;
  const hours = Number(m[1]);
  const minutes = m[2] ?? '00';
  if (hours > 23 || Number(minutes) > 59) return null;
  return `${String(hours).padStart(2, '0')}:${minutes}`;
}

/** "YYYY-MM-DD" for a real calendar day; empty for empty; null otherwise. */
export function settleDate(typed: string): string | null {
  const text = typed.trim();
  if (text === '') return '';
  const m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(text);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const when = new Date(Date.UTC(year, month - 1, day));
  if (when.getUTCFullYear() !== year || when.getUTCMonth() !== month - 1 || when.getUTCDate() !== day) return null;
  return `${m[1]}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}
