// The screen's video profile and the decisions taken from a probed video. Pure, so they are easy to check.

export const LONGEST_SIDE = 1920;
export const SHORTEST_SIDE = 1080;
export const MAX_FRAME_RATE = 31;
export const FALLBACK_FRAME_RATE = 30;
export const MAX_BIT_RATE = 12_000_000;
export const ACCEPTED_PROFILES = [66, 77, 88, 100];
export const KEY_FRAME_SECONDS = 2;
export const AUDIO_BIT_RATE = 128_000;
export const AUDIO_CHANNELS = 2;
export const CHUNK_BYTES = 4 * 1024 * 1024;

/** What the media toolkit told us about a video. */
export interface VideoProbe {
  videoCodec: string | null;
  audioCodec: string | null;
  hasAudio: boolean;
  width: number; // displayed, rotation applied
  height: number;
  rotation: number;
  frameRate: number; // 0 when unmeasured
  bitRate: number; // 0 when unmeasured
  profile: number; // 0 when not H.264 or unknown
}

export interface TargetSize {
  width: number;
  height: number;
  scaled: boolean;
}

/** The H.264 profile from a codec string such as "avc1.64001f" (0x64 = 100); 0 otherwise. */
export function h264Profile(codecString: string | null | undefined): number {
  const m = /^avc[13]\.([0-9a-f]{2})/i.exec(codecString ?? '');
  return m ? parseInt(m[1], 16) : 0;
}

export function targetSize(width: number, height: number): TargetSize {
  const long = Math.max(width, height);
  const short = Math.min(width, height);
  const r = Math.min(1, LONGEST_SIDE / long, SHORTEST_SIDE / short);
  const side = (s: number) => Math.max(2, Math.round((s * r) / 2) * 2);
  return { width: side(width), height: side(height), scaled: r < 1 };
}

/** A statistic that could not be measured (missing, infinite, NaN) counts as 0. */
export function measured(value: number | null | undefined): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
}

function frameRateFits(rate: number): boolean {
  return rate > 0 && rate <= MAX_FRAME_RATE;
}

/**
 * The picture itself has to be encoded again (not only the container or the sound). A turned video is:
 * screens that ignore the turn tag would show it sideways, so the turn goes into the frames.
 */
export function mustReencode(p: VideoProbe): boolean {
  return (
    p.videoCodec !== 'avc' ||
    p.rotation % 360 !== 0 ||
    (p.profile !== 0 && !ACCEPTED_PROFILES.includes(p.profile)) ||
    targetSize(p.width, p.height).scaled ||
    !frameRateFits(p.frameRate) ||
    p.bitRate > MAX_BIT_RATE
  );
}

/** A screen plays this file as it is. */
export function usableUnchanged(ext: string, p: VideoProbe): boolean {
  return (
    (ext === 'mp4' || ext === 'm4v') &&
    !mustReencode(p) &&
    (!p.hasAudio || p.audioCodec === 'aac')
  );
}

/** The frame rate to encode at: the source's own unless it is too fast or unknown. */
export function outputFrameRate(sourceRate: number): number {
  return frameRateFits(sourceRate) ? sourceRate : FALLBACK_FRAME_RATE;
}

export function videoBitRate(width: number, height: number): number {
  return Math.round(Math.max(2_500_000, Math.min(8_000_000, width * height * 3.9)));
}

/** Scale to draw a PDF page as large as fits the show, never below half size. */
export function pdfScale(pageW: number, pageH: number, showW: number, showH: number): number {
  return Math.max(Math.min(showW / pageW, showH / pageH), 0.5);
}

export function pdfPageKey(pdfKey: string, page: number, showW: number, showH: number): string {
  return `${pdfKey.slice(0, 40)}-p${String(page).padStart(3, '0')}-${showW}x${showH}`;
}

export function pdfPageName(pdfName: string, page: number, count: number): string {
  const base = pdfName.replace(/\.pdf$/i, '');
  return count > 1 ? `${base} - page ${page}` : base;
}

/** Pictures shaped like the show fill it; others are shown whole on a blurred copy. */
export function pictureFit(w: number, h: number, showW: number, showH: number): 'cover' | 'blur' {
  if (!(w > 0 && h > 0)) return 'blur';
  return Math.abs(w / h - showW / showH) < 0.03 ? 'cover' : 'blur';
}
