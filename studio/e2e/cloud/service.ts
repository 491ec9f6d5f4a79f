// The project's own cloud service, started as a real process on 127.0.0.1 for one test file, and a
// stand-in screen that speaks the screen side of its API.
import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const CLOUD_BIN = join(resolve(process.env.VANSIG_BUILD ?? '../build'), 'vansig-cloud');

async function freePort(): Promise<number> {
  const probe = createServer();
  await new Promise<void>((ok) => probe.listen(0, '127.0.0.1', ok));
  const port = (probe.address() as AddressInfo).port;
  await new Promise<void>((ok) => probe.close(() => ok()));
  return port;
}

export interface CloudService {
  base: string;
  dir: string;
  /** Ends the process (the data folder stays, for a start again). */
  stop(): Promise<void>;
  /** Starts it again on the same port and data. */
  start(): Promise<void>;
  close(): Promise<void>;
  log(): Promise<string>;
}

export async function startCloud(extra: string[] = []): Promise<CloudService> {
  const dir = await mkdtemp(join(tmpdir(), 'vansig-cloud-e2e-'));
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  let proc: ChildProcess | null = null;
  let runs = 0;
  const start = async () => {
    const log = join(dir, `log-${runs++}.txt`);
    const { openSync } = await import('node:fs');
    const out = openSync(log, 'w');
    proc = spawn(CLOUD_BIN, ['serve', '--data', dir, '--listen', `127.0.0.1:${port}`, '--threads', '2', '--limit-registrations', '100000', ...extra], {
      stdio: ['ignore', out, out],
    });
    const deadline = Date.now() + 20_000;
    while (Date.now() < deadline) {
      if (proc.exitCode !== null) throw new Error(`the cloud service stopped at start: ${await readFile(log, 'utf8')}`);
      try {
        if ((await fetch(`${base}/healthz`)).ok) return;
      } catch {
        // not listening yet
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error('the cloud service did not answer');
  };
  const stop = async () => {
    const p = proc;
    proc = null;
    if (!p || p.exitCode !== null) return;
    await new Promise<void>((ok) => {
      p.once('exit', () => ok());
      p.kill('SIGTERM');
    });
  };
  await start();
  return {
    base,
    dir,
    start,
    stop,
    close: async () => {
      await stop();
      await rm(dir, { recursive: true, force: true });
    },
    log: async () => {
      let text = '';
      for (let i = 0; i < runs; i++) text += await readFile(join(dir, `log-${i}.txt`), 'utf8').catch(() => '');
      return text;
    },
  };
}

/** A screen as the player would be: registers, shows a code, polls its show and reports. */
export class TestScreen {
  secret = '';
  code = '';
  constructor(private readonly base: string) {}

  private async call(method: string, path: string, body?: unknown) {
    const answer = await fetch(this.base + path, {
      method,
      headers: { ...(this.secret ? { Authorization: `Bearer ${this.secret}` } : {}), ...(body ? { 'Content-Type': 'application/json' } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    });
    const text = await answer.text();
    if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }

  async register(): Promise<string> {
    const a = await this.call('POST', '/api/v1/player/register', { device: { width: 1920, height: 1080 }, player: 'test' });
    this.secret = a.secret;
    this.code = a.code;
    return this.code;
  }

  /** The show the service holds for this screen, or null. */
  async show(): Promise<{ version: string; files: Array<{ name: string; sha256: string; url: string }> } | null> {
    const a = await this.call('GET', '/api/v1/player/show');
    return a?.paired ? a.show : null;
  }

  async report(playing: string | null, state = 'play'): Promise<void> {
    await this.call('POST', '/api/v1/player/report', { state, playing, clock: Date.now() });
  }
}
