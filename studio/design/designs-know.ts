// Designs that tell people things: hours, event, schedule, notice, closed, directory, hiring,
// safety, steps, words.
import type { DesignElement } from '../model/types';
import type { StarterDesign } from './design-types';
import { EXAMPLE_EMAIL } from '../model/examples';
import { makeList, type ListRow } from './kit';

const HOURS: ListRow[] = [
  ['Monday to Friday', '8:00 - 18:00'],
  ['Saturday', '9:00 - 14:00'],
  ['Sunday', 'Closed'],
];

export const hours: StarterDesign = {
  id: 'hours',
  name: 'Opening hours',
  group: 'know',
  build(K) {
    const { W, H, m, t, k, u } = K;
    // Times such as "8:00 - 18:00" are too wide for the value column in the ticket font and would
    // break over two lines; the clean font keeps them on one.
    const list = { row: 'Line', nameRole: 'days', valueRole: 'hours', valueFont: 'body' } as const;
    if (K.wide) {
      const ww = 0.38 * W - m;
      return K.doc([
        K.eyebrow('We are open', m, 0.3 * H, ww, 5 * u),
        K.head('Opening\nhours', m, 0.36 * H, ww, 0.34 * H, { size: k(15) }),
        ...makeList(K, HOURS, 0.46 * W, 0.2 * H, W - 0.46 * W - m, 0.2 * H, { ...list, size: 5.4 }),
      ]);
    }
    const l = W - 2 * m;
    return K.doc([
      K.eyebrow('We are open', m, 0.12 * H, l, 5 * u),
      K.head('Opening\nhours', m, 0.16 * H, l, 0.24 * H, { size: k(17) }),
      ...makeList(K, HOURS, m, 0.46 * H, l, 0.11 * H, { ...list, size: 5.6 }),
      K.text('Public holidays: see the notice at the door.', m, 0.82 * H, l, 0.08 * H, { weight: 400, size: k(3.4), color: t.muted, role: 'Small print', ex: true }),
    ]);
  },
};

export const event: StarterDesign = {
  id: 'event',
  name: 'Event',
  group: 'know',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const side = k(K.wide ? 34 : 36);
    const tx = m;
    const ty = K.wide ? (H - side) / 2 : 0.14 * H;
    const tile: DesignElement[] = [
      K.rect(tx, ty, side, side, t.accent, { radius: k(4) }),
      K.text('NOV', tx, ty + 0.08 * side, side, 0.2 * side, { font: 'mono', weight: 600, size: k(5), tracking: 0.1, color: t.on, align: 'center', role: 'Month', ex: true }),
      K.head('14', tx, ty + 0.28 * side, side, 0.64 * side, { size: k(22), color: t.on, align: 'center', role: 'Day', ex: true }),
    ];
    const when = { role: 'Day and time', ex: true };
    const name = { size: k(13), role: 'Name of the event', ex: true };
    const where = 'Main hall. Doors open at 7.\nEveryone is welcome.';
    const whereStyle = { weight: 500, size: k(4.4), color: t.muted, valign: 'top', role: 'Where, and who can come', ex: true } as const;
    if (K.wide) {
      const x = m + side + 6 * u;
      const ww = W - x - m;
      return K.doc([
        ...tile,
        K.eyebrow('Friday, 8 pm', x, 0.22 * H, ww, 5 * u, when),
        K.head('Live music\nnight', x, 0.28 * H, ww, 0.34 * H, name),
        K.text(where, x, 0.66 * H, ww, 0.16 * H, whereStyle),
      ]);
    }
    const l = W - 2 * m;
    const below = ty + side + 6 * u;
    return K.doc([
      ...tile,
      K.eyebrow('Friday, 8 pm', m, below, l, 5 * u, when),
      K.head('Live music\nnight', m, below + 7 * u, l, 0.2 * H, name),
      K.text(where, m, below + 10 * u + 0.2 * H, l, 0.12 * H, whereStyle),
    ]);
  },
};

const CLASSES: ListRow[] = [
  ['Yoga', '9:00'],
  ['Pilates', '11:00'],
  ['Spin class', '14:00'],
  ['Boxing', '18:00'],
  ['Open gym', '19:30'],
];

export const schedule: StarterDesign = {
  id: 'schedule',
  name: "Today's schedule",
  group: 'know',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const list = { row: 'Entry', valueRole: 'time' };
    if (K.wide) {
      const ww = 0.36 * W - 1.5 * m;
      return K.doc([
        K.rect(0, 0, 0.36 * W, H, t.panel),
        K.eyebrow('Schedule', m, 0.36 * H, ww, 5 * u),
        K.head('Today', m, 0.42 * H, ww, 0.22 * H, { size: k(15) }),
        ...makeList(K, CLASSES, 0.42 * W, m, W - 0.42 * W - m, (H - 2 * m) / 5, { ...list, size: 5 }),
      ]);
    }
    const l = W - 2 * m;
    return K.doc([
      K.eyebrow('Schedule', m, 0.1 * H, l, 0.03 * H),
      K.head('Today', m, 0.13 * H, l, 0.12 * H, { size: k(16) }),
      K.rect(m, 0.265 * H, 14 * u, k(1), t.accent),
      ...makeList(K, CLASSES, m, 0.3 * H, l, 0.115 * H, { ...list, size: 5.6 }),
    ]);
  },
};

export const notice: StarterDesign = {
  id: 'notice',
  name: 'Notice',
  group: 'know',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const l = W - 2 * m;
    const d = k(18);
    const dy = (K.wide ? 0.18 : 0.2) * H;
    const headY = dy + d + 4 * u;
    const words = 'The pool is closed for cleaning until 2 pm today. Thank you for your patience.';
    return K.doc([
      K.rect(m, dy, d, d, t.accent, { radius: d / 2 }),
      K.head('!', m, dy, d, d, { size: k(13), color: t.on, align: 'center', role: 'Sign' }),
      K.head('Please note', m, headY, l, K.wide ? 0.16 * H : 0.1 * H, { size: k(12) }),
      K.text(words, m, K.wide ? 0.6 * H : headY + 0.12 * H, K.wide ? 0.7 * l : l, K.wide ? 0.3 * H : 0.3 * H, {
        weight: 500,
        size: k(5),
        color: t.muted,
        valign: 'top',
        lineHeight: 1.25,
        role: 'The notice',
        ex: true,
      }),
    ]);
  },
};

export const closed: StarterDesign = {
  id: 'closed',
  name: 'Back soon',
  group: 'know',
  build(K) {
    const { W, H, m, t, k } = K;
    const l = W - 2 * m;
    const back = 'We have stepped out for a moment.\nBack at 2:00.';
    const style = { weight: 500, size: k(5.4), color: t.muted, valign: 'top', role: 'When you are back', ex: true } as const;
    if (K.wide) {
      return K.doc([
        K.rect(0, 0, k(2.4), H, t.accent),
        K.head('Back\nsoon', m, 0.16 * H, l, 0.54 * H, { size: k(26) }),
        K.text(back, m, 0.74 * H, l, 0.16 * H, style),
      ]);
    }
    return K.doc([
      K.rect(0, 0, W, k(2.4), t.accent),
      K.head('Back\nsoon', m, 0.2 * H, l, 0.36 * H, { size: k(30) }),
      K.text(back, m, 0.6 * H, l, 0.14 * H, style),
    ]);
  },
};

const PLACES: ListRow[] = [
  ['Reception', 'Ground'],
  ['Meeting rooms', '1st floor'],
  ['Offices', '2nd floor'],
  ['Restaurant', '3rd floor'],
  ['Roof terrace', '4th floor'],
];

export const directory: StarterDesign = {
  id: 'directory',
  name: 'Where to find',
  group: 'know',
  build(K) {
    const { W, H, m, t, k } = K;
    const list = { row: 'Place', valueColor: t.muted, valueRole: 'where' };
    if (K.wide) {
      return K.doc([
        K.rect(0, 0, 0.36 * W, H, t.accent),
        K.head('Find\nyour\nway', m, 0.2 * H, 0.36 * W - 1.5 * m, 0.6 * H, { size: k(15), color: t.on }),
        ...makeList(K, PLACES, 0.42 * W, m, W - 0.42 * W - m, (H - 2 * m) / 5, { ...list, size: 5 }),
      ]);
    }
    const l = W - 2 * m;
    return K.doc([
      K.rect(0, 0, W, 0.26 * H, t.accent),
      K.head('Find your way', m, 0.05 * H, l, 0.17 * H, { size: k(13), color: t.on }),
      ...makeList(K, PLACES, m, 0.31 * H, l, 0.11 * H, { ...list, size: 5.4 }),
    ]);
  },
};

export const hiring: StarterDesign = {
  id: 'hiring',
  name: 'We are hiring',
  group: 'know',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const l = W - 2 * m;
    const cw = K.wide ? 0.62 * l : l;
    const cy = (K.wide ? 0.6 : 0.56) * H;
    const ch = (K.wide ? 0.26 : 0.2) * H;
    const inset = 4 * u;
    const iw = cw - 2 * inset;
    const ih = ch - 2 * inset;
    return K.doc([
      K.eyebrow('Join our team', m, (K.wide ? 0.1 : 0.14) * H, l, 5 * u),
      K.head("We're\nhiring", m, (K.wide ? 0.16 : 0.19) * H, l, (K.wide ? 0.4 : 0.33) * H, { size: k(K.wide ? 19 : 24) }),
      K.rect(m, cy, cw, ch, t.panel, { radius: k(3) }),
      K.text('Barista, part time', m + inset, cy + inset, iw, 0.42 * ih, { weight: 700, size: k(5.6), role: 'The job', ex: true }),
      K.text(`Ask inside or write to ${EXAMPLE_EMAIL}`, m + inset, cy + inset + 0.46 * ih, iw, 0.54 * ih, {
        weight: 500,
        size: k(3.8),
        color: t.muted,
        valign: 'top',
        role: 'How to apply',
        ex: true,
      }),
    ]);
  },
};

export const safety: StarterDesign = {
  id: 'safety',
  name: 'Safety reminder',
  group: 'know',
  build(K) {
    const { W, H, m, t, k } = K;
    const l = W - 2 * m;
    const band = (K.wide ? 0.3 : 0.24) * H;
    return K.doc([
      K.rect(0, 0, W, band, t.accent),
      K.head('Safety first', m, 0, l, band, { size: k(K.wide ? 13 : 14), color: t.on }),
      K.text('Wear your badge.\nReport spills at once.\nKnow your nearest exit.', m, band + (K.wide ? 0.08 : 0.06) * H, l, (K.wide ? 0.54 : 0.6) * H, {
        weight: 600,
        size: k(K.wide ? 6.4 : 7),
        valign: 'top',
        lineHeight: 1.4,
        role: 'The reminders',
        ex: true,
      }),
    ]);
  },
};

const STEPS = ['Order at the counter', 'Take your number', 'We bring it to your table'];

export const steps: StarterDesign = {
  id: 'steps',
  name: 'One, two, three',
  group: 'know',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const l = W - 2 * m;
    const d = k(11);
    const els: DesignElement[] = [K.head('How it works', m, 0.14 * H, l, (K.wide ? 0.16 : 0.12) * H, { size: k(12) })];
    STEPS.forEach((words, i) => {
      const n = i + 1;
      let x: number, y: number;
      if (K.wide) {
        const gap = 4 * u;
        const cw = (l - 2 * gap) / 3;
        x = m + i * (cw + gap);
        y = 0.42 * H;
        els.push(K.rect(x, y, d, d, t.accent, { radius: d / 2 }));
        els.push(K.head(String(n), x, y, d, d, { size: k(7), color: t.on, align: 'center', role: `Number of step ${n}` }));
        els.push(K.text(words, x, y + d + 4 * u, cw, 0.3 * H, { weight: 600, size: k(5), valign: 'top', role: `Step ${n}`, ex: true }));
      } else {
        x = m;
        y = 0.32 * H + i * 0.17 * H;
        const wx = m + d + 5 * u;
        els.push(K.rect(x, y, d, d, t.accent, { radius: d / 2 }));
        els.push(K.head(String(n), x, y, d, d, { size: k(7), color: t.on, align: 'center', role: `Number of step ${n}` }));
        els.push(K.text(words, wx, y + d / 2 - 0.07 * H, W - m - wx, 0.14 * H, { weight: 600, size: k(5.6), role: `Step ${n}`, ex: true }));
      }
    });
    return K.doc(els);
  },
};

export const words: StarterDesign = {
  id: 'words',
  name: 'Just words',
  group: 'know',
  build(K) {
    const { W, H, m, t, k, u } = K;
    return K.doc([
      K.head('Say it\nin a few\nbig words.', m, 0.18 * H, W - 2 * m, 0.64 * H, { size: k(K.wide ? 17 : 19), role: 'Your words', ex: true }),
      K.rect(m, 0.86 * H, 14 * u, k(1), t.accent),
    ]);
  },
};
