import type { DesignKit, ThemeColours } from '../../model/design-kit';
import type { DesignSlide, Show } from '../../model/types';
import { DEFAULT_THEME } from '../../model/document';

/** A slide's colour theme: its own, else the show's, else the first. */
export const slideTheme = (kit: DesignKit, show: Show, slide: DesignSlide): ThemeColours =>
  kit.theme(slide.doc.theme || show.theme || DEFAULT_THEME);

/** The theme colours the element panel offers first. */
export const elementSwatches = (t: ThemeColours): string[] => [t.fg, t.accent, t.muted, t.bg, t.on, t.panel];
