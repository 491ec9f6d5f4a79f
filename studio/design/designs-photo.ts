// Designs built round the user's own photo: photo, split.
import type { StarterDesign } from './design-types';

export const photo: StarterDesign = {
  id: 'photo',
  name: 'Photo with a caption',
  group: 'photo',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const l = W - 2 * m;
    const band = (K.wide ? 0.7 : 0.74) * H;
    return K.doc(
      [
        K.pic(0, 0, W, H),
        K.rect(0, band, W, H - band, 'rgba(10,11,13,0.72)'),
        K.rect(m, band + 4 * u, 10 * u, 0.9 * u, t.accent),
        K.head('Fresh every morning', m, band + 7 * u, l, (K.wide ? 12 : 20) * u, { size: k(9), color: '#FFFFFF', role: 'Caption', ex: true }),
        K.text("Baked on site from 5 am. Ask for today's loaf.", m, band + (K.wide ? 20 : 28) * u, l, 9 * u, {
          weight: 500,
          size: k(4),
          color: 'rgba(255,255,255,0.8)',
          valign: 'top',
          role: 'More about it',
          ex: true,
        }),
      ],
      { type: 'color', color: t.panel },
    );
  },
};

export const split: StarterDesign = {
  id: 'split',
  name: 'Photo and words',
  group: 'photo',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const line = { role: 'Line above the title', ex: true };
    const more = 'Come and see the new range in store today.';
    const moreStyle = { weight: 500, color: t.muted, valign: 'top', lineHeight: 1.25, role: 'More about it', ex: true } as const;
    if (K.wide) {
      const ww = 0.5 * W - 2 * m;
      return K.doc([
        K.pic(0.5 * W, 0, 0.5 * W, H),
        K.eyebrow('New this season', m, 0.26 * H, ww, 5 * u, line),
        K.head('Made here.\nMade well.', m, 0.32 * H, ww, 0.33 * H, { size: k(12), ex: true }),
        K.text(more, m, 0.68 * H, ww, 0.18 * H, moreStyle),
      ]);
    }
    const l = W - 2 * m;
    return K.doc([
      K.pic(0, 0, W, 0.52 * H),
      K.eyebrow('New this season', m, 0.57 * H, l, 5 * u, line),
      K.head('Made here.\nMade well.', m, 0.61 * H, l, 0.17 * H, { size: k(13), ex: true }),
      K.text(more, m, 0.8 * H, l, 0.12 * H, moreStyle),
    ]);
  },
};
