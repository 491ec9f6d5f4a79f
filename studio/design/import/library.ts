// What media import needs from the host's media library (the bridge provides it).

export type Bytes = Uint8Array | ArrayBuffer;

/** A file the user picked or dropped: a host path, or its bytes where no host is present. */
export interface IncomingFile {
  path: string;
  name: string;
  data?: Uint8Array;
}

export interface LibraryRecord {
  id: string;
  file: string;
  bytes: number;
  name?: string;
  ext?: string;
}

export interface LibraryStream {
  write(bytes: Bytes, position: number): Promise<void>;
  close(): Promise<LibraryRecord>;
  abort(): Promise<void>;
}

export interface MediaSink {
  importFile(entry: IncomingFile): Promise<LibraryRecord>;
  readFile(fullPath: string): Promise<Uint8Array>;
  writeFile(name: string, bytes: Bytes): Promise<{ file: string; bytes: number }>;
  writeStream(name: string): Promise<LibraryStream>;
  /** An address the page can load the stored file from. */
  url(fullPath: string): string | null;
}

/** A decoded picture's pixel size, or nothing when it cannot be decoded. */
export type PictureLoader = (address: string) => Promise<{ width: number; height: number } | null | undefined>;

export interface ProgressRecord {
  label: string;
  progress: number | null;
}
export type ProgressReport = (record: ProgressRecord | Record<string, never>) => void;

/** A failure whose message is the plain sentence shown after the file's name. */
export class ImportFailure extends Error {}
