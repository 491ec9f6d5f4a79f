// Designs about prices and offers: offer, menu, price, special, sale, newin, soon.
import type { StarterDesign } from './design-types';
import { makeList, type ListRow } from './kit';

export const offer: StarterDesign = {
  id: 'offer',
  name: 'Special offer',
  group: 'sell',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const l = W - 2 * m;
    const more = 'Every style, every size.\nEnds Sunday.';
    const big = { size: k(34), color: t.on, align: 'center', lineHeight: 0.9, role: 'The offer', ex: true } as const;
    if (K.wide) {
      const a = { x: 0.5 * W, y: m, w: 0.5 * W - m, h: H - 2 * m };
      return K.doc([
        K.eyebrow('This week only', m, 0.2 * H, 0.42 * W, 5 * u, { role: 'How long it lasts' }),
        K.head('Winter\njackets', m, 0.28 * H, 0.42 * W, 0.34 * H, { size: k(15), role: 'What is on offer', ex: true }),
        K.text(more, m, 0.66 * H, 0.42 * W, 0.16 * H, { weight: 500, size: k(4.4), color: t.muted, valign: 'top', role: 'More about it', ex: true }),
        K.rect(a.x, a.y, a.w, a.h, t.accent, { radius: k(4) }),
        K.head('20%\nOFF', a.x, a.y + 0.08 * a.h, a.w, 0.84 * a.h, big),
      ]);
    }
    const a = { x: m, y: 0.3 * H, w: l, h: 0.36 * H };
    return K.doc([
      K.eyebrow('This week only', m, 0.12 * H, l, 5 * u, { role: 'How long it lasts', align: 'center' }),
      K.head('Winter jackets', m, 0.16 * H, l, 0.12 * H, { size: k(12), align: 'center', role: 'What is on offer', ex: true }),
      K.rect(a.x, a.y, a.w, a.h, t.accent, { radius: k(5) }),
      K.head('20%\nOFF', a.x, a.y + 0.06 * a.h, a.w, 0.88 * a.h, big),
      K.text(more, m, 0.7 * H, l, 0.12 * H, { weight: 500, size: k(5), color: t.muted, align: 'center', valign: 'top', role: 'More about it', ex: true }),
    ]);
  },
};

const DISHES: ListRow[] = [
  ['Tomato soup', '6.50', 'With grilled sourdough'],
  ['Chicken Caesar', '11.00', 'Romaine, parmesan, croutons'],
  ['Mushroom risotto', '12.50', 'Thyme, white wine'],
  ['Lemon tart', '5.00', 'Baked this morning'],
];

export const menu: StarterDesign = {
  id: 'menu',
  name: 'Menu board',
  group: 'sell',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const served = { role: 'When it is served', ex: true };
    if (K.wide) {
      return K.doc([
        K.rect(0, 0, 0.36 * W, H, t.panel),
        K.eyebrow('Served 11 to 2', m, 0.24 * H, 0.36 * W - 1.5 * m, 5 * u, served),
        K.head("Today's\nspecials", m, 0.32 * H, 0.36 * W - 1.5 * m, 0.36 * H, { size: k(13) }),
        ...makeList(K, DISHES, 0.42 * W, m, W - 0.42 * W - m, (H - 2 * m) / 4, { row: 'Dish', valueRole: 'price' }),
      ]);
    }
    return K.doc([
      K.eyebrow('Served 11 to 2', m, 0.09 * H, W - 2 * m, 5 * u, served),
      K.head("Today's\nspecials", m, 0.12 * H, W - 2 * m, 0.15 * H, { size: k(14) }),
      K.rect(m, 0.285 * H, 14 * u, k(1), t.accent),
      ...makeList(K, DISHES, m, 0.3 * H, W - 2 * m, (0.62 * H) / 4, { row: 'Dish', size: 5.6, valueRole: 'price' }),
    ]);
  },
};

const PRICES: ListRow[] = [
  ['Haircut', '25'],
  ['Wash and style', '35'],
  ['Color', 'from 60'],
  ['Beard trim', '12'],
  ['Children', '15'],
];

export const price: StarterDesign = {
  id: 'price',
  name: 'Price list',
  group: 'sell',
  build(K) {
    const { W, H, m, t, k, u } = K;
    if (K.wide) {
      const ww = 0.34 * W;
      return K.doc([
        K.eyebrow('Price list', m, 0.3 * H, ww, 5 * u),
        K.head('Our\nprices', m, 0.36 * H, ww, 0.34 * H, { size: k(15) }),
        K.rect(0.42 * W - 0.5 * m, m, Math.max(2, k(0.3)), H - 2 * m, t.panel),
        ...makeList(K, PRICES, 0.42 * W, m, W - 0.42 * W - m, (H - 2 * m) / 5, { row: 'Item', size: 5, valueRole: 'price' }),
      ]);
    }
    const l = W - 2 * m;
    return K.doc([
      K.eyebrow('Price list', m, 0.1 * H, l, 0.03 * H),
      K.head('Our prices', m, 0.13 * H, l, 0.12 * H, { size: k(14) }),
      K.rect(m, 0.265 * H, 14 * u, k(1), t.accent),
      ...makeList(K, PRICES, m, 0.3 * H, l, 0.115 * H, { row: 'Item', size: 5.6, valueRole: 'price' }),
    ]);
  },
};

export const special: StarterDesign = {
  id: 'special',
  name: 'Dish of the day',
  group: 'sell',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const comes = 'With lemon butter and new potatoes.';
    const eyebrow = { role: 'Line above the dish' };
    const dish = { role: 'Name of the dish', ex: true };
    const side = { weight: 500, color: t.muted, valign: 'top', role: 'What comes with it', ex: true } as const;
    const cost = { font: 'mono', weight: 600, color: t.accent, role: 'Price', ex: true } as const;
    if (K.wide) {
      const x = 0.5 * W + m;
      const ww = 0.5 * W - 2 * m;
      return K.doc([
        K.pic(0, 0, 0.5 * W, H),
        K.eyebrow("Today's special", x, 0.2 * H, ww, 5 * u, eyebrow),
        K.head('Grilled\nsalmon', x, 0.26 * H, ww, 0.3 * H, { size: k(13), ...dish }),
        K.text(comes, x, 0.58 * H, ww, 0.14 * H, { size: k(4.2), ...side }),
        K.text('14.50', x, 0.72 * H, ww, 0.14 * H, { size: k(10), ...cost }),
      ]);
    }
    const l = W - 2 * m;
    return K.doc([
      K.pic(0, 0, W, 0.5 * H),
      K.eyebrow("Today's special", m, 0.55 * H, l, 5 * u, eyebrow),
      K.head('Grilled salmon', m, 0.585 * H, l, 0.13 * H, { size: k(12), ...dish }),
      K.text(comes, m, 0.72 * H, l, 0.1 * H, { size: k(4.6), ...side }),
      K.text('14.50', m, 0.83 * H, l, 0.11 * H, { size: k(13), ...cost }),
    ]);
  },
};

export const sale: StarterDesign = {
  id: 'sale',
  name: 'Sale',
  group: 'sell',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const l = W - 2 * m;
    const [a, b, c] = K.wide ? [0.12, 0.18, 0.7] : [0.2, 0.26, 0.55];
    const headH = (c - b - 0.04) * H;
    return K.doc(
      [
        K.eyebrow('Ends Sunday', m, a * H, l, 6 * u, { color: t.on, align: 'center', size: k(3.6), role: 'When it ends', ex: true }),
        K.head('SALE', m, b * H, l, headH, { size: k(K.wide ? 44 : 40), color: t.on, align: 'center', lineHeight: 0.9 }),
        K.text('Up to 50% off everything', m, c * H, l, 0.12 * H, { weight: 700, size: k(6.4), color: t.on, align: 'center', role: 'How much off', ex: true }),
      ],
      { type: 'color', color: t.accent },
    );
  },
};

export const newin: StarterDesign = {
  id: 'newin',
  name: 'New in',
  group: 'sell',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const bw = k(20);
    const bh = bw / 2;
    const badge = (x: number, y: number) => [
      K.rect(x, y, bw, bh, t.accent, { radius: bw / 4 }),
      K.text('NEW', x, y, bw, bh, { font: 'mono', weight: 600, size: k(4.6), tracking: 0.12, color: t.on, align: 'center', role: 'Badge' }),
    ];
    const what = { role: 'What is new', ex: true };
    const more = 'In store now. Come and try it on.';
    const moreStyle = { weight: 500, color: t.muted, valign: 'top', role: 'More about it', ex: true } as const;
    if (K.wide) {
      const ww = 0.46 * W - 1.5 * m;
      return K.doc([
        K.pic(0.46 * W, 0, 0.54 * W, H),
        ...badge(m, 0.16 * H),
        K.head('Spring\ncollection', m, 0.16 * H + bh + 4 * u, ww, 0.36 * H, { size: k(12.5), ...what }),
        K.text(more, m, 0.72 * H, ww, 0.16 * H, { size: k(4.4), ...moreStyle }),
      ]);
    }
    const l = W - 2 * m;
    const edge = 0.56 * H;
    return K.doc([
      K.pic(0, 0, W, edge),
      ...badge(m, edge - bh / 2),
      K.head('Spring\ncollection', m, edge + bh / 2 + 3 * u, l, 0.2 * H, { size: k(13), ...what }),
      K.text(more, m, 0.84 * H, l, 0.1 * H, { size: k(4.8), ...moreStyle }),
    ]);
  },
};

export const soon: StarterDesign = {
  id: 'soon',
  name: 'Coming soon',
  group: 'sell',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const l = W - 2 * m;
    const [ruleY, headY, headH, textY] = K.wide ? [0.2, 0.3, 0.4, 0.74] : [0.22, 0.28, 0.3, 0.6];
    return K.doc([
      K.rect(m, ruleY * H, 14 * u, k(1), t.accent),
      K.eyebrow('Coming soon', m, ruleY * H + 3 * u, l, 5 * u),
      K.head('Opening\n1 March', m, headY * H, K.wide ? 0.75 * l : l, headH * H, { size: k(K.wide ? 17 : 19), role: 'When it opens', ex: true }),
      K.text('Something new is on its way. Watch this space.', m, textY * H, K.wide ? 0.6 * l : l, 0.16 * H, {
        weight: 500,
        size: k(4.6),
        color: t.muted,
        valign: 'top',
        role: 'More about it',
        ex: true,
      }),
    ]);
  },
};
