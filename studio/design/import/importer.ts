// Import files one after another into library entries and slides; a file that fails becomes a problem line.
import { pictureSlide, videoSlide } from '../../model/document';
import type { LibraryEntry, Slide } from '../../model/types';
import { adviceFor, kindOf } from './kinds';
import type { IncomingFile, MediaSink, PictureLoader, ProgressReport } from './library';
import { importPicture } from './picture';
import { importVideo } from './video';
import { importPdf } from './pdf';
import { pictureFit } from './rules';

export interface ImportResult {
  slides: Slide[];
  library: Record<string, LibraryEntry>;
  problems: string[];
}

const UNKNOWN_KIND = 'this kind of file cannot be shown on a screen. Use a picture (JPG or PNG), a video (MP4) or a PDF.';

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export async function importFiles(
  sink: MediaSink,
  loadPicture: PictureLoader,
  files: IncomingFile[],
  show: { w: number; h: number },
  report: ProgressReport,
): Promise<ImportResult> {
  const result: ImportResult = { slides: [], library: {}, problems: [] };
  const n = files.length;
  for (let k = 1; k <= n; k++) {
    const file = files[k - 1];
    const label = n > 1 ? `${file.name} (${k} of ${n})` : file.name;
    const advice = adviceFor(file.name);
    if (advice) {
      result.problems.push(`${file.name}: ${advice}`);
      continue;
    }
    try {
      switch (kindOf(file.name)) {
        case 'picture': {
          report({ label: `Adding ${label}`, progress: null });
          const entry = await importPicture(sink, loadPicture, file);
          result.library[entry.id] = entry;
          result.slides.push(pictureSlide(entry.id, pictureFit(entry.w, entry.h, show.w, show.h)));
          break;
        }
        case 'video': {
          const entry = await importVideo(sink, file, (step, progress) =>
            report({ label: step ? `${label}: ${step}` : `Adding ${label}`, progress }),
          );
          result.library[entry.id] = entry;
          result.slides.push(videoSlide(entry.id));
          break;
        }
        case 'pdf': {
          const { entries, total } = await importPdf(sink, file, show, (p, count) =>
            report({ label: `Reading ${label}: page ${p} of ${count}`, progress: p / count }),
          );
          for (const entry of entries) {
            result.library[entry.id] = entry;
            result.slides.push({ ...pictureSlide(entry.id, 'contain'), bg: '#ffffff' });
          }
          if (total > entries.length) {
            result.problems.push(`${file.name}: this PDF has ${total} pages. The first ${entries.length} were added.`);
          }
          break;
        }
        default:
          result.problems.push(`${file.name}: ${UNKNOWN_KIND}`);
      }
    } catch (error) {
      result.problems.push(`${file.name}: ${messageOf(error)}`);
    }
  }
  report({});
  return result;
}
