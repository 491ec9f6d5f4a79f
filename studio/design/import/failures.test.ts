import { describe, expect, it } from 'vitest';
import { adviceTable, FAILURES, systemName } from './failures';
import { adviceFor } from './kinds';

describe('failure sentences', () => {
  it.each(Object.entries(FAILURES))('%s reads as a plain sentence after the file name', (_, sentence) => {
    expect(sentence).toMatch(/^[a-z]/);
    expect(sentence).toMatch(/[A-Za-z)]\.$/);
    expect(sentence).not.toMatch(/\.\)|\.\.|\(\)|moov|codec|track|undefined|null|error/i);
  });

  it.each([
    [{ userAgentData: { platform: 'Windows' }, platform: 'Win32' }, 'Windows'],
    [{ platform: 'MacIntel', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2)' }, 'macOS'],
    [{ platform: 'Linux x86_64', userAgent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15' }, 'Linux'],
    [{ platform: 'darwin' }, 'macOS'],
    [{}, 'this computer'],
    [undefined, 'this computer'],
  ])('names the system from %o as %s', (nav, name) => {
    expect(systemName(nav)).toBe(name);
  });

  it('names that system in the iPhone photo advice, and only there', () => {
    expect(adviceFor('IMG_0001.HEIC', 'Linux')).toMatch(/^this iPhone photo is in a format Linux cannot open\. /);
    const others = Object.entries(adviceTable('Linux')).filter(([ext]) => ext !== 'heic');
    expect(others.filter(([, advice]) => advice.includes('Linux'))).toEqual([]);
  });
});
