// The host bridge: the only studio code that names host commands. Inside the program it speaks to
// the host through the app transport; in an ordinary browser the in-page fallback stands in.
import type { HostTransport } from './transport';
import { appTransport } from './host_transport';
import {
  baseName, MEDIA_EXTENSIONS, PICTURE_EXTENSIONS, toUint8,
  type AppInfo, type Bridge, type DriveRecord, type LibraryRecord, type LoadedState, type MediaEntry,
  type ProgressHandler, type StagedFile, type WriteResult,
} from './records';

export * from './records';

function entriesOf(paths: string[]): MediaEntry[] {
  return paths.map((path) => ({ path, name: baseName(path) }));
}

/** Pieces in which a dropped file's contents go to the library. */
export const DROP_PIECE_BYTES = 4 << 20;

// The stream's own name only gives the library file its extension; the user's name may hold
// anything, so the record takes it back afterwards.
function streamName(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  const ext = dot > 0 ? fileName.slice(dot + 1).toLowerCase() : '';
  return /^[a-z0-9]{1,10}$/.test(ext) ? `dropped.${ext}` : 'dropped';
}

export function createAppBridge(host: HostTransport): Bridge {
  const call = <T>(command: string, args?: Record<string, unknown>, progress?: ProgressHandler) =>
    host.call(command, args, progress as ((message: unknown) => void) | undefined) as Promise<T>;

  return {
    isApp: true,
    loadState: () => call<LoadedState>('state_load'),
    saveState: async (json) => {
      await call('state_save', { json });
    },
    url: (fullPath) => (fullPath ? host.assetUrl(fullPath) : null),
    pickMedia: async (single) => {
      const paths = single
        ? await host.openFiles({
            title: 'Choose a picture',
            multiple: false,
            filters: [{ name: 'Pictures', extensions: PICTURE_EXTENSIONS }],
          })
        : await host.openFiles({
            title: 'Choose your pictures and videos',
            multiple: true,
            filters: [
              { name: 'Pictures, videos and PDF', extensions: MEDIA_EXTENSIONS },
              { name: 'All files', extensions: ['*'] },
            ],
          });
      return entriesOf(paths ?? []);
    },
    onDrop: (handler) =>
      host.onDrop((event) => {
        if (event.type === 'drop') {
          const byContents = (event.files ?? []).map((file) => ({ path: file.name, name: file.name, blob: file }));
          handler({ type: 'drop', entries: [...entriesOf(event.paths ?? []), ...byContents] });
        } else {
          handler({ type: event.type });
        }
      }),
    onLeaving: (save) => host.onLeaving(save),
    importFile: async (entry) => {
      if (!entry.blob) return call<LibraryRecord>('library_import', { path: entry.path });
      const id = await call<string>('stream_open', { name: streamName(entry.name) });
      try {
        for (let at = 0; at < entry.blob.size; at += DROP_PIECE_BYTES) {
          const piece = new Uint8Array(await entry.blob.slice(at, at + DROP_PIECE_BYTES).arrayBuffer());
          await host.callRaw('stream_write', piece, { 'x-id': id, 'x-pos': String(at) });
        }
        return { ...(await call<LibraryRecord>('stream_close', { id })), name: entry.name };
      } catch (error) {
        await call('stream_abort', { id }).catch(() => {});
        throw error;
      }
    },
    readFile: async (fullPath) => toUint8(await host.callBytes('file_read', { file: fullPath })),
    forgetFiles: (fullPaths) => call<number>('library_forget', { files: fullPaths }),
    writeFile: (name, bytes) =>
      host.callRaw('library_write', toUint8(bytes), { 'x-name': name }) as Promise<{ file: string; bytes: number }>,
    writeStream: async (name) => {
      const id = await call<string>('stream_open', { name });
      return {
        write: async (bytes, position) => {
          await host.callRaw('stream_write', toUint8(bytes), { 'x-id': id, 'x-pos': String(position) });
        },
        close: () => call<LibraryRecord>('stream_close', { id }),
        abort: async () => {
          await call('stream_abort', { id });
        },
      };
    },
    drives: (removableOnly = false) => call<DriveRecord[]>('drives_list', { removableOnly }),
    stageBegin: () => call<string>('stage_begin'),
    stageBytes: (stage, name, bytes) =>
      host.callRaw('stage_bytes', toUint8(bytes), { 'x-stage': stage, 'x-name': name }) as Promise<StagedFile>,
    stageMedia: (stage, name, file) => call<StagedFile>('stage_media', { stage, name, file }),
    stageText: (stage, name, text) => call<StagedFile>('stage_text', { stage, name, text }),
    stageAbandon: async (stage) => {
      await call('stage_abandon', { stage });
    },
    stageRemove: async (stage) => {
      await call('stage_remove', { stage });
    },
    cardWrite: (stage, drive, onProgress, serial = null, follow = null) =>
      call<WriteResult>('card_write', follow ? { stage, drive, serial: serial ?? null, follow } : { stage, drive, serial: serial ?? null }, onProgress),
    cardLink: (drive, settings, replace = false) => call<WriteResult>('card_link', { drive, settings, replace }),
    eject: (drive) => call<boolean>('drive_eject', { drive }),
    exportFolder: async (stage) => {
      const dir = await host.openFolder('Choose a folder for the show');
      if (!dir) return null;
      return call<string>('export_folder', { stage, dir });
    },
    upload: (stage, name, url, secret, onProgress) =>
      call<true>('cloud_upload', { stage, name, url, secret }, onProgress),
    openUrl: (address) => host.openUrl(address),
    notify: (title, text) => host.notify(title, text),
    info: () => call<AppInfo>('app_info'),
    checkUpdate: async () => {
      try {
        return await host.checkUpdate();
      } catch {
        return null; // a failed check is the same as no update: nothing reaches the user
      }
    },
  };
}

let chosen: Promise<Bridge> | null = null;

/**
 * The app bridge inside the program, else the browser fallback, whose code is fetched only then:
 * the program never loads it. Chosen once per page.
 */
export function getBridge(): Promise<Bridge> {
  if (!chosen) {
    const host = appTransport();
    chosen = host ? Promise.resolve(createAppBridge(host)) : import('./fallback').then((m) => m.createFallbackBridge());
  }
  return chosen;
}
