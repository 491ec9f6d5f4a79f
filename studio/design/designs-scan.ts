// Designs built round a code to scan with a phone: scan, wifi, review, social.
import type { DesignElement } from '../model/types';
import type { StarterDesign } from './design-types';
import { EXAMPLE_DOMAIN, EXAMPLE_WIFI, exampleAddress } from '../model/examples';
import type { Kit } from './kit';

export const scan: StarterDesign = {
  id: 'scan',
  name: 'Scan me',
  group: 'scan',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const what = { role: 'What the code is for', ex: true };
    const address = { font: 'mono', weight: 600, color: t.muted, role: 'Web address in words', ex: true } as const;
    if (K.wide) {
      const p = H - 2.4 * m;
      const ww = 0.46 * W - m;
      return K.doc([
        K.eyebrow('Point your camera here', m, 0.26 * H, ww, 5 * u),
        K.head('Scan to see\nthe full menu', m, 0.32 * H, ww, 0.32 * H, { size: k(11.5), ...what }),
        K.text(`${EXAMPLE_DOMAIN}/menu`, m, 0.67 * H, ww, 6 * u, { size: k(3.8), ...address }),
        K.qr(exampleAddress('/menu'), W - m - p, (H - p) / 2, p),
      ]);
    }
    const l = W - 2 * m;
    const side = W - 2.6 * m;
    return K.doc([
      K.eyebrow('Point your camera here', m, 0.1 * H, l, 5 * u, { align: 'center' }),
      K.head('Scan to see\nthe full menu', m, 0.14 * H, l, 0.2 * H, { size: k(12), align: 'center', ...what }),
      K.qr(exampleAddress('/menu'), (W - side) / 2, 0.37 * H, side),
      K.text(`${EXAMPLE_DOMAIN}/menu`, m, 0.37 * H + side + 3 * u, l, 6 * u, { size: k(4.2), align: 'center', ...address }),
    ]);
  },
};

/** "Network", the name, "Password" and the password, stacked. */
function wifiWords(K: Kit, x: number, y: number, width: number): DesignElement[] {
  const { t, k, u } = K;
  const label = { font: 'mono', weight: 600, size: k(2.8), tracking: 0.08, upper: true, color: t.muted } as const;
  return [
    K.text('Network', x, y, width, 4.5 * u, { ...label, role: 'Word above the name' }),
    K.text('Guest', x, y + 4.5 * u, width, 9 * u, { font: 'mono', weight: 600, size: k(7), role: 'Wi-Fi name', ex: true }),
    K.text('Password', x, y + 16 * u, width, 4.5 * u, { ...label, role: 'Word above the password' }),
    K.text('harbour1988', x, y + 20.5 * u, width, 9 * u, { font: 'mono', weight: 600, size: k(7), color: t.accent, role: 'Wi-Fi password', ex: true }),
  ];
}

export const wifi: StarterDesign = {
  id: 'wifi',
  name: 'Guest Wi-Fi',
  group: 'scan',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const small = { font: 'mono', weight: 600, size: k(2.8), tracking: 0.08, upper: true, color: t.muted } as const;
    if (K.wide) {
      const p = H - 2.6 * m;
      return K.doc([
        K.head('Free Wi-Fi', m, 0.16 * H, 0.5 * W, 0.22 * H, { size: k(14) }),
        ...wifiWords(K, m, 0.44 * H, 0.5 * W),
        K.qr(EXAMPLE_WIFI, W - m - p, (H - p) / 2, p),
        K.text('Scan to join', W - m - p, (H + p) / 2 + 1.5 * u, p, 5 * u, { ...small, align: 'center', role: 'Words under the code' }),
      ]);
    }
    const d = 0.56 * W;
    return K.doc([
      K.head('Free\nWi-Fi', m, 0.1 * H, W - 2 * m, 0.2 * H, { size: k(19) }),
      ...wifiWords(K, m, 0.34 * H, W - 2 * m),
      K.qr(EXAMPLE_WIFI, m, 0.55 * H, d),
      K.text('Scan\nto join', m + d + 5 * u, 0.55 * H, W - 2 * m - d - 5 * u, d, { ...small, size: k(3.4), valign: 'bottom', role: 'Words beside the code' }),
    ]);
  },
};

export const review: StarterDesign = {
  id: 'review',
  name: 'Leave a review',
  group: 'scan',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const stars = '\u2605\u2605\u2605\u2605\u2605';
    const todo = { weight: 500, color: t.muted, valign: 'top', role: 'What to do' } as const;
    if (K.wide) {
      const p = H - 2.6 * m;
      const ww = 0.46 * W - m;
      return K.doc([
        K.text(stars, m, 0.2 * H, ww, 9 * u, { weight: 700, size: k(7), color: t.accent, role: 'Stars' }),
        K.head('Enjoyed\nyour visit?', m, 0.3 * H, ww, 0.34 * H, { size: k(12.5), role: 'Question' }),
        K.text('Scan and leave us a review. It takes one minute.', m, 0.68 * H, ww, 0.16 * H, todo),
        K.qr(exampleAddress('/review'), W - m - p, (H - p) / 2, p),
      ]);
    }
    const l = W - 2 * m;
    const side = 0.62 * W;
    return K.doc([
      K.text(stars, m, 0.1 * H, l, 0.06 * H, { weight: 700, size: k(8), color: t.accent, align: 'center', role: 'Stars' }),
      K.head('Enjoyed\nyour visit?', m, 0.16 * H, l, 0.15 * H, { size: k(13), align: 'center', role: 'Question' }),
      K.text('Scan and leave us a review.\nIt takes one minute.', m, 0.315 * H, l, 0.075 * H, { ...todo, align: 'center' }),
      K.qr(exampleAddress('/review'), (W - side) / 2, 0.4 * H, side),
    ]);
  },
};

export const social: StarterDesign = {
  id: 'social',
  name: 'Follow us',
  group: 'scan',
  build(K) {
    const { W, H, m, t, k, u } = K;
    const name = { color: t.accent, role: 'Your name online', ex: true };
    const gets = { weight: 500, color: t.muted, valign: 'top', role: 'What people get', ex: true } as const;
    const what = 'Photos, news and offers every week.';
    if (K.wide) {
      const p = H - 3 * m;
      const ww = 0.5 * W - m;
      return K.doc([
        K.eyebrow('Follow us', m, 0.3 * H, ww, 5 * u),
        K.head('@yourname', m, 0.36 * H, ww, 0.2 * H, { size: k(12), ...name }),
        K.text(what, m, 0.6 * H, ww, 0.2 * H, gets),
        K.qr(exampleAddress(), W - m - p, (H - p) / 2, p),
      ]);
    }
    const l = W - 2 * m;
    return K.doc([
      K.eyebrow('Follow us', m, 0.1 * H, l, 5 * u),
      K.head('@yourname', m, 0.14 * H, l, 0.12 * H, { size: k(13), ...name }),
      K.text(what, m, 0.28 * H, l, 0.14 * H, gets),
      K.qr(exampleAddress(), m, 0.47 * H, 0.56 * W),
    ]);
  },
};
