// What every view reaches: the editing store and the host bridge, redrawn on every store change.
import { createContext } from 'preact';
import { useContext, useEffect, useReducer } from 'preact/hooks';
import type { Bridge } from '../../bridge/bridge';
import type { DesignKit } from '../../model/design-kit';
import type { Operations } from '../../model/operations';
import type { Store } from '../../model/store';

export interface Studio {
  store: Store;
  bridge: Bridge;
  ops: Operations;
  kit: DesignKit;
}

export const StudioContext = createContext<Studio | null>(null);

export function useStudio(): Studio {
  const studio = useContext(StudioContext);
  if (!studio) throw new Error('useStudio outside the studio root');
  return studio;
}

/** Redraws the calling component whenever the store says something changed. */
export function useStoreChanges(store: Store): void {
  const [, bump] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    const unsubscribe = store.subscribe(() => bump(1));
    // A change between the drawing and this subscription (the notice of a damaged save comes
    // right after the first drawing) would otherwise stay unseen until the next one.
    bump(1);
    return unsubscribe;
  }, [store]);
}
