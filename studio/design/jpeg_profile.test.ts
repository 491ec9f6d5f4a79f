import { describe, expect, it } from 'vitest';
import { dataUrlWithoutColourProfile, withoutColourProfile } from './jpeg_profile';

const bytes = (...parts: (number[] | string)[]) =>
  parts.map((p) => (typeof p === 'string' ? p : String.fromCharCode(...p))).join('');
const segment = (marker: number, body: string) => bytes([0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 0xff], body);

const SOI = bytes([0xff, 0xd8]);
const JFIF = segment(0xe0, 'JFIF\0\x01\x01\0\0\x01\0\x01\0\0');
const ICC = segment(0xe2, 'ICC_PROFILE\0\x01\x01' + 'p'.repeat(300));
const MPF = segment(0xe2, 'MPF\0' + 'm'.repeat(20));
const DQT = segment(0xdb, '\0' + 'q'.repeat(64));
// The picture data may hold anything, an ICC tag too; it is never read.
const SCAN = segment(0xda, '\x03\x01\0\x02\x11\x03\x11\0?\0') + 'ICC_PROFILE\0\xff\0data' + bytes([0xff, 0xd9]);

describe('thumbnails leave without their colour profile', () => {
  it.each([
    ['drops the ICC segment and keeps the rest in order', SOI + JFIF + ICC + DQT + SCAN, SOI + JFIF + DQT + SCAN],
    ['drops a profile split over two segments', SOI + ICC + ICC + DQT + SCAN, SOI + DQT + SCAN],
    ['keeps APP2 segments that are not a profile', SOI + JFIF + MPF + ICC + SCAN, SOI + JFIF + MPF + SCAN],
    ['leaves a JPEG without a profile as it is', SOI + JFIF + DQT + SCAN, SOI + JFIF + DQT + SCAN],
    ['leaves what is not a JPEG as it is', 'GIF89a' + ICC, 'GIF89a' + ICC],
    ['leaves a segment running past the end as it is', SOI + ICC.slice(0, 100), SOI + ICC.slice(0, 100)],
    ['leaves a header without picture data as it is', SOI + JFIF + ICC, SOI + JFIF + ICC],
    ['leaves a header broken by a stray byte as it is', SOI + JFIF + 'x' + ICC + SCAN, SOI + JFIF + 'x' + ICC + SCAN],
  ])('%s', (_name, input, output) => {
    expect(withoutColourProfile(input)).toBe(output);
  });

  it('works on JPEG data addresses and passes others through', () => {
    const url = 'data:image/jpeg;base64,' + btoa(SOI + JFIF + ICC + DQT + SCAN);
    expect(atob(dataUrlWithoutColourProfile(url).slice('data:image/jpeg;base64,'.length))).toBe(SOI + JFIF + DQT + SCAN);
    expect(dataUrlWithoutColourProfile('data:image/png;base64,AAAA')).toBe('data:image/png;base64,AAAA');
  });
});
