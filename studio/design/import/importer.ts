// Import files one after another into library entries and slides; a file that fails becomes a problem line.
import { pictureSlide, videoSlide } from '../../model/document';
import type { LibraryEntry, Slide } from '../../model/types';
import { adviceFor, kindOf } from './kinds';
import { FAILURES } from './failures';
import { ImportFailure, type IncomingFile, type MediaSink, type NamedFile, type PictureLoader, type ProgressReport } from './library';
import { forgetUnnamed, namedBy, notingSink } from './leftovers';
import { importPicture, pictureNote } from './picture';
import { importVideo } from './video';
import { importPdf } from './pdf';
import { pictureFit } from './rules';

export interface ImportResult {
  slides: Slide[];
  library: Record<string, LibraryEntry>;
  problems: string[];
  /** Lines about files that were added but do not show whole, in file order. */
  notes: string[];
}

/** Only sentences written for the user are shown; anything else is a fault of ours, told in general words. */
function sentenceOf(name: string, error: unknown): string {
  if (error instanceof ImportFailure) return error.message;
  console.error(`importing ${name} failed:`, error);
  return FAILURES.unexpected;
}

export async function importFiles(
  sink: MediaSink,
  loadPicture: PictureLoader,
  files: IncomingFile[],
  show: { w: number; h: number },
  report: ProgressReport,
  named: NamedFile = () => false,
): Promise<ImportResult> {
  const result: ImportResult = { slides: [], library: {}, problems: [], notes: [] };
  // A file the same content already gave an entry keeps that entry: the first name stays.
  const add = (entry: LibraryEntry) => (result.library[entry.id] ??= entry);
  const kept = (file: string) => named(file) || namedBy(Object.values(result.library), file);
  const n = files.length;
  for (let k = 1; k <= n; k++) {
    const file = files[k - 1];
    const label = n > 1 ? `${file.name} (${k} of ${n})` : file.name;
    const advice = adviceFor(file.name);
    if (advice) {
      result.problems.push(`${file.name}: ${advice}`);
      continue;
    }
    // What this file writes but no entry names (its failed copy, a converted video's original, a PDF) goes again.
    const noting = notingSink(sink);
    try {
      switch (kindOf(file.name)) {
        case 'picture': {
          report({ label: `Adding ${label}`, progress: null });
          const entry = add(await importPicture(noting.sink, loadPicture, file));
          result.slides.push(pictureSlide(entry.id, pictureFit(entry.w, entry.h, show.w, show.h)));
          const note = await pictureNote(sink, entry);
          if (note) result.notes.push(`${file.name}: ${note}`);
          break;
        }
        case 'video': {
          const entry = add(
            await importVideo(noting.sink, file, (step, progress) =>
              report({ label: step ? `${label}: ${step}` : `Adding ${label}`, progress }),
            ),
          );
          result.slides.push(videoSlide(entry.id));
          break;
        }
        case 'pdf': {
          const { entries, total } = await importPdf(noting.sink, file, show, (p, count) =>
            report({ label: `Reading ${label}: page ${p} of ${count}`, progress: p / count }),
          );
          for (const page of entries) {
            const entry = add(page);
            result.slides.push({ ...pictureSlide(entry.id, 'contain'), bg: '#ffffff' });
          }
          if (total > entries.length) {
            result.problems.push(`${file.name}: this PDF has ${total} pages. The first ${entries.length} were added.`);
          }
          break;
        }
        default:
          result.problems.push(`${file.name}: ${FAILURES.unknownKind}`);
      }
    } catch (error) {
      result.problems.push(`${file.name}: ${sentenceOf(file.name, error)}`);
    } finally {
      await forgetUnnamed(sink, noting.written, kept);
    }
  }
  report({});
  return result;
}
