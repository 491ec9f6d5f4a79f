// What several places of the editor do alike: add files from the chooser, open the preview.
import { getBridge } from '../../bridge/bridge';
import { STILL_ADDING } from '../../design/import/addFiles';
import type { Store } from '../../model/store';
import { service } from '../shell/registry';

/** Opens the file chooser and adds the chosen pictures and videos to the open show. */
export async function chooseFiles(store: Store): Promise<void> {
  if (store.isAdding()) {
    store.toast(STILL_ADDING, 'bad');
    return;
  }
  const picked = await (await getBridge()).pickMedia(false);
  const addFiles = service('addFiles');
  if (picked.length && addFiles) await addFiles(picked);
}

/** The full-window preview of the open show, from the given slide (the first when null). */
export function openPreview(store: Store, from: string | null): void {
  const show = store.currentShow();
  if (!show || show.slides.length === 0) return;
  store.setDragging(false);
  store.setUi({ modal: { type: 'preview', showId: show.id, from } });
}

/** Selects a slide of the open show, with no element; any drag of the slide before ends. */
export function selectSlide(store: Store, slideId: string | null): void {
  store.setDragging(false);
  store.setUi({ slideId, elId: null });
}
