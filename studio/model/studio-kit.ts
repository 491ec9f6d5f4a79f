// The design kit the studio runs with: the real themes, starter designs and recolouring. The
// renderer's text fitting needs a drawing surface, which the interface passes in.

import { buildDesign } from '../design/catalogue';
import { recolour } from '../design/recolour';
import { theme } from '../design/themes';
import { trade } from '../design/trades';
import type { DesignKit } from './design-kit';

export function studioDesignKit(fittedSize: DesignKit['fittedSize']): DesignKit {
  return {
    theme,
    buildDesign: (designId, w, h, themeId) => buildDesign(designId, w, h, themeId),
    starterDesigns: (tradeId) => [...trade(tradeId).starters],
    recolour,
    fittedSize,
  };
}
