// The eight colour themes of the ready-made slides, in the order the pickers show them.

import type { ThemeColours } from '../model/design-kit';

export type ThemeSlot = 'bg' | 'fg' | 'accent' | 'on' | 'muted' | 'panel';

export interface Theme extends ThemeColours {
  name: string;
}

export const THEMES: readonly Theme[] = [
  { id: 'ink', name: 'Dark with orange', bg: '#15171A', fg: '#F7F6F3', accent: '#FF4F18', on: '#15171A', muted: '#9A9DA3', panel: '#23272C' },
  { id: 'paper', name: 'Light', bg: '#F7F6F3', fg: '#15171A', accent: '#FF4F18', on: '#FFFFFF', muted: '#6B6F76', panel: '#E9E5DD' },
  { id: 'ocean', name: 'Deep blue', bg: '#0B2545', fg: '#F3F7FB', accent: '#5BC0EB', on: '#0B2545', muted: '#9DB4CC', panel: '#13315C' },
  { id: 'forest', name: 'Green', bg: '#12372A', fg: '#FBFADA', accent: '#F4CE14', on: '#12372A', muted: '#ADBC9F', panel: '#1B4D3A' },
  { id: 'wine', name: 'Wine red', bg: '#3B0A1E', fg: '#FFF4EC', accent: '#FFB703', on: '#3B0A1E', muted: '#D9A5B3', panel: '#541128' },
  { id: 'sun', name: 'Sunny yellow', bg: '#FFD23F', fg: '#1B1B1E', accent: '#D7263D', on: '#FFFFFF', muted: '#6A5600', panel: '#FFE27A' },
  { id: 'mint', name: 'Fresh mint', bg: '#EAF7F1', fg: '#0F3D3E', accent: '#00A878', on: '#FFFFFF', muted: '#5E8C87', panel: '#D0ECDF' },
  { id: 'mono', name: 'Black and white', bg: '#000000', fg: '#FFFFFF', accent: '#FFFFFF', on: '#000000', muted: '#A6A6A6', panel: '#1E1E1E' },
];

/** The theme with this id; `ink` for an unknown id. */
export function theme(id: string | null | undefined): Theme {
  return THEMES.find((t) => t.id === id) ?? THEMES[0];
}
