// A 40-slide show (30 designed slides, 8 pictures, 2 videos of 100 MiB) sent to 10 screens through the
// studio's own send code against the cloud service on 127.0.0.1, first and second time; the baseline
// is curl uploading the same files to the same service in one run (nginx's DAV folder is timed too).
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { createReadStream, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, expect, test } from 'vitest';
import { claim, connectCloud, mediaUrl } from '../../publish/cloud/client';
import { sendToScreens } from '../../publish/cloud/send';
import { memoryStore } from '../../publish/cloud/test_store';
import { startCloud, TestScreen } from './service';

const MiB = 1024 * 1024;
const dir = mkdtempSync(join(tmpdir(), 'vansig-cloud-send-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function makeFiles() {
  const files: Array<{ name: string; sha256: string; size: number; path: string }> = [];
  const add = (name: string, bytes: Buffer) => {
    const path = join(dir, name);
    writeFileSync(path, bytes);
    files.push({ name, path, size: bytes.length, sha256: createHash('sha256').update(bytes).digest('hex') });
  };
  for (let i = 1; i <= 40; i++) {
    const n = String(i).padStart(3, '0');
    if (i === 12 || i === 31) add(`${n}-video_10s.mp4`, randomBytes(100 * MiB));
    else add(`${n}-slide_10s.jpg`, randomBytes((i <= 30 ? 350 : 900) * 1024));
  }
  return files;
}

/** PUT of one file from disk, streamed, with the workspace key. */
function put(url: string, key: string, path: string, size: number): Promise<void> {
  return new Promise((done, fail) => {
    const req = request(url, { method: 'PUT', headers: { Authorization: `Bearer ${key}`, 'Content-Length': size } }, (res) => {
      res.resume();
      res.on('end', () => (res.statusCode! < 300 ? done() : fail(new Error(`upload answered ${res.statusCode}`))));
    });
    req.on('error', fail);
    createReadStream(path, { highWaterMark: 1 << 20 }).pipe(req);
  });
}

test('cloud-send', async () => {
  const files = makeFiles();
  const byName = new Map(files.map((f) => [f.name, f]));
  const cloud = await startCloud();
  try {
    const store = memoryStore((d) => void (d.prefs.cloudBase = cloud.base));
    connectCloud({ store, timeoutMs: 120_000 });
    const ids: string[] = [];
    for (let i = 0; i < 10; i++) {
      const screen = new TestScreen(cloud.base);
      ids.push((await claim(await screen.register(), `Screen ${i + 1}`)).id);
    }
    const key = store.getState().workspace!.secret;
    const pkg = { version: '2026-12-14T04:30:00Z', files: files.map(({ name, sha256, size }) => ({ name, sha256, size })), settings: {} as never };
    const send = async () => {
      const t0 = performance.now();
      const phases: Record<string, number> = {};
      const r = await sendToScreens({
        pkg, name: 'Big show', screenIds: ids, stopRequested: () => false,
        onProgress: (p) => void (phases[p.phase] ??= (performance.now() - t0) / 1000),
        upload: async (f) => put(mediaUrl(f.sha256), key, byName.get(f.name)!.path, f.size),
      });
      expect(r.sent).toHaveLength(10);
      expect(r.failures).toEqual([]);
      const s = (performance.now() - t0) / 1000;
      console.log(`cloud-send: phases began at ${JSON.stringify(phases)}, ended at ${s.toFixed(2)} s`);
      return { s, bytes: r.bytes, files: r.files };
    };
    const first = await send();
    expect(first.files).toBe(40);
    const second = await send();

    // The baseline: curl putting the same files into the same service in one run, under a second
    // workspace, after our sends (so any saving from content the service already holds goes to curl).
    const other = memoryStore((d) => void (d.prefs.cloudBase = cloud.base));
    connectCloud({ store: other, timeoutMs: 120_000 });
    const screen = new TestScreen(cloud.base);
    await claim(await screen.register(), 'Baseline');
    const otherKey = other.getState().workspace!.secret;
    const t0 = performance.now();
    execFileSync('curl', ['-s', '-f', '-o', '/dev/null', '-H', `Authorization: Bearer ${otherKey}`,
      ...files.flatMap((f) => ['-T', f.path, `${cloud.base}/api/v1/media/${f.sha256}`])]);
    const curl = (performance.now() - t0) / 1000;
    // For scale: the same files put into nginx's DAV folder, which stores without checking anything.
    const dav = process.env.BENCH_DAV!;
    const t1 = performance.now();
    execFileSync('curl', ['-s', '-f', '-o', '/dev/null', ...files.flatMap((f) => ['-T', f.path, `${dav}/${f.name}`])]);
    console.log(`cloud-send: nginx DAV takes the same files in ${((performance.now() - t1) / 1000).toFixed(2)} s`);
    const total = files.reduce((s, f) => s + statSync(f.path).size, 0);
    console.log(`cloud-send: first ${first.s.toFixed(2)} s (${first.files} files, ${first.bytes} bytes of ${total}); second ${second.s.toFixed(2)} s, ${second.bytes} bytes uploaded (goal 0 bytes, under 2 s)`);
    console.log(`cloud-send: ${first.s.toFixed(2)} s, baseline ${curl.toFixed(2)} s, ratio ${(first.s / curl).toFixed(3)} (goal 1.3)`);
  } finally {
    await cloud.close();
  }
});
