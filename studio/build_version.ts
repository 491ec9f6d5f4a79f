// The program's version has one source: the project version in the top CMakeLists.txt. The studio's
// build and tests read it from there.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export function programVersion(): string {
  const cmake = readFileSync(fileURLToPath(new URL('../CMakeLists.txt', import.meta.url)), 'utf8');
  const found = /project\(\s*\S+\s+VERSION\s+(\d+\.\d+\.\d+)/.exec(cmake);
  if (!found) throw new Error('no project version in CMakeLists.txt');
  return found[1];
}

/** Vite's compile-time constants that carry it into the studio. */
export const versionDefine = { __VANSIG_VERSION__: JSON.stringify(programVersion()) };
