// Writes the update feed for one release (UPDATE-FEED.md) and, given the release's minisign secret
// key, signs the feed and every download. Also used by the tests with a key of their own.
//   node packaging/make-feed.mjs ARCHIVE VERSION BASE_URL OUT_DIR [--also FILE]... [--notes TEXT] [--minimum V] [--key FILE]
// --also adds another platform's download (the Windows installer) to the same feed.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';

/**
 * The platform name of a download: an archive made by make-user-archive.sh ("…-linux-x86_64.tar.gz")
 * or the Windows installer made by packaging/windows/make-installer.sh ("…_windows_x64-setup.exe").
 */
export function platformOf(archive) {
  const name = basename(archive);
  const found = /-(linux|windows|macos)-([a-z0-9_]+)\.tar\.gz$/.exec(name);
  if (found) return `${found[1]}-${found[2]}`;
  if (/_windows_x64-setup\.exe$/.test(name)) return 'windows-x86_64';
  throw new Error(`cannot tell the platform of ${archive}`);
}

export function signFile(file, secretKey) {
  execFileSync('minisign', ['-S', '-s', secretKey, '-m', file, '-t', basename(file)], { stdio: 'ignore' });
}

/**
 * Copies the archive (and the `also` downloads of other platforms) into outDir and writes
 * latest.json beside them; signs every one of them when a key is given.
 */
export function makeFeed({ archive, also = [], version, baseUrl, outDir, notes = '', minimum = null, key = null }) {
  mkdirSync(outDir, { recursive: true });
  const folder = baseUrl.endsWith('/') ? baseUrl : baseUrl + '/';
  const downloads = {};
  const copies = [];
  for (const file of [archive, ...also]) {
    const platform = platformOf(file);
    if (downloads[platform]) throw new Error(`two downloads for ${platform}`);
    const bytes = readFileSync(file);
    const name = basename(file);
    const copy = join(outDir, name);
    if (copy !== file) copyFileSync(file, copy);
    copies.push(copy);
    downloads[platform] = {
      url: new URL(name, folder).href,
      size: bytes.length,
      sha256: createHash('sha256').update(bytes).digest('hex'),
    };
  }
  const feed = { product: 'com.vantorsignage.studio', version, notes, minimumVersion: minimum, downloads };
  const feedFile = join(outDir, 'latest.json');
  writeFileSync(feedFile, JSON.stringify(feed, null, 2) + '\n');
  if (key) {
    for (const copy of copies) signFile(copy, key);
    signFile(feedFile, key);
  }
  return { feedFile, archive: copies[0], downloads: copies, feed };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const option = (flag) => {
    const i = args.indexOf(flag);
    if (i < 0) return null;
    const [, value] = args.splice(i, 2);
    return value;
  };
  const also = [];
  for (let file = option('--also'); file !== null; file = option('--also')) also.push(file);
  const notes = option('--notes') ?? '';
  const minimum = option('--minimum');
  const key = option('--key');
  const [archive, version, baseUrl, outDir] = args;
  if (!outDir) {
    console.error('usage: make-feed.mjs ARCHIVE VERSION BASE_URL OUT_DIR [--also FILE]... [--notes TEXT] [--minimum V] [--key FILE]');
    process.exit(2);
  }
  const { feedFile } = makeFeed({ archive, also, version, baseUrl, outDir, notes, minimum, key });
  console.log(key ? `${feedFile} (signed)` : `${feedFile} (not signed: sign it and the archive with minisign -S)`);
}
