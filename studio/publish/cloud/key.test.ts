import { describe, expect, it } from 'vitest';
import { adoptKey, ensureKey, isKey, KEY_PREFIX, makeKey } from './key';
import { memoryStore } from './test_store';

describe('workspace key', () => {
  it('is the prefix and 43 base64url characters, different every time', () => {
    const a = makeKey();
    expect(a).toMatch(/^vs_[A-Za-z0-9_-]{43}$/);
    expect(a).not.toBe(makeKey());
    expect(isKey(a)).toBe(true);
  });

  it.each([
    [KEY_PREFIX + 'a'.repeat(40), true],
    [KEY_PREFIX + 'a'.repeat(60), true],
    [KEY_PREFIX + 'a'.repeat(39), false],
    [KEY_PREFIX + 'a'.repeat(61), false],
    [KEY_PREFIX + 'a'.repeat(42) + '=', false],
    ['xx_' + 'a'.repeat(43), false],
  ])('isKey(%s) is %s', (text, ok) => expect(isKey(text)).toBe(ok));

  it('is made once, written at once, and kept', () => {
    const store = memoryStore();
    const key = ensureKey(store);
    expect(store.getState().workspace).toMatchObject({ secret: key, adopted: false });
    expect(store.saves).toBe(1);
    expect(ensureKey(store)).toBe(key);
    expect(store.saves).toBe(1);
  });

  it('adopts only a well-formed key', () => {
    const store = memoryStore();
    const mine = ensureKey(store);
    expect(adoptKey(store, 'not a key')).toBe(false);
    expect(store.getState().workspace?.secret).toBe(mine);
    const theirs = makeKey();
    expect(adoptKey(store, `  ${theirs}\n`)).toBe(true);
    expect(store.getState().workspace).toMatchObject({ secret: theirs, adopted: true });
  });
});
