import { describe, expect, it } from 'vitest';
import { createFallbackBridge } from '../bridge/fallback';
import { designedSlide, newShow, pictureSlide, videoSlide } from '../model/document';
import type { LibraryEntry, Show, Slide } from '../model/types';
import { makeManifest, versionStamp } from './manifest';
import { cleanName, slideFileNames } from './names';
import { addExtras, buildPackage, type PackageUnderWay, type PictureMaker } from './package';
import { readmeText } from './readme';

const entry = (id: string, kind: 'image' | 'video', name: string, duration?: number): LibraryEntry => ({
  id, kind, name, file: `lib/${id}.${kind === 'video' ? 'mp4' : 'jpg'}`, bytes: 10, w: 1920, h: 1080, added: 0, duration,
});
const text = (t: string) => designedSlide({ els: [{ id: 'e1', type: 'text', x: 0, y: 0, w: 10, h: 10, text: t }] });
const named = <S extends Slide>(slide: S, name: string): S => ({ ...slide, name });
const showOf = (slides: Slide[], more: Partial<Show> = {}): Show => ({ ...newShow('Lunch', 1920, 1080, 0), slides, ...more });

describe('slide file names', () => {
  const library = { pic: entry('pic', 'image', 'Summer menu.JPG'), vid: entry('vid', 'video', 'opening video.mov', 12.34) };
  it.each([
    ['designed slide named by its first text', text('Café Crème!'), '001-cafe-creme_10s.jpg'],
    ['blank designed slide', designedSlide({ els: [] }), '001-ready-made-slide_10s.jpg'],
    ['picture named by its file', pictureSlide('pic'), '001-summer-menu_10s.jpg'],
    ['video named by its file', videoSlide('vid'), '001-opening-video.mp4'],
    ['video named only by punctuation', named(videoSlide('vid'), '!!!'), '001-video.mp4'],
    ['picture named only by punctuation', named(pictureSlide('pic'), '***'), '001-slide_10s.jpg'],
    ['slashes and emoji', named(pictureSlide('pic'), 'Menu/Drinks 🍹 today'), '001-menu-drinks-today_10s.jpg'],
    ['accents and ligatures', named(pictureSlide('pic'), 'Ærø Ñandú ﬁne'), '001-r-nandu-fine_10s.jpg'],
    ['missing picture keeps its fallback', pictureSlide('gone'), '001-picture_10s.jpg'],
  ])('%s', (_, slide, expected) => {
    expect(slideFileNames(showOf([slide]), library)).toEqual([expected]);
  });

  it('numbers with three digits and writes durations with at most one decimal', () => {
    const slides: Slide[] = Array.from({ length: 12 }, () => text('x'));
    slides[11] = { ...named(pictureSlide('pic'), 'Summer menu.JPG'), seconds: 7.5 };
    slides[0] = { ...text('a'), seconds: 7.04 };
    slides[1] = { ...text('b'), seconds: 6.96 };
    const names = slideFileNames(showOf(slides, { seconds: 0 }), library);
    expect(names[11]).toBe('012-summer-menu_7.5s.jpg');
    expect(names[0]).toBe('001-a_7s.jpg');
    expect(names[1]).toBe('002-b_7s.jpg');
    expect(slideFileNames(showOf([text('x')], { seconds: 20 }), {})).toEqual(['001-x_20s.jpg']);
  });

  it.each([
    ['', 'f', 'f'],
    ['a'.repeat(39) + '-b', 'f', 'a'.repeat(39)],
    ['--Hello--World--.jpeg', 'f', 'hello-world'],
    ['report.v2.final', 'f', 'report-v2'],
    ['x.toolongext', 'f', 'x-toolongext'],
  ])('cleans %j to %j', (input, fallback, expected) => {
    expect(cleanName(input, fallback)).toBe(expected);
  });
});

describe('manifest', () => {
  const when = new Date(2026, 11, 12, 8, 15, 30);
  it('keeps its keys in order with defaults, and adds schedule, pin and rules only when set', () => {
    const bare = makeManifest(showOf([text('a')], { seconds: 0, transition_ms: undefined as unknown as number, hours: { on: '08:00', off: '' }, pin: '' }), ['001-a_10s.jpg'], '1.2.4', when, 0x0a3f);
    expect(bare.version).toBe('20261212-081530-0a3f');
    expect(Object.keys(bare.settings)).toEqual(['seconds', 'fit', 'transition_ms', 'sound', 'rotate_content', 'show']);
    expect(bare.settings).toMatchObject({ seconds: 10, fit: 'contain', transition_ms: 600, sound: false, rotate_content: 0 });
    expect(bare.settings.show).toEqual({ name: 'Lunch', version: '20261212-081530-0a3f', by: 'Vantor Redavez Studio 1.2.4' });

    const slides = [
      { ...text('a'), rule: { days: ['sun', 'mon', 'mon'], from: '11:00', to: '' } },
      { ...text('b'), rule: { open: true } },
      { ...text('c'), rule: { start: '2026-12-24', end: '2026-12-01' } },
    ] as Slide[];
    const names = ['001-a_10s.jpg', '002-b_10s.jpg', '003-c_10s.jpg'];
    const full = makeManifest(showOf(slides, { videoFit: 'cover', seconds: 8, transition_ms: 0, sound: true, rotate: 90, hours: { on: '07:30', off: '22:00' }, pin: '4321' }), names, 'dev', when, 1);
    expect(Object.keys(full.settings)).toEqual(['seconds', 'fit', 'transition_ms', 'sound', 'rotate_content', 'show', 'schedule', 'pin', 'rules']);
    expect(full.settings).toMatchObject({ seconds: 8, fit: 'cover', transition_ms: 0, sound: true, rotate_content: 90, schedule: { on: '07:30', off: '22:00' }, pin: '4321' });
    expect(full.settings.rules).toEqual({
      '001-a_10s.jpg': { days: 'mon,sun', from: '11:00' },
      '003-c_10s.jpg': { start: '2026-12-01', end: '2026-12-24' },
    });
  });

  it('stamps pad every field and differ in their random part within one second', () => {
    expect(versionStamp(new Date(2027, 0, 2, 3, 4, 5), 7)).toBe('20270102-030405-0007');
    const stamps = new Set(Array.from({ length: 20 }, () => versionStamp(when)));
    expect(stamps.size).toBeGreaterThan(1);
  });
});

describe('README', () => {
  it('ends every line with CR LF and counts the slide files', () => {
    const readme = readmeText({ name: 'Lunch' }, ['a', 'b', 'c'], new Date(2026, 0, 1), 'en-GB');
    expect(readme.endsWith('\r\n')).toBe(true);
    expect(readme.replace(/\r\n/g, '')).not.toMatch(/[\r\n]/);
    const lines = readme.split('\r\n');
    expect(lines).toHaveLength(18);
    expect(lines.slice(0, 5)).toEqual(['VANTOR SIGNAGE SHOW CARD', '=====================', '', 'Show:    Lunch', 'Slides:  3']);
    expect(lines[5]).toMatch(/^Made:    .*2026.* with Vantor Redavez Studio$/);
    expect(lines[16]).toBe('Free software and help: https://vantorsignage.com/studio/help');
  });
});

describe('buildPackage', () => {
  const library = { pic: entry('pic', 'image', 'p.jpg'), vid: entry('vid', 'video', 'v.mp4', 5) };
  const jpeg: PictureMaker = async (slide) => new TextEncoder().encode(`jpeg of ${slide.id}`);

  async function bridgeWith(files: Record<string, string>) {
    const bridge = createFallbackBridge({ storage: () => null });
    for (const [name, content] of Object.entries(files)) await bridge.writeFile(name, new TextEncoder().encode(content));
    return bridge;
  }

  it('stages every slide in order, reports progress and adds the extras once', async () => {
    const bridge = await bridgeWith({ 'vid.mp4': 'video bytes' });
    const show = showOf([text('Hello'), named(pictureSlide('pic'), 'Menu'), videoSlide('vid')]);
    const seen: string[] = [];
    const pkg = await buildPackage(show, library, '1.2.4', (p) => seen.push(`${p.label} ${p.progress.toFixed(2)}`), { host: bridge, picture: jpeg, pause: async () => {} });
    expect(pkg.names).toEqual(['001-hello_10s.jpg', '002-menu_10s.jpg', '003-v.mp4']);
    expect(pkg.files.map((f) => f.name)).toEqual(pkg.names);
    expect(pkg.files[2].size).toBe(11);
    expect(pkg.bytes).toBe(pkg.files.reduce((s, f) => s + f.size, 0));
    // Only the drawn slides take time, so only they count in the progress.
    expect(seen).toEqual(['Preparing slide 1 of 3 0.00', 'Preparing slide 2 of 3 0.50', 'Finishing 1.00']);
    expect(pkg.show).not.toBe(show);
    expect(pkg.extras).toBe(false);

    let texts = 0;
    const counting = { ...bridge, stageText: (s: string, n: string, t: string) => (texts++, bridge.stageText(s, n, t)) };
    await addExtras(counting, pkg);
    await addExtras(counting, pkg);
    expect(texts).toBe(2);
    expect(pkg.extras).toBe(true);
  });

  it('begins drawing while the stage begins and the videos are staged, then tells every file of the package with a size estimate', async () => {
    const bridge = await bridgeWith({ 'vid.mp4': 'video bytes' });
    const order: string[] = [];
    const host = { ...bridge, stageMedia: (s: string, n: string, f: string) => (order.push(`stage ${n}`), bridge.stageMedia(s, n, f)) };
    const drawing: PictureMaker = async (slide, show, lib) => (order.push(`draw ${slide.id}`), jpeg(slide, show, lib));
    const early: PackageUnderWay[] = [];
    const show = { ...showOf([text('Hello'), videoSlide('vid'), named(pictureSlide('pic'), 'Menu')]), w: 100, h: 50 };
    const pkg = await buildPackage(show, library, 'dev', () => {}, {
      host, picture: drawing, pause: async () => {}, onUnderWay: (p) => (order.push('under way'), early.push(p)),
    });
    expect(order).toEqual([`draw ${show.slides[0].id}`, `draw ${show.slides[2].id}`, 'stage 002-v.mp4', 'under way']);
    expect(early).toHaveLength(1);
    expect(early[0].stage).toBe(pkg.stage);
    expect(early[0].names).toEqual([...pkg.names, 'README.txt', 'settings.json']);
    // the staged video (11 bytes), two pictures at one byte per pixel, room for the two extras
    expect(early[0].estimate).toBe(11 + 2 * 100 * 50 + 256 * 1024);
    expect(pkg.files.map((f) => f.name)).toEqual(pkg.names);
  });

  it('asks for a few pictures ahead while earlier ones are staged, with at most two staging calls out', async () => {
    const bridge = await bridgeWith({});
    const slides = Array.from({ length: 8 }, (_, i) => text(`s${i}`));
    let drawing = 0;
    let mostDrawing = 0;
    let staging = 0;
    let mostStaging = 0;
    const later = () => new Promise((r) => setTimeout(r, 5));
    const picture: PictureMaker = async (slide, show, lib) => {
      mostDrawing = Math.max(mostDrawing, ++drawing);
      await later();
      drawing--;
      return jpeg(slide, show, lib);
    };
    const host = {
      ...bridge,
      stageBytes: async (stage: string, name: string, bytes: Uint8Array) => {
        mostStaging = Math.max(mostStaging, ++staging);
        await later();
        await later();
        staging--;
        return bridge.stageBytes(stage, name, bytes);
      },
    };
    const pkg = await buildPackage(showOf(slides), {}, 'dev', () => {}, { host, picture, pause: async () => {} });
    expect(pkg.files.map((f) => f.name)).toEqual(pkg.names);
    expect(pkg.names).toHaveLength(8);
    expect(mostDrawing).toBe(4);
    expect(mostStaging).toBe(2);
  });

  it('stages the pictures made already before the copy is told, and draws only the others', async () => {
    const bridge = await bridgeWith({ 'vid.mp4': 'video bytes' });
    const order: string[] = [];
    const host = { ...bridge, stageBytes: (s: string, n: string, b: Uint8Array) => (order.push(`stage ${n}`), bridge.stageBytes(s, n, b)) };
    const drawing: PictureMaker = async (slide, show, lib) => (order.push(`draw ${slide.id}`), jpeg(slide, show, lib));
    const show = showOf([text('Hello'), videoSlide('vid'), text('Later'), named(pictureSlide('pic'), 'Menu'), named(pictureSlide('gone'), 'Gone')]);
    const ready = new Set([show.slides[0].id, show.slides[3].id, show.slides[4].id]);
    const made = (slide: Slide) => (ready.has(slide.id) ? new TextEncoder().encode(`made ${slide.id}`) : null);
    // A picture gone from the library is still told, even when something was made for it.
    await expect(buildPackage(show, library, 'dev', () => {}, { host, picture: drawing, made, pause: async () => {} })).rejects.toThrow('Slide 5: the picture is missing.');
    order.length = 0;
    show.slides.pop();
    const pkg = await buildPackage(show, library, 'dev', () => {}, {
      host, picture: drawing, made, pause: async () => {}, onUnderWay: () => order.push('under way'),
    });
    expect(order).toEqual([`draw ${show.slides[2].id}`, 'stage 001-hello_10s.jpg', 'stage 004-menu_10s.jpg', 'under way', 'stage 003-later_10s.jpg']);
    expect(pkg.files.map((f) => f.name)).toEqual(pkg.names);
    expect(pkg.files[3].size).toBe(new TextEncoder().encode(`made ${show.slides[3].id}`).length);
  });

  it.each([
    ['no slides', [], 'This show has no slides yet.'],
    ['501 slides', Array.from({ length: 501 }, () => text('x')), 'A show can hold up to 500 slides. Remove some and try again.'],
  ])('refuses %s before a stage is begun', async (_, slides, message) => {
    let begun = 0;
    const bridge = await bridgeWith({});
    const host = { ...bridge, stageBegin: () => (begun++, bridge.stageBegin()) };
    await expect(buildPackage(showOf(slides as Slide[]), {}, 'dev', () => {}, { host, picture: jpeg })).rejects.toThrow(message);
    expect(begun).toBe(0);
  });

  it.each([
    ['a video gone from the library', [text('a'), videoSlide('gone')], 'Slide 2: the video is missing from the library. Remove the slide or add the video again.'],
    ['a picture gone from the library', [text('a'), text('b'), pictureSlide('gone')], 'Slide 3: the picture is missing. Remove the slide or add the picture again.'],
    ['a picture that cannot be drawn', [text('a'), text('broken')], 'Slide 2: it could not be drawn'],
    // The later slide is asked for ahead and fails first; the earlier one is still the one told.
    ['two that cannot be drawn', [text('a'), text('slowly broken'), text('broken')], 'Slide 2: it could not be drawn'],
  ])('fails on %s with a message naming the slide', async (_, slides, message) => {
    const bridge = await bridgeWith({});
    const picture: PictureMaker = async (slide) => {
      const words = slide.type === 'design' ? slide.doc.els.map((e) => (e.type === 'text' ? e.text : '')) : [];
      if (words.includes('slowly broken')) await new Promise((r) => setTimeout(r, 20));
      if (words.some((w) => w?.endsWith('broken'))) throw new Error('Error: it could not be drawn');
      return jpeg(slide, {} as Show, {});
    };
    await expect(buildPackage(showOf(slides as Slide[]), library, 'dev', () => {}, { host: bridge, picture })).rejects.toThrow(message);
  });

  it('tells a failed staging of an earlier slide before a later slide’s own failure', async () => {
    const bridge = await bridgeWith({});
    const host = { ...bridge, stageBytes: async () => { throw new Error('The disk is full.'); } };
    const picture: PictureMaker = async (slide) => {
      if (slide.type === 'design' && slide.doc.els.some((e) => e.type === 'text' && e.text === 'broken')) throw new Error('it could not be drawn');
      return new Uint8Array(1);
    };
    await expect(buildPackage(showOf([text('a'), text('broken')]), {}, 'dev', () => {}, { host, picture })).rejects.toThrow('The disk is full.');
  });
});
