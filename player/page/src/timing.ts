// What the screen shows at a moment: dark for the night, dark because no slide is set to show, or
// the next slide. A clock that cannot be right (a box without a battery clock after a power cut)
// plays the whole show rather than go dark or hide slides. No DOM here.
import { nextPlayable } from '../../../studio/playback/schedule';
import type { ShowItem, ShowSettings } from './show';
import { builtAt } from './show';

/** The clock is believable when it is not earlier than the last known good time nor the show's making. */
export function clockTrusted(now: number, lastGood: number | null, madeAt: number | null): boolean {
  if (lastGood !== null && now < lastGood) return false;
  if (madeAt !== null && now < madeAt) return false;
  return true;
}

const minutesOf = (time: string): number => Number(time.slice(0, 2)) * 60 + Number(time.slice(3, 5));

/** Whether night hours make the screen dark at `moment` (local time): dark from `off` until `on`. */
export function isNight(schedule: ShowSettings['schedule'], moment: Date): boolean {
  if (!schedule) return false;
  const on = minutesOf(schedule.on);
  const off = minutesOf(schedule.off);
  if (on === off) return false;
  const now = moment.getHours() * 60 + moment.getMinutes();
  const light = on < off ? now >= on && now < off : now >= on || now < off;
  return !light;
}

export type Dark = 'night' | 'nothing';

export interface Turn {
  /** Why the screen is dark, or null when `next` plays. */
  dark: Dark | null;
  /** Position of the slide to show next; -1 when dark. */
  next: number;
}

/**
 * The slide after position `after` (-1: from the start) that may show at `now`, or why the screen
 * is dark. `skip` leaves out slides that cannot be shown (a file that failed to open).
 */
export function nextTurn(
  items: readonly ShowItem[],
  settings: ShowSettings,
  after: number,
  now: number,
  lastGood: number | null,
  skip: (item: ShowItem) => boolean = () => false,
): Turn {
  const trusted = clockTrusted(now, lastGood, builtAt(settings.version));
  const moment = trusted ? new Date(now) : null;
  if (moment && isNight(settings.schedule, moment)) return { dark: 'night', next: -1 };
  const next = nextPlayable(items, after, moment, (i) => skip(items[i]));
  return next < 0 ? { dark: 'nothing', next: -1 } : { dark: null, next };
}
