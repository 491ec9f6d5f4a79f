// Runs the real program (host + web view) under WebKitWebDriver for end-to-end tests.
// Builds nothing: the binary comes from VANSIG_BUILD (default ../build, seen from studio/).
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, openSync, rmSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { remote } from 'webdriverio';

export const buildDir = resolve(process.env.VANSIG_BUILD ?? '../build');
export const binary = join(buildDir, 'vansig-studio');

export interface AppSession {
  browser: WebdriverIO.Browser;
  /** The program's data folder (fresh for every start). */
  dataDir: string;
  /** A scratch folder beside the data folder, outside the asset scope. */
  scratchDir: string;
  /** The environment the program runs with (for a second start). */
  env: NodeJS.ProcessEnv;
  /** Runs `body` in the page as an async function of `args`; answers what it resolves to. */
  run<T>(body: string, ...args: unknown[]): Promise<T>;
  stop(): Promise<void>;
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const port = (server.address() as { port: number }).port;
      server.close(() => done(port));
    });
    server.on('error', fail);
  });
}

async function waitForPort(port: number, ms: number): Promise<void> {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    const open = await new Promise<boolean>((done) => {
      const s = connect(port, '127.0.0.1', () => { s.end(); done(true); });
      s.on('error', () => done(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on port ${port}`);
}

// A session bus of our own: the single-instance guard lives on it, and tests must not meet
// a copy of the program that some other test (or a person) started.
function startSessionBus(): Promise<{ proc: ChildProcess; address: string }> {
  return new Promise((done, fail) => {
    const proc = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    proc.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const line = out.split('\n')[0];
      if (out.includes('\n')) done({ proc, address: line.trim() });
    });
    proc.on('error', fail);
  });
}

async function killAndWait(proc: ChildProcess | undefined): Promise<void> {
  if (!proc || proc.exitCode !== null || proc.signalCode !== null) return;
  const gone = new Promise((r) => proc.once('exit', r));
  proc.kill('SIGTERM');
  const timer = setTimeout(() => proc.kill('SIGKILL'), 3000);
  await gone;
  clearTimeout(timer);
}

export interface StartOptions {
  env?: Record<string, string>;
  /** Another program to start (an installed copy, a launcher); the build's program by default. */
  binary?: string;
  /** Leave VANSIG_STUDIO_DATA unset, so the update facility is there; the data folder is then the
   *  default one below XDG_DATA_HOME. */
  withUpdates?: boolean;
}

export async function startApp(options: StartOptions = {}): Promise<AppSession> {
  const root = mkdtempSync(join(tmpdir(), 'vansig-e2e-'));
  const scratchDir = join(root, 'scratch');
  const bus = await startSessionBus();
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    VANSIG_STUDIO_DATA: join(root, 'data'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_DATA_HOME: join(root, 'xdg-data'),
    XDG_CONFIG_HOME: join(root, 'xdg-config'),
    DBUS_SESSION_BUS_ADDRESS: bus.address,
    ...options.env,
  };
  if (options.withUpdates) delete env.VANSIG_STUDIO_DATA;
  const dataDir = options.withUpdates ? join(env.XDG_DATA_HOME!, 'com.vantorsignage.studio') : join(root, 'data');
  const port = await freePort();
  // VANSIG_E2E_LOG=file keeps the driver's and the program's output.
  const log = process.env.VANSIG_E2E_LOG ? openSync(process.env.VANSIG_E2E_LOG, 'a') : 'ignore';
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', log, log] });
  let browser: WebdriverIO.Browser | undefined;
  const stop = async () => {
    if (browser) await browser.deleteSession().catch(() => undefined);
    browser = undefined;
    await killAndWait(driver);
    await killAndWait(bus.proc);
    rmSync(root, { recursive: true, force: true });
  };
  try {
    await waitForPort(port, 10_000);
    browser = await remote({
      hostname: '127.0.0.1',
      port,
      logLevel: 'error',
      connectionRetryCount: 0,
      capabilities: {
        browserName: 'vansig-studio',
        'wdio:enforceWebDriverClassic': true,
        'webkitgtk:browserOptions': { binary: options.binary ?? binary, args: ['--automation'] },
      } as WebdriverIO.Capabilities,
    });
    const b = browser;
    // The studio's start page is loaded once its script has put something into #app.
    await b.waitUntil(async () => (await b.execute(() => document.getElementById('app')?.childElementCount ?? 0)) > 0,
      { timeout: 20_000, timeoutMsg: 'the studio did not start' });
    return {
      browser: b,
      dataDir,
      scratchDir,
      env,
      // The body goes in as script text: the page's content policy rightly forbids eval.
      run: <T>(body: string, ...args: unknown[]) =>
        b.executeAsync(`const done = arguments[arguments.length - 1];
          const args = Array.prototype.slice.call(arguments, 0, -1);
          (async () => { ${body} })().then((value) => done({ value }),
            (e) => done({ error: String((e && e.message) || e) }));`, ...args).then((r) => {
          const out = r as { value?: T; error?: string };
          if (out.error !== undefined) throw new Error(out.error);
          return out.value as T;
        }),
      stop,
    };
  } catch (e) {
    await stop();
    throw e;
  }
}
