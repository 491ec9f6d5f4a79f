// What media import needs from the host's media library: a slice of the bridge.
import type { Bridge, LibraryRecord, MediaEntry } from '../../bridge/bridge';
import { FAILURES } from './failures';

export type { LibraryRecord, MediaEntry } from '../../bridge/bridge';

/** A file the user picked or dropped: a host path, or its bytes where no host is present. */
export type IncomingFile = MediaEntry;

export type MediaSink = Pick<Bridge, 'importFile' | 'readFile' | 'writeFile' | 'writeStream' | 'url' | 'forgetFiles'>;

/** Whether a library file is named by an entry that stays (the document's, or one this import made). */
export type NamedFile = (file: string) => boolean;

/** A decoded picture's pixel size, or nothing when it cannot be decoded. */
export type PictureLoader = (address: string) => Promise<{ width: number; height: number } | null | undefined>;

export interface ProgressRecord {
  label: string;
  progress: number | null;
}
export type ProgressReport = (record: ProgressRecord | Record<string, never>) => void;

/** A failure whose message is the plain sentence shown after the file's name. */
export class ImportFailure extends Error {}

/** Copies a file into the library; the host's own words about a failure go to the log, the user gets plain ones. */
export async function copyIntoLibrary(sink: MediaSink, file: IncomingFile): Promise<LibraryRecord> {
  try {
    return await sink.importFile(file);
  } catch (error) {
    console.warn(`copying ${file.name} into the library failed:`, error);
    throw new ImportFailure(FAILURES.notCopied);
  }
}
