// The player and the studio are built apart, yet the studio tells shop owners the player's staff
// code as it leaves the factory: the digits in the two builds must be the same.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const repo = join(__dirname, '..', '..', '..');

function filesUnder(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? filesUnder(path) : /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

const hostCode = /kFactoryStaffCode\s*=\s*"(\d+)"/.exec(readFileSync(join(repo, 'player/host/factory.h'), 'utf8'))?.[1];
const studioCodes = filesUnder(join(repo, 'studio/ui')).flatMap((path) => {
  const m = /FACTORY_STAFF_CODE\s*=\s*'(\d+)'/.exec(readFileSync(path, 'utf8'));
  return m ? [m[1]] : [];
});

describe('the factory staff code', () => {
  it('is held by the player program as digits the keypad can type', () => {
    expect(hostCode).toMatch(/^\d{1,12}$/);
  });
  // The studio's "add a screen" help names the code; until that help is part of this tree there
  // is nothing to compare.
  it.skipIf(studioCodes.length === 0)('is the code the studio shows shop owners', () => {
    expect(new Set(studioCodes)).toEqual(new Set([hostCode]));
  });
});
