// Wordings and choices of My screens that need no page.
import type { SentRecord, Show } from '../../model/types';

export const quoted = (text: string): string => `\u201C${text}\u201D`;

/** A name longer than `max` is cut to one less and followed by an ellipsis. */
export function cutName(name: string, max: number): string {
  return name.length > max ? `${name.slice(0, max - 1)}\u2026` : name;
}

/** The show to put back on a screen: the one sent before the last, while it still has slides. */
export function putBackShow(sent: SentRecord[] | undefined, shows: readonly Show[]): Show | null {
  const [last, before] = sent ?? [];
  if (!last || !before || before.showId === last.showId) return null;
  const show = shows.find((s) => s.id === before.showId);
  return show && show.slides.length > 0 ? show : null;
}
