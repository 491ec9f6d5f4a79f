// Transport figures inside the real program; bench/ipc-roundtrip.sh and bench/ipc-body.sh pick the lines.
import { afterAll, beforeAll, test } from 'vitest';
import { startApp, type AppSession } from '../harness';

let app: AppSession;
beforeAll(async () => { app = await startApp(); });
afterAll(async () => { await app?.stop(); });

const which = process.env.VANSIG_MEASURE ?? 'all';

test.runIf(which === 'all' || which === 'ipc-roundtrip')('ipc-roundtrip', async () => {
  const r = await app.run<{ ipc: number[]; base: number[] }>(`
    // The page's clock ticks in whole milliseconds: time batches of 10 calls.
    const time = async (url, init, n) => {
      const out = [];
      for (let i = 0; i < n; i++) {
        const t = performance.now();
        for (let k = 0; k < 10; k++) {
          const res = await fetch(url, init);
          await res.arrayBuffer();
        }
        out.push((performance.now() - t) / 10);
      }
      return out.sort((a, b) => a - b);
    };
    const ipc = ['ipc://localhost/app_info', { method: 'POST', body: '{}' }];
    const base = ['app://localhost/nothing-here', {}];
    await time(...ipc, 5); await time(...base, 5);  // warm up
    const a = [], b = [];
    for (let round = 0; round < 4; round++) { a.push(...await time(...ipc, 25)); b.push(...await time(...base, 25)); }
    return { ipc: a.sort((x, y) => x - y), base: b.sort((x, y) => x - y) };`);
  const q = (xs: number[], p: number) => xs[Math.min(xs.length - 1, Math.floor(p * xs.length))];
  const [m, p99, bm, bp99] = [q(r.ipc, 0.5), q(r.ipc, 0.99), q(r.base, 0.5), q(r.base, 0.99)];
  console.log(`ipc-roundtrip detail: app_info over ipc median ${m.toFixed(3)} ms p99 ${p99.toFixed(3)} ms; ` +
    `empty fetch of the app scheme median ${bm.toFixed(3)} ms p99 ${bp99.toFixed(3)} ms (figures per call, from ${r.ipc.length} batches of 10 calls each)`);
  console.log(`ipc-roundtrip: ${m.toFixed(3)} ms, baseline ${bm.toFixed(3)} ms, ratio ${(m / bm).toFixed(2)} (goal 3)`);
});

test.runIf(which === 'all' || which === 'ipc-body')('ipc-body', async () => {
  const r = await app.run<{ ipcMs: number[]; copyMs: number[]; bareMs: number[] }>(`
    const size = 4 * 1024 * 1024;
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i += 4096) bytes[i] = i & 255;
    const ipcMs = [], copyMs = [], bareMs = [];
    for (let i = 0; i < 12; i++) {
      const t = performance.now();
      const res = await fetch('ipc://localhost/library_write', { method: 'POST', body: bytes,
        headers: { 'x-body': 'raw', 'x-name': 'bench-body.bin' } });
      if (!res.ok) throw new Error(await res.text());
      await res.json();
      ipcMs.push(performance.now() - t);
      const b = performance.now();
      const bare = await fetch('ipc://localhost/no_such_command', { method: 'POST', body: bytes, headers: { 'x-body': 'raw' } });
      await bare.text();
      bareMs.push(performance.now() - b);
      const c = performance.now();
      for (let k = 0; k < 20; k++) new Uint8Array(size).set(bytes);
      copyMs.push((performance.now() - c) / 20);
    }
    const sorted = (xs) => xs.slice(2).sort((a, b) => a - b);
    return { ipcMs: sorted(ipcMs), copyMs: sorted(copyMs), bareMs: sorted(bareMs) };`);
  const med = (xs: number[]) => xs[Math.floor(xs.length / 2)];
  const mbps = (ms: number) => 4 / (ms / 1000);
  const ours = mbps(med(r.ipcMs)), base = mbps(med(r.copyMs));
  console.log(`ipc-body detail: 4 MiB raw body through library_write (file written into the library) median ` +
    `${med(r.ipcMs).toFixed(1)} ms; the body alone (read, then refused as an unknown command) ${med(r.bareMs).toFixed(1)} ms; ` +
    `the same bytes copied in memory ${med(r.copyMs).toFixed(2)} ms`);
  console.log(`ipc-body: ${ours.toFixed(1)} MB/s, baseline ${base.toFixed(1)} MB/s, ratio ${(base / ours).toFixed(1)} (goal 100)`);
});

test.runIf(which === 'all' || which === 'stream-write')('stream-write', async () => {
  const r = await app.run<{ streamMs: number[]; bodyMs: number[] }>(`
    const size = 4 * 1024 * 1024;
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i += 4096) bytes[i] = i & 255;
    const post = async (command, body, headers) => {
      const res = await fetch('ipc://localhost/' + command, { method: 'POST', body,
        headers: body instanceof Uint8Array ? { 'x-body': 'raw', ...headers } : headers });
      if (!res.ok) throw new Error(await res.text());
      return res.json();
    };
    const id = await post('stream_open', JSON.stringify({ name: 'bench-stream.mp4' }));
    const streamMs = [], bodyMs = [];
    for (let i = 0; i < 12; i++) {
      const t = performance.now();
      await post('stream_write', bytes, { 'x-id': id, 'x-pos': String(i * size) });
      streamMs.push(performance.now() - t);
      const b = performance.now();
      await post('library_write', bytes, { 'x-name': 'bench-body.bin' });
      bodyMs.push(performance.now() - b);
    }
    await post('stream_abort', JSON.stringify({ id }));
    const sorted = (xs) => xs.slice(2).sort((a, b) => a - b);
    return { streamMs: sorted(streamMs), bodyMs: sorted(bodyMs) };`);
  const med = (xs: number[]) => xs[Math.floor(xs.length / 2)];
  const mbps = (ms: number) => 4 / (ms / 1000);
  const ours = mbps(med(r.streamMs)), base = mbps(med(r.bodyMs));
  console.log(`stream-write detail: 4 MiB chunks through stream_write median ${med(r.streamMs).toFixed(1)} ms; ` +
    `the same body through library_write ${med(r.bodyMs).toFixed(1)} ms`);
  console.log(`stream-write: ${ours.toFixed(1)} MB/s, baseline ${base.toFixed(1)} MB/s, ratio ${(base / ours).toFixed(2)} (goal 1.5)`);
});
