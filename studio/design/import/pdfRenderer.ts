// The PDF page renderer (pdf.js), loaded on first use. Its worker and wasm decoders ship with the studio's files.
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';
import openjpegUrl from 'pdfjs-dist/wasm/openjpeg.wasm?url';
import 'pdfjs-dist/wasm/jbig2.wasm?url';
import 'pdfjs-dist/wasm/qcms_bg.wasm?url';

type PdfJs = typeof import('pdfjs-dist');
let loading: Promise<PdfJs> | null = null;

export function pdfRenderer(): Promise<PdfJs> {
  loading ??= import('pdfjs-dist')
    .then((pdfjs) => {
      pdfjs.GlobalWorkerOptions.workerSrc = new URL(workerUrl, location.href).href;
      return pdfjs;
    })
    .catch((error) => {
      loading = null;
      throw error;
    });
  return loading;
}

/** The folder the wasm decoders are served from (the build keeps their names). */
export function wasmFolder(): string {
  return new URL('.', new URL(openjpegUrl, location.href)).href;
}
