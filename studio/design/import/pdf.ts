// Import a PDF: every page (up to a limit) becomes a JPEG in the library, drawn as large as fits the show.
import type { PDFDocumentProxy } from 'pdfjs-dist';
import type { LibraryEntry } from '../../model/types';
import { copyIntoLibrary, ImportFailure, type IncomingFile, type MediaSink } from './library';
import { FAILURES } from './failures';
import { pdfPageKey, pdfPageName, pdfScale } from './rules';
import { pdfRenderer, wasmFolder } from './pdfRenderer';

export const MAX_PDF_PAGES = 200;
const PAGE_QUALITY = 0.93;
/** Pages drawn at the same time, each by its own copy of the renderer's worker. */
const LANES = 2;

export interface PdfResult {
  entries: LibraryEntry[];
  total: number;
}

function jpegOf(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  return new Promise((done, fail) =>
    canvas.toBlob(
      (blob) => (blob ? blob.arrayBuffer().then((b) => done(new Uint8Array(b)), fail) : fail(new Error('the page could not be saved'))),
      'image/jpeg',
      PAGE_QUALITY,
    ),
  );
}

/** The renderer's own words go to the log; a locked document is told apart from a damaged one. */
function unopened(error: unknown): ImportFailure {
  console.warn('PDF import:', error);
  const locked = (error as { name?: string } | null)?.name === 'PasswordException';
  return new ImportFailure(locked ? FAILURES.pdfLocked : FAILURES.pdfUnreadable);
}

/** Reports pages in order, once each, whichever drawing lane gets to a page first. */
function inOrder(report: (page: number, count: number) => void, count: number) {
  let reported = 0;
  return (page: number) => {
    while (reported < page) report(++reported, count);
  };
}

export async function importPdf(
  sink: MediaSink,
  file: IncomingFile,
  show: { w: number; h: number },
  report: (page: number, count: number) => void,
): Promise<PdfResult> {
  const record = await copyIntoLibrary(sink, file);
  const bytes = await sink.readFile(record.file).catch((error) => {
    console.warn(`reading ${file.name} back from the library failed:`, error);
    throw new ImportFailure(FAILURES.notCopied);
  });
  const pdfjs = await pdfRenderer();
  // pdf.js takes ownership of the buffer it is given: each copy of the document gets one of its own.
  const open = () =>
    pdfjs.getDocument({
      data: bytes.slice(),
      wasmUrl: wasmFolder(),
      // The engine's own picture decoder is much faster than the renderer's script one where it exists.
      isImageDecoderSupported: typeof ImageDecoder !== 'undefined',
    }).promise.catch((error: unknown) => {
      throw unopened(error);
    });
  const docs: PDFDocumentProxy[] = [await open()];
  try {
    const total = docs[0].numPages;
    const count = Math.min(total, MAX_PDF_PAGES);
    const entries: LibraryEntry[] = new Array(count);
    const started = inOrder(report, count);
    let failed = false;

    // Draws pages first, lane, first + LANES, ...; a page's JPEG is encoded and written while the next one is drawn.
    const lane = async (doc: PDFDocumentProxy, first: number) => {
      const canvases = [document.createElement('canvas'), document.createElement('canvas')];
      // saves[turn % 2]: the encoding and writing of the page last drawn on that canvas.
      const saves: Promise<void>[] = [Promise.resolve(), Promise.resolve()];
      try {
        for (let p = first, turn = 0; p <= count && !failed; p += LANES, turn++) {
          started(p);
          const canvas = canvases[turn % 2];
          const page = await doc.getPage(p);
          try {
            const base = page.getViewport({ scale: 1 });
            const viewport = page.getViewport({ scale: pdfScale(base.width, base.height, show.w, show.h) });
            const width = Math.round(viewport.width);
            const height = Math.round(viewport.height);
            // This canvas is free once the page drawn on it two turns ago is out; the last page's save goes on meanwhile.
            await saves[turn % 2];
            if (canvas.width !== width || canvas.height !== height) {
              canvas.width = width;
              canvas.height = height;
            }
            const ctx = canvas.getContext('2d');
            if (!ctx) throw new Error('no drawing surface');
            ctx.fillStyle = '#ffffff';
            ctx.fillRect(0, 0, width, height);
            await page.render({ canvas, canvasContext: ctx, viewport, background: '#ffffff' }).promise;
            const encoded = jpegOf(canvas);
            const key = pdfPageKey(record.id, p, show.w, show.h);
            const name = pdfPageName(file.name, p, count);
            const index = p - 1;
            const save = encoded.then(async (jpeg) => {
              const stored = await sink.writeFile(`${key}.jpg`, jpeg).catch((error) => {
                console.warn(`saving page ${p} of ${file.name} failed:`, error);
                throw new ImportFailure(FAILURES.pdfNotSaved);
              });
              entries[index] = { id: key, kind: 'image', name, file: stored.file, bytes: stored.bytes, w: width, h: height, added: Date.now() };
            });
            save.catch(() => (failed = true)); // the other lane stops too; the failure itself is thrown below
            saves[turn % 2] = save;
          } finally {
            page.cleanup();
          }
        }
        await Promise.all(saves);
      } catch (error) {
        failed = true;
        await Promise.allSettled(saves);
        throw error;
      } finally {
        for (const canvas of canvases) canvas.width = canvas.height = 0; // free the pixels now
      }
    };

    while (docs.length < Math.min(LANES, count)) docs.push(await open());
    const outcomes = await Promise.allSettled(docs.map((doc, i) => lane(doc, i + 1)));
    const failure = outcomes.find((o): o is PromiseRejectedResult => o.status === 'rejected');
    if (failure) throw failure.reason instanceof ImportFailure ? failure.reason : unopened(failure.reason);
    return { entries, total };
  } finally {
    await Promise.all(docs.map((doc) => doc.destroy()));
  }
}
