// Import a picture into the library and read its pixel size.
import { adviceFor, kindOf, NOT_A_PICTURE } from './kinds';
import type { LibraryEntry } from '../../model/types';
import { ImportFailure, type IncomingFile, type MediaSink, type PictureLoader } from './library';

const UNDECODABLE = 'this picture could not be opened. Save it again as JPG or PNG.';

export async function importPicture(sink: MediaSink, load: PictureLoader, file: IncomingFile): Promise<LibraryEntry> {
  const record = await sink.importFile(file);
  const address = sink.url(record.file);
  const picture = address ? await load(address).catch(() => null) : null;
  if (!picture) throw new ImportFailure(UNDECODABLE);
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

/** For picture boxes and backgrounds: only pictures are taken, others are refused with advice. */
export async function importOnePicture(sink: MediaSink, load: PictureLoader, file: IncomingFile): Promise<LibraryEntry> {
  if (kindOf(file.name) !== 'picture') throw new ImportFailure(adviceFor(file.name) ?? NOT_A_PICTURE);
  return importPicture(sink, load, file);
}
