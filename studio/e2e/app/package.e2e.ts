// The Debian package that ./x package makes: installed with apt, started from its desktop entry,
// removed with dpkg, with the user's shows left where they were. It changes the system, so it runs
// only as root, and one run at a time on this machine (a lock file).
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { buildDir, startApp } from './harness';

const PACKAGE = 'vantor-redavez-studio';
const ENTRY = '/usr/share/applications/com.vantorsignage.studio.desktop';
const isRoot = process.getuid?.() === 0;

function installedVersion(): string | null {
  try {
    return execFileSync('dpkg-query', ['-W', '-f=${Status} ${Version}', PACKAGE], { encoding: 'utf8' })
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
  const deb = existsSync(packages) ? readdirSync(packages).find((f) => f.startsWith(PACKAGE) && f.endsWith('.deb')) : undefined;
  expect(deb, `no ${PACKAGE} .deb in ${packages}: run ./x package`).toBeTruthy();
  const release = await machineLock();
  const before = installedVersion();
  // The user's data folder outlives the program's sessions here.
  const data = mkdtempSync(join(tmpdir(), 'vansig-package-data-'));
  let app: Awaited<ReturnType<typeof startApp>> | undefined;
  try {
    execFileSync('apt-get', ['install', '-y', '-o', 'DPkg::Lock::Timeout=300', '--no-install-recommends', join(packages, deb!)],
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
