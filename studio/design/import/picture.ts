// Import a picture into the library and read its pixel size.
import { adviceFor, extensionOf, kindOf } from './kinds';
import type { LibraryEntry } from '../../model/types';
import { ANIMATED_GIF, FAILURES, NOT_A_PICTURE } from './failures';
import { isAnimatedGif } from './gif';
import { copyIntoLibrary, ImportFailure, type IncomingFile, type MediaSink, type NamedFile, type PictureLoader } from './library';
import { forgetUnnamed, namedBy, notingSink } from './leftovers';

export async function importPicture(sink: MediaSink, load: PictureLoader, file: IncomingFile): Promise<LibraryEntry> {
  const record = await copyIntoLibrary(sink, file);
  const address = sink.url(record.file);
  const picture = address ? await load(address).catch(() => null) : null;
  if (!picture) throw new ImportFailure(FAILURES.pictureUnreadable);
  return {
    id: record.id,
    kind: 'image',
    name: record.name || file.name,
    file: record.file,
    bytes: record.bytes,
    w: picture.width,
    h: picture.height,
    added: Date.now(),
  };
}

/** What to tell the user about a picture that was added but does not show whole: an animated GIF shows its first picture. */
export async function pictureNote(sink: MediaSink, entry: LibraryEntry): Promise<string | null> {
  if (extensionOf(entry.file) !== 'gif') return null;
  const data = await sink.readFile(entry.file).catch(() => null);
  return data && isAnimatedGif(data) ? ANIMATED_GIF : null;
}

/** For picture boxes and backgrounds: only pictures are taken, others are refused with advice. */
export async function importOnePicture(
  sink: MediaSink,
  load: PictureLoader,
  file: IncomingFile,
  named: NamedFile,
): Promise<LibraryEntry> {
  if (kindOf(file.name) !== 'picture') throw new ImportFailure(adviceFor(file.name) ?? NOT_A_PICTURE);
  const noting = notingSink(sink);
  let entry: LibraryEntry | null = null;
  try {
    entry = await importPicture(noting.sink, load, file);
    return entry;
  } finally {
    await forgetUnnamed(sink, noting.written, (f) => named(f) || (entry !== null && namedBy([entry], f)));
  }
}
