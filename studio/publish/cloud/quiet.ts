// A screen that should be playing and has not reported for a while is "quiet": its owner should
// know before a customer does. Night hours are the show's own: dark on purpose is not quiet.
import type { NightHours, ProjectDocument, Show } from '../../model/types';
import { quoted } from './status';
import type { CloudScreen, WorkspaceInfo } from './types';

export const DEFAULT_QUIET_MINUTES = 15;

/** The service's setting, or the default when it names none that makes sense. */
export function quietMinutesOf(info: Partial<Pick<WorkspaceInfo, 'quiet_minutes'>> | null | undefined): number {
  const n = info?.quiet_minutes;
  return typeof n === 'number' && Number.isFinite(n) && n > 0 ? n : DEFAULT_QUIET_MINUTES;
}

const HHMM = /^([01]\d|2[0-3]):([0-5]\d)$/;

function minutesOf(time: string): number | null {
  const m = HHMM.exec(time);
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

/** `at`'s local day at the given minute of the day, `dayShift` days on. */
function atMinute(at: number, minute: number, dayShift = 0): number {
  const d = new Date(at);
  d.setDate(d.getDate() + dayShift);
  d.setHours(Math.floor(minute / 60), minute % 60, 0, 0);
  return d.getTime();
}

/**
 * Since when the screen should have been lit without a break, at `now` (local time): -Infinity
 * without night hours (always on), null while it is dark for the night. The screen is lit from `on`
 * until `off`; an `off` earlier than `on` runs past midnight, the same as the player reads them.
 */
export function litSince(hours: NightHours | null | undefined, now: number): number | null {
  const on = hours ? minutesOf(hours.on) : null;
  const off = hours ? minutesOf(hours.off) : null;
  if (on === null || off === null || on === off) return -Infinity;
  const d = new Date(now);
  const minute = d.getHours() * 60 + d.getMinutes();
  if (on < off) return minute >= on && minute < off ? atMinute(now, on) : null;
  if (minute >= on) return atMinute(now, on);
  return minute < off ? atMinute(now, on, -1) : null;
}

/** The show the screen plays, as far as this studio knows it: by its version, else the last one sent. */
export function showOfScreen(screen: Pick<CloudScreen, 'id' | 'published'>, doc: Pick<ProjectDocument, 'shows' | 'prefs'>): Show | null {
  const version = screen.published?.version;
  const byVersion = version ? doc.shows.find((s) => s.published?.version === version) : undefined;
  const lastSent = doc.prefs.sent?.[screen.id]?.[0]?.showId;
  return byVersion ?? (lastSent ? doc.shows.find((s) => s.id === lastSent) : undefined) ?? null;
}

/** The night hours of the show the screen plays, as far as this studio knows that show. */
export function hoursOfScreen(screen: Pick<CloudScreen, 'id' | 'published'>, doc: Pick<ProjectDocument, 'shows' | 'prefs'>): NightHours | null {
  return showOfScreen(screen, doc)?.hours ?? null;
}

/**
 * The time of the screen's last report when it is quiet now, else null. Quiet: it should have been
 * lit for `quietMinutes` since its last report (counting from the morning's light, so a screen
 * switched off for the night is given the same time to wake up) and has said nothing meanwhile.
 * A screen that never reported is not quiet: it has its own status.
 */
export function quietSince(screen: Pick<CloudScreen, 'seen'>, hours: NightHours | null, quietMinutes: number, now: number): number | null {
  const heard = typeof screen.seen?.at === 'string' ? Date.parse(screen.seen.at) : NaN;
  if (Number.isNaN(heard)) return null;
  const lit = litSince(hours, now);
  if (lit === null) return null;
  return now - Math.max(heard, lit) >= quietMinutes * 60_000 ? heard : null;
}

/** The hour and minute in this computer's own way of writing times. */
export function clockWords(at: number): string {
  return new Date(at).toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
}

export function quietText(name: string, since: number): string {
  return `${quoted(name)} has been quiet since ${clockWords(since)}. Check that it is switched on and on the internet.`;
}
