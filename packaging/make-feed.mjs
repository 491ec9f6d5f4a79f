// Writes the update feed for one release (UPDATE-FEED.md) and, given the release's minisign secret
// key, signs the feed and the download. Also used by the tests with a key of their own.
//   node packaging/make-feed.mjs ARCHIVE VERSION BASE_URL OUT_DIR [--notes TEXT] [--minimum V] [--key FILE]
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';

/** The platform name of an archive made by make-user-archive.sh ("…-linux-x86_64.tar.gz"). */
export function platformOf(archive) {
  const found = /-(linux|windows|macos)-([a-z0-9_]+)\.tar\.gz$/.exec(basename(archive));
  if (!found) throw new Error(`cannot tell the platform of ${archive}`);
  return `${found[1]}-${found[2]}`;
}

export function signFile(file, secretKey) {
  execFileSync('minisign', ['-S', '-s', secretKey, '-m', file, '-t', basename(file)], { stdio: 'ignore' });
}

/** Copies the archive into outDir and writes latest.json beside it; signs both when a key is given. */
export function makeFeed({ archive, version, baseUrl, outDir, notes = '', minimum = null, key = null }) {
  mkdirSync(outDir, { recursive: true });
  const bytes = readFileSync(archive);
  const name = basename(archive);
  const copy = join(outDir, name);
  if (copy !== archive) copyFileSync(archive, copy);
  const feed = {
    product: 'com.vantorsignage.studio',
    version,
    notes,
    minimumVersion: minimum,
    downloads: {
      [platformOf(archive)]: {
        url: new URL(name, baseUrl.endsWith('/') ? baseUrl : baseUrl + '/').href,
        size: bytes.length,
        sha256: createHash('sha256').update(bytes).digest('hex'),
      },
    },
  };
  const feedFile = join(outDir, 'latest.json');
  writeFileSync(feedFile, JSON.stringify(feed, null, 2) + '\n');
  if (key) {
    signFile(copy, key);
    signFile(feedFile, key);
  }
  return { feedFile, archive: copy, feed };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const option = (flag) => {
    const i = args.indexOf(flag);
    if (i < 0) return null;
    const [, value] = args.splice(i, 2);
    return value;
  };
  const notes = option('--notes') ?? '';
  const minimum = option('--minimum');
  const key = option('--key');
  const [archive, version, baseUrl, outDir] = args;
  if (!outDir) {
    console.error('usage: make-feed.mjs ARCHIVE VERSION BASE_URL OUT_DIR [--notes TEXT] [--minimum V] [--key FILE]');
    process.exit(2);
  }
  const { feedFile } = makeFeed({ archive, version, baseUrl, outDir, notes, minimum, key });
  console.log(key ? `${feedFile} (signed)` : `${feedFile} (not signed: sign it and the archive with minisign -S)`);
}
