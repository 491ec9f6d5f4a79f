import { describe, expect, test } from 'vitest';
import { createAppTransport } from './transport_app';

interface Sent { url: string; init: RequestInit }

function fakeHost(answer: (sent: Sent, hooks: Record<string, any>) => Response | Promise<Response>) {
  const sent: Sent[] = [];
  const scope: Record<string, any> = {};
  const send = (async (url: string, init: RequestInit) => {
    sent.push({ url, init });
    return answer({ url, init }, scope);
  }) as unknown as typeof fetch;
  const transport = createAppTransport(scope as unknown as Window, send);
  return { transport, sent, scope };
}

const json = (v: unknown) => new Response(JSON.stringify(v), { status: 200, headers: { 'content-type': 'application/json' } });

describe('app transport', () => {
  test('raw bytes go as a typed array with their headers; non-ASCII header values are left out', async () => {
    const { transport, sent } = fakeHost(() => json({ file: 'a.png', bytes: 3 }));
    const bytes = new Uint8Array([1, 2, 3]);
    await expect(transport.callRaw('library_write', bytes, { 'x-name': 'a.png', 'x-stage': 'café' }))
      .resolves.toEqual({ file: 'a.png', bytes: 3 });
    const { url, init } = sent[0];
    expect(url).toBe('ipc://localhost/library_write');
    expect(init.body).toBeInstanceOf(Uint8Array);
    expect(init.body).not.toBeInstanceOf(Blob);
    const headers = init.headers as Record<string, string>;
    expect(headers['x-body']).toBe('raw');
    expect(headers['x-name']).toBe('a.png');
    expect('x-stage' in headers).toBe(false);
  });

  test('a failure status throws an Error whose message is the host sentence', async () => {
    const { transport } = fakeHost(() => new Response('missing x-name', { status: 422 }));
    await expect(transport.call('library_write', {})).rejects.toThrow(/^missing x-name$/);
    await expect(transport.callBytes('file_read', { file: '/x' })).rejects.toThrow('missing x-name');
  });

  test('progress messages reach the handler of their own call only, and the channel closes after', async () => {
    const got: unknown[] = [];
    const { transport, scope, sent } = fakeHost((s, hooks) => {
      const { progress } = JSON.parse(String(s.init.body));
      hooks.__vansigProgress(progress, { done: 1 });
      hooks.__vansigProgress('p999', { stray: true });
      hooks.__vansigProgress(progress, { done: 2 });
      return json({ files: 2 });
    });
    await expect(transport.call('card_write', { stage: 's' }, (m) => got.push(m))).resolves.toEqual({ files: 2 });
    expect(got).toEqual([{ done: 1 }, { done: 2 }]);
    const channel = JSON.parse(String(sent[0].init.body)).progress;
    scope.__vansigProgress(channel, { late: true });
    expect(got).toHaveLength(2);
  });

  test('bytes answers become a byte array; asset addresses encode the whole path as one component', async () => {
    const { transport } = fakeHost(() => new Response(new Uint8Array([0, 255, 7])));
    expect(Array.from(await transport.callBytes('file_read', { file: '/a' }))).toEqual([0, 255, 7]);
    expect(transport.assetUrl('/home/ana/Mes vidéos/a#1.mp4'))
      .toBe('asset://localhost/%2Fhome%2Fana%2FMes%20vid%C3%A9os%2Fa%231.mp4');
    const served = fakeHost(() => json(null));
    served.scope.__vansigAssetBase = 'http://127.0.0.1:4321/s3cret/';
    expect(served.transport.assetUrl('/a b.mp4')).toBe('http://127.0.0.1:4321/s3cret/%2Fa%20b.mp4');
  });

  test('drops reach every listener until it stops listening; a failing update check is null', async () => {
    const { transport, scope } = fakeHost(() => new Response('offline', { status: 500 }));
    const seen: string[] = [];
    const stop = transport.onDrop((e) => seen.push(e.type + (e.paths?.join(',') ?? '')));
    scope.__vansigDrop({ type: 'over' });
    scope.__vansigDrop({ type: 'drop', paths: ['/a b/c.png'] });
    stop();
    scope.__vansigDrop({ type: 'leave' });
    expect(seen).toEqual(['over', 'drop/a b/c.png']);
    await expect(transport.checkUpdate()).resolves.toBeNull();
  });

  test("the window's close waits for every leaving handler, also past one that fails", async () => {
    const { transport, scope } = fakeHost(() => json(null));
    let release!: () => void;
    const order: string[] = [];
    transport.onLeaving(() => new Promise<void>((done) => { release = () => { order.push('saved'); done(); }; }));
    transport.onLeaving(async () => { throw new Error('disk full'); });
    const stop = transport.onLeaving(async () => { order.push('removed one ran'); });
    stop();
    const leaving = scope.__vansigLeave().then(() => order.push('closed'));
    await new Promise((r) => setTimeout(r, 10));
    expect(order).toEqual([]);
    release();
    await leaving;
    expect(order).toEqual(['saved', 'closed']);
  });
});
