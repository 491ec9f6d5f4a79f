// Slide file names of a show package. No DOM here: the screen player reads the same names.
import { slideDisplayName, slideDuration } from '../model/document';
import type { LibraryEntry, Show } from '../model/types';

const NAME_MAX = 40;

/** A name safe on every card file system: plain a-z, 0-9 and single dashes, at most 40 characters. */
export function cleanName(text: string | null | undefined, fallback: string): string {
  let s = (text ?? '').normalize('NFKD').replace(/[\u0300-\u036f]/g, '');
  s = s.toLowerCase();
  s = s.replace(/\.[a-z0-9]{2,5}$/, '');
  s = s.replace(/[^a-z0-9]+/g, '-');
  s = s.replace(/^-+|-+$/g, '');
  s = s.slice(0, NAME_MAX).replace(/-+$/, '');
  return s === '' ? fallback : s;
}

/** Seconds with at most one decimal and no trailing ".0": 10, 7.5. */
export function secondsWord(seconds: number): string {
  const tenths = Math.round(seconds * 10);
  return tenths % 10 === 0 ? String(tenths / 10) : (tenths / 10).toFixed(1);
}

/** One name per slide in play order: "004-opening-video.mp4", "002-menu_7.5s.jpg". */
export function slideFileNames(show: Show, library: Record<string, LibraryEntry>): string[] {
  return show.slides.map((slide, i) => {
    const n = String(i + 1).padStart(3, '0');
    if (slide.type === 'video') return `${n}-${cleanName(slideDisplayName(slide, library), 'video')}.mp4`;
    const s = cleanName(slideDisplayName(slide, library), 'slide');
    return `${n}-${s}_${secondsWord(slideDuration(show, slide, library))}s.jpg`;
  });
}
