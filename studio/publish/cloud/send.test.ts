import { beforeEach, describe, expect, it } from 'vitest';
import type { StagedFile } from '../../bridge/records';
import { connectCloud } from './client';
import { sendToScreens, type SendProgress } from './send';
import { memoryStore } from './test_store';

// A stand-in for the service's publish rule: it refuses while any file is missing, and a screen
// named in `refusing` refuses outright.
function service(stored: Set<string>, refusing: string[] = []) {
  const published: string[] = [];
  const fetch = async (url: string, init: RequestInit) => {
    const id = decodeURIComponent(url.split('/screens/')[1].split('/')[0]);
    if (refusing.includes(id)) return new Response(JSON.stringify({ error: 'not_found', message: `No screen ${id}.` }), { status: 404 });
    const body = JSON.parse(String(init.body)) as { files: StagedFile[] };
    const missing = [...new Set(body.files.map((f) => f.sha256).filter((h) => !stored.has(h)))];
    if (missing.length) return new Response(JSON.stringify({ error: 'media_missing', message: 'm', missing }), { status: 409 });
    published.push(id);
    return new Response('{"screen":{}}');
  };
  return { fetch, published };
}

const file = (name: string, sha: string, size: number): StagedFile => ({ name, sha256: sha.repeat(64), size });
const pkg = { version: 'v1', settings: {} as never, files: [file('001.jpg', 'a', 100), file('002.jpg', 'b', 50), file('003.jpg', 'a', 100)] };

function run(screenIds: string[], stored: Set<string>, opts: { refusing?: string[]; stopAfter?: number } = {}) {
  const svc = service(stored, opts.refusing);
  connectCloud({ store: memoryStore(), fetch: svc.fetch });
  const uploaded: string[] = [];
  const progress: SendProgress[] = [];
  const result = sendToScreens({
    pkg,
    name: 'Lunch',
    screenIds,
    onProgress: (p) => progress.push(p),
    stopRequested: () => opts.stopAfter !== undefined && uploaded.length >= opts.stopAfter,
    upload: async (f, onProgress) => {
      onProgress({ phase: 'upload', file: f.name, done: f.size / 2, total: f.size });
      uploaded.push(f.name);
      stored.add(f.sha256);
    },
  });
  return { result, uploaded, progress, published: svc.published };
}

describe('sendToScreens', () => {
  let stored: Set<string>;
  beforeEach(() => (stored = new Set()));

  it('uploads each missing content once, in slide order, then tells every screen', async () => {
    const r = run(['s1', 's2'], stored);
    expect(await r.result).toEqual({ files: 2, bytes: 150, sent: ['s1', 's2'], failures: [] });
    expect(r.uploaded).toEqual(['001.jpg', '002.jpg']);
    expect(r.published).toEqual(['s1', 's2']);
    const uploads = r.progress.filter((p) => p.phase === 'upload').map((p) => [p.done, p.total]);
    expect(uploads).toEqual([[0, 150], [50, 150], [100, 150], [125, 150]]);
    expect(r.progress.at(-1)).toEqual({ phase: 'publish', done: 2, total: 2 });
  });

  it('uploads nothing when the service has it all', async () => {
    stored.add('a'.repeat(64)).add('b'.repeat(64));
    const r = run(['s1'], stored);
    expect(await r.result).toMatchObject({ files: 0, bytes: 0, sent: ['s1'] });
    expect(r.uploaded).toEqual([]);
  });

  it.each([
    ['first', ['gone', 's2', 's3']],
    ['in the middle', ['s1', 'gone', 's3']],
    ['last', ['s1', 's2', 'gone']],
  ])('treats a screen that refuses alike when it comes %s: noted once, the others take the show', async (_place, ids) => {
    const r = run(ids, stored, { refusing: ['gone'] });
    expect(await r.result).toEqual({ files: 2, bytes: 150, sent: ids.filter((id) => id !== 'gone'), failures: [{ id: 'gone', message: 'No screen gone.' }] });
    expect(r.uploaded).toEqual(['001.jpg', '002.jpg']);
    expect(r.published).toEqual(ids.filter((id) => id !== 'gone'));
  });

  it('answers every refusal, not an error, when no screen takes the show', async () => {
    const r = run(['gone', 'lost'], stored, { refusing: ['gone', 'lost'] });
    expect(await r.result).toMatchObject({ sent: [], failures: [{ id: 'gone' }, { id: 'lost' }] });
    expect(r.uploaded).toEqual([]);
  });

  it('stops before the next upload and tells no screen', async () => {
    const r = run(['s1'], stored, { stopAfter: 1 });
    await expect(r.result).rejects.toMatchObject({ code: 'stopped', message: 'Stopped' });
    expect(r.uploaded).toEqual(['001.jpg']);
    expect(r.published).toEqual([]);
  });
});
