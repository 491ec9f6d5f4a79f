// The studio's design kit: the real designs, with text fitted on a canvas of the page.
import { designKitWith } from '../../design/design_kit';
import { layoutText } from '../../design/text';
import type { DesignKit } from '../../model/design-kit';

let measure: CanvasRenderingContext2D | null = null;

export const designKit: DesignKit = designKitWith((el) => {
  measure ??= document.createElement('canvas').getContext('2d');
  return measure ? layoutText(measure, el).size : el.size ?? 64;
});
