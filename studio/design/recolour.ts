// Moving a design document from one theme's colours to another's.
import type { DesignDoc } from '../model/types';
import { theme, type Theme, type ThemeSlot } from './themes';

const BACKGROUND: ThemeSlot[] = ['bg', 'panel', 'accent', 'fg', 'on', 'muted'];
const WORDS: ThemeSlot[] = ['fg', 'accent', 'muted', 'on', 'bg', 'panel'];
const FILL: ThemeSlot[] = ['accent', 'panel', 'bg', 'fg', 'on', 'muted'];
const FALLBACK: ThemeSlot[] = ['panel', 'bg', 'accent', 'fg', 'on', 'muted'];

/** The first slot of `slots` whose colour in `from` is `colour` (ignoring case) gives its colour in `to`. */
function mapColour<T>(colour: T, slots: ThemeSlot[], from: Theme, to: Theme): T | string {
  if (typeof colour !== 'string') return colour;
  const lower = colour.toLowerCase();
  const slot = slots.find((s) => from[s].toLowerCase() === lower);
  return slot ? to[slot] : colour;
}

/** A recoloured deep copy; colours that belong to no slot of `fromId`, and QR codes, stay. */
export function recolour(doc: DesignDoc, fromId: string, toId: string): DesignDoc {
  const from = theme(fromId);
  const to = theme(toId);
  const copy: DesignDoc = structuredClone(doc);
  if (copy.bg && (copy.bg.type === 'color' || copy.bg.type === 'image') && copy.bg.color !== undefined) {
    copy.bg.color = mapColour(copy.bg.color, BACKGROUND, from, to);
  }
  for (const el of copy.els) {
    if (el.type === 'text') {
      if (el.color !== undefined) el.color = mapColour(el.color, WORDS, from, to);
      if (el.bg !== undefined) el.bg = mapColour(el.bg, FILL, from, to);
    } else if (el.type === 'rect') {
      if (el.fill !== undefined) el.fill = mapColour(el.fill, FILL, from, to);
      if (el.stroke !== undefined) el.stroke = mapColour(el.stroke, FILL, from, to);
    } else if (el.type === 'image') {
      if (el.fallback !== undefined) el.fallback = mapColour(el.fallback, FALLBACK, from, to);
    }
  }
  copy.theme = to.id;
  return copy;
}
