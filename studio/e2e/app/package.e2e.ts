// The Debian packages that ./x package makes, the studio's and the player's: installed with apt,
// started from their desktop entries, removed with dpkg, with the user's shows left where they
// were. They change the system, so they run only as root, and one run at a time on this machine (a
// lock file).
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { expect, test } from 'vitest';
import { buildDir, startApp } from './harness';

const PACKAGE = 'vantor-redavez-studio';
const ENTRY = '/usr/share/applications/com.vantorsignage.studio.desktop';
const PLAYER_PACKAGE = 'vantor-redavez-player';
const PLAYER_ENTRY = '/usr/share/applications/com.vantorsignage.player.desktop';
const isRoot = process.getuid?.() === 0;

function findDeb(packages: string, pkg: string): string {
  const deb = existsSync(packages) ? readdirSync(packages).find((f) => f.startsWith(`${pkg}_`) && f.endsWith('.deb')) : undefined;
  expect(deb, `no ${pkg} .deb in ${packages}: run ./x package`).toBeTruthy();
  return deb!;
}

function installedVersion(pkg = PACKAGE): string | null {
  try {
    return execFileSync('dpkg-query', ['-W', '-f=${Status} ${Version}', pkg], { encoding: 'utf8' })
      .match(/install ok installed (\S+)/)?.[1] ?? null;
  } catch {
    return null;
  }
}

// Held until released, so two test runs on one machine never install and remove at once.
async function machineLock(): Promise<() => void> {
  // Its own process group, so that letting go ends the waiting child too: the child holds the lock.
  const holder = spawn('flock', ['/tmp/vansig-package-test.lock', 'sh', '-c', 'echo locked; exec sleep 900'], { stdio: ['ignore', 'pipe', 'ignore'], detached: true });
  await new Promise<void>((done, fail) => {
    holder.stdout!.on('data', () => done());
    holder.on('exit', () => fail(new Error('could not take the package test lock')));
  });
  return () => { if (holder.pid) process.kill(-holder.pid, 'SIGTERM'); };
}

test.skipIf(!isRoot)('the .deb installs with apt, starts from its desktop entry, and dpkg -r leaves the shows (needs root)', async () => {
  const packages = join(buildDir, 'packages');
  const deb = findDeb(packages, PACKAGE);
  const release = await machineLock();
  const before = installedVersion();
  // The user's data folder outlives the program's sessions here.
  const data = mkdtempSync(join(tmpdir(), 'vansig-package-data-'));
  let app: Awaited<ReturnType<typeof startApp>> | undefined;
  try {
    execFileSync('apt-get', ['install', '-y', '-o', 'DPkg::Lock::Timeout=300', '--no-install-recommends', join(packages, deb)],
      { env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' }, stdio: 'ignore' });
    expect(installedVersion()).not.toBeNull();

    // The command a desktop starts: the entry's Exec line, found on the PATH.
    const exec = /^Exec=(\S+)/m.exec(readFileSync(ENTRY, 'utf8'))![1];
    const program = execFileSync('sh', ['-c', `command -v ${exec}`], { encoding: 'utf8' }).trim();
    expect(program).toBe('/usr/bin/vansig-studio');
    app = await startApp({ binary: program, env: { VANSIG_STUDIO_DATA: data } });
    const a = app;
    const title = await a.browser.execute(() => document.querySelector('h1')?.textContent ?? '');
    expect(title).toBe("Let's make your first show.");
    // The page answers: a show made now is saved in the user's data folder.
    await a.browser.execute(() => {
      (window as unknown as { __studio: { ops: { newShow(o: unknown): void } } }).__studio.ops.newShow({ name: 'Front window' });
    });
    const saved = join(data, 'studio.json');
    await a.browser.waitUntil(() => existsSync(saved) && readFileSync(saved, 'utf8').includes('Front window'), { timeout: 10_000 });
    const shows = readFileSync(saved);
    await a.stop();
    app = undefined;

    execFileSync('dpkg', ['-r', PACKAGE], { stdio: 'ignore' });
    expect(existsSync('/usr/bin/vansig-studio')).toBe(false);
    expect(existsSync(ENTRY)).toBe(false);
    expect(readFileSync(saved)).toEqual(shows);
  } finally {
    await app?.stop();
    // Leave the machine as it was found.
    if (!before && installedVersion()) execFileSync('dpkg', ['-r', PACKAGE], { stdio: 'ignore' });
    release();
    rmSync(data, { recursive: true, force: true });
  }
});

/** The colour in the middle of a program's window, as a screenshot of it shows; null without a window. */
function windowColour(pid: number): [number, number, number] | null {
  try {
    const win = execFileSync('sh', ['-c', `xdotool search --onlyvisible --pid ${pid} | head -1`], { encoding: 'utf8' }).trim();
    if (!win) return null;
    const out = execFileSync('import', ['-window', win, '-depth', '8', '-format',
      '%[fx:int(255*p{w/2,h/2}.r)] %[fx:int(255*p{w/2,h/2}.g)] %[fx:int(255*p{w/2,h/2}.b)]', 'info:'], { encoding: 'utf8' });
    const [r, g, b] = out.trim().split(/\s+/).map(Number);
    return [r, g, b];
  } catch {
    return null;
  }
}

test.skipIf(!isRoot)('the player\'s .deb installs with apt, plays a card from its desktop entry\'s command, and dpkg -r leaves its shows (needs root)', async () => {
  const packages = join(buildDir, 'packages');
  const deb = findDeb(packages, PLAYER_PACKAGE);
  const release = await machineLock();
  const before = installedVersion(PLAYER_PACKAGE);
  const data = mkdtempSync(join(tmpdir(), 'vansig-player-package-data-'));
  let player: ReturnType<typeof spawn> | undefined;
  try {
    execFileSync('apt-get', ['install', '-y', '-o', 'DPkg::Lock::Timeout=300', '--no-install-recommends', join(packages, deb)],
      { env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' }, stdio: 'ignore' });
    expect(installedVersion(PLAYER_PACKAGE)).not.toBeNull();
    const exec = /^Exec=(\S+)/m.exec(readFileSync(PLAYER_ENTRY, 'utf8'))![1];
    const program = execFileSync('sh', ['-c', `command -v ${exec}`], { encoding: 'utf8' }).trim();
    expect(program).toBe('/usr/bin/vansig-player');

    // The demo card, as the README's "try a card on a PC" has it: its first slide, a blue-grey
    // picture, fills the middle of the window.
    player = spawn(program, ['--windowed', '--data', data, '--play', resolve('../player/demo')], { stdio: 'ignore' });
    const pid = player.pid!;
    let seen: [number, number, number] | null = null;
    const until = Date.now() + 30_000;
    const welcome = [48, 87, 120];
    const near = (c: [number, number, number] | null) => !!c && c.every((v, i) => Math.abs(v - welcome[i]) < 30);
    while (Date.now() < until && !near(seen)) {
      await new Promise((r) => setTimeout(r, 300));
      seen = windowColour(pid);
    }
    expect(seen, 'the middle of the player\'s window').toSatisfy(near);
    expect(existsSync(join(data, 'current.json'))).toBe(true);
    player.kill('SIGTERM');
    await new Promise((r) => player!.once('exit', r));
    player = undefined;
    const kept = readFileSync(join(data, 'current.json'));

    execFileSync('dpkg', ['-r', PLAYER_PACKAGE], { stdio: 'ignore' });
    expect(existsSync('/usr/bin/vansig-player')).toBe(false);
    expect(existsSync(PLAYER_ENTRY)).toBe(false);
    expect(readFileSync(join(data, 'current.json'))).toEqual(kept);
  } finally {
    if (player && player.exitCode === null) {
      player.kill('SIGKILL');
      await new Promise((r) => player!.once('exit', r));
    }
    if (!before && installedVersion(PLAYER_PACKAGE)) execFileSync('dpkg', ['-r', PLAYER_PACKAGE], { stdio: 'ignore' });
    release();
    rmSync(data, { recursive: true, force: true });
  }
});
