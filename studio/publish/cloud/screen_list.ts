// The one list of screens for the whole studio: every view that shows screens reads it, and at most
// one load runs at a time.
import { useEffect, useReducer } from 'preact/hooks';
import { screens as loadScreens, cloudStore } from './client';
import { messageOf } from './errors';
import { hasKey } from './key';
import type { CloudScreen } from './types';

export interface ScreenList {
  /** null until first loaded. */
  list: CloudScreen[] | null;
  /** The message of the last failed load. */
  error: string | null;
  /** Time of the last good load. */
  at: number | null;
  loading: boolean;
}

export const SCREENS_PAGE_POLL_MS = 15_000;
export const PUBLISH_PANE_POLL_MS = 20_000;
export const RESULT_POLL_MS = 10_000;
/** While the cloud result still waits for a screen: a screen reports the new show within a second. */
export const ARRIVAL_POLL_MS = 1_000;

export const screenList: ScreenList = { list: null, error: null, at: null, loading: false };
const listeners = new Set<() => void>();
let running: Promise<void> | null = null;

function tell(): void {
  for (const run of [...listeners]) run();
}

export function subscribeScreens(run: () => void): () => void {
  listeners.add(run);
  return () => void listeners.delete(run);
}

/** Loads the list. Without a key (and not forced) nothing is asked: there can be no screens yet. */
export function refreshScreens(force = false): Promise<void> {
  const store = cloudStore();
  if (!force && !hasKey(store.getState())) {
    Object.assign(screenList, { list: [], error: null });
    tell();
    return Promise.resolve();
  }
  if (running) return running;
  screenList.loading = true;
  tell();
  running = (async () => {
    try {
      const list = await loadScreens();
      Object.assign(screenList, { list, error: null, at: store.now() });
    } catch (err) {
      screenList.error = messageOf(err);
    } finally {
      screenList.loading = false;
      running = null;
      tell();
    }
  })();
  return running;
}

const hidden = () => typeof document !== 'undefined' && document.visibilityState === 'hidden';

/** Refreshes at once and then every interval, skipping the times the window is hidden. Answers the stop. */
export function pollScreens(intervalMs: number): () => void {
  void refreshScreens(false);
  const timer = setInterval(() => {
    if (!hidden()) void refreshScreens(false);
  }, intervalMs);
  return () => clearInterval(timer);
}

/** The shared list for a view, polled while the view is shown; the view redraws on every change. */
export function useScreenList(intervalMs: number): ScreenList {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    const unsubscribe = subscribeScreens(() => redraw(1));
    const stop = pollScreens(intervalMs);
    return () => {
      stop();
      unsubscribe();
    };
  }, [intervalMs]);
  return screenList;
}

/** Forgets everything loaded; for a key that changed hands, and for tests. */
export function resetScreenList(): void {
  Object.assign(screenList, { list: null, error: null, at: null, loading: false });
  tell();
}
