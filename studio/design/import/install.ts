// Hands media import to the rest of the studio: the add-files service and the one-picture source.
import type { Bridge } from '../../bridge/bridge';
import { loadPicture } from '../pictures';
import type { PictureSource } from '../../model/ops-context';
import { addFiles, NOTE_MS, type AddFilesDeps } from './addFiles';
import type { PictureLoader } from './library';
import { namedByLibrary } from './leftovers';
import type { Store } from '../../model/store';
import { importOnePicture, pictureNote } from './picture';

export const pictureSize: PictureLoader = async (address) => {
  const img = await loadPicture(address);
  return img && { width: img.naturalWidth, height: img.naturalHeight };
};

export function pictureSource(bridge: Bridge, store: Pick<Store, 'getState' | 'toast'>): PictureSource {
  return {
    pick: async () => (await bridge.pickMedia(true))[0] ?? null,
    importPicture: async (file) => {
      const entry = await importOnePicture(bridge, pictureSize, file, namedByLibrary(store));
      const note = await pictureNote(bridge, entry);
      if (note) store.toast(`${file.name}: ${note}`, 'info', NOTE_MS);
      return entry;
    },
  };
}

export function addFilesService(deps: Omit<AddFilesDeps, 'loadPicture' | 'sink'> & { bridge: Bridge }) {
  const full: AddFilesDeps = { store: deps.store, ops: deps.ops, sink: deps.bridge, loadPicture: pictureSize };
  return (files: Parameters<typeof addFiles>[1]) => addFiles(full, files);
}
