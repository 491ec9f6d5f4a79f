// The update facility in the real program: a per-user installation made by install-for-me, a feed
// and releases on an https server on 127.0.0.1, signed with a key made for this test.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { programVersion } from '../../build_version';
import { makeFeed } from '../../../packaging/make-feed.mjs';
import { buildDir, startApp, type AppSession } from './harness';
import { fingerprint, makeKey, nextPatch, packaging, processesOf, serveReleases, sign, userArchive, type ReleaseServer } from './releases';

const current = programVersion();
const next = nextPatch(current);
let root: string;
let home: string;
let env: Record<string, string>;
let server: ReleaseServer;
let app: AppSession | undefined;
let archiveName: string;
let site: string;

const installRoot = () => join(home, '.local/lib/vantor-redavez-studio');
const launcher = () => join(home, '.local/bin/vansig-studio');
const currentLink = () => readlinkSync(join(installRoot(), 'current'));
const installed = () => readdirSync(join(installRoot(), 'versions')).sort();

const INSTALL = `
  const seen = [];
  try {
    await window.__studio.ui().update.install((f) => seen.push(f));
    return { seen };
  } catch (e) {
    return { seen, error: String(e && e.message || e) };
  }`;

async function railUpdateButton(a: AppSession): Promise<string | null> {
  return a.browser.execute(() => {
    const b = [...document.querySelectorAll('nav.rail button')].find((x) => x.textContent === 'Update');
    return b ? b.getAttribute('title') : null;
  });
}

async function waitFor<T>(what: string, probe: () => T | Promise<T>, ms = 30_000): Promise<T> {
  const until = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

beforeAll(async () => {
  root = mkdtempSync(join(tmpdir(), 'vansig-update-'));
  home = join(root, 'home');
  env = {
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
  };
  // This build, installed for the user the way a person installs it.
  const first = userArchive(join(buildDir, 'vansig-studio'), current, join(root, 'dist'));
  execFileSync('tar', ['-xzf', first, '-C', join(root, 'dist')]);
  execFileSync(join(root, 'dist', `vantor-redavez-studio-${current}`, 'install-for-me'), [], { env: { ...process.env, ...env }, stdio: 'ignore' });

  // The next version, published with a signed feed.
  const keys = join(root, 'keys');
  mkdirSync(keys);
  const key = makeKey(keys);
  site = join(root, 'site');
  mkdirSync(site);
  server = await serveReleases(site, keys);
  const nextArchive = userArchive(join(buildDir, 'test-release', 'vansig-studio'), next, join(root, 'dist-next'));
  const made = makeFeed({ archive: nextArchive, version: next, baseUrl: server.base, outDir: site, notes: 'Faster pictures.', key: key.secret });
  archiveName = made.archive.slice(site.length + 1);
  mkdirSync(join(env.XDG_CONFIG_HOME, 'com.vantorsignage.studio'), { recursive: true });
  writeFileSync(join(env.XDG_CONFIG_HOME, 'com.vantorsignage.studio', 'update-source.json'), JSON.stringify({
    feed: server.base + 'latest.json', publicKey: key.publicText, certificates: server.certificate,
  }));

  app = await startApp({ binary: launcher(), withUpdates: true, env });
  // A show of the user's, saved before any update.
  await app.browser.execute(() => {
    const s = (window as unknown as { __studio: { ops: { newShow(o: unknown): void }; setUi(u: unknown): void } }).__studio;
    s.ops.newShow({ name: 'Window display' });
    s.setUi({ view: 'home' });
  });
  await waitFor('the show saved', () => {
    try {
      return readFileSync(join(app!.dataDir, 'studio.json'), 'utf8').includes('Window display');
    } catch {
      return false;
    }
  });
}, 240_000);

afterAll(async () => {
  await app?.stop();
  await server?.close();
  rmSync(root, { recursive: true, force: true });
});

describe('updates', () => {
  test('the rail offers the newer version; a feed signed by another key or a damaged download changes nothing', async () => {
    const a = app!;
    expect(currentLink()).toBe(`versions/${current}`);
    // Six seconds after start the shell looks; the rail's Update button appears.
    expect(await waitFor('the Update button', () => railUpdateButton(a), 20_000)).toBe(`Version ${next} is ready`);

    // A download changed on the way: refused, and the offer stays.
    const good = readFileSync(join(site, archiveName));
    const damaged = Buffer.from(good);
    damaged[damaged.length >> 1] ^= 0xff;
    server.replace(archiveName, damaged);
    const failed = await a.run<{ seen: number[]; error?: string }>(INSTALL);
    server.replace(archiveName, null);
    expect(failed.error).toMatch(/checksum|signature/);
    expect(currentLink()).toBe(`versions/${current}`);
    expect(installed()).toEqual([current]);
    expect(await railUpdateButton(a)).toBe(`Version ${next} is ready`);

    // A feed signed by someone else is no offer at all.
    const other = makeKey(join(root, 'keys'), 'other');
    const feed = readFileSync(join(site, 'latest.json'));
    writeFileSync(join(root, 'keys', 'feed.json'), feed);
    sign(join(root, 'keys', 'feed.json'), other.secret);
    server.replace('latest.json.minisig', readFileSync(join(root, 'keys', 'feed.json.minisig')));
    expect(await a.run('return await window.__studio.backend.checkUpdate();')).toBeNull();
    server.replace('latest.json.minisig', null);

    // The window still answers: the rail's Help button opens the help page.
    await a.browser.execute(() => {
      [...document.querySelectorAll<HTMLButtonElement>('nav.rail button')].find((x) => x.textContent === 'Help')!.click();
    });
    await waitFor('the help page', () => a.browser.execute(() => document.querySelector('h1')?.textContent === 'Help'), 10_000);
  });

  test('a good update installs, the program starts again as the new version, and the shows are as they were', async () => {
    const a = app!;
    const before = fingerprint(a.dataDir);
    expect(Object.keys(before)).toContain('studio.json');
    const done = await a.run<{ seen: number[]; error?: string }>(INSTALL);
    expect(done.error).toBeUndefined();
    expect(done.seen.length).toBeGreaterThan(0);
    expect(done.seen.at(-1)).toBe(1);
    expect([...done.seen].sort((x, y) => x - y)).toEqual(done.seen);
    expect(currentLink()).toBe(`versions/${next}`);

    // The old program ends; the new one starts by itself and opens its window.
    const newProgram = join(installRoot(), 'versions', next, 'bin', 'vansig-studio');
    const pid = await waitFor('the new version running', () => processesOf(newProgram)[0]);
    await waitFor('its window', () => execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' }).includes('"Vantor Redavez Studio"'));
    process.kill(pid, 'SIGTERM');
    await waitFor('the restarted copy to end', () => processesOf(newProgram).length === 0, 10_000);
    await a.stop();
    app = undefined;

    // Started again from the launcher, as a user would: the new version with the same shows.
    app = await startApp({ binary: launcher(), withUpdates: true, env });
    const info = await app.run<{ version: string; dataDir: string }>('return await window.__studio.backend.info();');
    expect(info.version).toBe(next);
    expect(execFileSync(launcher(), ['--version'], { encoding: 'utf8' }).trim()).toBe(next);
    const after = fingerprint(app.dataDir);
    for (const [file, hash] of Object.entries(before)) expect([file, after[file]]).toEqual([file, hash]);
    const names = await app.browser.execute(() =>
      (window as unknown as { __studio: { getState(): { shows: { name: string }[] } } }).__studio.getState().shows.map((s) => s.name));
    expect(names).toEqual(['Window display']);
    // Nothing newer is offered now, and once it has looked, the version it came from is cleared away.
    expect(await app.run('return await window.__studio.backend.checkUpdate();')).toBeNull();
    await waitFor('the old version removed', () => installed().join() === next, 15_000);
  });
});
