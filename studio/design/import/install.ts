// Hands media import to the rest of the studio: the add-files service and the one-picture source.
import type { Bridge } from '../../bridge/bridge';
import { loadPicture } from '../pictures';
import type { PictureSource } from '../../model/ops-context';
import { addFiles, type AddFilesDeps } from './addFiles';
import type { PictureLoader } from './library';
import { namedByLibrary } from './leftovers';
import type { Store } from '../../model/store';
import { importOnePicture } from './picture';

export const pictureSize: PictureLoader = async (address) => {
  const img = await loadPicture(address);
  return img && { width: img.naturalWidth, height: img.naturalHeight };
};

export function pictureSource(bridge: Bridge, store: Pick<Store, 'getState'>): PictureSource {
  return {
    pick: async () => (await bridge.pickMedia(true))[0] ?? null,
    importPicture: (file) => importOnePicture(bridge, pictureSize, file, namedByLibrary(store)),
  };
}

export function addFilesService(deps: Omit<AddFilesDeps, 'loadPicture' | 'sink'> & { bridge: Bridge }) {
  const full: AddFilesDeps = { store: deps.store, ops: deps.ops, sink: deps.bridge, loadPicture: pictureSize };
  return (files: Parameters<typeof addFiles>[1]) => addFiles(full, files);
}
