// What the editing store needs from its surroundings. The studio passes the host bridge and the
// real clock; tests pass fakes.

/** `state_load`'s answer: the text alone, or the record with the backup flag. */
export type LoadStateAnswer = string | { json: string | null; recovered?: boolean } | null;

export interface StoreHost {
  loadState(): Promise<LoadStateAnswer>;
  /** Rejects with an Error whose message is the host's failure sentence. */
  saveState(json: string): Promise<unknown>;
  /** Full paths of library files to forget; answers the bytes freed. */
  forgetFiles(files: string[]): Promise<unknown>;
  /** `dataDir` is the data folder, or a text in brackets when there is none. */
  info(): Promise<{ version?: string; dataDir?: string }>;
}

export type TimerHandle = unknown;

export interface Clock {
  now(): number;
  setTimeout(run: () => void, ms: number): TimerHandle;
  clearTimeout(handle: TimerHandle): void;
}

export const systemClock: Clock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};
