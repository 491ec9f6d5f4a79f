// The real program: pictures and videos into the library through the bridge, read back, written
// through a stream out of order, staged, and a library video played in the web view.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startApp, type AppSession } from './harness';

let app: AppSession;
let picture: string;
let video: string;

const sha256 = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex');

beforeAll(async () => {
  app = await startApp();
  mkdirSync(app.scratchDir, { recursive: true });
  picture = join(app.scratchDir, 'Shop front ä.JPG');
  video = join(app.scratchDir, 'clip.mp4');
  const ff = ['-hide_banner', '-loglevel', 'error', '-y'];
  execFileSync('ffmpeg', [...ff, '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=1', '-frames:v', '1', picture]);
  execFileSync('ffmpeg', [...ff, '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25', '-f', 'lavfi', '-i',
    'sine=frequency=440:sample_rate=48000', '-t', '3', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac',
    '-movflags', '+faststart', video]);
  // The studio is up once its automation hook carries the bridge.
  await app.browser.waitUntil(() => app.browser.execute(() => !!(window as any).__studio?.backend), { timeout: 30_000 });
});
afterAll(async () => { await app?.stop(); });

describe('library through the bridge', () => {
  test('imports a picture and a video and reads the picture back byte for byte', async () => {
    const records = await app.run<any[]>(`
      const [a, b] = args;
      const bridge = window.__studio.backend;
      const name = (p) => p.split('/').pop();
      return [await bridge.importFile({ path: a, name: name(a) }), await bridge.importFile({ path: b, name: name(b) })];`,
    picture, video);
    const [pic, vid] = records;
    const picBytes = readFileSync(picture);
    expect(pic).toMatchObject({ id: sha256(picBytes), bytes: picBytes.length, name: 'Shop front ä.JPG', ext: 'jpg' });
    expect(pic.file).toBe(join(app.dataDir, 'library', `${pic.id}.jpg`));
    expect(vid).toMatchObject({ id: sha256(readFileSync(video)), ext: 'mp4' });

    const back = await app.run<{ length: number; hex: string }>(`
      const bytes = await window.__studio.backend.readFile(args[0]);
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      return { length: bytes.length, hex: [...digest].map((b) => b.toString(16).padStart(2, '0')).join('') };`,
    pic.file);
    expect(back).toEqual({ length: picBytes.length, hex: pic.id });
  });

  test('a stream written in 4 MiB chunks out of order closes into the library under its digest', async () => {
    const r = await app.run<{ record: any; hex: string }>(`
      const bridge = window.__studio.backend;
      const chunk = 4 * 1024 * 1024;
      const size = 2 * chunk + 12345;
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 12)) & 255;
      const writer = await bridge.writeStream('converted.mp4');
      // The last chunk first, then the first, then the middle: positions decide, not order.
      for (const at of [2 * chunk, 0, chunk]) await writer.write(bytes.subarray(at, Math.min(size, at + chunk)), at);
      const record = await writer.close();
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      return { record, hex: [...digest].map((b) => b.toString(16).padStart(2, '0')).join('') };`);
    expect(r.record).toMatchObject({ id: r.hex, bytes: 2 * 4 * 1024 * 1024 + 12345, ext: 'mp4' });
    expect(sha256(readFileSync(r.record.file))).toBe(r.hex);
    expect(readdirSync(join(app.dataDir, 'library')).filter((f) => f.endsWith('.part'))).toEqual([]);
  });

  test('stages a rendered JPEG and the library video', async () => {
    const videoId = sha256(readFileSync(video));
    const libraryVideo = join(app.dataDir, 'library', `${videoId}.mp4`);
    const r = await app.run<{ stage: string; jpeg: any; media: any }>(`
      const bridge = window.__studio.backend;
      const canvas = new OffscreenCanvas(640, 360);
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = '#E8553A'; ctx.fillRect(0, 0, 640, 360);
      ctx.fillStyle = '#fff'; ctx.font = '48px sans-serif'; ctx.fillText('Open today', 40, 200);
      const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.95 });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      const stage = await bridge.stageBegin();
      const jpeg = await bridge.stageBytes(stage, '001.jpg', bytes);
      const media = await bridge.stageMedia(stage, '002.mp4', args[0]);
      return { stage, jpeg, media };`, libraryVideo);
    const stageDir = join(app.dataDir, 'stage', r.stage);
    const staged = readFileSync(join(stageDir, '001.jpg'));
    expect(staged.subarray(0, 3)).toEqual(Buffer.from([0xff, 0xd8, 0xff]));
    expect(r.jpeg).toEqual({ name: '001.jpg', sha256: sha256(staged), size: staged.length });
    expect(r.media).toEqual({ name: '002.mp4', sha256: videoId, size: readFileSync(video).length });
    expect(existsSync(join(stageDir, '002.mp4'))).toBe(true);
  });

  test('a library video plays from its address, seeks past the middle and draws a frame', async () => {
    const file = join(app.dataDir, 'library', `${sha256(readFileSync(video))}.mp4`);
    const r = await app.run<{ played: boolean; seekedTo: number; duration: number; lit: number }>(`
      const v = document.createElement('video');
      v.muted = true;
      v.crossOrigin = 'anonymous';
      v.src = window.__studio.backend.url(args[0]);
      document.body.appendChild(v);
      const once = (name) => new Promise((ok, fail) => {
        v.addEventListener(name, ok, { once: true });
        v.addEventListener('error', () => fail(new Error('video error ' + (v.error && v.error.code))), { once: true });
      });
      await once('loadedmetadata');
      await v.play();
      const played = !v.paused;
      v.pause();
      const seeked = once('seeked');
      v.currentTime = v.duration * 0.7;
      await seeked;
      const c = document.createElement('canvas');
      c.width = 320; c.height = 240;
      const ctx = c.getContext('2d');
      ctx.drawImage(v, 0, 0, 320, 240);
      const px = ctx.getImageData(0, 0, 320, 240).data;
      let lit = 0;
      for (let i = 0; i < px.length; i += 4) if (px[i] + px[i + 1] + px[i + 2] > 60) lit++;
      v.remove();
      return { played, seekedTo: v.currentTime, duration: v.duration, lit };`, file);
    expect(r.played).toBe(true);
    expect(r.seekedTo).toBeGreaterThan(r.duration / 2);
    expect(r.lit).toBeGreaterThan(320 * 240 * 0.3);
  });
});
