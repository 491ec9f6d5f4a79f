import { useEffect, useState } from 'preact/hooks';
import type { UpdateCheck } from '../../bridge/bridge';
import { Button } from '../controls/button';
import { useStudio } from './context';

// The install outlives the offer on screen: leaving the settings page and coming back mid-download
// shows the same progress instead of a second "Get version" button.
interface Running { update: UpdateCheck; fraction: number }
let running: Running | null = null;
const watchers = new Set<() => void>();
const tell = () => { for (const w of watchers) w(); };

/** The offer of a newer version, for the settings page: installs it and says how far the download got. */
export function UpdateOffer() {
  const { store } = useStudio();
  const update = store.ui().update;
  const [, redraw] = useState(0);
  useEffect(() => {
    const w = () => redraw((n) => n + 1);
    watchers.add(w);
    return () => { watchers.delete(w); };
  }, []);
  if (!update) return null;
  const install = async () => {
    if (running) return;
    running = { update, fraction: 0 };
    tell();
    try {
      await update.install((f) => {
        if (running) running.fraction = f;
        tell();
      });
    } catch (err) {
      running = null;
      tell();
      const reason = err instanceof Error ? err.message : String(err);
      store.toast(`The new version did not install: ${reason}`, 'bad', 8000);
    }
  };
  if (running && running.update === update) {
    const percent = Math.round(Math.min(1, Math.max(0, running.fraction)) * 100);
    return (
      <p class="update-offer" role="status">
        Getting version {update.version}... {percent}%. Studio opens again by itself.
      </p>
    );
  }
  return (
    <div class="update-offer">
      <p>
        <b>A newer version is ready.</b> It takes a few seconds. Your shows stay exactly as they are.
      </p>
      <Button kind="primary" size="big" icon="download" onClick={() => void install()}>
        Get version {update.version}
      </Button>
    </div>
  );
}
