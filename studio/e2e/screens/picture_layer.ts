// The screens' pictures, put in front of the project's own cloud service for the browser tests: it
// answers the picture requests of both sides as the service's API has them (the same addresses,
// codes and fields), and passes everything else through. Who a key or a screen secret is, is asked
// of the service itself, so a picture is never shown to another workspace.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export const PICTURE_MAX_BYTES = 262_144;
const PICTURE_GAP_MS = 2_000;
const SIDE_MAX = 640;

interface Stored {
  bytes: Uint8Array;
  at: string;
  width: number;
  height: number;
  took: number;
}

export interface PictureLayer {
  base: string;
  /** The screens asked to look, in order. */
  looks: string[];
  close(): Promise<void>;
}

/** Width and height from a JPEG's SOF marker, or null when the bytes are not a baseline or progressive JPEG. */
export function jpegSize(b: Uint8Array): { width: number; height: number } | null {
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8 || b[2] !== 0xff) return null;
  let i = 2;
  while (i + 4 <= b.length) {
    if (b[i] !== 0xff) return null;
    const marker = b[i + 1];
    if (marker === 0xff) {
      i++;
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) return null; // the picture starts before any size was given
    const length = (b[i + 2] << 8) | b[i + 3];
    if (length < 2) return null;
    if (marker === 0xc0 || marker === 0xc1 || marker === 0xc2) {
      if (i + 9 > b.length) return null;
      return { height: (b[i + 5] << 8) | b[i + 6], width: (b[i + 7] << 8) | b[i + 8] };
    }
    i += 2 + length;
  }
  return null;
}

const CORS = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Expose-Headers': 'ETag, X-Poll-After, Content-Range, Retry-After, X-Picture-At' };

function json(res: ServerResponse, status: number, body: unknown, headers: Record<string, string> = {}): void {
  res.writeHead(status, { 'Content-Type': 'application/json', ...CORS, ...headers });
  res.end(JSON.stringify(body));
}

const fail = (res: ServerResponse, status: number, error: string, message: string, headers: Record<string, string> = {}) => json(res, status, { error, message }, headers);

const HOP = new Set(['host', 'connection', 'content-length', 'transfer-encoding', 'keep-alive', 'content-encoding']);

export async function pictureLayer(service: string, quietMinutes: number): Promise<PictureLayer> {
  const pictures = new Map<string, Stored>();
  const seqs = new Map<string, number>();
  const looks: string[] = [];

  /** A request to the service as the caller made it; the answer's body read whole. */
  const ask = async (req: IncomingMessage, path: string, method = req.method ?? 'GET', body?: Uint8Array) => {
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(req.headers)) if (!HOP.has(k) && typeof v === 'string') headers[k] = v;
    if (method === 'GET') delete headers['content-type'];
    const answer = await fetch(service + path, { method, headers, body: method === 'GET' || method === 'HEAD' ? undefined : (body as BodyInit | undefined), redirect: 'manual' });
    return { answer, bytes: new Uint8Array(await answer.arrayBuffer()) };
  };
  const passBack = (res: ServerResponse, answer: Response, bytes: Uint8Array | string) => {
    const headers: Record<string, string> = {};
    answer.headers.forEach((v, k) => {
      if (!HOP.has(k)) headers[k] = v;
    });
    res.writeHead(answer.status, headers);
    res.end(bytes);
  };
  /** The screens of the caller's key, or the service's refusal passed back. */
  const screensOf = async (req: IncomingMessage, res: ServerResponse): Promise<string[] | null> => {
    const { answer, bytes } = await ask(req, '/api/v1/screens', 'GET');
    if (!answer.ok) {
      passBack(res, answer, bytes);
      return null;
    }
    return (JSON.parse(Buffer.from(bytes).toString('utf8')).screens as Array<{ id: string }>).map((s) => s.id);
  };
  /** The screen a secret belongs to, or the service's refusal passed back. */
  const screenOfSecret = async (req: IncomingMessage, res: ServerResponse): Promise<string | null | undefined> => {
    const { answer, bytes } = await ask(req, '/api/v1/player/show', 'GET');
    if (answer.status !== 200) {
      passBack(res, answer, bytes);
      return undefined;
    }
    const show = JSON.parse(Buffer.from(bytes).toString('utf8'));
    return show.paired ? (show.screen.id as string) : null;
  };

  const handle = async (req: IncomingMessage, res: ServerResponse, body: Uint8Array) => {
    const url = new URL(req.url ?? '/', 'http://layer');
    const path = url.pathname;
    const method = req.method ?? 'GET';
    const own = /^\/api\/v1\/screens\/([^/]+)\/(picture|look)$/.exec(path);

    if (own && method !== 'OPTIONS') {
      const id = decodeURIComponent(own[1]);
      const mine = await screensOf(req, res);
      if (!mine) return;
      if (own[2] === 'picture' && method === 'GET') {
        const p = pictures.get(id);
        if (!mine.includes(id) || !p) return fail(res, 404, 'not_found', 'There is no picture of that screen yet.');
        res.writeHead(200, { 'Content-Type': 'image/jpeg', 'Cache-Control': 'no-store', 'X-Picture-At': p.at, 'Content-Length': String(p.bytes.length), ...CORS });
        return res.end(p.bytes);
      }
      if (own[2] === 'look' && method === 'POST') {
        if (!mine.includes(id)) return fail(res, 404, 'not_found', 'That screen is not connected to this computer.');
        seqs.set(id, (seqs.get(id) ?? 0) + 1);
        looks.push(id);
        return json(res, 200, { ok: true });
      }
      return fail(res, 404, 'not_found', 'No such address.');
    }

    if (path === '/api/v1/player/picture' && method === 'PUT') {
      const id = await screenOfSecret(req, res);
      if (id === undefined) return;
      if (id === null) return fail(res, 404, 'not_found', 'This screen is not connected yet.');
      if (req.headers['content-length'] === undefined) return fail(res, 400, 'bad_request', 'The picture needs its length.');
      if (body.length > PICTURE_MAX_BYTES) return fail(res, 413, 'too_big', 'The picture is too big.');
      const size = jpegSize(body);
      if (!size || size.width < 1 || size.height < 1 || size.width > SIDE_MAX || size.height > SIDE_MAX) return fail(res, 400, 'not_a_picture', 'That is not a JPEG picture of a size we take.');
      const last = pictures.get(id);
      if (last && Date.now() - last.took < PICTURE_GAP_MS) return fail(res, 429, 'too_many_tries', 'One picture every two seconds at most.', { 'Retry-After': '2' });
      const at = new Date().toISOString();
      pictures.set(id, { bytes: body, at, ...size, took: Date.now() });
      return json(res, 200, { ok: true, at });
    }

    const { answer, bytes } = await ask(req, path + url.search, method, body.length ? body : undefined);
    const text = () => JSON.parse(Buffer.from(bytes).toString('utf8'));
    if (answer.status === 200 && method === 'GET' && path === '/api/v1/workspace') {
      return passBack(res, answer, JSON.stringify({ ...text(), quiet_minutes: quietMinutes }));
    }
    if (answer.status === 200 && method === 'GET' && path === '/api/v1/screens') {
      const list = text();
      for (const s of list.screens) {
        const p = pictures.get(s.id);
        s.picture = p ? { at: p.at, width: p.width, height: p.height } : null;
      }
      return passBack(res, answer, JSON.stringify(list));
    }
    if (answer.status === 200 && method === 'GET' && path === '/api/v1/player/events') {
      const id = await screenOfSecret(req, res);
      if (id === undefined) return;
      return passBack(res, answer, JSON.stringify({ ...text(), picture_seq: id ? (seqs.get(id) ?? 0) : 0 }));
    }
    const gone = /^\/api\/v1\/screens\/([^/]+)$/.exec(path);
    if (gone && method === 'DELETE' && answer.ok) pictures.delete(decodeURIComponent(gone[1]));
    passBack(res, answer, bytes);
  };

  const server = createServer((req, res) => {
    const parts: Buffer[] = [];
    let size = 0;
    req.on('data', (c: Buffer) => {
      size += c.length;
      if (size <= 2 * 1024 * 1024) parts.push(c);
    });
    req.on('end', () => {
      handle(req, res, new Uint8Array(Buffer.concat(parts))).catch(() => {
        // The service is away: the caller sees no answer at all, as it would without this layer.
        res.socket?.destroy();
      });
    });
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  return {
    base: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    looks,
    close: () =>
      new Promise<void>((ok) => {
        server.closeAllConnections();
        server.close(() => ok());
      }),
  };
}
