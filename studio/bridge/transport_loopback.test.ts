import { describe, expect, test } from 'vitest';
import { createLoopbackTransport, isLoopbackPage } from './transport_loopback';

const ORIGIN = 'http://127.0.0.1:49152';

interface Sent { url: string; init: RequestInit }

function fakeHost(answer: (sent: Sent) => Response | Promise<Response>) {
  const sent: Sent[] = [];
  const send = (async (url: string, init: RequestInit) => {
    sent.push({ url, init });
    return answer({ url, init });
  }) as unknown as typeof fetch;
  const scope = new EventTarget() as unknown as Window;
  return { transport: createLoopbackTransport(ORIGIN, send, scope), sent, scope };
}

const json = (v: unknown) => new Response(JSON.stringify(v), { status: 200 });

// A body that arrives in the given pieces, as a slow answer does.
function piecewise(pieces: string[]): Response {
  const bytes = new TextEncoder();
  return new Response(new ReadableStream({
    start(controller) {
      for (const p of pieces) controller.enqueue(bytes.encode(p));
      controller.close();
    },
  }), { status: 200, headers: { 'content-type': 'application/x-ndjson' } });
}

describe('loopback transport', () => {
  test('is chosen only for the studio served by the program on the loopback address', () => {
    const at = (href: string) => isLoopbackPage(new URL(href));
    expect(at('http://127.0.0.1:49152/studio/')).toBe(true);
    expect(at('http://localhost:49152/studio/index.html')).toBe(true);
    expect(at('http://127.0.0.1:49152/index.html')).toBe(false); // a preview of the built files
    expect(at('https://127.0.0.1:49152/studio/')).toBe(false);
    expect(at('http://example.com/studio/')).toBe(false);
    expect(at('app://localhost/index.html')).toBe(false);
  });

  test('commands go to the origin with the window\'s cookie; failures throw the host sentence', async () => {
    const { transport, sent } = fakeHost((s) =>
      s.url.endsWith('/drive_eject') ? new Response('The card is busy.', { status: 422 }) : json({ version: '1.2.4' }));
    await expect(transport.call('app_info')).resolves.toEqual({ version: '1.2.4' });
    expect(sent[0].url).toBe(`${ORIGIN}/ipc/app_info`);
    expect(sent[0].init.method).toBe('POST');
    expect(sent[0].init.credentials).toBe('same-origin');
    await expect(transport.call('drive_eject', { drive: 'E:' })).rejects.toThrow(/^The card is busy\.$/);

    await transport.callRaw('library_write', new Uint8Array([1, 2]), { 'x-name': 'a.png', 'x-stage': 'café' });
    const headers = sent[2].init.headers as Record<string, string>;
    expect(headers['x-body']).toBe('raw');
    expect(headers['x-name']).toBe('a.png');
    expect('x-stage' in headers).toBe(false);
    expect(transport.assetUrl('C:\\Users\\Ana\\Mes vidéos\\a#1.mp4'))
      .toBe(`${ORIGIN}/asset/C%3A%5CUsers%5CAna%5CMes%20vid%C3%A9os%5Ca%231.mp4`);
  });

  test('progress lines reach the handler in order, split anywhere, and the answer comes last', async () => {
    const { transport, sent } = fakeHost(() => piecewise([
      '{"progress":{"done":1}}\n{"prog', 'ress":{"done":2}}\n', '{"answer":{"files":2}}', '\n',
    ]));
    const seen: unknown[] = [];
    await expect(transport.call('card_write', { stage: 's' }, (m) => seen.push(m))).resolves.toEqual({ files: 2 });
    expect(seen).toEqual([{ done: 1 }, { done: 2 }]);
    expect(JSON.parse(String(sent[0].init.body))).toEqual({ stage: 's', progress: 'p1' });

    const failing = fakeHost(() => piecewise(['{"progress":{"done":1}}\n{"failure":"The card was taken out."}\n']));
    await expect(failing.transport.call('card_write', {}, () => {})).rejects.toThrow(/^The card was taken out\.$/);
    const cut = fakeHost(() => piecewise(['{"progress":{"done":1}}\n']));
    await expect(cut.transport.call('card_write', {}, () => {})).rejects.toThrow('stopped answering');
  });

  test('files dropped on the window come with their contents', () => {
    const { transport, scope } = fakeHost(() => json(null));
    const seen: unknown[] = [];
    const stop = transport.onDrop((e) => seen.push(e));
    const file = new File(['hi'], 'menu.pdf');
    const dragged = (type: string, types = ['Files']) => {
      const e = new Event(type, { cancelable: true });
      Object.assign(e, { dataTransfer: { types, files: [file] } });
      scope.dispatchEvent(e);
      return e;
    };
    expect(dragged('dragenter').defaultPrevented).toBe(true);
    dragged('dragover', ['text/plain']); // a dragged text is none of the studio's business
    expect(dragged('drop').defaultPrevented).toBe(true);
    stop();
    dragged('drop');
    expect(seen).toEqual([{ type: 'over' }, { type: 'drop', files: [file] }]);
  });
});
