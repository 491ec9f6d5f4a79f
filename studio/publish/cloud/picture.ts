// A screen's picture of what it showed: how old it reads, and waiting for a fresh one after asking.
import { quoted } from './status';
import type { CloudScreen } from './types';

/** How long the studio waits for a screen to send the picture it was asked for. */
export const LOOK_WAIT_MS = 20_000;
/** How often the list is looked at meanwhile. */
export const LOOK_POLL_MS = 1_000;

/** The picture's time as milliseconds, or null when there is none. */
export function pictureTime(screen: Pick<CloudScreen, 'picture'> | undefined): number | null {
  const at = screen?.picture?.at;
  if (typeof at !== 'string') return null;
  const t = Date.parse(at);
  return Number.isNaN(t) ? null : t;
}

/** For the line under a picture: "just now", "2 min ago", "3 hours ago", "yesterday". Whole units, never rounded up. */
export function pictureAge(spanMs: number): string {
  const minutes = Math.floor(Math.max(0, spanMs) / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return hours === 1 ? '1 hour ago' : `${hours} hours ago`;
  const days = Math.floor(hours / 24);
  return days === 1 ? 'yesterday' : `${days} days ago`;
}

/** What a screen reader says for the picture. */
export function pictureAlt(name: string, age: string): string {
  return `What ${quoted(name)} showed ${age}`;
}

export function lookFailedText(name: string): string {
  return `${quoted(name)} did not send a picture within 20 seconds. It may be switched off or not on the internet. Try again in a minute.`;
}

export interface LookWait {
  /** Asks the screen for a fresh picture; a failure ends the wait with its error. */
  ask(): Promise<void>;
  /** The screen as the service lists it now; undefined when the list could not be had this time. */
  listed(): Promise<Pick<CloudScreen, 'picture'> | undefined>;
  now(): number;
  sleep(ms: number): Promise<void>;
  /** True once nobody waits any more (the card went away). */
  stopped?(): boolean;
}

export type LookResult = 'fresh' | 'no_answer' | 'stopped';

/**
 * Asks for a fresh picture, then looks at the list every second until its picture is newer than
 * the one there was when it asked, for at most twenty seconds. The service's times are compared with
 * each other only, so a computer whose clock is off waits just as well.
 */
export async function lookNow(before: number | null, wait: LookWait): Promise<LookResult> {
  const deadline = wait.now() + LOOK_WAIT_MS;
  await wait.ask();
  for (;;) {
    if (wait.stopped?.()) return 'stopped';
    const left = deadline - wait.now();
    if (left <= 0) return 'no_answer';
    await wait.sleep(Math.min(LOOK_POLL_MS, left));
    if (wait.stopped?.()) return 'stopped';
    const at = pictureTime(await wait.listed().catch(() => undefined));
    if (at !== null && (before === null || at > before)) return 'fresh';
  }
}
