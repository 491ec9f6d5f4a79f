// The project's own cloud service, started as a real process on 127.0.0.1 for a test file, and a
// small client of its screen side so that a test can play the part of a screen.
import { spawn, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const BIN = join(resolve(process.env.VANSIG_BUILD ?? '../build'), 'vansig-cloud');

async function freePort(): Promise<number> {
  const probe = createServer();
  await new Promise<void>((ok) => probe.listen(0, '127.0.0.1', ok));
  const port = (probe.address() as { port: number }).port;
  await new Promise<void>((ok) => probe.close(() => ok()));
  return port;
}

export interface Answer {
  status: number;
  json: any;
}

export interface CloudService {
  base: string;
  /** A request to the service as the studio of `key` or the screen of `secret` would make it. */
  call(method: string, path: string, opts?: { key?: string; body?: unknown; raw?: Uint8Array }): Promise<Answer>;
  /** A new screen that shows a pairing code. */
  screen(device?: { width: number; height: number }): Promise<TestScreen>;
  stop(): Promise<void>;
}

export interface TestScreen {
  secret: string;
  code: string;
  /** Reports to the service as a screen does after each poll. */
  report(state: string, playing: string | null): Promise<Answer>;
  /** What the screen would show now: its name for a moment, a message. */
  events(): Promise<Answer>;
  show(): Promise<Answer>;
}

/** A workspace key as a studio makes one. */
export function newKey(): string {
  return 'vs_' + randomBytes(32).toString('base64url');
}

export async function startCloud(...extra: string[]): Promise<CloudService> {
  const dir = await mkdtemp(join(tmpdir(), 'vansig-cloud-e2e-'));
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const child: ChildProcess = spawn(BIN, ['serve', '--data', dir, '--listen', `127.0.0.1:${port}`, '--claim-pause-ms', '0', ...extra], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr?.on('data', (c) => (log += String(c)));
  const exited = new Promise<void>((ok) => child.once('exit', () => ok()));
  for (let i = 0; ; i++) {
    try {
      if ((await fetch(base + '/healthz')).ok) break;
    } catch {
      /* not listening yet */
    }
    if (i > 200 || child.exitCode !== null) throw new Error(`the cloud service did not start: ${log}`);
    await new Promise((ok) => setTimeout(ok, 50));
  }

  const call = async (method: string, path: string, opts: { key?: string; body?: unknown; raw?: Uint8Array } = {}): Promise<Answer> => {
    const headers: Record<string, string> = {};
    if (opts.key) headers.Authorization = `Bearer ${opts.key}`;
    if (opts.body !== undefined) headers['Content-Type'] = 'application/json';
    const body = opts.raw ?? (opts.body === undefined ? undefined : JSON.stringify(opts.body));
    const res = await fetch(base + path, { method, headers, body: body as BodyInit | undefined });
    const text = await res.text();
    let json: any = null;
    try {
      json = text ? JSON.parse(text) : null;
    } catch {
      json = null;
    }
    return { status: res.status, json };
  };

  return {
    base,
    call,
    async screen(device = { width: 1920, height: 1080 }) {
      const made = await call('POST', '/api/v1/player/register', { body: { device, player: 'test' } });
      if (made.status !== 201) throw new Error(`register answered ${made.status}`);
      const secret: string = made.json.secret;
      return {
        secret,
        code: made.json.code,
        report: (state, playing) => call('POST', '/api/v1/player/report', { key: secret, body: { state, playing, clock: Date.now(), device } }),
        events: () => call('GET', '/api/v1/player/events?after=0&wait=0', { key: secret }),
        show: () => call('GET', '/api/v1/player/show', { key: secret }),
      };
    },
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
      await rm(dir, { recursive: true, force: true });
    },
  };
}
