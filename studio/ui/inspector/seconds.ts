// The seconds chooser's values, and how a slide's own time follows the show's.
import { showSeconds } from '../../model/document';
import type { Show } from '../../model/types';

export const SECOND_CHIPS = [5, 10, 15, 30] as const;
export const SECONDS_RANGE = { min: 1, max: 3600, step: 1 } as const;

export const isChip = (value: number): boolean => (SECOND_CHIPS as readonly number[]).includes(value);

/** What the slide panel shows: the slide's own seconds, else the show's, else 10. */
export function slideSecondsShown(show: Show, slide: { seconds?: number | null }): number {
  return slide.seconds || showSeconds(show);
}

/** The slide's own value for a chosen time: none when it equals the show's, so the slide follows the show. */
export const ownSeconds = (show: Show, chosen: number): number | null => (chosen === showSeconds(show) ? null : chosen);
