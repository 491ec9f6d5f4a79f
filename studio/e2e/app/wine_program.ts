// The Windows program (build/windows/vansig-studio.exe) under Wine with Linux Chromium as its
// window, for tests that drive it: started in a prefix and data folder given by the test, its
// studio page found through the window's debugging port, and ended once the page's save is done.
//
// Wine starts the Linux browser for the program but cannot wait on it, so the program cannot see
// its window close: stop() ends it itself.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, lstatSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { expect } from 'vitest';
import { CHROMIUM_PATH } from '../chromium.mjs';
import { buildDir } from './harness';

export const wineExe = join(buildDir, 'windows', 'vansig-studio.exe');
export const wine = '/usr/lib/wine/wine64';
export const wineserver = '/usr/lib/wine/wineserver';

/** Why the Windows program cannot run here, or '' when it can. */
export const wineMissing = !existsSync(wineExe) ? `${wineExe} is not built (./x windows)` : !existsSync(wine) ? `${wine} is missing (Debian's wine64)` : '';

/** A Linux path as the program sees it through Wine's Z: drive. */
export const windowsPath = (unixPath: string) => `Z:${unixPath.replaceAll('/', '\\')}`;

// Debian's /usr/bin/chromium is a shell script; Wine starts the browser program itself.
const browserProgram = existsSync('/usr/lib/chromium/chromium') ? '/usr/lib/chromium/chromium' : CHROMIUM_PATH;

const exists = (file: string) => { try { lstatSync(file); return true; } catch { return false; } };
const readText = (file: string) => { try { return readFileSync(file, 'utf8'); } catch { return ''; } };

export class WineProgram {
  program: ChildProcess | undefined;
  browser: Browser | undefined;
  /** The browser is a Linux program: its profile is a Linux path (its last --user-data-dir wins). */
  readonly profile: string;

  constructor(readonly prefix: string, readonly data: string, readonly root: string) {
    this.profile = join(root, 'window');
  }

  get env() {
    return {
      ...process.env,
      WINEPREFIX: this.prefix,
      WINEDEBUG: '-all',
      VANSIG_STUDIO_DATA: windowsPath(this.data),
      VANSIG_STUDIO_BROWSER: windowsPath(browserProgram),
      VANSIG_STUDIO_BROWSER_ARGS: `--remote-debugging-port=0 --no-sandbox --disable-gpu --disable-quic `
        + `--disable-background-networking --disable-component-update --user-data-dir=${this.profile}`,
    };
  }

  studioPages(): Page[] {
    return (this.browser?.contexts() ?? []).flatMap((c) => c.pages()).filter((p) => p.url().includes('/studio/'));
  }

  /** Starts the program and answers its studio page. */
  async start(): Promise<Page> {
    const portFile = join(this.profile, 'DevToolsActivePort');
    rmSync(portFile, { force: true });
    this.program = spawn(wine, [wineExe], { env: this.env, stdio: 'ignore' });
    // Wine makes a fresh prefix on the first start, which takes a while on a loaded machine.
    await expect.poll(() => readText(portFile).split('\n')[0], { timeout: 120_000, interval: 250 }).toMatch(/^\d+$/);
    this.browser = await chromium.connectOverCDP(`http://127.0.0.1:${readText(portFile).split('\n')[0]}`);
    await expect.poll(() => this.studioPages().length, { timeout: 30_000 }).toBeGreaterThan(0);
    return this.studioPages()[0];
  }

  /** Closes the window's browser as a user would, then ends the program. */
  async stop(): Promise<void> {
    if (this.browser) {
      const session = await this.browser.newBrowserCDPSession().catch(() => undefined);
      await session?.send('Browser.close').catch(() => undefined);
      // The browser takes its lock off the profile as its last act.
      for (const until = Date.now() + 30_000; exists(join(this.profile, 'SingletonLock')) && Date.now() < until;)
        await new Promise((resolve) => setTimeout(resolve, 100));
      this.browser = undefined;
    }
    const program = this.program;
    if (program && program.exitCode === null && program.signalCode === null) {
      const ended = new Promise((resolve) => program.once('exit', resolve));
      program.kill('SIGTERM');
      await ended;
    }
    this.program = undefined;
    spawnSync(wineserver, ['-k'], { env: { ...process.env, WINEPREFIX: this.prefix } });
  }
}
