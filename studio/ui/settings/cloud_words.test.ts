import { describe, expect, it } from 'vitest';
import { isKey } from '../../publish/cloud/key';
import { checkPastedKey, checkServiceAddress, hiddenKey, roomPercent, ROOM_WARN_PERCENT, technicalLine } from './cloud_words';

const KEY = 'vs_' + 'a'.repeat(43);
const OTHER = 'vs_' + 'B-_9'.repeat(11);

describe('online room', () => {
  it.each([
    [69, 100, 69, false],
    [70, 100, 70, true],
    [699, 1000, 69, false], // 69.9 % is not yet 70
    [5, 0, 100, true], // no room at all but something stored
    [0, 0, 0, false],
    [300, 100, 100, true],
  ])('%i of %i is %i %%', (used, limit, percent, warns) => {
    expect(roomPercent(used, limit)).toBe(percent);
    expect(roomPercent(used, limit) >= ROOM_WARN_PERCENT).toBe(warns);
  });

  it('writes the technical line in the studio byte wording', () => {
    expect(technicalLine({ used: { bytes: 1536 }, limits: { bytes: 5 * 1024 ** 3, file_bytes: 500 * 1024 ** 2 }, poll_minutes: 1 }))
      .toBe('Technical: 2 KB of 5.0 GB used \u00B7 one file up to 500 MB \u00B7 screens check in every 1 minute.');
  });
});

describe('pasted key', () => {
  it.each([
    ['', 'empty'],
    ['   ', 'empty'],
    [`  ${OTHER}\n`, 'ok'],
    [KEY.slice(0, 20) + ' ' + KEY.slice(20), 'bad'], // a space inside
    ['vs_' + 'a'.repeat(39), 'bad'], // too short
    ['xx_' + 'a'.repeat(43), 'bad'], // wrong prefix
    [KEY, 'same'],
  ])('%j is %s', (text, state) => {
    expect(checkPastedKey(text, KEY, isKey).state).toBe(state);
  });

  it('hides all but the first six characters', () => {
    expect(hiddenKey(KEY)).toBe('vs_aaa' + '\u2022'.repeat(26));
  });
});

describe('another service address', () => {
  it.each([
    ['https://signs.example.org/', 'https://signs.example.org'],
    [' https://signs.example.org/cloud// ', 'https://signs.example.org/cloud'],
    ['http://127.0.0.1:8080', 'http://127.0.0.1:8080'],
  ])('takes %j as %j', (typed, base) => {
    expect(checkServiceAddress(typed)).toEqual({ ok: true, base });
  });

  it.each(['http://signs.example.org', 'http://localhost:8080', 'ftp://x.org', 'signs.example.org', 'https://me:pw@signs.example.org', 'https://signs.example.org/?k=1', 'javascript:alert(1)'])(
    'refuses %j',
    (typed) => {
      expect(checkServiceAddress(typed).ok).toBe(false);
    },
  );
});
