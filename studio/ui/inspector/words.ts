// How the words boxes are ordered, labelled and sized.
import type { DesignElement, TextElement } from '../../model/types';

type Box = Pick<DesignElement, 'x' | 'y' | 'w' | 'h'>;

/**
 * Reading order: by the top edge, except that boxes whose tops differ by less than half the
 * smaller height stand on one line and are read left to right.
 */
export function readingOrder<T extends Box>(boxes: readonly T[]): T[] {
  const byTop = [...boxes].sort((a, b) => a.y - b.y);
  const lines: T[][] = [];
  for (const box of byTop) {
    const line = lines[lines.length - 1];
    const first = line?.[0];
    if (first && Math.abs(box.y - first.y) < Math.min(box.h, first.h) / 2) line.push(box);
    else lines.push([box]);
  }
  return lines.flatMap((line) => line.sort((a, b) => a.x - b.x));
}

const OLD_ROLES: Record<string, string> = {
  'Big words': 'Title',
  'Small line': 'Line above the title',
  Words: 'More words',
};

export const roleLabel = (role: string | undefined): string => (role ? OLD_ROLES[role] ?? role : 'More words');

/** As many rows as the words have lines, from 1 to 5. */
export const rowsFor = (text: string | undefined): number => Math.min(5, Math.max(1, (text ?? '').split('\n').length));

export function wordsHint(texts: readonly TextElement[]): string {
  if (texts.length === 0) return 'This slide has no words yet.';
  return texts.some((t) => t.ex) ? 'Type your own words in the boxes below.' : 'Click a box to change its words.';
}

/** x or y that centres a box of `size` in `room`. */
export const centred = (room: number, size: number): number => Math.round((room - size) / 2);

/** The largest round-corner radius a box offers: half its smaller side, rounded. */
export const cornerMax = (box: { w: number; h: number }): number => Math.round(Math.min(box.w, box.h) / 2);

/** Whether a picture's shape differs from the show's enough to leave empty space around it. */
export const shapeDiffers = (picture: { w: number; h: number }, show: { w: number; h: number }): boolean =>
  picture.w > 0 && picture.h > 0 && Math.abs(picture.w / picture.h - show.w / show.h) >= 0.012;
