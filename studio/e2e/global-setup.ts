// Real-program tests need the built program: without it the run fails here rather than skipping
// whole suites and still reporting success.
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';

export default function checkProgram(): void {
  const binary = join(resolve(process.env.VANSIG_BUILD ?? '../build'), 'vansig-studio');
  if (!existsSync(binary)) {
    throw new Error(`The program is not built (${binary} is missing): run ./x build first.`);
  }
}
