// The operation behind the "Add pictures or videos" buttons and drops: import into the open show, or a new one.
import { screenSizeById } from '../../model/document';
import type { createOperations } from '../../model/operations';
import type { Store } from '../../model/store';
import type { LibraryEntry } from '../../model/types';
import { count } from '../../model/wording';
import { importFiles } from './importer';
import type { IncomingFile, MediaSink, PictureLoader } from './library';
import { namedByLibrary } from './leftovers';

export interface AddFilesDeps {
  store: Store;
  ops: Pick<ReturnType<typeof createOperations>, 'newShow' | 'addSlides'>;
  sink: MediaSink;
  loadPicture: PictureLoader;
  /** The import itself; tests put a stand-in here. */
  importer?: typeof importFiles;
}

export const STILL_ADDING = 'Still adding the last files. Add these again in a moment.';
export const CLOSE_SENDING = 'Close the sending window first, then add your files.';
export const SHOW_DELETED = 'That show was deleted while the files were being added.';
/** Long enough to read a line about one file after the count of slides. */
export const NOTE_MS = 7000;

export async function addFiles(deps: AddFilesDeps, files: IncomingFile[]): Promise<void> {
  const { store, ops } = deps;
  if (files.length === 0) return;
  if (store.isAdding()) {
    store.toast(STILL_ADDING, 'bad');
    return;
  }
  if (store.ui().modal?.type === 'publish') {
    store.toast(CLOSE_SENDING, 'bad');
    return;
  }
  store.setAdding(true);
  try {
    const ui = store.ui();
    let show = ui.view === 'editor' ? store.getState().shows.find((s) => s.id === ui.showId) : undefined;
    const madeShow = !show;
    if (!show) {
      const prefs = store.getState().prefs;
      const size = screenSizeById(prefs.lastSize);
      show = ops.newShow({ w: size.w, h: size.h, theme: prefs.lastTheme, trade: prefs.lastTrade, starter: false, open: true });
    }
    const showId = show.id;
    const result = await (deps.importer ?? importFiles)(
      deps.sink,
      deps.loadPicture,
      files,
      { w: show.w, h: show.h },
      (record) => store.setUi({ busy: 'label' in record ? { label: record.label, progress: record.progress } : null }),
      namedByLibrary(store),
    );
    let added = false;
    if (result.slides.length > 0) {
      if (!store.getState().shows.some((s) => s.id === showId)) {
        store.toast(SHOW_DELETED, 'bad');
      } else {
        added = ops.addSlides(result.slides, Object.values(result.library) as LibraryEntry[], showId);
        const slides = count(result.slides.length, 'slide');
        store.toast(madeShow ? `Made a new show with ${slides}` : `Added ${slides}`, 'ok', 2500);
        for (const note of result.notes ?? []) store.toast(note, 'info', NOTE_MS);
      }
    }
    if (result.problems.length > 0) store.setUi({ modal: { type: 'problems', problems: result.problems, added } });
  } catch (error) {
    store.toast(error instanceof Error ? error.message : String(error), 'bad', 8000);
  } finally {
    store.setAdding(false);
    store.setUi({ busy: null });
  }
}
