// The project's own cloud service for a test file, with requests as a studio of any key makes them
// and screens that the test plays the part of.
import { randomBytes } from 'node:crypto';
import { startCloud as startService } from '../cloud/service';

export interface Answer {
  status: number;
  json: any;
}

export interface CloudService {
  base: string;
  /** A request to the service as the studio of `key` or the screen of `secret` would make it. */
  call(method: string, path: string, opts?: CallOptions): Promise<Answer>;
  /** A new screen that shows a pairing code. */
  screen(device?: { width: number; height: number }): Promise<TestScreen>;
  /** Takes the service away, and brings it back on the same address and data. */
  away(): Promise<void>;
  back(): Promise<void>;
  stop(): Promise<void>;
}

export interface CallOptions {
  key?: string;
  body?: unknown;
  raw?: Uint8Array;
  /** The type of a raw body. */
  type?: string;
}

export interface TestScreen {
  secret: string;
  code: string;
  /** Reports to the service as a screen does after each poll. */
  report(state: string, playing: string | null): Promise<Answer>;
  /** What the screen would show now: its name for a moment, a message. */
  events(): Promise<Answer>;
  show(): Promise<Answer>;
  /** Sends a JPEG of what it shows, as a screen does when it was asked to. */
  sendPicture(jpeg: Uint8Array): Promise<Answer>;
  /**
   * Sits in the long wait, as a screen does, until the studio asks for a picture: the `picture_seq`
   * that moved past `seen`, or null when none came within `withinMs`.
   */
  lookAsked(seen: number, withinMs?: number): Promise<number | null>;
}

/** A workspace key as a studio makes one. */
export function newKey(): string {
  return 'vs_' + randomBytes(32).toString('base64url');
}

export async function startCloud(...extra: string[]): Promise<CloudService> {
  // Wrong codes are answered at once: the pause that slows guessing only slows the tests.
  const service = await startService(['--claim-pause-ms', '0', ...extra]);
  const base = service.base;

  const call = async (method: string, path: string, opts: CallOptions = {}): Promise<Answer> => {
    const headers: Record<string, string> = {};
    if (opts.key) headers.Authorization = `Bearer ${opts.key}`;
    if (opts.body !== undefined) headers['Content-Type'] = 'application/json';
    if (opts.raw && opts.type) headers['Content-Type'] = opts.type;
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
        sendPicture: (jpeg) => call('PUT', '/api/v1/player/picture', { key: secret, raw: jpeg, type: 'image/jpeg' }),
        async lookAsked(seen, withinMs = 30_000) {
          const deadline = Date.now() + withinMs;
          let after = 0;
          for (;;) {
            const left = Math.floor((deadline - Date.now()) / 1000);
            const answer = await call('GET', `/api/v1/player/events?after=${after}&wait=${Math.max(0, Math.min(25, left))}`, { key: secret });
            if (answer.status !== 200) throw new Error(`the long wait answered ${answer.status}`);
            if (answer.json.picture_seq > seen) return answer.json.picture_seq as number;
            if (left <= 0) return null;
            after = answer.json.seq;
          }
        },
      };
    },
    away: service.stop,
    back: service.start,
    stop: service.close,
  };
}
