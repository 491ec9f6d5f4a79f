import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { isAnimatedGif } from './gif';

const dir = mkdtempSync(join(tmpdir(), 'gif-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

/** A GIF made by ImageMagick from the given arguments. */
function gif(...args: string[]): Uint8Array {
  const out = join(dir, 'made.gif');
  execFileSync('convert', [...args, out]);
  return new Uint8Array(readFileSync(out));
}

describe('animated GIFs', () => {
  it.each<[string, () => Uint8Array, boolean]>([
    ['one picture', () => gif('-size', '40x30', 'xc:red'), false],
    ['one picture with a comment', () => gif('-size', '40x30', 'xc:red', '-set', 'comment', 'made for a test'), false],
    ['two pictures', () => gif('-size', '40x30', 'xc:red', 'xc:blue', '-delay', '20', '-loop', '0'), true],
    // Each picture with its own colours: a local colour table sits between the pictures.
    ['pictures with their own colours', () => gif('-size', '40x30', 'gradient:red-yellow', 'plasma:', '-delay', '20', '+map'), true],
    ['a still PNG', () => new Uint8Array(execFileSync('convert', ['-size', '4x4', 'xc:red', 'png:-'])), false],
  ])('%s: %s', { timeout: 30_000 }, (_, make, animated) => {
    expect(isAnimatedGif(make())).toBe(animated);
  });
});
