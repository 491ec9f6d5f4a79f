// The design side as the show operations see it: the real themes, starter designs and recolouring.
// Text fitting needs a drawing surface, so the caller passes it in.
import type { DesignKit } from '../model/design-kit';
import { buildDesign } from './catalogue';
import { recolour } from './recolour';
import { theme } from './themes';
import { trade } from './trades';

export function designKitWith(fittedSize: DesignKit['fittedSize']): DesignKit {
  return {
    theme: (id) => theme(id),
    buildDesign: (designId, w, h, themeId) => buildDesign(designId, w, h, themeId),
    starterDesigns: (tradeId) => [...trade(tradeId).starters],
    recolour: (doc, from, to) => recolour(doc, from, to),
    fittedSize,
  };
}
