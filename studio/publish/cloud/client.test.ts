import { afterEach, describe, expect, it } from 'vitest';
import { claim, cloudBase, CloudError, connectCloud, look, MAKER_BASE, mediaUrl, picture, publish, screens, workspace } from './client';
import { OFFLINE_MESSAGE, SIGN_IN_MESSAGE, UNAVAILABLE_MESSAGE } from './errors';
import { memoryStore } from './test_store';
import { answeringServer, send } from './test_server';

const cleanups: Array<() => Promise<void>> = [];
afterEach(async () => {
  delete (globalThis as { __cloudBase?: string }).__cloudBase;
  for (const c of cleanups.splice(0)) await c();
});

async function serve(answer: Parameters<typeof answeringServer>[0], timeoutMs?: number) {
  const server = await answeringServer(answer);
  cleanups.push(server.close);
  const store = memoryStore((d) => void (d.prefs.cloudBase = server.base + '//'));
  connectCloud({ store, timeoutMs });
  return { ...server, store };
}

async function failure(run: Promise<unknown>): Promise<CloudError> {
  const err = await run.then(() => null, (e: unknown) => e);
  expect(err).toBeInstanceOf(CloudError);
  return err as CloudError;
}

describe('base address', () => {
  it('takes the preference, else the page override, else the maker service, without trailing slashes', () => {
    const doc = (cloudBase: string) => ({ prefs: { welcomed: true, cloudBase } });
    expect(cloudBase(doc(''))).toBe(MAKER_BASE);
    (globalThis as { __cloudBase?: string }).__cloudBase = 'http://127.0.0.1:9/';
    expect(cloudBase(doc(''))).toBe('http://127.0.0.1:9');
    expect(cloudBase(doc('https://signs.example.org///'))).toBe('https://signs.example.org');
  });
});

describe('requests', () => {
  it('carry the key made on first need, and JSON bodies', async () => {
    const s = await serve((_, res) => send(res, 201, '{"screen":{"id":"a1","name":"Door"}}'));
    expect(s.store.getState().workspace).toBeNull();
    const screen = await claim(' k7p-4qx ', 'Door');
    expect(screen.id).toBe('a1');
    const key = s.store.getState().workspace?.secret;
    expect(key).toMatch(/^vs_/);
    expect(s.seen[0]).toMatchObject({ method: 'POST', url: '/api/v1/screens/claim', body: '{"code":"K7P4QX","name":"Door"}' });
    expect(s.seen[0].headers.authorization).toBe(`Bearer ${key}`);
    expect(s.seen[0].headers['content-type']).toBe('application/json');
    expect(mediaUrl('ab'.repeat(32))).toBe(`${s.base}/api/v1/media/${'ab'.repeat(32)}`);
  });

  it('read a missing screen list as empty', async () => {
    await serve((_, res) => send(res, 200, '{}'));
    expect(await screens()).toEqual([]);
  });
});

describe('pictures', () => {
  const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 0xff, 0xd9]);

  it('asks a screen to look, and fetches its picture with the key in the header only', async () => {
    const s = await serve((req, res) =>
      req.url.endsWith('/look') ? send(res, 200, '{"ok":true}') : send(res, 200, JPEG, 'image/jpeg', { 'Cache-Control': 'no-store', 'X-Picture-At': '2027-01-04T10:40:00.000Z' }),
    );
    await look('s/1');
    const blob = await picture('s/1');
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(JPEG);
    const key = s.store.getState().workspace!.secret;
    expect(s.seen.map((r) => [r.method, r.url, r.body, r.headers.authorization])).toEqual([
      ['POST', '/api/v1/screens/s%2F1/look', '{}', `Bearer ${key}`],
      ['GET', '/api/v1/screens/s%2F1/picture', '', `Bearer ${key}`],
    ]);
  });

  it.each([
    ['no picture yet', 404, '{"error":"not_found","message":"No such screen."}', 'application/json', 'not_found'],
    ['a sign-in page answering 200', 200, '<html>Sign in</html>', 'text/html', 'bad_response'],
  ])('a failed picture: %s', async (_, status, body, type, code) => {
    await serve((_r, res) => send(res, status, body, type));
    expect((await failure(picture('s1'))).code).toBe(code);
  });
});

describe('error rules', () => {
  it('an error body gives its code, message and extra', async () => {
    await serve((_, res) => send(res, 409, '{"error":"media_missing","message":"Some files are missing.","missing":["aa"]}'));
    const err = await failure(publish('s1', { version: 'v', name: 'n', files: [], settings: {} }));
    expect([err.code, err.message, err.status, err.extra?.missing]).toEqual(['media_missing', 'Some files are missing.', 409, ['aa']]);
  });

  it.each([
    ['an HTML error page', 500, '<html>Internal error</html>', 'http', 'The internet service answered with an error (500). Try again in a minute.'],
    ['a gateway whose service is away', 502, '<html>Bad gateway</html>', 'unavailable', UNAVAILABLE_MESSAGE],
    ['a gateway that timed out', 504, '', 'unavailable', UNAVAILABLE_MESSAGE],
    ['a sign-in page answering 200', 200, '<html><form>Sign in to the Wi-Fi</form></html>', 'bad_response', SIGN_IN_MESSAGE],
    ['a JSON list answering 200', 200, '[1,2]', 'bad_response', SIGN_IN_MESSAGE],
    ['an empty 200', 200, '', 'bad_response', SIGN_IN_MESSAGE],
  ])('%s', async (_, status, body, code, message) => {
    await serve((_r, res) => send(res, status, body, 'text/html'));
    const err = await failure(workspace());
    expect([err.code, err.message, err.status]).toEqual([code, message, status]);
  });

  it('a service on this computer that is not running does not answer; it is not this computer offline', async () => {
    const s = await serve((_, res) => send(res, 200, '{}'));
    await s.close();
    const err = await failure(workspace());
    expect([err.code, err.message, err.status]).toEqual(['unavailable', UNAVAILABLE_MESSAGE, 0]);
  });

  it('a service that never answers gives up once the time runs out', async () => {
    await serve(() => undefined, 150);
    const started = Date.now();
    const err = await failure(workspace());
    expect(err.code).toBe('unavailable');
    expect(Date.now() - started).toBeLessThan(5000);
  });

  // The maker's service far away: what answers where tells this computer offline from the service away.
  it.each([
    ['the maker site answers: the service is away', { online: true, site: true, service: false }, 'unavailable', UNAVAILABLE_MESSAGE],
    ['nothing answers anywhere: this computer is offline', { online: true, site: false, service: false }, 'offline', OFFLINE_MESSAGE],
    ['the system says there is no network', { online: false, site: true, service: false }, 'offline', OFFLINE_MESSAGE],
    ['something without our headers answers at the service address', { online: true, site: false, service: true }, 'bad_response', SIGN_IN_MESSAGE],
  ])('%s', async (_, where, code, message) => {
    const asked: string[] = [];
    const fetch = async (url: string, init: RequestInit) => {
      asked.push(`${init.mode === 'no-cors' ? 'probe ' : ''}${url}`);
      // The real request fails as a refused or unreadable answer does; an opaque probe succeeds where anything answers.
      if (init.mode === 'no-cors' && (url.startsWith('https://vantorsignage.com') ? where.site : where.service)) return new Response(null);
      throw new TypeError('Failed to fetch');
    };
    const store = memoryStore((d) => void (d.prefs.cloudBase = 'https://signs.example.org'));
    connectCloud({ store, fetch, online: () => where.online, elsewhere: 'https://vantorsignage.com' });
    const err = await failure(workspace());
    expect([err.code, err.message, err.status]).toEqual([code, message, 0]);
    expect(asked[0]).toBe('https://signs.example.org/api/v1/workspace');
  });
});

describe('another service', () => {
  it('accepts https to a plain host, this computer, or nothing; saves at once and reloads only for a new origin', async () => {
    const { isServiceBase, setCloudBase } = await import('./base_setting');
    for (const ok of ['', 'https://signs.example.org', 'https://signs.example.org:8443/', 'http://127.0.0.1:8480']) expect(isServiceBase(ok), ok).toBe(true);
    for (const bad of ['http://signs.example.org', 'ftp://x', 'https://user@x.org', 'https://x.org?a', 'signs.example.org']) expect(isServiceBase(bad), bad).toBe(false);
    const store = memoryStore();
    let reloads = 0;
    expect(await setCloudBase(store, 'https://signs.example.org', () => reloads++)).toBe(true);
    expect(await setCloudBase(store, 'https://signs.example.org/', () => reloads++)).toBe(true);
    expect(await setCloudBase(store, 'http://signs.example.org', () => reloads++)).toBe(false);
    expect([store.getState().prefs.cloudBase, store.saves, reloads]).toEqual(['https://signs.example.org/', 2, 1]);
  });
});
