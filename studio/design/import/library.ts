// What media import needs from the host's media library: a slice of the bridge.
import type { Bridge, MediaEntry } from '../../bridge/bridge';

export type { LibraryRecord, MediaEntry } from '../../bridge/bridge';

/** A file the user picked or dropped: a host path, or its bytes where no host is present. */
export type IncomingFile = MediaEntry;

export type MediaSink = Pick<Bridge, 'importFile' | 'readFile' | 'writeFile' | 'writeStream' | 'url'>;

/** A decoded picture's pixel size, or nothing when it cannot be decoded. */
export type PictureLoader = (address: string) => Promise<{ width: number; height: number } | null | undefined>;

export interface ProgressRecord {
  label: string;
  progress: number | null;
}
export type ProgressReport = (record: ProgressRecord | Record<string, never>) => void;

/** A failure whose message is the plain sentence shown after the file's name. */
export class ImportFailure extends Error {}
