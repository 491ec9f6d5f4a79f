// The studio's shell in the real program: first start, the wizard, My shows with drawn thumbnails,
// a damaged save and the drive watch's command. Screenshots go to test-output/screenshots/app/.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startApp, type AppSession } from './harness';

const SHOTS = fileURLToPath(new URL('../../test-output/screenshots/app/', import.meta.url));
const RECOVERED = 'The newest save of your shows was damaged, so Studio opened the copy from last time.';

let app: AppSession;
let savedState = '';
beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  app = await startApp();
});
afterAll(async () => { await app?.stop(); });

// The whole X screen: the driver's own screenshot waited minutes for a frame under Xvfb.
const shot = async (_session: AppSession, name: string) => {
  await new Promise((done) => setTimeout(done, 300)); // the page's entrance animation
  execFileSync('import', ['-window', 'root', join(SHOTS, `${name}.png`)]);
};
const view = (session: AppSession) => session.browser.execute(() => (window as any).__studio.ui().view as string);
const heading = (session: AppSession) => session.browser.execute(() => document.querySelector('h1, h2')?.textContent ?? '');

/** Clicks the button whose text starts with `label` (as a person would, through the driver). */
async function press(session: AppSession, label: string) {
  const button = await session.browser.$(`//button[starts-with(normalize-space(.), "${label}")]`);
  await button.waitForClickable({ timeout: 10_000 });
  await button.click();
}
/** The wizard ignores presses within 350 ms of a step change, as a double click would make them. */
const pastGuard = (session: AppSession) => session.browser.pause(400);

/** For every thumbnail picture: how many different colours it holds once drawn onto a canvas. */
const THUMB_COLOURS = `
  const imgs = [...document.querySelectorAll('.show-card .thumb img')];
  const out = [];
  for (const img of imgs) {
    if (!img.complete) await new Promise((ok) => { img.onload = ok; img.onerror = ok; });
    const c = document.createElement('canvas');
    c.width = 64; c.height = 64;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0, 64, 64);
    const d = ctx.getImageData(0, 0, 64, 64).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4) seen.add((d[i] >> 3) + ',' + (d[i + 1] >> 3) + ',' + (d[i + 2] >> 3));
    out.push(img.naturalWidth > 0 ? seen.size : 0);
  }
  return out;`;

describe('first start in the real program', () => {
  test('welcome without the rail; the wizard makes "My first show" with four starter slides and opens it', async () => {
    await app.browser.waitUntil(async () => (await heading(app)) === "Let's make your first show.", { timeout: 10_000 });
    expect(await app.browser.execute(() => document.querySelectorAll('nav[aria-label="Main"]').length)).toBe(0);
    // The interface faces come from the app scheme.
    const fonts = await app.browser.execute(() => [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family));
    expect(fonts.join(',')).toMatch(/Bricolage Grotesque/);
    // The tall example beside the first question is drawn at its size (WebKitGTK once made it 0 wide).
    const example = await app.browser.execute(() => {
      const r = document.querySelector('.wiz-preview-frame')!.getBoundingClientRect();
      return { w: Math.round(r.width), h: Math.round(r.height) };
    });
    expect(example.w).toBeGreaterThan(150);
    expect(example.w / example.h).toBeCloseTo(9 / 16, 1);
    await shot(app, 'welcome');

    await press(app, 'Wide');
    await app.browser.waitUntil(async () => (await app.browser.execute(() => document.body.innerText)).includes('What kind of place is it?'));
    await shot(app, 'wizard-step2');
    await pastGuard(app);
    await press(app, 'Restaurant, café or bar');
    await app.browser.waitUntil(async () => (await app.browser.execute(() => document.body.innerText)).includes('How do you want to start?'));
    await shot(app, 'wizard-step3');
    await pastGuard(app);
    await press(app, 'With ready-made slides');

    await app.browser.waitUntil(async () => (await view(app)) === 'editor', { timeout: 10_000 });
    const show = await app.browser.execute(() => {
      const s = (window as any).__studio.getState().shows[0];
      return { name: s.name, w: s.w, h: s.h, trade: s.trade, templates: s.slides.map((x: any) => x.doc.template), open: (window as any).__studio.ui().showId === s.id };
    });
    expect(show).toEqual({ name: 'My first show', w: 1920, h: 1080, trade: 'food', templates: ['menu', 'special', 'hours', 'wifi'], open: true });
    // The host keeps the shows in studio.json.
    const file = join(app.dataDir, 'studio.json');
    await app.browser.waitUntil(() => existsSync(file) && readFileSync(file, 'utf8').includes('My first show'), { timeout: 10_000 });
    savedState = readFileSync(file, 'utf8');
  });

  test('My shows draws real thumbnails for three shows; the help page opens from the rail', async () => {
    await app.browser.execute(() => {
      const { ops, setUi } = (window as any).__studio;
      ops.newShow({ name: 'Lunch menu', w: 1080, h: 1920, starter: true, trade: 'food', open: false });
      ops.newShow({ name: 'December', w: 1920, h: 1080, starter: true, trade: 'shop', theme: 'wine', open: false });
      setUi({ view: 'home', showId: null });
    });
    await app.browser.waitUntil(async () => (await app.browser.execute(() => document.querySelectorAll('.show-card .thumb img').length)) === 3,
      { timeout: 15_000, timeoutMsg: 'the thumbnails were not drawn' });
    const colours = await app.run<number[]>(THUMB_COLOURS);
    expect(colours).toHaveLength(3);
    // A blank or single-colour picture has one or two; a drawn starter slide has text and shapes.
    for (const c of colours) expect(c).toBeGreaterThan(8);
    await shot(app, 'my-shows');

    const help = await app.browser.$('//nav[@aria-label="Main"]//*[normalize-space(.)="Help"]');
    await help.click();
    await app.browser.waitUntil(async () => (await view(app)) === 'help');
    await shot(app, 'help');
  });

  test('the drive watch\'s command answers in the real program', async () => {
    const answers = await app.run<unknown[]>(`
      const b = window.__studio.backend;
      return [await b.drives(true), await b.drives(false)];`);
    const [cards, all] = answers as { letter: string; removable: boolean }[][];
    // Every drive comes as the drive record (the driver does not keep key order), and the cards the
    // watch polls are the removable ones of the whole list, letter for letter.
    const keys = ['free', 'fs', 'label', 'letter', 'removable', 'serial', 'show', 'total'];
    for (const drive of all) expect(Object.keys(drive).sort()).toEqual(keys);
    expect(cards).toEqual(all.filter((d) => d.removable));
    expect(cards.every((d) => /^[D-Z]:$/.test(d.letter))).toBe(true);
  });
});

describe('a damaged save', () => {
  test('is set aside, the copy from last time opens and the studio says so', async () => {
    expect(savedState).toContain('My first show');
    const root = mkdtempSync(join(tmpdir(), 'vansig-damaged-'));
    const data = join(root, 'data');
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, 'studio.json'), '{"version": 1, "shows": [ \u0000\u0000 garbage');
    writeFileSync(join(data, 'studio.json.bak'), savedState);
    const second = await startApp({ env: { VANSIG_STUDIO_DATA: data } });
    try {
      const seen = async () => second.browser.execute(() => ({ text: document.body.innerText, recovered: (window as any).__studio?.ui().recovered, toasts: (window as any).__studio?.ui().toasts }));
      await second.browser.waitUntil(async () => (await seen()).text.includes(RECOVERED),
        { timeout: 10_000 }).catch(async () => { throw new Error('no notice of the damaged save: ' + JSON.stringify(await seen()) + ' files ' + readdirSync(data).join(',')); });
      const names = await second.browser.execute(() => (window as any).__studio.getState().shows.map((s: any) => s.name));
      expect(names).toEqual(['My first show']);
      const damaged = readdirSync(data).filter((f) => /^studio\.damaged-\d+\.json$/.test(f));
      expect(damaged).toHaveLength(1);
      expect(readFileSync(join(data, damaged[0]), 'utf8')).toContain('garbage');
      await shot(second, 'damaged-save');
    } finally {
      await second.stop();
      rmSync(root, { recursive: true, force: true });
    }
  });
});
