// Import a PDF: every page (up to a limit) becomes a JPEG in the library, drawn as large as fits the show.
import type { LibraryEntry } from '../../model/types';
import type { IncomingFile, MediaSink } from './library';
import { pdfPageKey, pdfPageName, pdfScale } from './rules';
import { pdfRenderer, wasmFolder } from './pdfRenderer';

export const MAX_PDF_PAGES = 200;
const PAGE_QUALITY = 0.93;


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

export async function importPdf(
  sink: MediaSink,
  file: IncomingFile,
  show: { w: number; h: number },
  report: (page: number, count: number) => void,
): Promise<PdfResult> {
  const record = await sink.importFile(file);
  const bytes = await sink.readFile(record.file);
  const pdfjs = await pdfRenderer();
  // pdf.js takes ownership of the buffer it is given; hand it a copy of our own.
  const doc = await pdfjs.getDocument({ data: bytes.slice(), wasmUrl: wasmFolder() }).promise;
  try {
    const total = doc.numPages;
    const count = Math.min(total, MAX_PDF_PAGES);
    const entries: LibraryEntry[] = [];
    for (let p = 1; p <= count; p++) {
      report(p, count);
      const page = await doc.getPage(p);
      try {
        const base = page.getViewport({ scale: 1 });
        const viewport = page.getViewport({ scale: pdfScale(base.width, base.height, show.w, show.h) });
        const canvas = document.createElement('canvas');
        canvas.width = Math.round(viewport.width);
        canvas.height = Math.round(viewport.height);
        const ctx = canvas.getContext('2d');
        if (!ctx) throw new Error('no drawing surface');
        ctx.fillStyle = '#ffffff';
        ctx.fillRect(0, 0, canvas.width, canvas.height);
        await page.render({ canvas, canvasContext: ctx, viewport, background: '#ffffff' }).promise;
        const jpeg = await jpegOf(canvas);
        canvas.width = canvas.height = 0; // free the pixels before the next page
        const key = pdfPageKey(record.id, p, show.w, show.h);
        const stored = await sink.writeFile(`${key}.jpg`, jpeg);
        entries.push({
          id: key,
          kind: 'image',
          name: pdfPageName(file.name, p, count),
          file: stored.file,
          bytes: stored.bytes,
          w: Math.round(viewport.width),
          h: Math.round(viewport.height),
          added: Date.now(),
        });
      } finally {
        page.cleanup();
      }
    }
    return { entries, total };
  } finally {
    await doc.destroy();
  }
}
