// The design side as the show operations see it: themes, starter designs, recolouring and text fitting.
import { buildDesign } from '../../design/catalogue';
import { recolour } from '../../design/recolour';
import { layoutText } from '../../design/text';
import { theme } from '../../design/themes';
import { trade } from '../../design/trades';
import type { DesignKit } from '../../model/design-kit';

let measure: CanvasRenderingContext2D | null = null;

export const designKit: DesignKit = {
  theme: (id) => theme(id),
  buildDesign: (id, w, h, themeId) => buildDesign(id, w, h, themeId),
  starterDesigns: (tradeId) => [...trade(tradeId).starters],
  recolour: (doc, from, to) => recolour(doc, from, to),
  fittedSize: (el) => {
    measure ??= document.createElement('canvas').getContext('2d');
    return measure ? layoutText(measure, el).size : el.size ?? 64;
  },
};
