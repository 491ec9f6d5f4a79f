// The font table and the font families the studio carries. Importing the style sheets lets
// the bundler ship their woff2 files with the studio.
import '@fontsource-variable/bricolage-grotesque/wght.css';
import '@fontsource-variable/hanken-grotesk/wght.css';
import '@fontsource-variable/hanken-grotesk/wght-italic.css';
import '@fontsource/jetbrains-mono/400.css';
import '@fontsource/jetbrains-mono/600.css';
import '@fontsource/jetbrains-mono/400-italic.css';
import '@fontsource/jetbrains-mono/600-italic.css';
import '@fontsource-variable/source-serif-4/wght.css';
import '@fontsource-variable/source-serif-4/wght-italic.css';
import '@fontsource/arimo/400.css';
import '@fontsource/arimo/500.css';
import '@fontsource/arimo/600.css';
import '@fontsource/arimo/700.css';
import '@fontsource/arimo/400-italic.css';
import '@fontsource/arimo/700-italic.css';
import antonLatin from '@fontsource/anton/files/anton-latin-400-normal.woff2?url';
import antonLatinExt from '@fontsource/anton/files/anton-latin-ext-400-normal.woff2?url';
import antonVietnamese from '@fontsource/anton/files/anton-vietnamese-400-normal.woff2?url';

import type { FontKey } from '../model/types';

export interface FontChoice {
  key: FontKey;
  label: string;
  stack: string;
}

// The carried variable families register under their "Variable" names; the plain names follow in
// case a system has them installed. Every stack starts with a carried face, so words measure and
// look the same whatever fonts the system has.
export const FONTS: readonly FontChoice[] = [
  { key: 'display', label: 'Bricolage (headline)', stack: '"Bricolage Grotesque Variable", "Bricolage Grotesque", "Segoe UI", sans-serif' },
  { key: 'body', label: 'Hanken (clean)', stack: '"Hanken Grotesk Variable", "Hanken Grotesk", "Segoe UI", sans-serif' },
  { key: 'mono', label: 'JetBrains Mono (ticket)', stack: '"JetBrains Mono", Consolas, monospace' },
  { key: 'serif', label: 'Georgia (classic)', stack: '"Source Serif 4 Variable", Georgia, "Times New Roman", serif' },
  { key: 'impact', label: 'Impact (loud)', stack: 'Anton, Impact, "Arial Black", sans-serif' },
  { key: 'system', label: 'Segoe UI (plain)', stack: 'Arimo, "Segoe UI", Arial, sans-serif' },
];

/** The font stack of a font key; `body`'s for a key not in the table. */
export function fontStack(key: string | null | undefined): string {
  return (FONTS.find((f) => f.key === key) ?? FONTS[1]).stack;
}

/** The CSS font of a text at size s. */
export function fontOf(italic: boolean, weight: number, size: number, key: string | undefined): string {
  return `${italic ? 'italic ' : ''}${weight} ${size}px ${fontStack(key)}`;
}

// Anton has one weight, as Impact has. It is offered for every weight so that no engine makes a bold
// of its own: each thickens and widens the letters its own way.
const ANTON: [string, string][] = [
  [antonLatin, 'U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329,U+2000-206F,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD'],
  [antonLatinExt, 'U+0100-02BA,U+02BD-02C5,U+02C7-02CC,U+02CE-02D7,U+02DD-02FF,U+0304,U+0308,U+0329,U+1D00-1DBF,U+1E00-1E9F,U+1EF2-1EFF,U+2020,U+20A0-20AB,U+20AD-20C0,U+2113,U+2C60-2C7F,U+A720-A7FF'],
  [antonVietnamese, 'U+0102-0103,U+0110-0111,U+0128-0129,U+0168-0169,U+01A0-01A1,U+01AF-01B0,U+0300-0301,U+0303-0304,U+0308-0309,U+0323,U+0329,U+1EA0-1EF9,U+20AB'],
];
if (typeof document !== 'undefined' && document.fonts && typeof FontFace !== 'undefined') {
  for (const [url, unicodeRange] of ANTON) document.fonts.add(new FontFace('Anton', `url(${url}) format('woff2')`, { weight: '1 1000', unicodeRange, display: 'swap' }));
}

const fontLoads = new Map<string, Promise<boolean>>();

// Counts the moments text may start to measure differently: a font finished loading, whether
// through us or through a style sheet. Measurements kept across redraws carry the count they saw.
let generation = 0;
if (typeof document !== 'undefined' && document.fonts) {
  document.fonts.addEventListener('loadingdone', () => generation++);
  document.fonts.addEventListener('loadingerror', () => generation++);
}

export function fontGeneration(): number {
  return generation;
}

/**
 * Loads the font a text element draws with; a failed load is forgotten so the next call tries again.
 * Gives whether the load succeeded.
 */
export function loadFont(italic: boolean, weight: number, key: string | undefined): Promise<boolean> {
  const description = fontOf(italic, weight, 40, key);
  const known = fontLoads.get(description);
  if (known) return known;
  const fonts = typeof document !== 'undefined' ? document.fonts : undefined;
  if (!fonts) return Promise.resolve(true);
  const task = fonts.load(description).then(
    () => {
      generation++;
      return true;
    },
    () => {
      generation++;
      fontLoads.delete(description);
      return false;
    },
  );
  fontLoads.set(description, task);
  return task;
}

/** Loads the carried families in their usual weights (for start-up, at most `ms` long). */
export async function loadStudioFonts(ms = 1500): Promise<void> {
  const all = Promise.all([
    loadFont(false, 800, 'display'),
    loadFont(false, 600, 'display'),
    loadFont(false, 400, 'body'),
    loadFont(false, 500, 'body'),
    loadFont(false, 600, 'body'),
    loadFont(false, 700, 'body'),
    loadFont(false, 600, 'mono'),
    loadFont(true, 400, 'serif'),
    loadFont(false, 800, 'serif'),
  ]);
  await Promise.race([all, new Promise((done) => setTimeout(done, ms))]);
}
