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
import { copyIntoLibrary, ImportFailure, type IncomingFile, type LibraryRecord, type MediaSink } from './library';
import { FAILURES } from './failures';
import { isCutOff } from './cutoff';
import { mediaToolkit } from './toolkit';
import { grabStill } from './still';
import { libraryRanges, librarySource } from './source';
import type { LibraryEntry } from '../../model/types';

export type StepReport = (label: string, progress: number | null) => void;

const CONVERTING = 'Converting for the screen';
const PACKETS_FOR_STATS = 120;
/** Containers whose top-level boxes tell where the file should end. */
const BOXED = ['mp4', 'm4v', 'mov'];

/** The plain failure for the user; the toolkit's own words for the log. */
function failure(sentence: string, detail?: unknown): ImportFailure {
  if (detail !== undefined) console.warn(`video import: ${sentence}`, detail);
  return new ImportFailure(sentence);
}

export async function probeVideo(input: Input): Promise<{ track: InputVideoTrack; probe: VideoProbe }> {
  let track: InputVideoTrack | null;
  try {
    track = await input.getPrimaryVideoTrack();
  } catch (error) {
    throw failure(FAILURES.videoUnreadable, error);
  }
  if (!track) throw failure(FAILURES.videoNoPicture);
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
    throw failure(FAILURES.videoUnreadable, error);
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
    if (!can) throw failure(FAILURES.videoCannotEncode);
  }
  report(CONVERTING, 0);
  const stream = await sink.writeStream(`${sourceKey}.mp4`).catch((error) => {
    throw failure(FAILURES.videoNotSaved, error);
  });
  // A conversion that stops because its output could not be written is a saving problem, not a damaged video.
  let notSaved = false;
  try {
    const writable = new WritableStream<{ data: Uint8Array; position: number }>({
      write: (chunk) =>
        stream.write(chunk.data, chunk.position).catch((error) => {
          notSaved = true;
          throw error;
        }),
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
      throw failure(FAILURES.videoCannotConvert, dropped.map((d) => d.reason).join(', ') || 'unsupported');
    }
    const silent = probe.hasAudio && dropped.length > 0;
    conversion.onProgress = (progress) => report(CONVERTING, progress);
    try {
      await conversion.execute();
    } catch (error) {
      throw failure(notSaved ? FAILURES.videoNotSaved : FAILURES.videoUnreadable, error);
    }
    const record = await stream.close().catch((error) => {
      throw failure(FAILURES.videoNotSaved, error);
    });
    return { record, silent };
  } catch (error) {
    await stream.abort().catch(() => undefined);
    throw error;
  }
}

export async function importVideo(sink: MediaSink, file: IncomingFile, report: StepReport): Promise<LibraryEntry> {
  report('Checking', null);
  const source = await copyIntoLibrary(sink, file);
  if (BOXED.includes(source.ext || extensionOf(file.name))) {
    const cutOff = await isCutOff(libraryRanges(sink, source.file), source.bytes).catch(() => false);
    if (cutOff) throw failure(FAILURES.videoCutOff);
  }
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
