// Library files an import wrote but no entry names (a failed file, a converted video's original, a PDF's
// own file) are forgotten, so the library folder holds only what slides can use.
import { baseName } from '../../bridge/records';
import type { LibraryEntry, ProjectDocument } from '../../model/types';
import type { MediaSink, NamedFile } from './library';

/** A sink that notes each library file it writes. */
export function notingSink(sink: MediaSink): { sink: MediaSink; written: Set<string> } {
  const written = new Set<string>();
  const note = <T extends { file: string }>(record: T): T => {
    written.add(record.file);
    return record;
  };
  return {
    written,
    sink: {
      importFile: (entry) => sink.importFile(entry).then(note),
      readFile: (file) => sink.readFile(file),
      writeFile: (name, bytes) => sink.writeFile(name, bytes).then(note),
      writeStream: async (name) => {
        const stream = await sink.writeStream(name);
        return { write: stream.write, abort: stream.abort, close: () => stream.close().then(note) };
      },
      url: (file) => sink.url(file),
      forgetFiles: (files) => sink.forgetFiles(files),
    },
  };
}

/** Forgets the written files that nothing names; a file the library held before under an entry stays. */
export async function forgetUnnamed(sink: MediaSink, written: Iterable<string>, named: NamedFile): Promise<void> {
  const unnamed = [...written].filter((file) => !named(file));
  if (unnamed.length === 0) return;
  // A file that cannot be forgotten now only takes space; the import's outcome stands.
  await sink.forgetFiles(unnamed).catch((error) => console.warn('library files left behind:', unnamed, error));
}

/**
 * Whether any of the entries names the file. Compared by file name, as forgetting works: the host only
 * ever deletes by name inside its library folder, however the folder part of a path is written.
 */
export function namedBy(entries: Iterable<LibraryEntry>, file: string): boolean {
  const name = baseName(file);
  for (const e of entries) if (baseName(e.file) === name || (e.poster && baseName(e.poster) === name)) return true;
  return false;
}

/** Library files that entries of the document name: an import never forgets those. */
export function namedByLibrary(store: { getState(): ProjectDocument }): NamedFile {
  return (file) => namedBy(Object.values(store.getState().library), file);
}
