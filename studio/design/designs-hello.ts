// Designs that greet: welcome, team, birthday, quote, thanks.
import type { StarterDesign } from './design-types';

export const welcome: StarterDesign = {
  id: 'welcome',
  name: 'Welcome',
  group: 'hello',
  build(K) {
    const { W, H, m, t, k } = K;
    const l = W - 2 * m;
    const where = 'Reception is on the second floor.\nTake the elevator on your right.';
    if (K.wide) {
      return K.doc([
        K.rect(0, 0, k(2.4), H, t.accent),
        K.eyebrow('Welcome', m, 0.16 * H, 0.6 * l, 5 * K.u, { role: 'Greeting' }),
        K.head('Good to\nsee you.', m, 0.24 * H, 0.7 * l, 0.42 * H, { size: k(21), role: 'Welcome words' }),
        K.text(where, m, 0.7 * H, 0.6 * l, 0.18 * H, { weight: 500, size: k(4.6), color: t.muted, valign: 'top', role: 'Where to go', ex: true }),
      ]);
    }
    return K.doc([
      K.rect(0, 0, W, k(2.4), t.accent),
      K.eyebrow('Welcome', m, 0.2 * H, l, 5 * K.u, { role: 'Greeting' }),
      K.head('Good\nto see\nyou.', m, 0.25 * H, l, 0.36 * H, { size: k(24), role: 'Welcome words' }),
      K.text(where, m, 0.65 * H, l, 0.14 * H, { weight: 500, size: k(5), color: t.muted, valign: 'top', role: 'Where to go', ex: true }),
    ]);
  },
};

export const team: StarterDesign = {
  id: 'team',
  name: 'Meet the team',
  group: 'hello',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const job = 'Head chef. With us since 2018.';
    if (K.wide) {
      const side = H - 2.4 * m;
      const x = m + side + 6 * u;
      const ww = W - x - m;
      return K.doc([
        K.pic(m, (H - side) / 2, side, side, { radius: k(5) }),
        K.eyebrow('Meet the team', x, 0.26 * H, ww, 5 * u, { role: 'Line above the name' }),
        K.head('Anna\nLopez', x, 0.32 * H, ww, 0.34 * H, { size: k(14), role: 'Name', ex: true }),
        K.text(job, x, 0.68 * H, ww, 0.16 * H, { weight: 500, color: t.muted, valign: 'top', role: 'Their job', ex: true }),
      ]);
    }
    const pw = W - 2 * m;
    const ph = 0.95 * pw;
    const below = 0.1 * H + ph + 5 * u;
    return K.doc([
      K.pic(m, 0.1 * H, pw, ph, { radius: k(5) }),
      K.eyebrow('Meet the team', m, below, pw, 5 * u, { role: 'Line above the name' }),
      K.head('Anna Lopez', m, below + 7 * u, pw, 0.1 * H, { size: k(12), role: 'Name', ex: true }),
      K.text(job, m, below + 9 * u + 0.1 * H, pw, 0.1 * H, { weight: 500, color: t.muted, valign: 'top', role: 'Their job', ex: true }),
    ]);
  },
};

export const birthday: StarterDesign = {
  id: 'birthday',
  name: 'Congratulations',
  group: 'hello',
  build(K) {
    const { W, H, m, t, k } = K;
    const l = W - 2 * m;
    const dot = (fx: number, fy: number, side: number, fill: string) => {
      const s = k(side);
      return K.rect(fx * W, fy * H, s, s, fill, { radius: s / 2 });
    };
    const dots = [
      dot(0.08, 0.08, 7, t.accent),
      dot(0.82, 0.1, 4, t.fg),
      dot(0.7, 0.2, 9, t.panel),
      dot(0.14, 0.78, 5, t.fg),
      dot(0.84, 0.8, 8, t.accent),
      dot(0.5, 0.88, 3.5, t.muted),
      dot(0.3, 0.14, 3, t.muted),
    ];
    const words = 'Happy\nbirthday,\nAnna!';
    const from = { weight: 600, size: k(5.4), color: t.accent, align: 'center', role: 'Who it is from', ex: true } as const;
    if (K.wide) {
      return K.doc([
        ...dots,
        K.head(words, m, 0.14 * H, l, 0.6 * H, { size: k(20), align: 'center', role: 'Congratulations', ex: true }),
        K.text('From all of us.', m, 0.76 * H, l, 0.1 * H, from),
      ]);
    }
    return K.doc([
      ...dots,
      K.head(words, m, 0.24 * H, l, 0.42 * H, { size: k(22), align: 'center', role: 'Congratulations', ex: true }),
      K.text('From all of us.', m, 0.68 * H, l, 0.08 * H, from),
    ]);
  },
};

export const quote: StarterDesign = {
  id: 'quote',
  name: 'Kind words',
  group: 'hello',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const l = W - 2 * m;
    const width = K.wide ? 0.8 * l : l;
    const said = 'The best coffee in town, and the friendliest faces behind the counter.';
    const ruleY = K.wide ? 0.72 * H : 0.74 * H;
    return K.doc([
      K.head('\u201C', m - u, K.wide ? 0.08 * H : 0.14 * H, 24 * u, 22 * u, { font: 'serif', size: k(36), color: t.accent, valign: 'top', role: 'Quote mark' }),
      K.text(said, m, 0.3 * H, width, K.wide ? 0.38 * H : 0.4 * H, { font: 'serif', weight: 400, italic: true, size: k(8), lineHeight: 1.2, role: 'What they said', ex: true }),
      K.rect(m, ruleY, 10 * u, 0.8 * u, t.accent),
      K.text('Maria, a regular since 2019', m, ruleY + 4 * u, width, 6 * u, { weight: 600, size: k(3.8), color: t.muted, role: 'Who said it', ex: true }),
    ]);
  },
};

export const thanks: StarterDesign = {
  id: 'thanks',
  name: 'Thank you',
  group: 'hello',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const l = W - 2 * m;
    const align = K.wide ? 'left' : 'center';
    const headY = K.wide ? 0.16 * H : 0.25 * H;
    const headH = K.wide ? 0.5 * H : 0.3 * H;
    const lineY = K.wide ? 0.7 * H : 0.58 * H;
    return K.doc(
      [
        K.rect(0, 0, W, H, t.accent),
        K.head('Thank\nyou!', m, headY, l, headH, { size: k(K.wide ? 24 : 26), color: t.on, align, role: 'Thank-you words' }),
        K.text('See you again soon.', m, lineY, l, 8 * u, { weight: 600, size: k(5.4), color: t.on, align, role: 'Goodbye line' }),
        K.text('@yourname', m, lineY + 9 * u, l, 6 * u, { font: 'mono', weight: 600, size: k(4), color: t.on, opacity: 0.75, align, role: 'Your name online', ex: true }),
      ],
      { type: 'color', color: t.accent },
    );
  },
};
