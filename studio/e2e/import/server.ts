// A local stand-in for the host's media library and file streams, serving the test page too.
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, openSync, closeSync, readFileSync, renameSync, rmSync, statSync, writeFileSync, writeSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server } from 'node:http';
import { basename, extname, join } from 'node:path';

export interface LibraryServer {
  address: string;
  /** The library files read so far, and whether each read asked for a byte range. */
  libraryReads(): { name: string; ranged: boolean }[];
  /** Makes the n-th stream write from now fail (disk full). */
  failStreamWrite(n: number): void;
  close(): Promise<void>;
}

const TYPES: Record<string, string> = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm' };

function body(request: IncomingMessage): Promise<Buffer> {
  return new Promise((done, fail) => {
    const parts: Buffer[] = [];
    request.on('data', (p: Buffer) => parts.push(p));
    request.on('end', () => done(Buffer.concat(parts)));
    request.on('error', fail);
  });
}

export async function startLibraryServer(pageDir: string, mediaDir: string, libraryDir: string): Promise<LibraryServer> {
  const streams = new Map<string, { fd: number; ext: string }>();
  let failAfter = 0;
  const reads: { name: string; ranged: boolean }[] = [];
  const record = (path: string, name: string) => {
    const data = readFileSync(path);
    const id = createHash('sha256').update(data).digest('hex');
    const ext = extname(path).slice(1).toLowerCase();
    return { id, file: join(libraryDir, `${id}.${ext}`), bytes: data.length, name, ext };
  };
  const server: Server = createServer(async (request, response) => {
    const url = new URL(request.url ?? '/', 'http://x');
    const q = (k: string) => url.searchParams.get(k) ?? '';
    const json = (value: unknown) => response.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(value));
    try {
      const p = url.pathname;
      if (p === '/api/import') {
        const { path } = JSON.parse((await body(request)).toString());
        const source = join(mediaDir, basename(path));
        const r = record(source, basename(path));
        if (!existsSync(r.file)) copyFileSync(source, r.file);
        return json(r);
      }
      if (p === '/api/forget') {
        // As the host does: only the last part of each name counts, inside the library folder.
        const { files } = JSON.parse((await body(request)).toString()) as { files: string[] };
        let total = 0;
        for (const file of new Set(files.map((f) => basename(f)))) {
          const path = join(libraryDir, file);
          if (!existsSync(path) || !statSync(path).isFile()) continue;
          total += statSync(path).size;
          rmSync(path);
        }
        return json(total);
      }
      if (p === '/api/write') {
        const file = join(libraryDir, basename(q('name')));
        const data = await body(request);
        writeFileSync(file, data);
        return json({ file, bytes: data.length });
      }
      if (p === '/api/stream/open') {
        const id = String(process.hrtime.bigint());
        streams.set(id, { fd: openSync(join(libraryDir, `tmp-${id}.part`), 'w'), ext: extname(q('name')).slice(1) || 'mp4' });
        return response.end(id);
      }
      if (p === '/api/stream/write') {
        const stream = streams.get(q('id'));
        if (!stream) throw new Error('no such stream');
        const data = await body(request);
        if (failAfter > 0 && --failAfter === 0) throw new Error('the disk is full');
        writeSync(stream.fd, data, 0, data.length, Number(q('pos')));
        return json(null);
      }
      if (p === '/api/stream/close' || p === '/api/stream/abort') {
        const id = q('id');
        const stream = streams.get(id);
        streams.delete(id);
        const part = join(libraryDir, `tmp-${id}.part`);
        if (stream) closeSync(stream.fd);
        if (p.endsWith('abort')) {
          rmSync(part, { force: true });
          return json(null);
        }
        if (!stream) throw new Error('no such stream');
        const r = record(part, '');
        const final = join(libraryDir, `${r.id}.${stream.ext}`);
        renameSync(part, final);
        return json({ ...r, file: final, ext: stream.ext });
      }
      const [dir, name] = p.startsWith('/lib/')
        ? [libraryDir, p.slice(5)]
        : p.startsWith('/media/')
          ? [mediaDir, p.slice(7)]
          : [pageDir, p === '/' ? 'index.html' : p.slice(1)];
      const file = join(dir, decodeURIComponent(name));
      if (!file.startsWith(dir) || !existsSync(file) || !statSync(file).isFile()) return response.writeHead(404).end();
      const type = TYPES[extname(file)] ?? 'application/octet-stream';
      const data = readFileSync(file);
      // One byte range, as the program's asset servers answer it; anything else gets the whole file.
      const range = /^bytes=(\d+)-(\d*)$/.exec(request.headers.range ?? '');
      const ranged = range !== null && Number(range[1]) < data.length;
      if (dir === libraryDir) reads.push({ name: basename(file), ranged });
      if (range && ranged) {
        const from = Number(range[1]);
        const to = Math.min(range[2] ? Number(range[2]) : data.length - 1, data.length - 1);
        return response
          .writeHead(206, { 'content-type': type, 'content-range': `bytes ${from}-${to}/${data.length}`, 'accept-ranges': 'bytes' })
          .end(data.subarray(from, to + 1));
      }
      response.writeHead(200, { 'content-type': type, 'accept-ranges': 'bytes' }).end(data);
    } catch (error) {
      response.writeHead(500).end(error instanceof Error ? error.message : String(error));
    }
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const port = (server.address() as { port: number }).port;
  return {
    address: `http://127.0.0.1:${port}/`,
    libraryReads: () => [...reads],
    failStreamWrite: (n) => {
      failAfter = n;
    },
    close: () => new Promise((done) => server.close(() => done())),
  };
}
