// What a screen played today, from the hours it reported: a strip of its opening hours (playing,
// dark, off, still to come) and the slides it showed most. No DOM here.
import { slideFileNames } from '../names';
import { slideDisplayName } from '../../model/document';
import { hasLimits } from '../../model/rules';
import type { LibraryEntry, NightHours, Show } from '../../model/types';
import { clockWords, litSince } from './quiet';

/** One hour as the service keeps it: its start, seconds dark, and each slide file's seconds. */
export interface PlayedHour {
  hour: string;
  dark: number;
  slides: Record<string, number>;
}

/** A stretch of the strip, in seconds of each kind. */
export interface StripCell {
  start: number;
  end: number;
  playing: number;
  dark: number;
  off: number;
  /** Not come yet, or before the screen was connected. */
  later: number;
}

export interface Today {
  from: number;
  to: number;
  cells: StripCell[];
  playing: number;
  dark: number;
  off: number;
  /** The slide files that played most, most first, with their seconds. */
  top: Array<{ file: string; seconds: number }>;
}

const HOUR_MS = 3_600_000;
const DAY_MS = 24 * HOUR_MS;

/** The hours read defensively: an entry that is not one is left out. */
export function readPlayed(raw: unknown): PlayedHour[] {
  const hours = raw && typeof raw === 'object' ? (raw as { hours?: unknown }).hours : null;
  if (!Array.isArray(hours)) return [];
  const out: PlayedHour[] = [];
  for (const h of hours) {
    if (!h || typeof h !== 'object') continue;
    const { hour, dark, slides } = h as Record<string, unknown>;
    if (typeof hour !== 'string' || Number.isNaN(Date.parse(hour))) continue;
    const clean: Record<string, number> = {};
    if (slides && typeof slides === 'object')
      for (const [file, s] of Object.entries(slides as Record<string, unknown>)) if (typeof s === 'number' && s > 0) clean[file] = s;
    out.push({ hour, dark: typeof dark === 'number' && dark > 0 ? dark : 0, slides: clean });
  }
  return out;
}

/**
 * The screen's opening hours of today, by this computer's clock: from the show's `on` to its `off`
 * (across midnight when `off` comes first), or the whole day without night hours. While it is dark
 * for the night, the opening hours that ended last.
 */
export function openingHours(hours: NightHours | null | undefined, now: number): { from: number; to: number } {
  const lit = litSince(hours, now);
  if (lit === -Infinity || !hours) {
    const d = new Date(now);
    d.setHours(0, 0, 0, 0);
    const from = d.getTime();
    d.setDate(d.getDate() + 1);
    return { from, to: d.getTime() };
  }
  const [onH, onM] = hours.on.split(':').map(Number);
  const [offH, offM] = hours.off.split(':').map(Number);
  const span = (((offH * 60 + offM - (onH * 60 + onM)) % 1440) + 1440) % 1440;
  if (lit !== null) return { from: lit, to: lit + span * 60_000 };
  // Dark now: the last opening hours, which began today or yesterday.
  let from = new Date(now);
  from.setHours(onH, onM, 0, 0);
  if (from.getTime() + span * 60_000 > now) from = new Date(from.getTime() - DAY_MS);
  return { from: from.getTime(), to: from.getTime() + span * 60_000 };
}

/**
 * What the reported hours say of [from, to) up to `now`, cell by cell of whole hours. Time before
 * `since` (when the screen was connected) is not counted as off: there was no screen to be off. What
 * the screen reported from before then still counts.
 */
export function today(played: readonly PlayedHour[], span: { from: number; to: number }, now: number, since = -Infinity): Today {
  const byStart = new Map<number, PlayedHour>();
  for (const h of played) byStart.set(Date.parse(h.hour), h);
  const cells: StripCell[] = [];
  const seconds = new Map<string, number>();
  let at = span.from;
  while (at < span.to) {
    // Cells end on the hour, so that each stands for (part of) one reported hour.
    const hourStart = at - (((at % HOUR_MS) + HOUR_MS) % HOUR_MS);
    const end = Math.min(span.to, hourStart + HOUR_MS);
    const length = (end - at) / 1000;
    const passed = Math.max(0, Math.min(end, now) - at) / 1000;
    // What the screen reported counts even from before it was connected (it was on, perhaps playing a
    // card); only the time it did not account for after that is off.
    const connected = Math.max(0, Math.min(end, now) - Math.max(at, since)) / 1000;
    const h = byStart.get(hourStart) ?? findHour(played, at);
    // Part of a reported hour counts its share (an opening at 8:30 takes half of 8:00's hour).
    const share = h ? length / 3600 : 0;
    let playing = 0;
    if (h) {
      for (const [file, s] of Object.entries(h.slides)) {
        playing += s * share;
        seconds.set(file, (seconds.get(file) ?? 0) + s * share);
      }
    }
    const dark = h ? h.dark * share : 0;
    const seen = Math.min(passed, playing + dark);
    const scale = playing + dark > 0 ? seen / (playing + dark) : 0;
    const off = Math.max(0, Math.min(connected, passed - seen));
    cells.push({ start: at, end, playing: playing * scale, dark: dark * scale, off, later: length - seen - off });
    at = end;
  }
  const sum = (k: 'playing' | 'dark' | 'off') => cells.reduce((n, c) => n + c[k], 0);
  const top = [...seconds.entries()]
    .filter(([, s]) => s >= 30)
    .sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1))
    .slice(0, 3)
    .map(([file, s]) => ({ file, seconds: s }));
  return { from: span.from, to: span.to, cells, playing: sum('playing'), dark: sum('dark'), off: sum('off'), top };
}

/** A screen in a time zone whose hours begin at half past: the reported hour that holds `at`. */
function findHour(played: readonly PlayedHour[], at: number): PlayedHour | undefined {
  return played.find((h) => {
    const start = Date.parse(h.hour);
    return start <= at && at < start + HOUR_MS;
  });
}

/** "3 h 20 min", "45 min", "under a minute". */
export function stretchWords(seconds: number): string {
  const minutes = Math.round(seconds / 60);
  if (minutes < 1) return 'under a minute';
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (h === 0) return `${m} min`;
  return m === 0 ? `${h} h` : `${h} h ${m} min`;
}

/** The strip in words, for screen readers and as its tooltip. */
export function todayWords(t: Today, now: number): string {
  const until = now < t.to ? 'now' : clockWords(t.to);
  const parts = [`playing ${stretchWords(t.playing)}`];
  if (t.dark >= 30) parts.push(`dark ${stretchWords(t.dark)}`);
  if (t.off >= 30) parts.push(`off ${stretchWords(t.off)}`);
  return `Today from ${clockWords(t.from)} until ${until}: ${parts.join(', ')}.`;
}

/**
 * What a slide file is called in this studio: the slide's own name when `show` is the show the screen
 * plays, else the words in the file's name ("002-happy-hour_8s.jpg" is "Happy hour").
 */
export function slideNameOf(file: string, show: Show | null, library: Record<string, LibraryEntry>): string {
  if (show) {
    const index = slideFileNames(show, library).indexOf(file);
    if (index >= 0) return slideDisplayName(show.slides[index], library);
  }
  const words = file
    .replace(/^\d+-/, '')
    .replace(/(_\d+(\.\d+)?s)?\.[a-z0-9]+$/i, '')
    .replace(/-+/g, ' ')
    .trim();
  return words ? words[0].toUpperCase() + words.slice(1) : 'A slide';
}

/** How far back a slide that never played is looked for. */
export const UNPLAYED_DAYS = 7;

/** A slide of the show that never played on a screen that had the show all that time. */
export interface Unplayed {
  slideId: string;
  /** Its place in the show, from 0. */
  index: number;
  screen: string;
}

/**
 * The show's slides with a rule that did not play for a second on a screen that has had the show
 * for the last seven days and did play other slides of it meanwhile (a screen that was off all
 * week says nothing of the rules). `since` is when the screen took the show.
 */
export function unplayedSlides(
  show: Show,
  library: Record<string, LibraryEntry>,
  screens: ReadonlyArray<{ name: string; since: number; hours: readonly PlayedHour[] }>,
  now: number,
): Unplayed[] {
  const from = now - UNPLAYED_DAYS * DAY_MS;
  const files = slideFileNames(show, library);
  const found: Unplayed[] = [];
  for (const screen of screens) {
    if (screen.since > from) continue;
    const seconds = new Map<string, number>();
    for (const h of screen.hours) {
      const start = Date.parse(h.hour);
      if (start + HOUR_MS <= from || start > now) continue;
      for (const [file, s] of Object.entries(h.slides)) seconds.set(file, (seconds.get(file) ?? 0) + s);
    }
    if (!files.some((f) => (seconds.get(f) ?? 0) > 0)) continue;
    show.slides.forEach((slide, index) => {
      if (!hasLimits(slide.rule) || (seconds.get(files[index]) ?? 0) > 0) return;
      if (found.some((u) => u.slideId === slide.id)) return;
      found.push({ slideId: slide.id, index, screen: screen.name });
    });
  }
  return found.sort((a, b) => a.index - b.index);
}
