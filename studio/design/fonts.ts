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

import type { FontKey } from '../model/types';

export interface FontChoice {
  key: FontKey;
  label: string;
  stack: string;
}

// The carried variable families register under their "Variable" names; the plain names follow in
// case a system has them installed.
export const FONTS: readonly FontChoice[] = [
  { key: 'display', label: 'Bricolage (headline)', stack: '"Bricolage Grotesque Variable", "Bricolage Grotesque", "Segoe UI", sans-serif' },
  { key: 'body', label: 'Hanken (clean)', stack: '"Hanken Grotesk Variable", "Hanken Grotesk", "Segoe UI", sans-serif' },
  { key: 'mono', label: 'JetBrains Mono (ticket)', stack: '"JetBrains Mono", Consolas, monospace' },
  // Carried, so a serif slide looks the same whatever the system has installed.
  { key: 'serif', label: 'Georgia (classic)', stack: '"Source Serif 4 Variable", Georgia, "Times New Roman", serif' },
  { key: 'impact', label: 'Impact (loud)', stack: 'Impact, "Arial Black", sans-serif' },
  { key: 'system', label: 'Segoe UI (plain)', stack: '"Segoe UI", Arial, sans-serif' },
];

/** The font stack of a font key; `body`'s for a key not in the table. */
export function fontStack(key: string | null | undefined): string {
  return (FONTS.find((f) => f.key === key) ?? FONTS[1]).stack;
}

/** The CSS font of a text at size s. */
export function fontOf(italic: boolean, weight: number, size: number, key: string | undefined): string {
  return `${italic ? 'italic ' : ''}${weight} ${size}px ${fontStack(key)}`;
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
