// Choosing a picture for a picture box or a slide's background: the single-picture operation,
// then the chosen picture's library key set with the control's group key.
import type { Operations } from '../../model/operations';
import type { ThemeColours } from '../../model/design-kit';

export function choosePictureFor(ops: Operations, slideId: string, elId: string): Promise<void> {
  return ops.chooseOnePicture((entry) =>
    ops.changeElement(slideId, elId, (el) => {
      if (el.type === 'image') el.media = entry.id;
    }, `el-${elId}`),
  );
}

/** A new picture behind the words of a slide that already has one: its darkening and blur stay. */
export function chooseSlideBackground(ops: Operations, slideId: string): Promise<void> {
  return ops.chooseOnePicture((entry) =>
    ops.changeSlide(slideId, (slide) => {
      if (slide.type === 'design' && slide.doc.bg?.type === 'image') slide.doc.bg.media = entry.id;
    }),
  );
}

/** "A picture" behind the words: the chosen picture, darkened a little, over the theme's background. */
export function choosePictureBackground(ops: Operations, slideId: string, theme: ThemeColours): Promise<void> {
  return ops.chooseOnePicture((entry) =>
    ops.changeSlide(slideId, (slide) => {
      if (slide.type === 'design') slide.doc.bg = { type: 'image', media: entry.id, dim: 0.35, color: theme.bg };
    }),
  );
}
