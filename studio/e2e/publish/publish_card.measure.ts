// A 40-slide show (30 designed slides, 8 pictures, 2 videos of 100 MiB) from "Put it on my screen" to
// the result screen on a loop-mounted exFAT card, against cp -r of the same finished files + sync + a
// direct read-back with sha256sum. Needs root (loop devices); bench/publish-card.sh runs it.
import { execFileSync, execSync } from 'node:child_process';
import { randomBytes, createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync, readFileSync, cpSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, test } from 'vitest';
import { startApp, type AppSession } from '../app/harness';

const sh = (cmd: string) => execSync(cmd, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }).trim();
const work = mkdtempSync(join('/var/tmp', 'vansig-publish-card-'));
const mount = join(work, 'mnt');
let device = '';
let app: AppSession;
const root = process.getuid?.() === 0;

// exfat-fuse sometimes answers "Directory not empty" to a removal right after the card came back: try again.
const emptyCard = () => sh(`for i in 1 2 3 4 5; do rm -rf ${mount}/* && break; sleep 1; done; [ -z "$(ls -A ${mount})" ] && sync`);

function plugIn(): void {
  try {
    sh(`findmnt -n ${mount}`);
  } catch {
    sh(`mount.exfat-fuse ${device} ${mount}`);
  }
}

beforeAll(async () => {
  if (!root) return;
  mkdirSync(mount);
  sh(`truncate -s 1G ${work}/card.img && mkfs.exfat -L BENCH ${work}/card.img`);
  device = sh(`losetup --find --show ${work}/card.img`);
  plugIn();
  app = await startApp({ env: { VANSIG_LOOP_CARDS: '1' } });
  await app.browser.waitUntil(() => app.browser.execute(() => !!(window as any).__studio?.backend), { timeout: 30_000 });
  // Library files made here: two videos of 100 MiB and eight full-size pictures.
  const library = join(app.dataDir, 'library');
  mkdirSync(library, { recursive: true });
  const entries: Record<string, unknown>[] = [];
  for (let i = 0; i < 2; i++) {
    const bytes = randomBytes(100 << 20);
    const id = createHash('sha256').update(bytes).digest('hex');
    writeFileSync(join(library, `${id}.mp4`), bytes);
    entries.push({ id, kind: 'video', name: `clip ${i + 1}.mp4`, file: join(library, `${id}.mp4`), bytes: bytes.length, w: 1920, h: 1080, added: 0, duration: 20 });
  }
  for (let i = 0; i < 8; i++) {
    const file = join(work, `p${i}.jpg`);
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `testsrc2=size=1920x1080:rate=1`, '-vf', `hue=h=${i * 40}`, '-frames:v', '1', '-q:v', '3', file]);
    const bytes = readFileSync(file);
    const id = createHash('sha256').update(bytes).digest('hex');
    writeFileSync(join(library, `${id}.jpg`), bytes);
    entries.push({ id, kind: 'image', name: `photo ${i + 1}.jpg`, file: join(library, `${id}.jpg`), bytes: bytes.length, w: 1920, h: 1080, added: 0 });
  }
  await app.run(`
    const { ops, update, setUi } = window.__studio;
    const show = ops.newShow({ name: 'Bench', w: 1920, h: 1080, starter: true, trade: 'food', open: false });
    update((d) => {
      for (const e of args[0]) d.library[e.id] = e;
      const s = d.shows.find((x) => x.id === show.id);
      const starters = s.slides;
      const slides = [];
      for (let i = 0; i < 30; i++) {
        const copy = JSON.parse(JSON.stringify(starters[i % starters.length]));
        copy.id = 'd' + i;
        copy.name = 'Designed ' + (i + 1);
        copy.doc.els = copy.doc.els.filter((el) => !(el.type === 'image' && !el.media));
        for (const el of copy.doc.els) { delete el.ex; if (el.type === 'text') el.text = (el.text || '') + ' ' + (i + 1); if (el.type === 'qr') el.value = 'https://my-cafe.test/' + i; }
        slides.push(copy);
      }
      const pictures = args[0].filter((e) => e.kind === 'image');
      const videos = args[0].filter((e) => e.kind === 'video');
      pictures.forEach((e, i) => slides.splice(3 + i * 4, 0, { id: 'p' + i, type: 'image', media: e.id, fit: 'cover', bg: '#000', seconds: null, rule: null, name: '' }));
      slides.splice(10, 0, { id: 'v0', type: 'video', media: videos[0].id, rule: null, name: '' });
      slides.push({ id: 'v1', type: 'video', media: videos[1].id, rule: null, name: '' });
      s.slides = slides;
    });
    setUi({ view: 'home', showId: null });
    return true;`, entries);
}, 300_000);

afterAll(async () => {
  await app?.stop();
  try { sh(`umount ${mount}`); } catch { /* already out */ }
  if (device) sh(`losetup -d ${device}`);
  rmSync(work, { recursive: true, force: true });
});

// The dialog is watched from inside the page rather than asked about over WebDriver again and
// again: on a two-core machine each question waits for the page's busy thread and the asking took
// CPU from the program being measured, neither of which the baseline pays.
const watch = (script: string, ...args: unknown[]) =>
  app.run<string>(`
    const xpath = (path) => document.evaluate(path, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
    const look = () => { ${script} };
    let found = look();
    if (!found) {
      await new Promise((resolve) => {
        const seen = new MutationObserver(() => { found = look(); if (found) { seen.disconnect(); resolve(); } });
        seen.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      });
    }
    return found;`, ...args);

const press = {
  // The dialog asks which way the show goes; the card is the way under test.
  way: '//div[@role="dialog"]//button[@role="radio"][contains(., "On a memory card or USB stick")]',
  // Other loop devices on this machine count as cards too: ours is chosen unless it is chosen already.
  row: '//div[@role="dialog"]//button[@role="radio"][contains(., "BENCH (")]',
  copy: '//div[@role="dialog"]//button[contains(., "Copy the show onto BENCH")]',
};

// What a user presses next: the way or the card when another is chosen, else Copy once it can be pressed.
const nextPress = () =>
  watch(`
    const [way, row, copy] = args.map(xpath);
    if (!way) return null;
    if (way.getAttribute('aria-checked') !== 'true') return 'way';
    if (!row) return null;
    if (row.getAttribute('aria-checked') !== 'true') return 'row';
    return copy && !copy.disabled ? 'copy' : null;`, press.way, press.row, press.copy) as Promise<keyof typeof press>;

async function ours(): Promise<number> {
  const b = app.browser;
  await b.setTimeout({ script: 300_000 });
  await app.run('window.__studio.setUi({ view: "home", showId: null, modal: null }); return true;');
  const open = await b.$('//button[contains(., "Put it on my screen") or contains(., "Put it on again") or contains(., "Update my screen")]');
  await open.waitForClickable({ timeout: 20_000 });
  await b.waitUntil(() => app.run<boolean>('return (await window.__studio.backend.drives()).some((d) => d.label === "BENCH");'), { timeout: 20_000 });
  const start = Date.now();
  await open.click();
  let pressed: keyof typeof press | null = null;
  while (pressed !== 'copy') {
    pressed = await nextPress();
    await (await b.$(press[pressed])).click();
  }
  await watch(`return xpath(args[0]) ? 'shown' : null;`, '//div[@role="dialog"]//h2[.="Ready to take to your screen"] | //*[contains(@class, "pub-error")]');
  const ms = Date.now() - start;
  if (await b.$('.pub-error').isExisting()) throw new Error(await b.$('.pub-error').getText());
  await (await b.$('//div[@role="dialog"]//button[.="Done"]')).click();
  return ms;
}

function baseline(files: string): number {
  const start = Date.now();
  sh(`cp -r ${files} ${mount}/copy && sync`);
  sh(`for f in ${mount}/copy/*; do dd if="$f" iflag=direct bs=1M status=none | sha256sum; done`);
  return Date.now() - start;
}

test.runIf(root)('publish-card', async () => {
  const o: number[] = [];
  const b: number[] = [];
  for (let round = 0; round < 3; round++) {
    plugIn();
    emptyCard();
    // Every round renders afresh: the page's caches of published pictures start empty.
    await app.run('window.__old = true; setTimeout(() => location.reload(), 10); return true;');
    await app.browser.waitUntil(() => app.browser.execute(() => !(window as any).__old && !!(window as any).__studio?.setUi).catch(() => false), { timeout: 60_000 });
    o.push(await ours());
    plugIn();
    const finished = join(work, 'finished');
    rmSync(finished, { recursive: true, force: true });
    cpSync(join(mount, 'VANTOR_SIGNAGE'), finished, { recursive: true });
    emptyCard();
    sh(`cat ${finished}/* > /dev/null`);
    b.push(baseline(finished));
  }
  const median = (a: number[]) => [...a].sort((x, y) => x - y)[1];
  console.error(`publish-card: ours ${o.join(' ')} ms; baseline ${b.join(' ')} ms`);
  console.log(`publish-card: ${median(o)} ms, baseline ${median(b)} ms, ratio ${(median(o) / median(b)).toFixed(2)} (goal 1.5)`);
});
