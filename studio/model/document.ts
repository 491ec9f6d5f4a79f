// The project document: defaults, makers of new records and the values derived from them.

import { newShowId, newSlideId } from './ids';
import type {
  DesignDoc,
  DesignSlide,
  ImageSlide,
  LibraryEntry,
  PictureFit,
  Prefs,
  ProjectDocument,
  ScreenSize,
  Show,
  Slide,
  VideoSlide,
} from './types';

export const FORMAT_VERSION = 1;
export const DEFAULT_SECONDS = 10;
export const DEFAULT_TRANSITION_MS = 600;
export const DEFAULT_THEME = 'ink';
export const DEFAULT_TRADE = 'other';
export const SHOW_NAME_MAX = 60;
export const SLIDE_NAME_MAX = 40;
/** A change within this long after a publication still counts as published. */
export const PUBLISH_GRACE_MS = 1500;

export function defaultPrefs(): Prefs {
  return { welcomed: false, cloudBase: '' };
}

export function emptyDocument(): ProjectDocument {
  return { v: FORMAT_VERSION, shows: [], screens: [], library: {}, workspace: null, prefs: defaultPrefs() };
}

// ---------------------------------------------------------------- screen sizes

export const SCREEN_SIZES: readonly ScreenSize[] = [
  { id: 'p1080', label: 'Tall', sub: 'Like a poster', tall: true, small: false, w: 1080, h: 1920 },
  { id: 'l1080', label: 'Wide', sub: 'Like a TV', tall: false, small: false, w: 1920, h: 1080 },
  { id: 'p800', label: 'Tall', sub: 'Small table-top screen', tall: true, small: true, w: 800, h: 1280 },
  { id: 'l800', label: 'Wide', sub: 'Small table-top screen', tall: false, small: true, w: 1280, h: 800 },
];

export function screenSizeFor(tall: boolean, small: boolean): ScreenSize {
  return SCREEN_SIZES.find((s) => s.tall === tall && s.small === small) ?? SCREEN_SIZES[0];
}

export function screenSizeById(id: string | undefined): ScreenSize {
  return SCREEN_SIZES.find((s) => s.id === id) ?? SCREEN_SIZES[0];
}

export function screenSizeOfShow(show: { w: number; h: number }): ScreenSize | undefined {
  return SCREEN_SIZES.find((s) => s.w === show.w && s.h === show.h);
}

/** A square show counts as tall. */
export function isTall(show: { w: number; h: number }): boolean {
  return show.h >= show.w;
}

// ---------------------------------------------------------------- makers

export function unnamedShowName(doc: ProjectDocument): string {
  return doc.shows.length === 0 ? 'My first show' : `Show ${doc.shows.length + 1}`;
}

/** A show with the defaults; the new-show operation adds `theme` and sets `trade`. */
export function newShow(name = 'My first show', w = 1080, h = 1920, now: number = Date.now()): Show {
  return {
    id: newShowId(),
    name,
    w,
    h,
    slides: [],
    trade: DEFAULT_TRADE,
    seconds: DEFAULT_SECONDS,
    transition_ms: DEFAULT_TRANSITION_MS,
    videoFit: 'contain',
    sound: false,
    hours: null,
    rotate: 0,
    pin: '',
    created: now,
    updated: now,
    published: null,
  };
}

export function pictureSlide(media: string, fit: PictureFit = 'blur'): ImageSlide {
  return { id: newSlideId(), type: 'image', media, fit, bg: '#000000', seconds: null, rule: null, name: '' };
}

export function videoSlide(media: string): VideoSlide {
  return { id: newSlideId(), type: 'video', media, rule: null, name: '' };
}

export function designedSlide(doc: DesignDoc, name = ''): DesignSlide {
  return { id: newSlideId(), type: 'design', doc, name, seconds: null, rule: null };
}

// ---------------------------------------------------------------- reading with defaults

export const showTheme = (show: { theme?: string }): string => show.theme || DEFAULT_THEME;
export const showTrade = (show: { trade?: string }): string => show.trade || DEFAULT_TRADE;
/** The show's seconds per slide; 0 or absent reads as 10. */
export const showSeconds = (show: { seconds?: number }): number => (show.seconds ? show.seconds : DEFAULT_SECONDS);
export const showTransition = (show: { transition_ms?: number }): number =>
  typeof show.transition_ms === 'number' ? show.transition_ms : DEFAULT_TRANSITION_MS;
export const showVideoFit = (show: { videoFit?: string }): 'contain' | 'cover' => (show.videoFit === 'cover' ? 'cover' : 'contain');
export const docTheme = (doc: { theme?: string }): string => doc.theme || DEFAULT_THEME;

// ---------------------------------------------------------------- derived values

/** Library keys the show uses: slide media, background pictures and picture boxes. */
export function mediaReferences(show: Show): Set<string> {
  const keys = new Set<string>();
  const add = (key: unknown) => {
    if (typeof key === 'string' && key !== '') keys.add(key);
  };
  for (const slide of show.slides ?? []) {
    if (slide.type === 'design') {
      const doc = slide.doc;
      if (doc?.bg?.type === 'image') add(doc.bg.media);
      for (const el of doc?.els ?? []) if (el.type === 'image') add(el.media);
    } else {
      add(slide.media);
    }
  }
  return keys;
}

/**
 * Puts a library entry into the document, replacing one with the same key. The same content added
 * again under another name keeps the name its slides already show, so adding a copy never renames them.
 */
export function putLibraryEntry(doc: ProjectDocument, entry: LibraryEntry): void {
  const standing = doc.library[entry.id];
  const shown = standing !== undefined && doc.shows.some((show) => mediaReferences(show).has(entry.id));
  doc.library[entry.id] = shown ? { ...entry, name: standing.name } : entry;
}

const positive = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;

export function slideDuration(show: Show, slide: Slide, library: Record<string, LibraryEntry>): number {
  if (slide.type === 'video') {
    const duration = library[slide.media]?.duration;
    const seconds = typeof duration === 'number' && Number.isFinite(duration) ? duration : DEFAULT_SECONDS;
    return Math.max(1, Math.round(seconds * 10) / 10);
  }
  if (positive(slide.seconds)) return slide.seconds;
  if (positive(show.seconds)) return show.seconds;
  return DEFAULT_SECONDS;
}

export function showDuration(show: Show, library: Record<string, LibraryEntry>): number {
  return show.slides.reduce((sum, slide) => sum + slideDuration(show, slide, library), 0);
}

export function slideDisplayName(slide: Slide, library: Record<string, LibraryEntry>): string {
  if (slide.name) return slide.name;
  if (slide.type === 'design') {
    for (const el of slide.doc?.els ?? []) {
      if (el.type !== 'text' || !el.text || el.text.trim() === '') continue;
      return el.text.trim().split(/\r?\n/)[0].trim().slice(0, SLIDE_NAME_MAX);
    }
    return 'Ready-made slide';
  }
  const fallback = slide.type === 'video' ? 'Video' : 'Picture';
  const name = library[slide.media]?.name;
  if (!name) return fallback;
  return withoutExtension(name) || fallback;
}

/** A file name without a final extension of 2 to 5 letters or digits. */
export const withoutExtension = (name: string): string => name.replace(/\.[A-Za-z0-9]{2,5}$/, '');

export function hasUnpublishedChanges(show: Show): boolean {
  if (!show.published) return false;
  return (show.updated ?? 0) - show.published.at > PUBLISH_GRACE_MS;
}
