// A key store over a plain document, for the cloud client's tests.
import { emptyDocument } from '../../model/document';
import type { ProjectDocument } from '../../model/types';
import type { KeyStore } from './key';

export function memoryStore(change?: (doc: ProjectDocument) => void): KeyStore & { saves: number } {
  let doc = emptyDocument();
  change?.(doc);
  const store = {
    saves: 0,
    getState: () => doc,
    update(run: (d: ProjectDocument) => void) {
      const next = structuredClone(doc);
      run(next);
      doc = next;
    },
    now: () => Date.now(),
    saveNow: async () => {
      store.saves++;
    },
  };
  return store;
}
