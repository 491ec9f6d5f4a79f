// Import a video: copy it into the library, convert it when a screen would not play it as it is, grab a still.
import type { Input, InputVideoTrack } from 'mediabunny';
import { extensionOf } from './kinds';
import {
  AUDIO_BIT_RATE,
  AUDIO_CHANNELS,
  CHUNK_BYTES,
  KEY_FRAME_SECONDS,
  h264Profile,
  measured,
  mustReencode,
  outputFrameRate,
  targetSize,
  usableUnchanged,
  videoBitRate,
  type VideoProbe,
} from './rules';
import { ImportFailure, type IncomingFile, type LibraryRecord, type MediaSink } from './library';
import { mediaToolkit } from './toolkit';
import { grabStill } from './still';
import { librarySource } from './source';
import type { LibraryEntry } from '../../model/types';


export type StepReport = (label: string, progress: number | null) => void;

const CANNOT_ENCODE =
  'this video needs converting and this PC cannot encode H.264 video. Export it as MP4 (H.264, Full HD, 30 fps) and add it again.';
const NO_PICTURE = 'there is no picture track in this video.';
const CONVERTING = 'Converting for the screen';
const PACKETS_FOR_STATS = 120;

const unreadable = (reason: string) =>
  new ImportFailure(`this video could not be read (${reason}). Export it as MP4 (H.264) and add it again.`);
const unconvertible = (reasons: string) =>
  new ImportFailure(`this video cannot be converted here (${reasons}). Export it as MP4 (H.264) and add it again.`);

const reasonOf = (error: unknown) => (error instanceof Error ? error.message : String(error)) || 'unknown';

export async function probeVideo(input: Input): Promise<{ track: InputVideoTrack; probe: VideoProbe }> {
  let track: InputVideoTrack | null;
  try {
    track = await input.getPrimaryVideoTrack();
  } catch (error) {
    throw unreadable(reasonOf(error));
  }
  if (!track) throw new ImportFailure(NO_PICTURE);
  try {
    const audio = await input.getPrimaryAudioTrack();
    const stats = await track.computePacketStats(PACKETS_FOR_STATS).catch(() => null);
    const codecString = (await track.getCodecParameterString()) ?? (await track.getDecoderConfig())?.codec ?? null;
    const probe: VideoProbe = {
      videoCodec: track.codec,
      audioCodec: audio?.codec ?? null,
      hasAudio: audio !== null,
      width: await track.getDisplayWidth(),
      height: await track.getDisplayHeight(),
      rotation: await track.getRotation(),
      frameRate: measured(stats?.averagePacketRate),
      bitRate: measured(stats?.averageBitrate),
      profile: h264Profile(codecString),
    };
    return { track, probe };
  } catch (error) {
    throw unreadable(reasonOf(error));
  }
}

/** Converts into a library stream; the stream is aborted when anything fails. */
async function convert(
  sink: MediaSink,
  input: Input,
  probe: VideoProbe,
  sourceKey: string,
  report: StepReport,
): Promise<{ record: LibraryRecord; silent: boolean }> {
  const mb = await mediaToolkit();
  const size = targetSize(probe.width, probe.height);
  const reencodes = mustReencode(probe);
  const bitrate = videoBitRate(size.width, size.height);
  if (reencodes) {
    const can = await mb
      .canEncodeVideo('avc', { width: size.width, height: size.height, bitrate })
      .catch(() => false);
    if (!can) throw new ImportFailure(CANNOT_ENCODE);
  }
  report(CONVERTING, 0);
  const stream = await sink.writeStream(`${sourceKey}.mp4`);
  try {
    const writable = new WritableStream<{ data: Uint8Array; position: number }>({
      write: (chunk) => stream.write(chunk.data, chunk.position),
    });
    const output = new mb.Output({
      format: new mb.Mp4OutputFormat({ fastStart: false }),
      target: new mb.StreamTarget(writable, { chunked: true, chunkSize: CHUNK_BYTES }),
    });
    const conversion = await mb.Conversion.init({
      input,
      output,
      tracks: 'primary',
      showWarnings: false,
      video: {
        codec: 'avc',
        width: size.width,
        height: size.height,
        fit: 'contain',
        allowTransformationMetadata: false,
        forceTranscode: reencodes,
        ...(reencodes
          ? { frameRate: outputFrameRate(probe.frameRate), bitrate, keyFrameInterval: KEY_FRAME_SECONDS }
          : {}),
      },
      audio: { codec: 'aac', bitrate: AUDIO_BIT_RATE, numberOfChannels: AUDIO_CHANNELS },
    });
    const dropped = conversion.discardedTracks;
    // Without its picture the result would be a sound file, not a video.
    if (!conversion.isValid || dropped.some((d) => d.track.type === 'video')) {
      throw unconvertible(dropped.map((d) => d.reason).join(', ') || 'unsupported');
    }
    const silent = probe.hasAudio && dropped.length > 0;
    conversion.onProgress = (progress) => report(CONVERTING, progress);
    await conversion.execute();
    const record = await stream.close();
    return { record, silent };
  } catch (error) {
    await stream.abort().catch(() => undefined);
    throw error;
  }
}

export async function importVideo(sink: MediaSink, file: IncomingFile, report: StepReport): Promise<LibraryEntry> {
  report('Checking', null);
  const source = await sink.importFile(file);
  const mb = await mediaToolkit();
  const input = new mb.Input({ source: await librarySource(mb, sink, source.file), formats: mb.ALL_FORMATS });
  let record: LibraryRecord = source;
  let converted = false;
  let silent = false;
  let size: { width: number; height: number };
  let toolkitLength: number;
  try {
    const { probe } = await probeVideo(input);
    size = targetSize(probe.width, probe.height);
    toolkitLength = await input.computeDuration().catch(() => 0);
    if (!usableUnchanged(extensionOf(file.name), probe)) {
      ({ record, silent } = await convert(sink, input, probe, source.id, report));
      converted = true;
    }
  } finally {
    input.dispose();
  }
  report('Finishing', null);
  const still = await grabStill(sink, record.file);
  let poster: string | null = null;
  if (still?.jpeg) {
    poster = (await sink.writeFile(`${source.id}-poster.jpg`, still.jpeg).catch(() => null))?.file ?? null;
  }
  return {
    id: record.id,
    kind: 'video',
    name: file.name,
    file: record.file,
    bytes: record.bytes,
    w: still?.width ?? size.width,
    h: still?.height ?? size.height,
    duration: still?.duration ?? (toolkitLength > 0 ? toolkitLength : 10),
    poster,
    converted,
    silent,
    added: Date.now(),
  };
}
