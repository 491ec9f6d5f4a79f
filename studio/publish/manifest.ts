// The settings manifest and the version stamp of a show package. No DOM here: the screen player
// reads the manifest, so its keys and their order are fixed.
import { manifestRule, type ManifestRule } from '../model/rules';
import type { Show } from '../model/types';

export const MAKER_NAME = 'Vantor Redavez Studio';

export interface ManifestShow {
  name: string;
  version: string;
  by: string;
}

export interface Manifest {
  seconds: number;
  fit: 'cover' | 'contain';
  transition_ms: number;
  sound: boolean;
  rotate_content: number;
  show: ManifestShow;
  schedule?: { on: string; off: string };
  pin?: string;
  rules?: Record<string, ManifestRule>;
}

const two = (n: number) => String(n).padStart(2, '0');

/** "20261212-081530-0a3f": local date and time of `when`, then a random 16-bit number. */
export function versionStamp(when: Date, random16: number = randomWord()): string {
  const date = `${when.getFullYear()}${two(when.getMonth() + 1)}${two(when.getDate())}`;
  const time = `${two(when.getHours())}${two(when.getMinutes())}${two(when.getSeconds())}`;
  return `${date}-${time}-${(random16 & 0xffff).toString(16).padStart(4, '0')}`;
}

function randomWord(): number {
  const word = new Uint16Array(1);
  crypto.getRandomValues(word);
  return word[0];
}

const number = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The manifest of the show whose slides carry `names`, with a new version stamp. */
export function makeManifest(
  show: Show,
  names: readonly string[],
  programVersion: string,
  when: Date = new Date(),
  random16?: number,
): { version: string; settings: Manifest } {
  const version = versionStamp(when, random16);
  const settings: Manifest = {
    seconds: number(show.seconds) && show.seconds > 0 ? show.seconds : 10,
    fit: show.videoFit === 'cover' ? 'cover' : 'contain',
    transition_ms: number(show.transition_ms) ? show.transition_ms : 600,
    sound: show.sound === true,
    rotate_content: number(show.rotate) ? show.rotate : 0,
    show: { name: show.name ?? '', version, by: `${MAKER_NAME} ${programVersion}` },
  };
  if (show.hours && show.hours.on && show.hours.off) settings.schedule = { on: show.hours.on, off: show.hours.off };
  if (show.pin) settings.pin = show.pin;
  const rules: Record<string, ManifestRule> = {};
  show.slides.forEach((slide, i) => {
    const form = manifestRule(slide.rule);
    if (form) rules[names[i]] = form;
  });
  if (Object.keys(rules).length > 0) settings.rules = rules;
  return { version, settings };
}

/** The manifest as it is written into "settings.json". */
export function manifestText(settings: Manifest): string {
  return JSON.stringify(settings, null, 2);
}
