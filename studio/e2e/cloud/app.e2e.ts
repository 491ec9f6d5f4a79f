// The way over the internet in the real program under Xvfb (WebKitGTK, uploads through the host),
// against the project's own cloud service started on 127.0.0.1; the test plays the screen.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startApp, type AppSession } from '../app/harness';
import { startCloud, TestScreen, type CloudService } from './service';

const SHOTS = fileURLToPath(new URL('../../test-output/screenshots/app/', import.meta.url));
// The whole X screen: the driver's own screenshot waits minutes for a frame under Xvfb.
const saveShot = (name: string) => execFileSync('import', ['-window', 'root', join(SHOTS, `cloud-${name}.png`)]);

/** Every file below `dir` with its size and change time, to see whether anything was stored. */
function filesBelow(dir: string): Map<string, string> {
  const out = new Map<string, string>();
  const walk = (d: string) => {
    let names: string[] = [];
    try { names = readdirSync(d); } catch { return; }
    for (const n of names) {
      const p = join(d, n);
      const st = statSync(p);
      if (st.isDirectory()) walk(p);
      else out.set(p, `${st.size}:${st.mtimeMs}`);
    }
  };
  walk(dir);
  return out;
}

let cloud: CloudService;
let app: AppSession;
let showId = '';
let screen: TestScreen;
const hostLog = join(tmpdir(), `vansig-cloud-app-${process.pid}.log`);

const dialogText = () => app.run<string>('return document.querySelector(\'[role="dialog"]\')?.innerText ?? "";');
async function waitForDialog(pattern: RegExp, timeout = 30_000): Promise<void> {
  await app.browser.waitUntil(async () => pattern.test(await dialogText()), { timeout, interval: 200 }).catch(async () => {
    throw new Error(`the dialog never said ${pattern}; it says: ${await dialogText()}`);
  });
}

async function openCloud(): Promise<void> {
  await app.run(`window.__studio.setUi({ view: 'home', modal: { type: 'publish', showId: args[0], via: 'cloud' } });`, showId);
}

async function sendToWindow(): Promise<void> {
  const send = await app.browser.$('//div[@role="dialog"]//button[.="Send it to Window"]');
  await send.waitForClickable({ timeout: 30_000 });
  await send.click();
}

async function closeDialog(): Promise<void> {
  const b = app.browser;
  const close = await b.$('//div[@role="dialog"]//button[.="Done" or .="Close"]');
  await close.waitForClickable({ timeout: 10_000 });
  await close.click();
  await b.waitUntil(async () => !(await b.$('//div[@role="dialog"]').isExisting()), { timeout: 5000 });
}

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  cloud = await startCloud(['--poll-minutes', '1']);
  process.env.VANSIG_E2E_LOG = hostLog;
  app = await startApp();
  await app.browser.waitUntil(() => app.browser.execute(() => !!(window as any).__studio?.backend), { timeout: 30_000 });
  showId = await app.run<string>(`
    const { ops, update } = window.__studio;
    update((d) => { d.prefs.cloudBase = args[0]; });
    const show = ops.newShow({ name: 'Lunch', w: 1920, h: 1080, starter: true, trade: 'food', open: false });
    update((d) => {
      const s = d.shows.find((x) => x.id === show.id);
      s.slides = s.slides.slice(0, 3);
      for (const slide of s.slides) {
        slide.doc.els = slide.doc.els.filter((el) => !(el.type === 'image' && !el.media));
        for (const el of slide.doc.els) { delete el.ex; if (el.type === 'qr') el.value = 'https://my-cafe.test/menu'; }
      }
    });
    return show.id;`, cloud.base);
}, 120_000);

afterAll(async () => {
  await app?.stop();
  await cloud?.close();
  delete process.env.VANSIG_E2E_LOG;
  rmSync(hostLog, { force: true });
});

describe('sending over the internet from the real program', () => {
  test('a screen paired by code gets the show; it says so when the screen plays it; the same show again stores nothing', async () => {
    screen = new TestScreen(cloud.base);
    const code = await screen.register();
    await app.run('await window.__studio.test.cloud.pairByCode(args[0], "Window");', code.toLowerCase());

    await openCloud();
    await waitForDialog(/Connected just now/);
    await sendToWindow().then(() => undefined, async (e) => { throw new Error(`${e}; the dialog says: ${await dialogText()}`); });
    saveShot('choose');
    await waitForDialog(/On its way/, 90_000);
    saveShot('on-its-way');

    const sent = await screen.show();
    expect(sent?.files.map((f) => f.name.slice(0, 4))).toEqual(['001-', '002-', '003-']);
    const stored = filesBelow(join(cloud.dir, 'media'));
    expect(stored.size).toBeGreaterThanOrEqual(3);
    await screen.report(sent!.version);
    await waitForDialog(/It is on your screen/);
    expect(await dialogText()).toContain('Showing it now');
    saveShot('arrived');
    await closeDialog();

    await openCloud();
    await sendToWindow();
    await waitForDialog(/On its way|It is on your screen/, 60_000);
    saveShot('again');
    // Nothing new reached the service's media store.
    expect(filesBelow(join(cloud.dir, 'media'))).toEqual(stored);
    // A new version for the screen, made of the very same files.
    const again = await screen.show();
    expect(again?.version).not.toBe(sent!.version);
    expect(again?.files.map((f) => f.sha256)).toEqual(sent!.files.map((f) => f.sha256));
    await closeDialog();

    // The page still answers a click.
    await (await app.browser.$('//nav[@aria-label="Main"]//*[normalize-space(.)="Help"]')).click();
    await app.browser.waitUntil(() => app.run<boolean>('return window.__studio.ui().view === "help";'), { timeout: 10_000 });

    // The key stays in the project document (and its previous copy): not in the host's output, nor any other file.
    const key = await app.run<string>('return window.__studio.getState().workspace.secret;');
    expect(key).toMatch(/^vs_/);
    expect(readFileSync(hostLog, 'utf8')).not.toContain(key);
    const holders = [...filesBelow(app.dataDir).keys()].filter((p) => readFileSync(p).includes(key));
    expect(holders.map((p) => p.slice(app.dataDir.length + 1))).toEqual(['studio.json', 'studio.json.bak']);
    expect(await cloud.log()).not.toContain(key);
  }, 240_000);

  test('a service named in settings passes the content policy; a third origin is refused', async () => {
    const other = 'https://screens.example.test';
    await app.run(`window.__studio.update((d) => { d.prefs.cloudBase = args[0]; }); await window.__studio.saveNow?.();`, other);
    // The host learns the origin from the saved document; the page takes it on its next load.
    await app.browser.waitUntil(() => readdirSync(app.dataDir).includes('cloud-origin.txt')
      && readFileSync(join(app.dataDir, 'cloud-origin.txt'), 'utf8').includes('screens.example.test'), { timeout: 15_000 });
    await app.browser.execute(() => location.reload());
    await app.browser.waitUntil(() => app.browser.execute(() => !!(window as any).__studio?.backend), { timeout: 30_000 });
    const refused = await app.run<Record<string, boolean>>(`
      const blocked = new Set();
      document.addEventListener('securitypolicyviolation', (e) => blocked.add(new URL(e.blockedURI).origin));
      const out = {};
      for (const url of args) {
        await fetch(url + '/healthz').catch(() => undefined);
        await new Promise((r) => setTimeout(r, 300));
        out[url] = blocked.has(url);
      }
      return out;`, other, 'https://third.example.test', cloud.base);
    expect(refused).toEqual({ [other]: false, 'https://third.example.test': true, [cloud.base]: false });
    // and the page still answers
    await (await app.browser.$('//nav[@aria-label="Main"]//*[normalize-space(.)="Help"]')).click();
  }, 120_000);
});
