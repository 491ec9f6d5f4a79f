// Media made at test time with the machine's ffmpeg, and small PDFs written by hand.
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export function ffmpeg(args: string[]): void {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args], { stdio: 'pipe' });
}

const picture = (w: number, h: number, rate: number, seconds: number) => [
  '-f', 'lavfi', '-i', `testsrc2=size=${w}x${h}:rate=${rate}:duration=${seconds}`,
];
const tone = (seconds: number) => ['-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`];
const h264 = (bitrate: string) => ['-c:v', 'libx264', '-preset', 'ultrafast', '-profile:v', 'high', '-pix_fmt', 'yuv420p', '-b:v', bitrate];

export const TURNS = [90, 180, 270];

/** Makes the clips used by the tests into dir; names are what the tests drop. */
export function makeClips(dir: string): void {
  const out = (name: string) => join(dir, name);
  ffmpeg([...picture(640, 360, 30, 2), ...tone(2), ...h264('1500k'), '-c:a', 'aac', '-b:a', '96k', '-shortest', out('clip.mp4')]);
  ffmpeg(['-i', out('clip.mp4'), '-c', 'copy', out('clip.mov')]);
  ffmpeg([...picture(640, 360, 60, 1), ...tone(1), ...h264('1500k'), '-c:a', 'aac', '-shortest', out('fast60.mp4')]);
  ffmpeg([...picture(3840, 2160, 25, 1), ...h264('6000k'), out('uhd.mp4')]);
  ffmpeg([...picture(1200, 1920, 25, 1), ...h264('3000k'), out('tall.mp4')]);
  ffmpeg([
    ...picture(320, 240, 25, 1), ...tone(1),
    '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', '-b:v', '500k', '-c:a', 'libopus', '-shortest',
    out('vp9.webm'),
  ]);
  ffmpeg([
    ...picture(352, 288, 25, 1), '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', out('midway.webm'),
  ]);
  ffmpeg([...picture(640, 360, 30, 1), ...h264('1000k'), out('quiet.mp4')]);
  ffmpeg([...picture(640, 360, 30, 1), ...tone(1), ...h264('1000k'), '-c:a', 'ac3', '-shortest', out('dolby.mp4')]);
  // A phone holding the camera upright: 640×360 frames with a 90° display turn.
  ffmpeg(['-i', out('quiet.mp4'), '-c', 'copy', '-metadata:s:v:0', 'rotate=90', out('turned.mov')]);
  // The same frames in an MP4 a screen could otherwise play as it is, turned each way.
  for (const turn of TURNS) ffmpeg(['-i', out('quiet.mp4'), '-c', 'copy', '-metadata:s:v:0', `rotate=${turn}`, out(`turned${turn}.mp4`)]);
  writeFileSync(out('broken.mp4'), 'this is not a video at all\n'.repeat(100));
  writeFileSync(out('broken.jpg'), 'not a picture');
  writeFileSync(out('notes.txt'), 'shopping list\n');
  writeFileSync(out('photo.heic'), 'not really a photo');
  ffmpeg(['-f', 'lavfi', '-i', 'color=c=0x3366cc:size=1080x1920', '-frames:v', '1', out('poster.png')]);
  ffmpeg(['-f', 'lavfi', '-i', 'color=c=0x3366cc:size=800x600', '-frames:v', '1', out('wide.jpg')]);
}

/** Everyday broken files, made from the good ones: call after makeClips and makePdfs. */
export function makeBroken(dir: string): void {
  const out = (name: string) => join(dir, name);
  const cutCopy = (from: string, to: string, share: number) => {
    const data = readFileSync(out(from));
    writeFileSync(out(to), data.subarray(0, Math.floor(data.length * share)));
  };
  // A copy that stopped midway: the index at the end never arrived, or (index first) the pictures stop.
  cutCopy('clip.mp4', 'cut.mp4', 0.6);
  ffmpeg(['-i', out('clip.mp4'), '-c', 'copy', '-movflags', '+faststart', out('faststart.mp4')]);
  cutCopy('faststart.mp4', 'cut-faststart.mp4', 0.6);
  ffmpeg([...tone(1), '-c:a', 'aac', out('sound.mp4')]);
  ffmpeg([...picture(320, 240, 25, 1), '-c:v', 'mpeg2video', out('old.mkv')]);
  writeFileSync(out('broken.pdf'), 'this is not a PDF, only some words\n'.repeat(20));
  execFileSync('gs', ['-q', '-dNOPAUSE', '-dBATCH', '-sDEVICE=pdfwrite', '-sOwnerPassword=owner', '-sUserPassword=secret', `-sOutputFile=${out('locked.pdf')}`, out('Menu.PDF')]);
  execFileSync('convert', ['-size', '40x30', 'xc:red', 'xc:blue', '-delay', '20', '-loop', '0', out('party.gif')]);
  execFileSync('convert', ['-size', '40x30', 'xc:red', out('still.gif')]);
  // The same picture kept twice under another name, as phones and downloads do.
  copyFileSync(out('wide.jpg'), out('IMG_2231.jpg'));
}

interface PdfPage {
  w: number;
  h: number;
  /** A JPEG 2000 (or, with dct, a JPEG) picture drawn over the whole page. */
  jpx?: { data: Buffer; w: number; h: number; dct?: boolean };
}

/** A minimal PDF: each page has a black bar, or a JPEG 2000 picture filling it. */
export function writePdf(path: string, pages: PdfPage[]): void {
  const objects: Buffer[] = [];
  const add = (body: Buffer | string) => {
    objects.push(Buffer.isBuffer(body) ? body : Buffer.from(body, 'latin1'));
    return objects.length;
  };
  const stream = (dict: string, data: Buffer) =>
    Buffer.concat([Buffer.from(`<< ${dict} /Length ${data.length} >>\nstream\n`, 'latin1'), data, Buffer.from('\nendstream', 'latin1')]);
  const catalog = add('');
  const tree = add('');
  const kids: number[] = [];
  for (const page of pages) {
    let resources = '<< >>';
    let content = `0 0 0 rg ${page.w * 0.1} ${page.h * 0.45} ${page.w * 0.8} ${page.h * 0.1} re f`;
    if (page.jpx) {
      const image = add(
        stream(`/Type /XObject /Subtype /Image /Width ${page.jpx.w} /Height ${page.jpx.h}${page.jpx.dct ? ' /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode' : ' /Filter /JPXDecode'}`, page.jpx.data),
      );
      resources = `<< /XObject << /Im1 ${image} 0 R >> >>`;
      content = `q ${page.w} 0 0 ${page.h} 0 0 cm /Im1 Do Q`;
    }
    const contents = add(stream('', Buffer.from(content, 'latin1')));
    kids.push(
      add(`<< /Type /Page /Parent ${tree} 0 R /MediaBox [0 0 ${page.w} ${page.h}] /Resources ${resources} /Contents ${contents} 0 R >>`),
    );
  }
  objects[catalog - 1] = Buffer.from(`<< /Type /Catalog /Pages ${tree} 0 R >>`, 'latin1');
  objects[tree - 1] = Buffer.from(`<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(' ')}] /Count ${kids.length} >>`, 'latin1');
  const parts: Buffer[] = [Buffer.from('%PDF-1.5\n', 'latin1')];
  const offsets: number[] = [];
  let at = parts[0].length;
  objects.forEach((body, i) => {
    offsets.push(at);
    const chunk = Buffer.concat([Buffer.from(`${i + 1} 0 obj\n`, 'latin1'), body, Buffer.from('\nendobj\n', 'latin1')]);
    parts.push(chunk);
    at += chunk.length;
  });
  const xref = [`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`, ...offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`)].join('');
  parts.push(Buffer.from(`${xref}trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${at}\n%%EOF\n`, 'latin1'));
  writeFileSync(path, Buffer.concat(parts));
}

export function makePdfs(dir: string): void {
  const a4 = { w: 595, h: 842 };
  writePdf(join(dir, 'Menu.PDF'), [a4]);
  writePdf(join(dir, 'Two.pdf'), [a4, a4]);
  writePdf(join(dir, 'Long.pdf'), Array.from({ length: 250 }, () => ({ w: 200, h: 200 })));
  const j2k = join(dir, 'red.jp2');
  ffmpeg(['-f', 'lavfi', '-i', 'color=c=red:size=64x64', '-frames:v', '1', '-c:v', 'libopenjpeg', j2k]);
  writePdf(join(dir, 'Jpx.pdf'), [{ ...a4, jpx: { data: readFileSync(j2k), w: 64, h: 64 } }]);
}

export interface Probe {
  streams: { codec_type: string; codec_name: string; profile?: string; width?: number; height?: number; avg_frame_rate?: string; r_frame_rate?: string; channels?: number; bit_rate?: string; side_data_list?: { rotation?: number }[]; tags?: Record<string, string> }[];
  format: { duration: string; bit_rate: string };
}

export function ffprobe(path: string): Probe {
  return JSON.parse(
    execFileSync('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_streams', '-show_format', path], { encoding: 'utf8' }),
  );
}

/** The top-level boxes of an MP4 file in order. */
export function topBoxes(path: string): string[] {
  const data = readFileSync(path);
  const boxes: string[] = [];
  for (let at = 0; at + 8 <= data.length; ) {
    let size = data.readUInt32BE(at);
    if (size === 1) size = Number(data.readBigUInt64BE(at + 8));
    boxes.push(data.toString('latin1', at + 4, at + 8));
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

/** The colour of one pixel of a picture file, as [r, g, b]. */
export function pixel(path: string, x: number, y: number): number[] {
  const raw = execFileSync('ffmpeg', ['-loglevel', 'error', '-i', path, '-vf', `format=rgb24,crop=1:1:${x}:${y}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  return [...raw.subarray(0, 3)];
}

/**
 * How alike (PSNR in dB over the luma plane) the first picture of a made video is to the first picture of its
 * source scaled to the same size by ffmpeg. A cropped, shifted or garbled picture scores far below a faithful one.
 *
 * The engines label colours differently: Chromium's output reads right as it is stored, while WebKitGTK
 * re-encodes turned frames through RGB as BT.709, whose luma values differ from the BT.601 source's for the
 * same colours. So the luma is compared both as stored and after decoding each side to RGB with its own
 * colour label, and the better reading counts.
 */
export function likeness(made: string, source: string, w: number, h: number): number {
  const reading = (viaRgb: boolean) => {
    const rgb = viaRgb ? 'format=rgb24,' : '';
    const result = spawnSync('ffmpeg', [
      '-hide_banner', '-i', made, '-i', source,
      '-lavfi', `[0:v]${rgb}format=yuv420p,extractplanes=y[a];[1:v]scale=${w}:${h}:flags=area,${rgb}format=yuv420p,extractplanes=y[b];[a][b]psnr`,
      '-frames:v', '1', '-f', 'null', '-',
    ], { encoding: 'utf8' });
    return psnrOf(result.stderr);
  };
  return Math.max(reading(false), reading(true));
}

function psnrOf(log: string): number {
  const found = /PSNR .*?average:(\S+)/.exec(log) ?? /PSNR y:(\S+)/.exec(log);
  if (!found) throw new Error(`no PSNR in ffmpeg's report: ${log.slice(-400)}`);
  return found[1] === 'inf' ? Infinity : Number(found[1]);
}
