// A page that runs media import against the test server's library, which stands in for the host.
import type { StreamWriter } from '../../../bridge/bridge';
import { importFiles, type ImportResult } from '../../../design/import/importer';
import { mediaToolkit } from '../../../design/import/toolkit';
import { shrinkPlanes } from '../../../design/import/downscale';
import type { IncomingFile, LibraryRecord, MediaSink, ProgressRecord } from '../../../design/import/library';

async function post(path: string, body?: BodyInit): Promise<Response> {
  const answer = await fetch(path, { method: 'POST', body });
  if (!answer.ok) throw new Error(await answer.text());
  return answer;
}

const libraryAddress = (file: string) => `/lib/${file.split('/').pop()}`;

const sink: MediaSink = {
  importFile: async (entry: IncomingFile) =>
    (await post('/api/import', JSON.stringify({ path: entry.path }))).json() as Promise<LibraryRecord>,
  readFile: async (file: string) => new Uint8Array(await (await fetch(libraryAddress(file))).arrayBuffer()),
  writeFile: async (name, bytes) =>
    (await post(`/api/write?name=${encodeURIComponent(name)}`, bytes as BodyInit)).json(),
  writeStream: async (name): Promise<StreamWriter> => {
    const id = await (await post(`/api/stream/open?name=${encodeURIComponent(name)}`)).text();
    return {
      write: async (bytes, position) => {
        await post(`/api/stream/write?id=${id}&pos=${position}`, bytes as BodyInit);
      },
      close: async () => (await post(`/api/stream/close?id=${id}`)).json(),
      abort: async () => {
        await post(`/api/stream/abort?id=${id}`);
      },
    };
  },
  url: (file) => (file ? libraryAddress(file) : null),
  forgetFiles: async (files) => (await post('/api/forget', JSON.stringify({ files }))).json(),
};

async function loadPicture(address: string) {
  const blob = await (await fetch(address)).blob();
  const bitmap = await createImageBitmap(blob).catch(() => null);
  return bitmap && { width: bitmap.width, height: bitmap.height };
}

declare global {
  interface Window {
    runImport(
      paths: string[],
      show: { w: number; h: number },
    ): Promise<{ result: ImportResult; progress: unknown[]; stamps: [string, number][] }>;
  }
}

window.runImport = async (paths, show) => {
  const progress: (ProgressRecord | Record<string, never>)[] = [];
  // When each step began (ms since the start), for the benchmarks' break-down of an import.
  const stamps: [string, number][] = [];
  const start = performance.now();
  const files = paths.map((path) => ({ path, name: path }));
  const result = await importFiles(sink, loadPicture, files, show, (record) => {
    progress.push(record);
    const label = 'label' in record ? record.label.replace(/^.*: /, '') : 'done';
    if (stamps.at(-1)?.[0] !== label) stamps.push([label, performance.now() - start]);
  });
  return { result, progress, stamps };
};

declare global {
  interface Window {
    /** Seconds spent decoding every frame of a file, and shrinking them in script to the given size. */
    measureDecode(path: string, width: number, height: number): Promise<{ frames: number; decode: number; shrink: number }>;
  }
}

window.measureDecode = async (path, width, height) => {
  const mb = await mediaToolkit();
  const bytes = new Uint8Array(await (await fetch(`/media/${path}`)).arrayBuffer());
  const input = new mb.Input({ source: new mb.BufferSource(bytes), formats: mb.ALL_FORMATS });
  const track = (await input.getPrimaryVideoTrack())!;
  let frames = 0;
  let shrink = 0;
  const start = performance.now();
  for await (const sample of new mb.VideoSampleSink(track).samples()) {
    const t = performance.now();
    const vis = sample.visibleRect;
    const small = await shrinkPlanes(mb, sample, {
      width, height, fit: 'contain', rotation: 0, flip: false, alpha: 'keep',
      crop: { left: 0, top: 0, width: vis.width, height: vis.height },
    });
    if (!small) throw new Error('this frame cannot be shrunk in planes');
    shrink += performance.now() - t;
    small.close();
    sample.close();
    frames++;
  }
  const total = (performance.now() - start) / 1000;
  input.dispose();
  return { frames, decode: total - shrink / 1000, shrink: shrink / 1000 };
};
