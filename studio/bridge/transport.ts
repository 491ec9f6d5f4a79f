// How the studio reaches the host inside the program. Only the bridge uses this.

export interface FileFilter {
  name: string;
  extensions: string[]; // without dots; ["*"] for all files
}

export interface DropEvent {
  type: 'over' | 'leave' | 'drop';
  /** Full paths of the dropped files (drop only). */
  paths?: string[];
  /** The dropped files themselves, where the window gives their contents and no paths (drop only). */
  files?: File[];
}

export interface UpdateOffer {
  version: string;
  notes: string;
  install(onFraction: (fraction: number) => void): Promise<void>;
}

export interface HostTransport {
  /** A command with a JSON argument object; answers its JSON value or throws its failure sentence (an Error whose message is the sentence). */
  call(command: string, args?: Record<string, unknown>, progress?: (message: unknown) => void): Promise<unknown>;
  /** A command with a raw body and its x- headers. */
  callRaw(command: string, body: Uint8Array, headers: Record<string, string>): Promise<unknown>;
  /** A command whose answer is raw bytes (file_read). */
  callBytes(command: string, args: Record<string, unknown>): Promise<Uint8Array>;
  /** The asset address of a file on disk. */
  assetUrl(fullPath: string): string;
  /** The system file dialog; full paths, empty when cancelled. */
  openFiles(options: { title: string; multiple: boolean; filters: FileFilter[] }): Promise<string[]>;
  /** The system folder dialog; null when cancelled. */
  openFolder(title: string): Promise<string | null>;
  /** File drags over the window; returns a function that stops listening. */
  onDrop(handler: (event: DropEvent) => void): () => void;
  /** The window is about to close; the host waits for every handler's promise, up to its limit. */
  onLeaving(handler: () => Promise<void>): () => void;
  /** Opens a web or mail address in the system's browser or mail program. */
  openUrl(address: string): Promise<void>;
  /** The desktop's own notice: its title and text. */
  notify(title: string, text: string): Promise<void>;
  /** The update facility; null when absent, when no update is found or when the check fails. */
  checkUpdate(): Promise<UpdateOffer | null>;
}
