// The shell's background duties: the drive watch, the update check, the watch over quiet screens, saving when the window loses the
// focus or closes, and files dragged onto the window.
import type { Studio } from './context';
import { startQuietWatch } from '../../publish/cloud/quiet_watch';
import { createDriveWatch } from './drive_watch';
import { service } from './registry';

export const UPDATE_CHECK_DELAY_MS = 6000;

export function startDuties({ store, bridge }: Studio): () => void {
  let stopped = false;

  const watch = createDriveWatch({
    drives: (removableOnly) => bridge.drives(removableOnly),
    modal: () => store.ui().modal,
    cardIn: () => store.ui().cardIn,
    setCardIn: (cardIn) => store.setUi({ cardIn }),
    hidden: () => document.visibilityState === 'hidden',
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  });
  watch.start();
  const stopQuietWatch = startQuietWatch(store, (title, text) => bridge.notify(title, text));

  const updateTimer = setTimeout(() => {
    bridge.checkUpdate().then(
      (update) => {
        if (!stopped && update) store.setUi({ update });
      },
      () => {}, // a failed check is the same as no update
    );
  }, UPDATE_CHECK_DELAY_MS);

  // Losing the focus saves after any save still out; leaving sends at once, since a save queued
  // behind another would never leave a closing page. The program's window waits for that save.
  const flush = () => void store.saveNow();
  const leave = () => void store.saveBeforeLeaving();
  window.addEventListener('blur', flush);
  window.addEventListener('pagehide', leave);
  window.addEventListener('beforeunload', leave);
  const stopLeaving = bridge.onLeaving(() => store.saveBeforeLeaving());

  // The browser's own handling of dropped files would navigate away from the studio.
  const block = (e: DragEvent) => {
    if (e.dataTransfer && Array.from(e.dataTransfer.types).includes('Files')) e.preventDefault();
  };
  window.addEventListener('dragover', block);
  window.addEventListener('drop', block);

  const stopDrops = bridge.onDrop((event) => {
    if (event.type === 'over') {
      if (!store.ui().dropping) store.setUi({ dropping: true });
    } else if (event.type === 'leave') {
      store.setUi({ dropping: false });
    } else {
      store.setUi({ dropping: false });
      const entries = event.entries ?? [];
      const addFiles = service('addFiles');
      if (entries.length && addFiles) void addFiles(entries);
    }
  });

  return () => {
    stopped = true;
    watch.stop();
    stopQuietWatch();
    clearTimeout(updateTimer);
    window.removeEventListener('blur', flush);
    window.removeEventListener('pagehide', leave);
    window.removeEventListener('beforeunload', leave);
    stopLeaving();
    window.removeEventListener('dragover', block);
    window.removeEventListener('drop', block);
    stopDrops();
  };
}
