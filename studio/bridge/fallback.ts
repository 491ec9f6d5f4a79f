// The browser stand-in for the host, for previews and demonstrations: the document lives in local
// storage, files in memory, and one simulated SD card plays the part of the drives.
import { listenForPageDrops } from './page_drops';
import { PROGRAM_VERSION } from './version';
import {
  PICTURE_EXTENSIONS, MEDIA_EXTENSIONS, toUint8,
  type Bridge, type BridgeDropEvent, type DriveRecord, type LibraryRecord, type MediaEntry,
  type ProgressHandler, type StagedFile, type WriteResult,
} from './records';

export const STATE_KEY = 'vansig-studio-state';
export const CARD_PULLED = 'The card or stick was taken out during the copy, so the show on it is still the old one. Put it back in and try again.';

export interface MockCard {
  drive: string;
  stage: string;
  at: number;
  files: StagedFile[];
}

/** The page-wide record that tests prepare: drives, the last card written and a speed factor. */
export interface MockRecord {
  drives: DriveRecord[];
  lastCard: MockCard | null;
  speed: number;
  /** A newer version the stand-in offers; `fail` makes its install fail with that sentence. */
  update?: { version: string; notes?: string; fail?: string } | null;
}

export function simulatedCard(): DriveRecord {
  return {
    letter: 'E:',
    label: 'SD CARD',
    fs: 'FAT32',
    total: 31_900_000_000,
    free: 29_400_000_000,
    removable: true,
    serial: 1,
    show: null,
  };
}

/** The shared `__mock` record; one the page already has is kept, missing parts are filled in. */
export function mockRecord(): MockRecord {
  const g = globalThis as { __mock?: Partial<MockRecord> };
  const m = (g.__mock ??= {});
  m.drives ??= [simulatedCard()];
  if (m.lastCard === undefined) m.lastCard = null;
  if (typeof m.speed !== 'number' || !(m.speed > 0)) m.speed = 1;
  return m as MockRecord;
}

function wait(ms: number): Promise<void> {
  const scaled = ms / mockRecord().speed;
  return new Promise((resolve) => setTimeout(resolve, scaled));
}

export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>);
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 && dot < name.length - 1 ? name.slice(dot + 1).toLowerCase() : '';
}

export function uploadContentType(name: string): string {
  switch (extensionOf(name)) {
    case 'jpg':
    case 'jpeg':
      return 'image/jpeg';
    case 'png':
      return 'image/png';
    case 'webp':
      return 'image/webp';
    case 'mp4':
    case 'm4v':
      return 'video/mp4';
    case 'webm':
      return 'video/webm';
    default:
      return 'application/octet-stream';
  }
}

const MIME_BY_EXT: Record<string, string> = {
  jpg: 'image/jpeg', jpeg: 'image/jpeg', jfif: 'image/jpeg', png: 'image/png', webp: 'image/webp',
  gif: 'image/gif', bmp: 'image/bmp', avif: 'image/avif', mp4: 'video/mp4', m4v: 'video/mp4',
  mov: 'video/quicktime', webm: 'video/webm', mkv: 'video/x-matroska', avi: 'video/x-msvideo',
  wmv: 'video/x-ms-wmv', pdf: 'application/pdf',
};

const PASS_THROUGH = /^(https?:|data:|blob:|\/)/;

interface StreamBuffer {
  name: string;
  buf: Uint8Array;
  length: number;
}

interface StagedBytes extends StagedFile {
  bytes: Uint8Array;
}

export interface FallbackEnv {
  storage?: () => Storage | null;
  fetch?: typeof fetch;
}

export function createFallbackBridge(env: FallbackEnv = {}): Bridge {
  const storage = env.storage ?? (() => (typeof localStorage === 'undefined' ? null : localStorage));
  const doFetch = env.fetch ?? ((input, init) => fetch(input, init));
  const files = new Map<string, Uint8Array>();
  const objectUrls = new Map<string, string>();
  const streams = new Map<string, StreamBuffer>();
  const stages = new Map<string, Map<string, StagedBytes>>();
  let counter = 0;

  const libraryRecord = async (bytes: Uint8Array, name: string, ext: string): Promise<LibraryRecord> => {
    const id = await sha256Hex(bytes);
    const file = `lib/${id}.${ext}`;
    files.set(file, bytes);
    return { id, file, bytes: bytes.length, name, ext };
  };

  const abandoned = new Set<string>();
  const stageOf = (stage: string) => {
    const s = stages.get(stage);
    if (!s) throw new Error('that stage is no longer there; start again');
    return s;
  };

  const place = async (stage: string, name: string, bytes: Uint8Array): Promise<StagedFile> => {
    const s = stageOf(stage);
    const record = { name, sha256: await sha256Hex(bytes), size: bytes.length };
    s.set(name, { ...record, bytes });
    return record;
  };

  const driveOf = (letter: string): DriveRecord => {
    const d = mockRecord().drives.find((x) => x.letter.toUpperCase() === letter.toUpperCase());
    if (!d) throw new Error('that drive is no longer there; put the card back in');
    return d;
  };

  const folderOf = (letter: string) => `${letter}\\VANTOR_SIGNAGE`;

  return {
    isApp: false,

    loadState: async () => {
      let json: string | null = null;
      try {
        json = storage()?.getItem(STATE_KEY) ?? null;
      } catch {
        json = null; // a store that fails is treated as empty
      }
      return { json, recovered: false };
    },

    saveState: async (json) => {
      try {
        storage()?.setItem(STATE_KEY, json);
      } catch {
        // a full or blocked store is ignored: the page keeps working
      }
    },

    url: (key) => {
      if (!key) return null;
      if (PASS_THROUGH.test(key)) return key;
      const known = objectUrls.get(key);
      if (known) return known;
      const bytes = files.get(key);
      if (!bytes) return null;
      const type = MIME_BY_EXT[extensionOf(key)] ?? 'application/octet-stream';
      const address = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }));
      objectUrls.set(key, address);
      return address;
    },

    pickMedia: (single) => pickWithFileInput(single),

    onDrop: (handler) => listenForDrops(handler),
    // A browser tab closes without asking anyone; the page's own unload save is all there is.
    onLeaving: () => () => {},

    importFile: async (entry) => {
      let bytes = entry.data;
      if (!bytes) {
        const answer = await doFetch(entry.path);
        if (!answer.ok) throw new Error(`could not read ${entry.name}`);
        bytes = new Uint8Array(await answer.arrayBuffer());
      }
      return libraryRecord(bytes, entry.name, extensionOf(entry.name));
    },

    readFile: async (key) => {
      const bytes = files.get(key);
      if (!bytes) throw new Error(`that file is no longer there: ${key}`);
      return bytes.slice();
    },

    forgetFiles: async (keys) => {
      for (const key of keys) {
        files.delete(key);
        const address = objectUrls.get(key);
        if (address) URL.revokeObjectURL(address);
        objectUrls.delete(key);
      }
      return 0;
    },

    writeFile: async (name, bytes) => {
      const data = toUint8(bytes).slice();
      const file = `lib/${name}`;
      files.set(file, data);
      return { file, bytes: data.length };
    },

    writeStream: async (name) => {
      const id = `stream-${++counter}`;
      streams.set(id, { name, buf: new Uint8Array(0), length: 0 });
      const open = () => {
        const s = streams.get(id);
        if (!s) throw new Error('that stream is closed');
        return s;
      };
      return {
        write: async (bytes, position) => {
          const s = open();
          const data = toUint8(bytes);
          const end = position + data.length;
          if (end > s.buf.length) {
            const grown = new Uint8Array(Math.max(end, s.buf.length * 2));
            grown.set(s.buf.subarray(0, s.length));
            s.buf = grown;
          }
          s.buf.set(data, position);
          s.length = Math.max(s.length, end);
        },
        close: async () => {
          const s = open();
          streams.delete(id);
          const bytes = s.buf.slice(0, s.length);
          return libraryRecord(bytes, s.name, extensionOf(s.name) || 'mp4');
        },
        abort: async () => {
          streams.delete(id);
        },
      };
    },

    drives: async (removableOnly = false) =>
      mockRecord()
        .drives.filter((d) => !removableOnly || d.removable)
        .map((d) => ({ ...d, serial: d.serial ?? 1, show: d.show ? { ...d.show } : null })),

    stageBegin: async () => {
      const id = `stage-${Date.now()}-${++counter}`;
      stages.set(id, new Map());
      return id;
    },

    stageBytes: (stage, name, bytes) => place(stage, name, toUint8(bytes).slice()),

    stageMedia: async (stage, name, file) => {
      const bytes = files.get(file);
      if (!bytes) throw new Error(`that file is no longer there: ${file}`);
      return place(stage, name, bytes);
    },

    stageText: (stage, name, text) => place(stage, name, new TextEncoder().encode(text)),

    stageAbandon: async (stage) => {
      stageOf(stage);
      abandoned.add(stage);
    },

    stageRemove: async (stage) => {
      stageOf(stage);
      abandoned.add(stage);
      stages.delete(stage);
    },

    cardWrite: async (stage, drive, onProgress, serial = null, follow = null) => {
      const target = driveOf(drive);
      if (serial != null && serial !== (target.serial ?? 1)) {
        throw new Error('The card or stick was changed. Check which one is plugged in and try again.');
      }
      // A stage still being filled is written once it holds every named file.
      while (follow && !follow.names.every((n) => stageOf(stage).has(n))) {
        if (abandoned.has(stage)) throw new Error('The show was not finished, so the card was left as it was.');
        await wait(50);
      }
      const plan = [...stageOf(stage).values()].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
      if (plan.length === 0) throw new Error('there is nothing to write yet');
      const total = plan.reduce((sum, f) => sum + f.size, 0);
      // A card taken out of `__mock.drives` meanwhile fails the write, as a real card would.
      const stillIn = () => {
        if (!mockRecord().drives.some((d) => d.letter.toUpperCase() === target.letter.toUpperCase())) throw new Error(CARD_PULLED);
      };
      let done = 0;
      for (const f of plan) {
        await wait(160);
        stillIn();
        done += f.size;
        onProgress({ phase: 'copy', file: f.name, done, total });
      }
      done = 0;
      for (const f of plan) {
        await wait(60);
        stillIn();
        done += f.size;
        onProgress({ phase: 'verify', file: f.name, done, total });
      }
      onProgress({ phase: 'done', file: '', done: total, total });
      const at = Date.now();
      target.show = { name: 'show', files: plan.length, at, link_only: false };
      mockRecord().lastCard = {
        drive: target.letter,
        stage,
        at,
        files: plan.map(({ name, sha256, size }) => ({ name, sha256, size })),
      };
      return { files: plan.length, bytes: total, folder: folderOf(target.letter) } satisfies WriteResult;
    },

    cardLink: async (drive, settings, replace = false) => {
      const target = driveOf(drive);
      if (target.show && target.show.link_only !== true && !replace) throw new Error('HAS_SHOW');
      target.show = { name: '', files: 0, at: Date.now(), link_only: true };
      return { files: 1, bytes: settings.length, folder: folderOf(target.letter) };
    },

    eject: async (drive) => {
      await wait(300);
      const m = mockRecord();
      m.drives = m.drives.filter((d) => d.letter.toUpperCase() !== drive.toUpperCase());
      return true;
    },

    exportFolder: async (stage) => {
      stageOf(stage);
      return 'C:\\Users\\You\\Documents\\VANTOR_SIGNAGE';
    },

    upload: async (stage, name, url, secret, onProgress) => {
      const f = stageOf(stage).get(name);
      if (!f) throw new Error(`that file is not in the stage: ${name}`);
      onProgress({ phase: 'upload', file: name, done: 0, total: f.size });
      const answer = await doFetch(url, {
        method: 'PUT',
        headers: { Authorization: `Bearer ${secret}`, 'Content-Type': uploadContentType(name) },
        body: f.bytes as Uint8Array<ArrayBuffer>,
      });
      if (!answer.ok) throw new Error(await failureOf(answer));
      onProgress({ phase: 'upload', file: name, done: f.size, total: f.size });
      return true;
    },

    openUrl: async (address) => {
      window.open(address, '_blank', 'noopener');
    },

    // A browser tab has the window's own notices only.
    notify: async () => {
      throw new Error('This browser shows no notices of its own.');
    },

    info: async () => ({ version: PROGRAM_VERSION, dataDir: '(browser)' }),

    checkUpdate: async () => {
      const offer = mockRecord().update;
      if (!offer) return null;
      return {
        version: offer.version,
        notes: offer.notes ?? '',
        install: async (onFraction: (fraction: number) => void) => {
          for (const f of [0, 0.25, 0.5, 0.75]) {
            onFraction(f);
            await wait(300);
          }
          if (offer.fail) throw new Error(offer.fail);
          onFraction(1);
        },
      };
    },
  };
}

async function failureOf(answer: Response): Promise<string> {
  try {
    const body = (await answer.json()) as { message?: unknown };
    if (body && typeof body.message === 'string' && body.message) return body.message;
  } catch {
    // not JSON: the status code says it
  }
  return `HTTP ${answer.status}`;
}

async function entriesOfFiles(list: FileList | File[]): Promise<MediaEntry[]> {
  const out: MediaEntry[] = [];
  for (const file of Array.from(list)) {
    out.push({ path: file.name, name: file.name, data: new Uint8Array(await file.arrayBuffer()) });
  }
  return out;
}

function pickWithFileInput(single: boolean): Promise<MediaEntry[]> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = !single;
    input.accept = (single ? PICTURE_EXTENSIONS : MEDIA_EXTENSIONS).map((e) => '.' + e).join(',');
    input.style.display = 'none';
    const finish = (entries: MediaEntry[]) => {
      input.remove();
      resolve(entries);
    };
    input.addEventListener('change', () => void entriesOfFiles(input.files ?? []).then(finish));
    input.addEventListener('cancel', () => finish([]));
    document.body.appendChild(input);
    input.click();
  });
}

function listenForDrops(handler: (event: BridgeDropEvent) => void): () => void {
  return listenForPageDrops((event) => {
    if (event.type !== 'drop') return handler({ type: event.type });
    void entriesOfFiles(event.files ?? []).then((entries) => handler({ type: 'drop', entries }));
  });
}
