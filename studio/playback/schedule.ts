// The playback engine shared by the studio's preview and the screen player: which slides play at a
// moment, which comes next and when, and how a change of slide fades. It knows nothing of the page
// or of the studio's store: it takes a list of slides and a clock.
import { DAY_KEYS, playsAt } from '../model/rules';
import type { DayKey, Rule } from '../model/types';

export interface PlayItem {
  id: string;
  kind: 'image' | 'video' | 'design';
  /** How long it stays; for a video, its length (it still plays to its end). */
  durationMs: number;
  rule?: Rule | null;
}

export interface PlayClock {
  now(): number;
}

/** Milliseconds a replaced slide stays under the new one after the fade has ended. */
export const FADE_CLEANUP_MS = 60;

/** The slides whose rules let them show at `moment`; all of them when there is no moment. */
export function playableAt<T extends PlayItem>(items: readonly T[], moment: Date | null): T[] {
  return moment ? items.filter((item) => playsAt(item.rule, moment)) : [...items];
}

/** Minutes past midnight of an "HH:MM" text; an empty or unreadable time counts as 12:00. */
function minutesOf(time: string): number {
  const m = /^(\d{1,2}):(\d{2})$/.exec(time.trim());
  if (!m || Number(m[1]) > 23 || Number(m[2]) > 59) return 12 * 60;
  return Number(m[1]) * 60 + Number(m[2]);
}

/**
 * The position of the first slide after `after` (wrapping round, `after` itself last) whose rule
 * lets it show at `moment`, or -1 when none does. With no moment every slide plays; `skip` leaves out
 * slides that cannot show now.
 */
export function nextPlayable(
  items: readonly PlayItem[],
  after: number,
  moment: Date | null,
  skip: (index: number) => boolean = () => false,
): number {
  const n = items.length;
  for (let step = 1; step <= n; step++) {
    const i = (((after + step) % n) + n) % n;
    if (skip(i)) continue;
    if (!moment || playsAt(items[i].rule, moment)) return i;
  }
  return -1;
}

/** The next date from `today` on (today included) that falls on `day`, at `time`. */
export function pretendMoment(day: DayKey, time: string, today: Date): Date {
  const todayKey = DAY_KEYS[(today.getDay() + 6) % 7];
  const ahead = (DAY_KEYS.indexOf(day) - DAY_KEYS.indexOf(todayKey) + 7) % 7;
  const minutes = minutesOf(time);
  return new Date(today.getFullYear(), today.getMonth(), today.getDate() + ahead, Math.floor(minutes / 60), minutes % 60);
}

/** The weekday key of a date, Monday first. */
export const dayKeyOf = (date: Date): DayKey => DAY_KEYS[(date.getDay() + 6) % 7];

/** Opacity of a slide fading in, `elapsed` ms after the change, over `transitionMs` (linear). */
export function fadeOpacity(elapsed: number, transitionMs: number): number {
  if (transitionMs <= 0) return 1;
  return Math.min(1, Math.max(0, elapsed / transitionMs));
}

/** Sum of the durations, in milliseconds. */
export const totalMs = (items: readonly PlayItem[]): number => items.reduce((sum, item) => sum + item.durationMs, 0);

/**
 * Where playback stands in a list of slides: the current one, whether it plays, and how long it has
 * been shown. Pictures and designs move on after their duration; a video moves on when told it
 * ended. After the last slide the first comes again; before the first, the last.
 */
export class Playback<T extends PlayItem = PlayItem> {
  private at = 0;
  private shownSince: number;
  private pausedAt: number | null = null;
  private ended = false;

  constructor(
    readonly items: readonly T[],
    private readonly clock: PlayClock,
    startId: string | null = null,
  ) {
    const i = startId === null ? -1 : items.findIndex((item) => item.id === startId);
    this.at = Math.max(0, i);
    this.shownSince = clock.now();
  }

  get index(): number {
    return this.at;
  }

  get current(): T | undefined {
    return this.items[this.at];
  }

  get playing(): boolean {
    return this.pausedAt === null;
  }

  /** Milliseconds the current slide has been shown while playing. */
  elapsed(): number {
    return (this.pausedAt ?? this.clock.now()) - this.shownSince;
  }

  /** How far the current slide is through its duration, 0 to 1. */
  progress(): number {
    const item = this.current;
    if (!item || item.durationMs <= 0) return 0;
    return Math.min(1, this.elapsed() / item.durationMs);
  }

  /** Whether the current slide's time is over: a video once it ended, anything else after its duration. */
  due(): boolean {
    const item = this.current;
    if (!item || !this.playing || this.items.length === 0) return false;
    return item.kind === 'video' ? this.ended : this.elapsed() >= item.durationMs;
  }

  /** Moves on when the current slide is due; answers whether it did. */
  tick(): boolean {
    if (!this.due()) return false;
    this.next();
    return true;
  }

  goTo(index: number): void {
    const n = this.items.length;
    if (n === 0) return;
    this.at = ((index % n) + n) % n;
    this.restart();
  }

  next(): void {
    this.goTo(this.at + 1);
  }

  previous(): void {
    this.goTo(this.at - 1);
  }

  /** The current slide is now on screen: its time counts from here, not from when it was chosen. */
  shown(): void {
    this.restart();
  }

  /** The video of the current slide reached its end (or could not play). */
  videoEnded(): void {
    this.ended = true;
  }

  pause(): void {
    if (this.pausedAt === null) this.pausedAt = this.clock.now();
    this.restart();
  }

  play(): void {
    this.pausedAt = null;
    this.restart();
  }

  /** The current slide's time starts again from now. */
  private restart(): void {
    const now = this.clock.now();
    this.shownSince = now;
    if (this.pausedAt !== null) this.pausedAt = now;
    this.ended = false;
  }
}
