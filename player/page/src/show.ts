// A show package as the screen reads it: the manifest's settings with safe defaults, and the slide
// files in name order with the time each one stays. No DOM here.
import { ruleFromManifest } from '../../../studio/model/rules';
import type { Rule } from '../../../studio/model/types';
import type { PlayItem } from '../../../studio/playback/schedule';

export type Turn = 0 | 90 | 180 | 270;

export interface ShowSettings {
  /** Default seconds of a picture whose name carries none. */
  seconds: number;
  fit: 'cover' | 'contain';
  transitionMs: number;
  sound: boolean;
  rotate: Turn;
  name: string;
  version: string;
  /** Night hours: light from `on`, dark from `off`. */
  schedule: { on: string; off: string } | null;
  pin: string | null;
  rules: Record<string, Rule>;
}

export interface ShowItem extends PlayItem {
  file: string;
}

const DEFAULT_SECONDS = 10;
const DEFAULT_TRANSITION_MS = 600;
const MAX_TRANSITION_MS = 10_000;

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isTime = (v: unknown): v is string => typeof v === 'string' && /^([01]\d|2[0-3]):[0-5]\d$/.test(v);

/** The manifest read leniently: a missing or damaged key takes the value the studio would write. */
export function readSettings(raw: unknown): ShowSettings {
  const m = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  const show = m.show && typeof m.show === 'object' ? (m.show as Record<string, unknown>) : {};
  const turn = isNumber(m.rotate_content) ? ((((Math.round(m.rotate_content / 90) * 90) % 360) + 360) % 360) : 0;
  const schedule = m.schedule && typeof m.schedule === 'object' ? (m.schedule as Record<string, unknown>) : null;
  const rules: Record<string, Rule> = {};
  if (m.rules && typeof m.rules === 'object') {
    for (const [file, form] of Object.entries(m.rules as Record<string, unknown>)) {
      const rule = ruleFromManifest(form);
      if (rule) rules[file] = rule;
    }
  }
  return {
    seconds: isNumber(m.seconds) && m.seconds > 0 ? m.seconds : DEFAULT_SECONDS,
    fit: m.fit === 'cover' ? 'cover' : 'contain',
    transitionMs: isNumber(m.transition_ms) ? Math.min(MAX_TRANSITION_MS, Math.max(0, m.transition_ms)) : DEFAULT_TRANSITION_MS,
    sound: m.sound === true,
    rotate: turn as Turn,
    name: typeof show.name === 'string' ? show.name : '',
    version: typeof show.version === 'string' ? show.version : '',
    schedule: schedule && isTime(schedule.on) && isTime(schedule.off) ? { on: schedule.on, off: schedule.off } : null,
    pin: typeof m.pin === 'string' && /^\d{1,12}$/.test(m.pin) ? m.pin : null,
    rules,
  };
}

const SLIDE_FILE = /^\d{3,}-[^/\\]*\.(jpe?g|png|webp|mp4|m4v|webm)$/i;
const VIDEO_FILE = /\.(mp4|m4v|webm)$/i;
const NAMED_SECONDS = /_(\d+(?:\.\d+)?)s\.[a-z0-9]+$/i;

/** Whether a file of the show folder is one of its slides (not the manifest or the README). */
export const isSlideFile = (name: string): boolean => SLIDE_FILE.test(name);

/**
 * The slides in name order: a picture stays the seconds its name carries (the manifest's `seconds`
 * when it carries none), at least one second; a video plays to its end.
 */
export function slideItems(files: readonly string[], settings: ShowSettings): ShowItem[] {
  const names = [...new Set(files.filter(isSlideFile))].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return names.map((file) => {
    const video = VIDEO_FILE.test(file);
    const named = NAMED_SECONDS.exec(file);
    const seconds = named ? Number(named[1]) : settings.seconds;
    return {
      id: file,
      file,
      kind: video ? 'video' : 'image',
      durationMs: video ? 0 : Math.max(1, seconds) * 1000,
      rule: settings.rules[file] ?? null,
    };
  });
}

/** When the package was built, by its version stamp "YYYYMMDD-hhmmss-rrrr" (local time), or null. */
export function builtAt(version: string): number | null {
  const m = /^(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})(-|$)/.exec(version);
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1, 7).map(Number);
  const when = new Date(y, mo - 1, d, h, mi, s);
  return when.getMonth() === mo - 1 && when.getDate() === d ? when.getTime() : null;
}
