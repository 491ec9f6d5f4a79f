import { hasUnpublishedChanges, showDuration } from '../../model/document';
import type { LibraryEntry, Show } from '../../model/types';
import { count, longDuration, timeAgo } from '../../model/wording';

export type Tone = 'none' | 'warn' | 'ok';

/** The status line of a show card: its tone and words. */
export function showStatus(show: Show, now: number): { tone: Tone; text: string } {
  if (show.slides.length === 0) return { tone: 'none', text: 'Empty. Open it and add pictures.' };
  const p = show.published;
  if (!p) return { tone: 'none', text: 'Not on a screen yet' };
  if (hasUnpublishedChanges(show)) return { tone: 'warn', text: 'You changed it since. Your screen still has the old one.' };
  const ago = timeAgo(Math.max(0, now - p.at));
  if (p.via === 'cloud') return { tone: 'ok', text: `Sent to your screen ${ago}` };
  if (p.via === 'folder') return { tone: 'ok', text: `Saved to a folder ${ago}` };
  return { tone: 'ok', text: `Copied to a card or stick ${ago}` };
}

/** "3 slides · plays for 30 seconds", or "0 slides". */
export function showCount(show: Show, library: Record<string, LibraryEntry>): string {
  const n = count(show.slides.length, 'slide');
  return show.slides.length ? `${n} \u00B7 plays for ${longDuration(showDuration(show, library))}` : n;
}

export function publishLabel(show: Show): string {
  if (!show.published) return 'Put it on my screen';
  if (hasUnpublishedChanges(show)) return 'Update my screen';
  return 'Put it on again';
}
