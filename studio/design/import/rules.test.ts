import { describe, expect, it } from 'vitest';
import { adviceFor, extensionOf, kindOf } from './kinds';
import {
  h264Profile,
  mustReencode,
  outputFrameRate,
  pdfPageKey,
  pdfPageName,
  pdfScale,
  pictureFit,
  targetSize,
  usableUnchanged,
  videoBitRate,
  type VideoProbe,
} from './rules';
import { stillSize, stillTime } from './still';

describe('file kinds', () => {
  it.each([
    ['Photo.JPG', 'jpg', 'picture'],
    ['clip.final.MoV', 'mov', 'video'],
    ['Menu.PDF', 'pdf', 'pdf'],
    ['notes.txt', 'txt', 'other'],
    ['archive.tar.x', '', 'other'], // one letter is no extension
    ['README', '', 'other'],
    ['a.toolong', '', 'other'],
    ['scan.jfif', 'jfif', 'picture'],
  ])('%s has extension %j and kind %s', (name, ext, kind) => {
    expect(extensionOf(name)).toBe(ext);
    expect(kindOf(name)).toBe(kind);
  });

  it('gives advice only for known unusable files', () => {
    expect(adviceFor('IMG_1.HEIC')).toMatch(/^this iPhone photo/);
    expect(adviceFor('deck.pptx')).toBe(adviceFor('deck.ppt'));
    expect(adviceFor('a.docx')).toBe('Save the document as PDF, then add the PDF.');
    expect(adviceFor('a.txt')).toBeNull();
    expect(adviceFor('a.mp4')).toBeNull();
  });
});

describe('video decisions', () => {
  it.each([
    ['avc1.64001f', 100],
    ['AVC3.4D401E', 77],
    ['avc1.42E01E', 66],
    ['avc1.f4001f', 244],
    ['vp09.00.10.08', 0],
    ['avc1.', 0],
    [null, 0],
  ])('profile of %s is %i', (codec, profile) => expect(h264Profile(codec)).toBe(profile));

  it.each([
    [3840, 2160, 1920, 1080, true],
    [1080, 1920, 1080, 1920, false],
    [1200, 1920, 1080, 1728, true],
    [640, 360, 640, 360, false],
    [4000, 3, 1920, 2, true], // never below 2 pixels
    [1921, 1081, 1920, 1080, true],
  ])('%i×%i becomes %i×%i', (w, h, tw, th, scaled) => {
    expect(targetSize(w, h)).toEqual({ width: tw, height: th, scaled });
  });

  it('limits the bit rate between 2.5 and 8 Mbit/s', () => {
    expect(videoBitRate(1920, 1080)).toBe(8_000_000);
    expect(videoBitRate(640, 360)).toBe(2_500_000);
    expect(videoBitRate(1080, 1728)).toBe(7_278_336);
  });

  it('keeps the frame rate up to 31 and makes anything else 30', () => {
    expect([25, 31, 31.5, 60, 0].map(outputFrameRate)).toEqual([25, 31, 30, 30, 30]);
  });

  const fine: VideoProbe = {
    videoCodec: 'avc', audioCodec: 'aac', hasAudio: true, width: 640, height: 360,
    rotation: 0, frameRate: 30, bitRate: 1_500_000, profile: 100,
  };
  it.each<[string, Partial<VideoProbe>, string, boolean, boolean]>([
    ['a playable mp4', {}, 'mp4', true, false],
    ['the same as m4v', {}, 'm4v', true, false],
    ['the same as mov', {}, 'mov', false, false],
    ['unmeasured bit rate', { bitRate: 0 }, 'mp4', true, false],
    ['unknown profile', { profile: 0 }, 'mp4', true, false],
    ['no sound', { hasAudio: false, audioCodec: null }, 'mp4', true, false],
    ['opus sound', { audioCodec: 'opus' }, 'mp4', false, false],
    ['60 fps', { frameRate: 60 }, 'mp4', false, true],
    ['unmeasured frame rate', { frameRate: 0 }, 'mp4', false, true],
    ['13 Mbit/s', { bitRate: 13_000_000 }, 'mp4', false, true],
    ['turned a quarter', { rotation: 90 }, 'mp4', false, true],
    ['upside down', { rotation: 180 }, 'mp4', false, true],
    ['turned three quarters', { rotation: 270 }, 'm4v', false, true],
    ['High 4:4:4', { profile: 244 }, 'mp4', false, true],
    ['vp9', { videoCodec: 'vp9', profile: 0 }, 'webm', false, true],
    ['4K', { width: 3840, height: 2160 }, 'mp4', false, true],
  ])('%s: unchanged %s, re-encode %s', (_, change, ext, unchanged, reencode) => {
    const probe = { ...fine, ...change };
    expect(usableUnchanged(ext, probe)).toBe(unchanged);
    expect(mustReencode(probe)).toBe(reencode);
  });

  it('takes the still at a quarter of the length, at most 1 s, and at most 720 pixels', () => {
    expect([2, 10, 0.4, null, 0].map(stillTime)).toEqual([0.5, 1, 0.1, 0.5, 0.5]);
    expect(stillSize(1920, 1080)).toEqual({ width: 720, height: 405 });
    expect(stillSize(1080, 1920)).toEqual({ width: 405, height: 720 });
    expect(stillSize(640, 360)).toEqual({ width: 640, height: 360 });
  });
});

describe('PDF pages and picture fit', () => {
  it('draws a page as large as fits the show, never below half size', () => {
    expect(pdfScale(595, 842, 1080, 1920)).toBeCloseTo(1080 / 595);
    expect(pdfScale(5000, 5000, 1080, 1920)).toBe(0.5);
  });

  it('keys and names pages', () => {
    const key = 'a'.repeat(64);
    expect(pdfPageKey(key, 7, 1080, 1920)).toBe(`${'a'.repeat(40)}-p007-1080x1920`);
    expect(pdfPageKey('abc', 123, 1280, 800)).toBe('abc-p123-1280x800');
    expect(pdfPageName('Menu.PDF', 1, 1)).toBe('Menu');
    expect(pdfPageName('Menu.pdf', 2, 2)).toBe('Menu - page 2');
    expect(pdfPageName('menu.pdf.pdf', 1, 1)).toBe('menu.pdf');
  });

  it.each([
    [1080, 1920, 'cover'],
    [1100, 1920, 'cover'], // ratio differs by 0.0104
    [1200, 1920, 'blur'], // differs by 0.0625
    [1920, 1080, 'blur'],
    [0, 0, 'blur'],
  ])('a %i×%i picture on a tall show gets %s', (w, h, fit) => {
    expect(pictureFit(w, h, 1080, 1920)).toBe(fit);
  });
});
