// Releases made at test time the way ./x package makes them, signed with a key made for the test,
// and an https server on 127.0.0.1 (with a certificate made for the test) that serves them.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, readlinkSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

export const packaging = fileURLToPath(new URL('../../../packaging', import.meta.url));

/** A minisign key pair (no password) made by minisign itself. */
export function makeKey(dir: string, name = 'release'): { secret: string; publicText: string } {
  const pub = join(dir, `${name}.pub`);
  const secret = join(dir, `${name}.key`);
  execFileSync('minisign', ['-G', '-W', '-p', pub, '-s', secret], { stdio: 'ignore' });
  return { secret, publicText: readFileSync(pub, 'utf8') };
}

export function sign(file: string, secret: string): void {
  execFileSync('minisign', ['-S', '-s', secret, '-m', file], { stdio: 'ignore' });
}

/** The per-user archive of `program`, as packaging/linux/make-user-archive.sh makes it. */
export function userArchive(program: string, version: string, outDir: string): string {
  return execFileSync(join(packaging, 'linux/make-user-archive.sh'), [program, version, outDir], { encoding: 'utf8' }).trim();
}

/** The next patch version: the build's test release (build/test-release) carries it. */
export function nextPatch(version: string): string {
  const [a, b, c] = version.split('.').map(Number);
  return `${a}.${b}.${c + 1}`;
}

export interface ReleaseServer {
  base: string;
  certificate: string;
  /** Serve these bytes instead of the file under `name` (null: back to the file). */
  replace(name: string, bytes: Buffer | null): void;
  close(): Promise<void>;
}

/** Serves the files of `dir` over https on 127.0.0.1 with a self-signed certificate made in `dir`. */
export async function serveReleases(dir: string, certDir: string): Promise<ReleaseServer> {
  const key = join(certDir, 'tls.key');
  const certificate = join(certDir, 'tls.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', certificate],
  { stdio: 'ignore' });
  const replaced = new Map<string, Buffer>();
  const server: Server = createServer({ key: readFileSync(key), cert: readFileSync(certificate) }, (req, res) => {
    const name = decodeURIComponent(new URL(req.url ?? '/', 'https://x').pathname).slice(1);
    const file = join(dir, name);
    const body = replaced.get(name) ?? (name && !relative(dir, file).startsWith('..') && existsSync(file) ? readFileSync(file) : null);
    if (!body) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Length': body.length, 'Content-Type': 'application/octet-stream' }).end(body);
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  return {
    base: `https://127.0.0.1:${(server.address() as AddressInfo).port}/`,
    certificate,
    replace: (name, bytes) => (bytes ? replaced.set(name, bytes) : replaced.delete(name)),
    close: () => new Promise((done) => server.close(() => done())),
  };
}

/** Every file below `dir` with its SHA-256, to show that nothing changed. */
export function fingerprint(dir: string): Record<string, string> {
  const out: Record<string, string> = {};
  const walk = (d: string) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      if (statSync(p).isDirectory()) walk(p);
      else out[relative(dir, p)] = createHash('sha256').update(readFileSync(p)).digest('hex');
    }
  };
  if (existsSync(dir)) walk(dir);
  return out;
}

/** Process ids whose program is `exe` (a full path). */
export function processesOf(exe: string): number[] {
  const pids: number[] = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) === exe) pids.push(Number(name));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}
