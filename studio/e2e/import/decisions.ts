// What import must decide for each test clip, checked the same way in Chromium and in the real program.
import { spawnSync } from 'node:child_process';
import { expect } from 'vitest';
import { join } from 'node:path';
import { ffprobe, likeness, topBoxes } from './fixtures';

interface Decision {
  converted: boolean;
  silent: boolean;
  w: number;
  h: number;
  /** The frame rate of a re-encoded picture. */
  fps?: number;
  /** Whether the library file has an AAC sound track. */
  sound: boolean;
  /** The source carries a turn tag: the made frames must be ffmpeg's own upright frames. */
  upright?: boolean;
}

export const DECISIONS: Record<string, Decision> = {
  'clip.mp4': { converted: false, silent: false, w: 640, h: 360, sound: true },
  'clip.mov': { converted: true, silent: false, w: 640, h: 360, sound: true },
  'fast60.mp4': { converted: true, silent: false, w: 640, h: 360, fps: 30, sound: true },
  'uhd.mp4': { converted: true, silent: false, w: 1920, h: 1080, fps: 25, sound: false },
  'tall.mp4': { converted: true, silent: false, w: 1080, h: 1728, fps: 25, sound: false },
  'vp9.webm': { converted: true, silent: false, w: 320, h: 240, sound: true },
  'turned.mov': { converted: true, silent: false, w: 360, h: 640, sound: false },
  'quiet.mp4': { converted: false, silent: false, w: 640, h: 360, sound: false },
  'dolby.mp4': { converted: true, silent: true, w: 640, h: 360, sound: false },
  'turned90.mp4': { converted: true, silent: false, w: 360, h: 640, sound: false, upright: true },
  'turned180.mp4': { converted: true, silent: false, w: 640, h: 360, sound: false, upright: true },
  'turned270.mp4': { converted: true, silent: false, w: 360, h: 640, sound: false, upright: true },
};

const rate = (fraction = '0/1') => {
  const [a, b] = fraction.split('/').map(Number);
  return a / b;
};

/** The average loudness of a file's sound in dB (about -91 for silence). */
function loudness(path: string): number {
  const run = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-i', path, '-vn', '-af', 'volumedetect', '-f', 'null', '-'], {
    encoding: 'utf8',
  });
  return Number(/mean_volume: (-?[\d.]+) dB/.exec(run.stderr)?.[1] ?? NaN);
}

/** Checks a library entry, and the file it names, against what the clip called `name` (in sourceDir) must give. */
export function expectDecision(name: string, entry: Record<string, any>, sourceDir: string): void {
  const want = DECISIONS[name];
  expect(entry, name).toMatchObject({ kind: 'video', name, converted: want.converted, silent: want.silent, w: want.w, h: want.h });
  const probe = ffprobe(entry.file);
  const video = probe.streams.find((s) => s.codec_type === 'video')!;
  expect([video.codec_name, video.width, video.height], name).toEqual(['h264', want.w, want.h]);
  if (want.fps) expect(rate(video.avg_frame_rate), name).toBeCloseTo(want.fps, 0);
  expect(video.side_data_list?.some((s) => s.rotation) ?? false, name).toBe(false);
  expect(video.tags?.rotate, name).toBeUndefined();
  // ffmpeg applies the source's turn as it decodes. Measured here: the right turn about 40 dB, a mirrored
  // picture about 30, a turn the wrong way about 7.
  if (want.upright) expect(likeness(entry.file, join(sourceDir, name), want.w, want.h), name).toBeGreaterThan(35);
  const sound = probe.streams.find((s) => s.codec_type === 'audio');
  if (want.sound) {
    expect([sound?.codec_name, sound?.channels], name).toEqual(['aac', want.converted ? 2 : 1]);
    // A broken sound path gives silence or noise: the test tone must come through at its level.
    expect(loudness(entry.file), name).toBeGreaterThan(-30);
  } else {
    expect(sound, name).toBeUndefined();
  }
  if (want.converted) {
    const boxes = topBoxes(entry.file);
    expect(boxes.indexOf('moov'), name).toBeGreaterThan(boxes.indexOf('mdat'));
  }
  expect(entry.poster, name).toMatch(/-poster\.jpg$/);
}
