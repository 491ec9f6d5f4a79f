// What a screen's record means to the person looking at it.
import { timeAgo } from '../../model/wording';
import type { CloudScreen } from './types';

/** "unknown": the list could not be looked at again, so what it says may be old. */
export type Tone = 'ok' | 'busy' | 'off' | 'new' | 'wait' | 'unknown';

export interface ScreenStatus {
  tone: Tone;
  label: string;
  hint?: string;
  online: boolean;
  /** It plays the last show sent to it. */
  playing: boolean;
  /** It has never reported. */
  fresh: boolean;
}

export const ONLINE_MS = 720_000;
export const ANSWER_WAIT_MS = 300_000;

/** A screen's name as the studio's sentences quote it. */
export const quoted = (name: string) => `\u201C${name}\u201D`;

function timeOf(text: string | null | undefined): number | null {
  if (typeof text !== 'string') return null;
  const t = Date.parse(text);
  return Number.isNaN(t) ? null : t;
}

export function screenStatus(screen: CloudScreen, now: number): ScreenStatus {
  const heard = timeOf(screen.seen?.at);
  const online = heard !== null && now - heard < ONLINE_MS;
  const published = screen.published ?? null;
  const playsSent = published !== null && screen.seen?.playing === published.version;
  const label = published?.name ? quoted(published.name) : 'your show';

  if (heard !== null && online) {
    const state = screen.seen?.state;
    if (state === 'card')
      return {
        tone: 'ok',
        label: 'Connected \u00B7 playing from a card that is plugged into it',
        hint: 'Take the card out and it goes back to the show you send from here.',
        online,
        playing: false,
        fresh: false,
      };
    if (state === 'off') return { tone: 'ok', label: 'Connected \u00B7 switched to dark for the night', online, playing: playsSent, fresh: false };
    if (published && playsSent) return { tone: 'ok', label: `Connected \u00B7 showing ${label}`, online, playing: true, fresh: false };
    if (published)
      return { tone: 'busy', label: `Connected \u00B7 getting ${label} now`, hint: 'This takes a minute or two.', online, playing: false, fresh: false };
    return { tone: 'ok', label: 'Connected \u00B7 waiting for its first show', online, playing: false, fresh: false };
  }
  if (heard !== null)
    return {
      tone: 'off',
      label: `Not connected \u00B7 last heard from it ${timeAgo(now - heard)}`,
      hint: 'It keeps playing what it has. Check that it is switched on and its internet works.',
      online: false,
      playing: playsSent,
      fresh: false,
    };
  const never = { online: false, playing: false, fresh: true };
  if (screen.linked === 'card')
    return {
      tone: 'new',
      label: 'Waiting for you to put the connect card in the screen',
      hint: 'Plug the card into the screen for one minute. The screen must be on the internet.',
      ...never,
    };
  const created = timeOf(screen.created);
  if (created !== null && now - created > ANSWER_WAIT_MS)
    return { tone: 'wait', label: 'Connected, but the screen has not answered yet', hint: 'Check that the screen is switched on and on the internet.', ...never };
  return { tone: 'new', label: 'Connected just now', hint: 'In a few seconds this page says what it is playing.', ...never };
}

/**
 * The status while the service cannot be asked: the list on show is from an earlier look, so the
 * card says when the screen was last heard of instead of claiming it is connected now.
 */
export function unheardStatus(screen: CloudScreen, now: number): ScreenStatus {
  const known = screenStatus(screen, now);
  const heard = timeOf(screen.seen?.at);
  const hint = 'Studio cannot look at your screens right now. The screen keeps playing what it has.';
  if (heard === null) return { ...known, tone: 'unknown', label: 'Not heard from yet', hint };
  const published = screen.published ?? null;
  const was = known.playing && published ? ` \u00B7 it was showing ${published.name ? quoted(published.name) : 'your show'}` : '';
  return { ...known, tone: 'unknown', label: `Last heard from it ${timeAgo(now - heard)}${was}`, hint };
}
