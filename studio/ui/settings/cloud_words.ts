// What the settings page says about the online room, the key and the service address.
import { byteSize, count } from '../../model/wording';

export const ROOM_WARN_PERCENT = 70;

/** The share of online room used, in whole percent, at most 100. */
export function roomPercent(used: number, limit: number): number {
  if (!(limit > 0)) return used > 0 ? 100 : 0;
  return Math.max(0, Math.min(100, Math.floor((used / limit) * 100)));
}

export interface RoomFigures {
  used: { bytes: number };
  limits: { bytes: number; file_bytes: number };
  poll_minutes: number;
}

export function technicalLine(ws: RoomFigures): string {
  return `Technical: ${byteSize(ws.used.bytes)} of ${byteSize(ws.limits.bytes)} used \u00B7 one file up to ${byteSize(ws.limits.file_bytes)} \u00B7 screens check in every ${count(ws.poll_minutes, 'minute')}.`;
}

/** The key box while hidden: the first six characters and 26 bullets. */
export function hiddenKey(key: string): string {
  return key.slice(0, 6) + '\u2022'.repeat(26);
}

export type KeyCheck = { state: 'empty' } | { state: 'bad' } | { state: 'same' } | { state: 'ok'; key: string };

/** What the pasted text is: nothing yet, not a key, the key already in use, or a key to take. */
export function checkPastedKey(text: string, current: string | null | undefined, isKey: (t: string) => boolean): KeyCheck {
  const key = text.trim();
  if (key === '') return { state: 'empty' };
  if (!isKey(key)) return { state: 'bad' };
  if (key === current) return { state: 'same' };
  return { state: 'ok', key };
}

export type AddressCheck = { ok: true; base: string } | { ok: false; message: string };


/**
 * Another service's address as the user typed it: HTTPS, or plain HTTP on 127.0.0.1 only (the one
 * plain address the program's content policy lets the page reach).
 * Answers the base that requests go to (no trailing slash), or why it cannot be used.
 */
export function checkServiceAddress(text: string): AddressCheck {
  const typed = text.trim();
  let url: URL;
  try {
    url = new URL(typed);
  } catch {
    return { ok: false, message: 'That is not a web address. It starts with https://' };
  }
  const local = url.protocol === 'http:' && url.hostname === '127.0.0.1';
  if (url.protocol !== 'https:' && !local) return { ok: false, message: 'Studio only sends over a safe connection: the address must start with https://' };
  if (url.username || url.password || url.search || url.hash) return { ok: false, message: 'Type only the address of the service, without a name, password or anything after ? or #.' };
  return { ok: true, base: `${url.origin}${url.pathname}`.replace(/\/+$/, '') };
}
