// What the show and slide operations need from the slide design side: themes, starter designs,
// recolouring and the renderer's text fitting. The studio passes the real kit; tests a small one.

import type { DesignDoc, Show, TextElement } from './types';

export interface ThemeColours {
  id: string;
  bg: string;
  fg: string;
  accent: string;
  on: string;
  muted: string;
  panel: string;
}

export interface DesignKit {
  /** The theme record; the first theme for an unknown id. */
  theme(id: string | null | undefined): ThemeColours;
  /** A starter design built at w × h in the theme. */
  buildDesign(designId: string, w: number, h: number, themeId: string): DesignDoc;
  /** The trade's four starter design ids, in order. */
  starterDesigns(tradeId: string): string[];
  /** A recoloured deep copy. */
  recolour(doc: DesignDoc, fromTheme: string, toTheme: string): DesignDoc;
  /** The letter size the renderer's fitting settles on for the element in its box. */
  fittedSize(el: TextElement, show: Show): number;
}
