// The real program under Xvfb writes a show onto a loop-mounted exFAT card (VANSIG_LOOP_CARDS=1), from
// the editor's publish button to the result screen; then the test reads the card itself.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startApp, type AppSession } from '../app/harness';
import { LoopCard, loopCardsPossible } from '../app/loop_card';

const SHOTS = fileURLToPath(new URL('../../test-output/screenshots/app/', import.meta.url));
const sha256 = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex');
// The whole X screen: the driver's own screenshot waits minutes for a frame under Xvfb.
const saveShot = (name: string) => execFileSync('import', ['-window', 'root', join(SHOTS, `${name}.png`)]);

/** Width and height from a JPEG's frame header. */
function jpegSize(bytes: Buffer): { w: number; h: number } {
  let at = 2;
  while (at < bytes.length) {
    const marker = bytes[at + 1];
    const length = bytes.readUInt16BE(at + 2);
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      return { h: bytes.readUInt16BE(at + 5), w: bytes.readUInt16BE(at + 7) };
    }
    at += 2 + length;
  }
  throw new Error('no frame header');
}

const possible = loopCardsPossible();
let app: AppSession;
let card: LoopCard;
let showId = '';

beforeAll(async () => {
  if (!possible) return;
  card = new LoopCard('SHOWCARD', '256M');
  app = await startApp({ env: { VANSIG_LOOP_CARDS: '1' } });
  await app.browser.waitUntil(() => app.browser.execute(() => !!(window as any).__studio?.backend), { timeout: 30_000 });
  mkdirSync(SHOTS, { recursive: true });
  const picture = join(app.scratchDir, 'Shop front.jpg');
  mkdirSync(app.scratchDir, { recursive: true });
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=640x480:rate=1', '-frames:v', '1', picture]);
  // A show of three designed slides without example words, and one picture; the staged files are noted.
  showId = await app.run<string>(`
    const { ops, update, addFiles, backend } = window.__studio;
    const show = ops.newShow({ name: 'Café Lunch', w: 1920, h: 1080, starter: true, trade: 'food', open: true });
    update((d) => {
      const s = d.shows.find((x) => x.id === show.id);
      s.slides = s.slides.slice(0, 3);
      s.slides[1].rule = { days: ['sat', 'sun'] };
      for (const slide of s.slides) {
        slide.doc.els = slide.doc.els.filter((el) => !(el.type === 'image' && !el.media));
        for (const el of slide.doc.els) { delete el.ex; if (el.type === 'qr') el.value = 'https://my-cafe.test/menu'; }
      }
    });
    await addFiles([{ path: args[0], name: 'Shop front.jpg' }]);
    window.__staged = [];
    for (const key of ['stageBytes', 'stageMedia', 'stageText']) {
      const real = backend[key];
      backend[key] = async (...a) => { const r = await real(...a); window.__staged.push(r); return r; };
    }
    // A write can be held at its start, so that the working screen stays long enough to be seen.
    const write = backend.cardWrite;
    backend.cardWrite = async (...a) => { await window.__writeHeld; return write(...a); };
    return show.id;`, picture);
}, 120_000);

afterAll(async () => {
  await app?.stop();
  card?.remove();
});

const dialogPath = '//div[@role="dialog"]';
const copyPath = `${dialogPath}//button[contains(., "Copy the show onto SHOWCARD")]`;

/** Opens the dialog from the editor and chooses the card way and the test's card. */
async function openAndChooseCard(shot: string): Promise<void> {
  const b = app.browser;
  await app.run(`window.__staged = []; window.__studio.setUi({ view: 'editor', showId: args[0], modal: null });`, showId);
  const publish = await b.$('//header//button[contains(., "on my screen") or contains(., "on again") or contains(., "Update my screen")]');
  await publish.waitForClickable({ timeout: 20_000 });
  await publish.click();
  // The dialog asks which way the show goes; the card is the way under test.
  const way = await b.$(`${dialogPath}//button[@role="radio"][contains(., "On a memory card or USB stick")]`);
  await way.waitForClickable({ timeout: 20_000 });
  if ((await way.getAttribute('aria-checked')) !== 'true') await way.click();
  await chooseCard();
  saveShot(`publish-${shot}-choose`);
}

/** Chooses the test's card (other loop devices on this machine count as cards too) and waits for Copy. */
async function chooseCard(): Promise<void> {
  const b = app.browser;
  const row = await b.$(`${dialogPath}//button[@role="radio"][contains(., "SHOWCARD (")]`);
  await row.waitForClickable({ timeout: 20_000 });
  await row.click();
  const copy = await b.$(copyPath);
  await b.waitUntil(() => copy.isEnabled(), { timeout: 20_000 }).catch(async () => {
    const seen = await app.run<string>('return document.querySelector(\'[role="dialog"]\')?.innerText ?? "no dialog";');
    throw new Error(`the copy button did not become usable; the dialog says: ${seen}`);
  });
}

/** Presses Copy with the write held at its start, and photographs the working screen once the slides are ready. */
async function copyHeld(shot: string): Promise<void> {
  const b = app.browser;
  await app.run('window.__writeHeld = new Promise((release) => (window.__releaseWrite = release)); return true;');
  await (await b.$(copyPath)).click();
  await b.$(`${dialogPath}//*[contains(@class, "pub-work")]//*[contains(., "slides ready")]`).waitForExist({ timeout: 60_000 });
  saveShot(`publish-${shot}-work`);
  expect(await b.$(dialogPath).getText()).toContain('Leave the card or stick in the computer until this finishes.');
}

const releaseWrite = () => app.run('window.__writeHeld = undefined; window.__releaseWrite(); return true;');

/** Waits for the result screen, checks its words, closes it, and finds no stage left behind. */
async function finish(label: RegExp, shot: string): Promise<void> {
  const b = app.browser;
  const heading = await b.$(`${dialogPath}//h2[.="Ready to take to your screen"]`);
  await b.waitUntil(async () => {
    if (await b.$('.pub-error').isExisting()) throw new Error(await b.$('.pub-error').getText());
    return heading.isExisting();
  }, { timeout: 90_000, interval: 200 });
  const text = await b.$(dialogPath).getText();
  expect(text).toMatch(label);
  saveShot(`publish-${shot}-done`);
  await (await b.$(`${dialogPath}//button[.="Done"]`)).click();
  await b.waitUntil(async () => !(await b.$(dialogPath).isExisting()), { timeout: 5000 });
  // With the dialog closed, the package's files leave the program's data folder.
  const stages = join(app.dataDir, 'stage');
  await b.waitUntil(async () => readdirSync(stages).length === 0, { timeout: 10_000, timeoutMsg: `left in ${stages}: ${readdirSync(stages).join(', ')}` });
}

async function publishFromEditor(label: RegExp, shot: string): Promise<void> {
  await openAndChooseCard(shot);
  await copyHeld(shot);
  await releaseWrite();
  await finish(label, shot);
}

interface Staged { name: string; sha256: string; size: number }

/** Reads the card as it is after the program ejected it: every file, with its digest. */
function readCard(): Map<string, Buffer> {
  card.plugIn();
  const folder = join(card.mount, 'VANTOR_SIGNAGE');
  expect(readdirSync(card.mount).filter((n) => n.startsWith('VANTOR_SIGNAGE'))).toEqual(['VANTOR_SIGNAGE']);
  return new Map(readdirSync(folder).map((n) => [n, readFileSync(join(folder, n))]));
}

function expectCardHolds(files: Map<string, Buffer>, staged: Staged[]): void {
  expect([...files.keys()].sort()).toEqual(staged.map((s) => s.name).sort());
  for (const s of staged) {
    expect(files.get(s.name)!.length, s.name).toBe(s.size);
    expect(sha256(files.get(s.name)!), s.name).toBe(s.sha256);
  }
}

describe.skipIf(!possible)('publishing onto a loop-mounted exFAT card', () => {
  test('from the editor to the result screen; the card holds exactly the package', async () => {
    await publishFromEditor(/4 slides copied onto SHOWCARD \([A-Z]:\), and every one checked\./, 'first');
    expect(card.mounted()).toBe(false); // ejected by the program
    const staged = await app.run<Staged[]>('return window.__staged;');
    const files = readCard();
    expectCardHolds(files, staged);
    const names = [...files.keys()].sort();
    // Four slide pictures numbered in play order (the added picture went in after the open slide), then the extras.
    expect(names.slice(0, 4).every((n, i) => new RegExp(`^00${i + 1}-[a-z0-9-]+_10s\\.jpg$`).test(n)), names.join()).toBe(true);
    expect(names.filter((n) => n.endsWith('-shop-front_10s.jpg'))).toHaveLength(1);
    expect(names.slice(4)).toEqual(['README.txt', 'settings.json']);
    for (const [name, bytes] of files) if (name.endsWith('.jpg')) expect(jpegSize(bytes), name).toEqual({ w: 1920, h: 1080 });

    const settingsText = files.get('settings.json')!.toString('utf8');
    const settings = JSON.parse(settingsText);
    expect(Object.keys(settings)).toEqual(['seconds', 'fit', 'transition_ms', 'sound', 'rotate_content', 'show', 'rules']);
    expect(Object.keys(settings.show)).toEqual(['name', 'version', 'by']);
    expect(settings.show.name).toBe('Café Lunch');
    expect(settings.show.by).toMatch(/^Vantor Redavez Studio \d+\.\d+\.\d+/);
    expect(Object.values(settings.rules)).toEqual([{ days: 'sat,sun' }]);
    expect(settingsText).toBe(JSON.stringify(settings, null, 2));

    const readme = files.get('README.txt')!.toString('utf8');
    expect(readme.endsWith('\r\n')).toBe(true);
    expect(readme.split('\r\n').every((line) => !line.includes('\n') && !line.includes('\r'))).toBe(true);
    expect(readme).toContain('Slides:  4\r\n');
    const published = await app.run<{ via: string; version: string }>('return window.__studio.getState().shows.find((s) => s.id === args[0]).published;', showId);
    expect(published).toMatchObject({ via: 'card', version: settings.show.version });
  });

  test('writing again after one slide changed leaves the new show whole on the card', async () => {
    await app.run(`window.__studio.update((d) => {
      const s = d.shows.find((x) => x.id === args[0]);
      s.slides[2].seconds = 7.5;
      s.slides[0].name = 'Soup of the day';
      const text = s.slides[0].doc.els.find((el) => el.type === 'text');
      text.text = 'Soup of the day';
    });`, showId);
    await app.browser.waitUntil(() => app.run<boolean>(`
      const drives = await window.__studio.backend.drives();
      return drives.some((d) => d.label === 'SHOWCARD');`), { timeout: 15_000 });
    await publishFromEditor(/4 slides copied onto SHOWCARD/, 'again');
    const staged = await app.run<Staged[]>('return window.__staged;');
    const files = readCard();
    expectCardHolds(files, staged);
    expect(files.has('001-soup-of-the-day_10s.jpg')).toBe(true);
    expect([...files.keys()].some((n) => n.startsWith('003-') && n.endsWith('_7.5s.jpg'))).toBe(true);
    expect([...files.keys()].some((n) => n.startsWith('001-served'))).toBe(false);
  });

  test('a card taken out just before the copy says to put it back, and the next try puts the show on it', async () => {
    card.plugIn();
    await openAndChooseCard('pulled');
    await copyHeld('pulled');
    card.takeOut();
    await releaseWrite();
    await app.browser.$('.pub-error').waitForExist({ timeout: 30_000 });
    const said = await app.browser.$(dialogPath).getText();
    expect(said).toContain('That did not work.');
    expect(said).toContain('that drive is no longer there; put the card back in');
    saveShot('publish-pulled-error');
    card.plugIn();
    await (await app.browser.$(`${dialogPath}//button[contains(., "Try again")]`)).click();
    await chooseCard();
    await (await app.browser.$(copyPath)).click();
    await finish(/4 slides copied onto SHOWCARD/, 'pulled');
    expectCardHolds(readCard(), await app.run<Staged[]>('return window.__staged;'));
  });
});
