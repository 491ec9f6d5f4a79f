// The real program: start-up, the command channel's transport and the asset scheme.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { binary, startApp, type AppSession } from './harness';
import { programVersion } from '../../build_version';

let app: AppSession;
beforeAll(async () => { app = await startApp(); });
afterAll(async () => { await app?.stop(); });

const asset = (path: string) => 'asset://localhost/' + encodeURIComponent(path);
// The loopback address that serves the same files to the media player.
const mediaBase = () => app.browser.execute(() => (window as { __vansigAssetBase?: string }).__vansigAssetBase ?? '');

interface Fetched { status: number; text: string; headers: Record<string, string> }
const FETCH = `
  const [url, init] = args;
  const r = await fetch(url, init);
  const headers = {};
  r.headers.forEach((v, k) => { headers[k] = v; });
  return { status: r.status, text: await r.text(), headers };`;

describe('start-up', () => {
  test('the studio boots in its window and app_info answers the version and the data folder', async () => {
    expect(await app.browser.getTitle()).toBe('Vantor Redavez Studio');
    expect(await app.browser.getUrl()).toBe('app://localhost/index.html');
    const info = await app.run<Fetched>(FETCH, 'ipc://localhost/app_info', { method: 'POST', body: '{}' });
    expect(info.status).toBe(200);
    expect(info.headers['content-type']).toBe('application/json');
    expect(JSON.parse(info.text)).toEqual({ version: programVersion(), dataDir: app.dataDir });
    expect(existsSync(join(app.dataDir, 'library'))).toBe(true);
    expect(existsSync(join(app.dataDir, 'stage'))).toBe(true);
    // The page is served with its content policy.
    const page = await app.run<Fetched>(FETCH, 'app://localhost/index.html');
    expect(page.headers['content-type']).toMatch(/^text\/html/);
    expect(page.headers['content-security-policy']).toContain("connect-src 'self' ipc://localhost asset://localhost");
  });

  test('a second start of the program opens no second window and ends', async () => {
    const windows = () => execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' })
      .split('\n').filter((l) => l.includes('"Vantor Redavez Studio"')).length;
    const before = windows();
    expect(before).toBeGreaterThan(0);
    const second = spawn(binary, [], { env: app.env, stdio: 'ignore' });
    const code = await new Promise<number | null>((done) => {
      const timer = setTimeout(() => { second.kill('SIGKILL'); done(-1); }, 15_000);
      second.on('exit', (c) => { clearTimeout(timer); done(c); });
    });
    expect(code).toBe(0);
    expect(windows()).toBe(before);
    expect(await app.browser.getTitle()).toBe('Vantor Redavez Studio');
  });
});

describe('command channel', () => {
  test('failures are a non-2xx status with the sentence; shell facilities answer through it', async () => {
    const unknown = await app.run<Fetched>(FETCH, 'ipc://localhost/State_load', { method: 'POST', body: '{}' });
    expect(unknown.status).toBeGreaterThanOrEqual(400);
    expect(unknown.text).toMatch(/State_load/);
    const broken = await app.run<Fetched>(FETCH, 'ipc://localhost/app_info', { method: 'POST', body: '[1,' });
    expect(broken.status).toBe(400);
    // VANSIG_STUDIO_DATA is set: there is no update facility, so no update is found.
    const update = await app.run<Fetched>(FETCH, 'ipc://localhost/shell_check_update', { method: 'POST', body: '{}' });
    expect([update.status, update.text]).toEqual([200, 'null']);
  });

  test('a command from another origin is refused', async () => {
    await app.browser.execute(() => {
      const frame = document.createElement('iframe');
      frame.id = 'foreign';
      frame.setAttribute('sandbox', 'allow-scripts');
      frame.srcdoc = '<p>foreign</p>';
      document.body.append(frame);
    });
    const frame = await app.browser.$('#foreign');
    await frame.waitForExist();
    await app.browser.switchFrame(frame);
    try {
      const answer = await app.browser.executeAsync((done: (v: unknown) => void) => {
        fetch('ipc://localhost/app_info', { method: 'POST', body: '{}' })
          .then(async (r) => done({ status: r.status, text: await r.text(), origin: location.origin }),
            (e) => done({ error: String(e) }));
      });
      expect(answer).toMatchObject({ status: 403, origin: 'null' });
    } finally {
      await app.browser.switchFrame(null);
      await app.browser.execute(() => document.getElementById('foreign')?.remove());
    }
  });
});

describe('asset addresses', () => {
  test('a file whose path has spaces and non-ASCII letters loads; ranges are answered', async () => {
    const dir = join(app.dataDir, 'library', 'Mes vidéos été');
    mkdirSync(dir, { recursive: true });
    const file = join(dir, 'Crème brûlée #1.txt');
    writeFileSync(file, '0123456789abcdefghij');
    const whole = await app.run<Fetched>(FETCH, asset(file));
    expect([whole.status, whole.text]).toEqual([200, '0123456789abcdefghij']);
    expect(whole.headers['accept-ranges']).toBe('bytes');
    const part = await app.run<Fetched>(FETCH, asset(file), { headers: { Range: 'bytes=5-9' } });
    expect([part.status, part.text, part.headers['content-range']]).toEqual([206, '56789', 'bytes 5-9/20']);
    const tail = await app.run<Fetched>(FETCH, asset(file), { headers: { Range: 'bytes=-3' } });
    expect([tail.status, tail.text]).toEqual([206, 'hij']);
    const multi = await app.run<Fetched>(FETCH, asset(file), { headers: { Range: 'bytes=0-1,18-' } });
    expect(multi.status).toBe(206);
    expect(multi.headers['content-type']).toMatch(/^multipart\/byteranges; boundary=/);
    expect(multi.text).toContain('Content-Range: bytes 0-1/20\r\n\r\n01\r\n');
    expect(multi.text).toContain('Content-Range: bytes 18-19/20\r\n\r\nij\r\n');
    const beyond = await app.run<Fetched>(FETCH, asset(file), { headers: { Range: 'bytes=20-' } });
    expect([beyond.status, beyond.headers['content-range']]).toEqual([416, 'bytes */20']);
  });

  test('files outside the scope are refused, also through a symlink that leads out', async () => {
    mkdirSync(app.scratchDir, { recursive: true });
    const outside = join(app.scratchDir, 'secret.txt');
    writeFileSync(outside, 'secret');
    const link = join(app.dataDir, 'library', 'link.txt');
    symlinkSync(outside, link);
    const dirLink = join(app.dataDir, 'library', 'out');
    symlinkSync(app.scratchDir, dirLink);
    const base = await mediaBase();
    expect(base).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/$/);
    const paths = [outside, link, join(dirLink, 'secret.txt'), join(app.dataDir, 'library', '..', '..', 'scratch', 'secret.txt')];
    for (const url of [...paths.map(asset), ...paths.map((p) => base + encodeURIComponent(p))]) {
      const r = await app.run<Fetched | { error: string }>(`
        try { const r = await fetch(args[0]); return { status: r.status, text: await r.text() }; }
        catch (e) { return { error: String(e) }; }`, url);
      expect(r, url).toMatchObject({ status: 403 });
      expect(JSON.stringify(r)).not.toContain('secret"');
    }
    // Without the secret part of the address the loopback server answers nothing at all.
    const inside = join(app.dataDir, 'library', 'inside.txt');
    writeFileSync(inside, 'inside');
    const guessed = base.replace(/[0-9a-f]{32}\/$/, '0'.repeat(32) + '/') + encodeURIComponent(inside);
    const wrong = await app.run<{ status?: number; text?: string; error?: string }>(`
      try { const r = await fetch(args[0]); return { status: r.status, text: await r.text() }; }
      catch (e) { return { error: String(e) }; }`, guessed);
    expect(wrong.text ?? '').not.toContain('inside');
    expect(wrong.error ?? String(wrong.status)).toMatch(/Load failed|404/);
    const right = await app.run<Fetched>(FETCH, base + encodeURIComponent(inside), { headers: { Range: 'bytes=2-' } });
    expect([right.status, right.text, right.headers['content-range']]).toEqual([206, 'side', 'bytes 2-5/6']);
    expect(readFileSync(outside, 'utf8')).toBe('secret');
  });

  test('a library H.264 video plays from its media address, seeks past the middle and draws on a canvas', async () => {
    const video = join(app.dataDir, 'library', 'clip one é.mp4');
    execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25:duration=4',
      '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-movflags', '+faststart', video]);
    const result = await app.run<{ duration: number; time: number; pixel: number[] }>(`
      const v = document.createElement('video');
      v.crossOrigin = 'anonymous';
      v.muted = true;
      v.src = args[0];
      document.body.append(v);
      const once = (name) => new Promise((ok, fail) => {
        v.addEventListener(name, ok, { once: true });
        v.addEventListener('error', () => fail(new Error('video error ' + (v.error && v.error.code) + ' ' + (v.error && v.error.message))), { once: true });
      });
      await once('loadedmetadata');
      await v.play();
      v.pause();
      const seeked = once('seeked');
      v.currentTime = v.duration * 0.75;
      await seeked;
      const c = document.createElement('canvas');
      c.width = 320; c.height = 240;
      const ctx = c.getContext('2d');
      ctx.drawImage(v, 0, 0);
      const d = ctx.getImageData(0, 0, 320, 240).data;
      let lit = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 60) lit++;
      v.remove();
      return { duration: v.duration, time: v.currentTime, pixel: [lit] };`, (await mediaBase()) + encodeURIComponent(video));
    expect(result.duration).toBeCloseTo(4, 0);
    expect(result.time).toBeGreaterThan(2);
    expect(result.pixel[0]).toBeGreaterThan(1000);
  });
});

describe('state file through the channel', () => {
  const call = (name: string, args: unknown) =>
    app.run<Fetched>(FETCH, 'ipc://localhost/' + name, { method: 'POST', body: JSON.stringify(args) });

  test('a saved document lands byte for byte in studio.json and loads back', async () => {
    const doc = JSON.stringify({ name: 'Café “Sólo” 🍰', slides: [{ text: 'line\nbreak \u2028 \\ "q"' }] }, null, 2);
    const saved = await call('state_save', { json: doc });
    expect([saved.status, saved.text]).toEqual([200, 'null']);
    expect(readFileSync(join(app.dataDir, 'studio.json'))).toEqual(Buffer.from(doc, 'utf8'));
    const loaded = await call('state_load', {});
    expect(JSON.parse(loaded.text)).toEqual({ json: doc, recovered: false });
  });

  test('a damaged studio.json is set aside and the load says it recovered', async () => {
    writeFileSync(join(app.dataDir, 'studio.json'), '{"name": "half a docu');
    const loaded = await call('state_load', {});
    expect(loaded.status).toBe(200);
    expect(JSON.parse(loaded.text)).toMatchObject({ recovered: true });
    const damaged = readdirSync(app.dataDir).filter((f) => /^studio\.damaged-\d+\.json$/.test(f));
    expect(damaged).toHaveLength(1);
    expect(readFileSync(join(app.dataDir, damaged[0]), 'utf8')).toBe('{"name": "half a docu');
  });
});

describe('progress channel', () => {
  test('every progress message of a task reaches the page, in order, before its answer', async () => {
    let received = 0;
    const server = createServer((req, res) => {
      req.on('data', (c: Buffer) => { received += c.length; });
      req.on('end', () => { res.writeHead(200, { 'content-type': 'application/json' }); res.end('{}'); });
    });
    await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
    const port = (server.address() as { port: number }).port;
    try {
      const r = await app.run<{ status: number; text: string; atAnswer: number; messages: { done: number; total: number }[] }>(`
        const post = async (name, args) => {
          const res = await fetch('ipc://localhost/' + name, { method: 'POST', body: JSON.stringify(args) });
          const text = await res.text();
          if (!res.ok) throw new Error(name + ': ' + text);
          return JSON.parse(text);
        };
        const stage = await post('stage_begin', {});
        await post('stage_text', { stage, name: 'settings.json', text: 'x'.repeat(3 * 1024 * 1024) });
        const messages = [];
        const before = window.__vansigProgress;
        window.__vansigProgress = (id, m) => { if (id === 'e2e-1') messages.push(m); else if (before) before(id, m); };
        try {
          const res = await fetch('ipc://localhost/cloud_upload', { method: 'POST', body: JSON.stringify({
            stage, name: 'settings.json', url: 'http://127.0.0.1:' + args[0] + '/put', secret: 'k', progress: 'e2e-1' }) });
          const text = await res.text();
          const atAnswer = messages.length;
          await new Promise((ok) => setTimeout(ok, 500));
          return { status: res.status, text, atAnswer, messages };
        } finally { window.__vansigProgress = before; }`, port);
      expect([r.status, r.text]).toEqual([200, 'true']);
      expect(received).toBe(3 * 1024 * 1024);
      expect(r.messages.length).toBeGreaterThan(1);
      expect(r.atAnswer).toBe(r.messages.length);  // nothing arrives after the answer
      const done = r.messages.map((m) => m.done);
      expect(done).toEqual([...done].sort((a, b) => a - b));
      expect(r.messages.at(-1)).toMatchObject({ done: 3 * 1024 * 1024, total: 3 * 1024 * 1024 });
    } finally {
      server.close();
    }
  });
});
