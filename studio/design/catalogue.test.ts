import { describe, expect, it } from 'vitest';
import type { DesignDoc, QrElement, RectElement, TextElement } from '../model/types';
import { DESIGNS, buildDesign, galleryGroups, starterSet } from './catalogue';
import { EXAMPLE_WIFI } from '../model/examples';
import { recolour } from './recolour';
import { THEMES } from './themes';
import { trade } from './trades';

const texts = (doc: DesignDoc) => doc.els.filter((e): e is TextElement => e.type === 'text');
const box = (e: { x: number; y: number; w: number; h: number }) => [e.x, e.y, e.w, e.h];

describe('welcome', () => {
  it('tall 1080 × 1920 in ink: u 10.8, m 86, the top bar, the three-line head of size 259', () => {
    const doc = buildDesign('welcome', 1080, 1920, 'ink');
    expect(doc.theme).toBe('ink');
    expect(doc.template).toBe('welcome');
    expect(doc.bg).toEqual({ type: 'color', color: '#15171A' });
    const [bar, eyebrow, head, text] = doc.els as [RectElement, TextElement, TextElement, TextElement];
    expect(bar.type).toBe('rect');
    expect(box(bar)).toEqual([0, 0, 1080, 26]);
    expect(bar.fill).toBe('#FF4F18');
    expect(box(eyebrow)).toEqual([86, 384, 908, 54]);
    expect(eyebrow).toMatchObject({ text: 'Welcome', font: 'mono', size: 32, tracking: 0.08, upper: true, color: '#FF4F18', role: 'Greeting' });
    expect(box(head)).toEqual([86, 480, 908, 691]);
    expect(head).toMatchObject({ text: 'Good\nto see\nyou.', font: 'display', weight: 800, size: 259, lineHeight: 0.98, role: 'Welcome words' });
    expect(head.ex).toBeUndefined();
    expect(box(text)).toEqual([86, 1248, 908, 269]);
    expect(text).toMatchObject({ weight: 500, size: 54, color: '#9A9DA3', valign: 'top', role: 'Where to go', ex: true });
  });

  it('wide 1920 × 1080 runs the bar down the left edge', () => {
    const doc = buildDesign('welcome', 1920, 1080);
    const [bar, eyebrow, head, text] = doc.els as [RectElement, TextElement, TextElement, TextElement];
    expect(box(bar)).toEqual([0, 0, 26, 1080]);
    expect(box(eyebrow)).toEqual([86, 173, 1049, 54]);
    expect(box(head)).toEqual([86, 259, 1224, 454]);
    expect(head).toMatchObject({ text: 'Good to\nsee you.', size: 227 });
    expect(box(text)).toEqual([86, 756, 1049, 194]);
    expect(text.size).toBe(50);
  });

  it('a square show gets the tall layouts', () => {
    for (const id of ['welcome', 'offer', 'menu', 'wifi']) {
      expect(buildDesign(id, 1080, 1080)).toEqual(expect.objectContaining({ template: id }));
    }
    const [bar] = buildDesign('welcome', 1080, 1080).els;
    expect(box(bar)).toEqual([0, 0, 1080, 26]);
    const offerHead = texts(buildDesign('offer', 1080, 1080))[1];
    expect(offerHead.text).toBe('Winter jackets');
  });
});

describe('offer, menu and wifi follow their tables', () => {
  it('offer wide: the accent box on the right half, its words inside it', () => {
    const els = buildDesign('offer', 1920, 1080).els;
    expect(els.map((e) => e.type)).toEqual(['text', 'text', 'text', 'rect', 'text']);
    const a = els[3] as RectElement;
    expect(box(a)).toEqual([960, 86, 874, 908]);
    expect(a.radius).toBe(43);
    expect(box(els[4])).toEqual([960, 159, 874, 763]);
    expect(els[4]).toMatchObject({ text: '20%\nOFF', size: 367, color: '#15171A', align: 'center', lineHeight: 0.9, ex: true });
  });

  it('offer tall: centred words above the box and the more-about-it words last', () => {
    const els = buildDesign('offer', 1080, 1920).els;
    expect(els.map((e) => e.type)).toEqual(['text', 'text', 'rect', 'text', 'text']);
    expect(box(els[2])).toEqual([86, 576, 908, 691]);
    expect((els[2] as RectElement).radius).toBe(54);
    expect(box(els[3])).toEqual([86, 617, 908, 608]);
    expect(els[4]).toMatchObject({ size: 54, align: 'center', valign: 'top', role: 'More about it' });
  });

  it('menu wide: panel, words, then four dishes with price and note, dividers between', () => {
    const els = buildDesign('menu', 1920, 1080).els;
    expect(box(els[0])).toEqual([0, 0, 691, 1080]);
    const list = els.slice(3);
    expect(list.length).toBe(4 * 3 + 3);
    const [name, value, note, divider] = list as [TextElement, TextElement, TextElement, RectElement];
    const p = (1080 - 172) / 4;
    expect(box(name)).toEqual([806, Math.round(86 + 0.08 * p), Math.round(0.62 * 1028), Math.round(0.5 * p)]);
    expect(name).toMatchObject({ text: 'Tomato soup', weight: 700, size: 56, role: 'Dish 1', ex: true });
    expect(value).toMatchObject({ text: '6.50', font: 'mono', size: 51, align: 'right', color: '#FF4F18', role: 'Dish 1, price' });
    expect(note).toMatchObject({ text: 'With grilled sourdough', weight: 400, size: 33, valign: 'top', role: 'Dish 1, small words under it' });
    expect(box(divider)).toEqual([806, Math.round(86 + p - 1), 1028, 2]);
    expect(list[list.length - 1]).toMatchObject({ role: 'Dish 4, small words under it' });
  });

  it('wifi carries the example Wi-Fi text in a square code of the given side', () => {
    const wide = buildDesign('wifi', 1920, 1080).els;
    const code = wide.find((e): e is QrElement => e.type === 'qr')!;
    expect(code.value).toBe(EXAMPLE_WIFI);
    expect(box(code)).toEqual([978, 112, 856, 856]);
    expect(code).toMatchObject({ fg: '#111111', bg: '#FFFFFF' });
    const tall = buildDesign('wifi', 1080, 1920).els;
    const tallCode = tall.find((e): e is QrElement => e.type === 'qr')!;
    expect(box(tallCode)).toEqual([86, 1056, 605, 605]);
    expect(texts({ els: tall }).map((t) => t.role)).toEqual([
      'Title', 'Word above the name', 'Wi-Fi name', 'Word above the password', 'Wi-Fi password', 'Words beside the code',
    ]);
  });
});

describe('recolour', () => {
  const doc = (): DesignDoc => ({
    theme: 'ink',
    bg: { type: 'color', color: '#15171a' },
    els: [
      { id: 'a', type: 'text', x: 0, y: 0, w: 1, h: 1, color: '#F7F6F3' },
      { id: 'b', type: 'text', x: 0, y: 0, w: 1, h: 1, color: '#15171A', bg: '#FF4F18' },
      { id: 'c', type: 'rect', x: 0, y: 0, w: 1, h: 1, fill: '#15171A', stroke: '#23272C' },
      { id: 'd', type: 'qr', x: 0, y: 0, w: 1, h: 1, fg: '#15171A', bg: '#F7F6F3' },
      { id: 'e', type: 'image', x: 0, y: 0, w: 1, h: 1, fallback: '#23272C' },
      { id: 'f', type: 'rect', x: 0, y: 0, w: 1, h: 1, fill: 'rgba(10,11,13,0.72)' },
    ],
  });

  it('maps each colour through its slot list, first match winning; QR codes and foreign colours stay', () => {
    const before = doc();
    const after = recolour(before, 'ink', 'paper');
    expect(after.theme).toBe('paper');
    expect(after.bg).toEqual({ type: 'color', color: '#F7F6F3' });
    expect(after.els[0]).toMatchObject({ color: '#15171A' });
    expect(after.els[1]).toMatchObject({ color: '#FFFFFF', bg: '#FF4F18' });
    expect(after.els[2]).toMatchObject({ fill: '#F7F6F3', stroke: '#E9E5DD' });
    expect(after.els[3]).toMatchObject({ fg: '#15171A', bg: '#F7F6F3' });
    expect(after.els[4]).toMatchObject({ fallback: '#E9E5DD' });
    expect(after.els[5]).toMatchObject({ fill: 'rgba(10,11,13,0.72)' });
    expect(before).toEqual(doc());
  });

  it('from mono, where words and accent are both white: white words take fg, a white rect takes accent', () => {
    const mono: DesignDoc = {
      els: [
        { id: 'a', type: 'text', x: 0, y: 0, w: 1, h: 1, color: '#ffffff' },
        { id: 'b', type: 'rect', x: 0, y: 0, w: 1, h: 1, fill: '#FFFFFF' },
      ],
    };
    const after = recolour(mono, 'mono', 'ocean');
    expect(after.els[0]).toMatchObject({ color: '#F3F7FB' });
    expect(after.els[1]).toMatchObject({ fill: '#5BC0EB' });
  });

  it('a picture background maps its missing-picture colour; gradients stay', () => {
    const img = recolour({ els: [], bg: { type: 'image', media: null, color: '#23272C' } }, 'ink', 'mint');
    expect(img.bg).toMatchObject({ color: '#D0ECDF' });
    const grad = recolour({ els: [], bg: { type: 'gradient', from: '#15171A', to: '#FF4F18' } }, 'ink', 'mint');
    expect(grad.bg).toEqual({ type: 'gradient', from: '#15171A', to: '#FF4F18' });
  });

  it('every starter design built in one theme and recoloured equals the design built in the other', () => {
    const strip = (d: DesignDoc) => ({ ...d, template: undefined, els: d.els.map(({ id, ...rest }) => rest) });
    for (const design of DESIGNS) {
      for (const to of ['paper', 'sun', 'mint']) {
        const moved = recolour(buildDesign(design.id, 1280, 800, 'ocean'), 'ocean', to);
        expect(strip(moved), `${design.id} to ${to}`).toEqual(strip(buildDesign(design.id, 1280, 800, to)));
      }
    }
  });
});

describe('trades and the gallery', () => {
  it('an unknown trade reads as other, for the starter set too', () => {
    expect(trade('bakery').id).toBe('other');
    expect(starterSet(1080, 1920, 'ink', 'bakery').map((s) => s.doc.template)).toEqual(['welcome', 'offer', 'hours', 'scan']);
    const set = starterSet(1920, 1080, 'sun', 'food');
    expect(set.map((s) => [s.name, s.doc.template, s.doc.theme])).toEqual([
      ['', 'menu', 'sun'], ['', 'special', 'sun'], ['', 'hours', 'sun'], ['', 'wifi', 'sun'],
    ]);
  });

  it('food groups come in the order of their first design', () => {
    const groups = galleryGroups('food');
    expect(groups.map((g) => g.heading)).toEqual(['Prices and offers', 'Good to know', 'Scan with a phone', 'Your photos', 'Say hello']);
    expect(groups[0].designs.map((d) => d.id)).toEqual(['menu', 'special', 'offer', 'soon']);
    expect(groups.flatMap((g) => g.designs).length).toBe(15);
  });

  it('other offers the whole catalogue; every trade names only designs in it', () => {
    expect(galleryGroups('other').flatMap((g) => g.designs).length).toBe(28);
    for (const id of ['food', 'shop', 'office', 'community']) {
      const t = trade(id);
      expect(galleryGroups(id).flatMap((g) => g.designs).length).toBe(t.offered!.length);
      for (const s of t.starters) expect(t.offered).toContain(s);
    }
  });

  it('an unknown theme builds with ink colours but keeps the id it was given', () => {
    const doc = buildDesign('welcome', 1080, 1920, 'neon');
    expect(doc.theme).toBe('neon');
    expect(doc.bg).toEqual({ type: 'color', color: THEMES[0].bg });
  });
});

describe('every design in every size', () => {
  const sizes = [[1080, 1920], [1920, 1080], [800, 1280], [1280, 800]];
  it('has unique element ids, whole-pixel boxes and no element wholly outside the slide', () => {
    for (const design of DESIGNS) {
      for (const [W, H] of sizes) {
        const doc = buildDesign(design.id, W, H);
        const ids = new Set(doc.els.map((e) => e.id));
        expect(ids.size).toBe(doc.els.length);
        for (const e of doc.els) {
          expect([e.x, e.y, e.w, e.h].every(Number.isInteger), `${design.id} ${W}x${H}`).toBe(true);
          const inside = e.x < W && e.y < H && e.x + e.w > 0 && e.y + e.h > 0 && e.w > 0 && e.h > 0;
          expect(inside, `${design.id} ${W}x${H} ${e.role ?? e.type}`).toBe(true);
        }
      }
    }
  });

  it('no two text boxes overlap, except words meant to sit together', () => {
    const overlaps = new Set<string>();
    for (const design of DESIGNS) {
      for (const [W, H] of sizes) {
        for (const th of THEMES) {
          const t = texts(buildDesign(design.id, W, H, th.id));
          for (let i = 0; i < t.length; i++)
            for (let j = i + 1; j < t.length; j++) {
              const a = t[i];
              const b = t[j];
              // One pixel of rounding between neighbours in a row is not an overlap.
              const ox = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x);
              const oy = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
              // The list maker's rows put a note 0.02 row heights into its name's box.
              const rowNote = (x?: string, y?: string) => !!x && !!y && y.endsWith(', small words under it') && y.startsWith(x.split(',')[0] + ',');
              if (rowNote(a.role, b.role) || rowNote(b.role, a.role)) continue;
              if (ox > 1 && oy > 1) overlaps.add(`${design.id} ${W}x${H}: ${a.role} / ${b.role}`);
            }
        }
      }
    }
    expect([...overlaps]).toEqual([]);
  });
});
