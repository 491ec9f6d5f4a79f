// Records and helpers shared by the app bridge and its browser fallback.
/** Bytes as the bridge accepts them. Never a Blob or File: WebKitGTK crashes on those as bodies. */
export type Bytes = Uint8Array | ArrayBuffer;

/** A file the user picked or dropped. In the browser fallback it carries its bytes instead of a path;
 * dropped on the program's browser window, the file itself, read as it is copied. */
export interface MediaEntry {
  path: string;
  name: string;
  data?: Uint8Array;
  blob?: Blob;
}

export interface LibraryRecord {
  id: string;
  file: string;
  bytes: number;
  name: string;
  ext: string;
}

export interface StagedFile {
  name: string;
  sha256: string;
  size: number;
}

export interface DriveShow {
  name: string;
  files: number;
  at: number;
  link_only: boolean;
}

export interface DriveRecord {
  letter: string;
  label: string;
  fs: string;
  total: number;
  free: number;
  removable: boolean;
  serial: number;
  show: DriveShow | null;
}

export interface WriteResult {
  files: number;
  bytes: number;
  folder: string;
}

export interface ProgressMessage {
  phase: string;
  file: string;
  done: number;
  total: number;
}

/** A stage the studio is still filling: the card write copies each file as it arrives. */
export interface FollowedStage {
  /** Every file the finished stage will hold. */
  names: string[];
  /** Their expected total size in bytes, for the room check before the copy begins. */
  estimate: number;
}

export type ProgressHandler = (message: ProgressMessage) => void;

export interface LoadedState {
  json: string | null;
  recovered: boolean;
}

export interface AppInfo {
  version: string;
  dataDir: string;
}

export interface StreamWriter {
  write(bytes: Bytes, position: number): Promise<void>;
  close(): Promise<LibraryRecord>;
  abort(): Promise<void>;
}

export interface BridgeDropEvent {
  type: 'over' | 'leave' | 'drop';
  entries?: MediaEntry[];
}

export interface UpdateCheck {
  version: string;
  notes: string;
  install(onFraction: (fraction: number) => void): Promise<void>;
}

export interface Bridge {
  isApp: boolean;
  loadState(): Promise<LoadedState>;
  saveState(json: string): Promise<void>;
  url(fullPath: string | null | undefined): string | null;
  pickMedia(single: boolean): Promise<MediaEntry[]>;
  onDrop(handler: (event: BridgeDropEvent) => void): () => void;
  /** The window is closing: the program waits (a short while at most) for what `save` resolves. */
  onLeaving(save: () => Promise<void>): () => void;
  importFile(entry: MediaEntry): Promise<LibraryRecord>;
  readFile(fullPath: string): Promise<Uint8Array>;
  forgetFiles(fullPaths: string[]): Promise<number>;
  writeFile(name: string, bytes: Bytes): Promise<{ file: string; bytes: number }>;
  writeStream(name: string): Promise<StreamWriter>;
  drives(removableOnly?: boolean): Promise<DriveRecord[]>;
  stageBegin(): Promise<string>;
  stageBytes(stage: string, name: string, bytes: Bytes): Promise<StagedFile>;
  stageMedia(stage: string, name: string, file: string): Promise<StagedFile>;
  stageText(stage: string, name: string, text: string): Promise<StagedFile>;
  /** The package of this stage will not be finished: a card write that follows it stops. */
  stageAbandon(stage: string): Promise<void>;
  /** The stage is no longer needed: its files go now rather than with the daily sweep. */
  stageRemove(stage: string): Promise<void>;
  cardWrite(stage: string, drive: string, onProgress: ProgressHandler, serial?: number | null, follow?: FollowedStage | null): Promise<WriteResult>;
  cardLink(drive: string, settings: string, replace?: boolean): Promise<WriteResult>;
  eject(drive: string): Promise<boolean>;
  exportFolder(stage: string): Promise<string | null>;
  upload(stage: string, name: string, url: string, secret: string, onProgress: ProgressHandler): Promise<true>;
  openUrl(address: string): Promise<void>;
  /** A notice of the desktop's own, seen outside the window too; fails where the system has none. */
  notify(title: string, text: string): Promise<void>;
  info(): Promise<AppInfo>;
  checkUpdate(): Promise<UpdateCheck | null>;
}

export const PICTURE_EXTENSIONS = ['jpg', 'jpeg', 'jfif', 'png', 'webp', 'gif', 'bmp', 'avif'];
export const VIDEO_EXTENSIONS = ['mp4', 'm4v', 'mov', 'webm', 'mkv', 'avi', 'wmv'];
export const MEDIA_EXTENSIONS = [...PICTURE_EXTENSIONS, ...VIDEO_EXTENSIONS, 'pdf'];

/** The last part of a path after "/" or "\". */
export function baseName(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(cut + 1);
}

export function toUint8(bytes: Bytes): Uint8Array {
  return bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
}

