// Short messages put on a screen, and how long the studio counts one as standing.
import { count } from '../../model/wording';
import type { ScreenMessage } from '../../model/types';

export const MESSAGE_MAX = 100;
export const MESSAGE_MINUTES = [1, 5, 10] as const;
/** A screen picks a message up to two minutes late, so it also stands that much longer. */
export const MESSAGE_LATE_MS = 120_000;

/** The text sent: every run of white space made one space, trimmed. */
export function messageToSend(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}

export function minutesWord(minutes: number): string {
  return count(minutes, 'minute');
}

/** When the studio stops showing a message sent at `sentAt` for `minutes`. */
export function messageUntil(sentAt: number, minutes: number): number {
  return sentAt + minutes * 60_000 + MESSAGE_LATE_MS;
}

/** The message that stands on a screen now, if any. */
export function standingMessage(msgs: Record<string, ScreenMessage> | undefined, screenId: string, now: number): ScreenMessage | null {
  const m = msgs?.[screenId];
  return m && m.until > now ? m : null;
}

/** The local hour and two-digit minute, for "It goes away by itself by 14:05." */
export function clockTime(at: number): string {
  const d = new Date(at);
  return `${d.getHours()}:${String(d.getMinutes()).padStart(2, '0')}`;
}
