import { describe, expect, it } from 'vitest';
import { connectCloud } from './client';
import { CODE_NOT_FOUND_MESSAGE, pairByCard, pairByCode } from './pairing';
import { memoryStore } from './test_store';

function recorder(answer: (url: string, body: unknown) => Response) {
  const calls: Array<{ url: string; body: unknown }> = [];
  const fetch = async (url: string, init: RequestInit) => {
    const body = init.body ? JSON.parse(String(init.body)) : null;
    calls.push({ url: new URL(url).pathname, body });
    return answer(url, body);
  };
  connectCloud({ store: memoryStore((d) => void (d.prefs.cloudBase = 'http://127.0.0.1:1')), fetch });
  return calls;
}

describe('pairing', () => {
  it('by code: a code nobody shows reads as what to check', async () => {
    recorder(() => new Response('{"error":"code_not_found","message":"x"}', { status: 404 }));
    await expect(pairByCode('k7p 4qx', '  ')).rejects.toMatchObject({ code: 'code_not_found', message: CODE_NOT_FOUND_MESSAGE });
  });

  it('by card: one screen is made, and a retry over a card with a show reuses it', async () => {
    const calls = recorder((url) =>
      url.endsWith('/workspace')
        ? new Response('{"poll_minutes":5}')
        : url.endsWith('/screens') ? new Response('{"screen":{"id":"c1","name":"My screen","sync_url":"http://127.0.0.1:1/api/v1/player/join/t"}}', { status: 201 })
        : new Response('{"screens":[]}'),
    );
    const written: Array<[string, string, boolean]> = [];
    const bridge = {
      cardLink: async (drive: string, settings: string, replace = false) => {
        written.push([drive, settings, replace]);
        if (!replace) throw new Error('HAS_SHOW');
        return { files: 1, bytes: 1, folder: 'E:/' };
      },
    };
    const first = await pairByCard(bridge, 'E:', '');
    expect(first.outcome).toEqual({ ok: false, holdsShow: true });
    const second = await pairByCard(bridge, 'E:', '', { waiting: first.screen, replace: true });
    expect(second.outcome.ok).toBe(true);
    expect(calls.filter((c) => c.url === '/api/v1/screens' && c.body)).toEqual([{ url: '/api/v1/screens', body: { name: 'My screen' } }]);
    expect(JSON.parse(written[1][1])).toEqual({ sync_url: 'http://127.0.0.1:1/api/v1/player/join/t', sync_minutes: 5 });
  });
});
