import { useState } from 'preact/hooks';
import { Button } from '../controls/button';
import { useStudio } from './context';

/** The offer of a newer version, for the settings page: installs it and says how far the download got. */
export function UpdateOffer() {
  const { store } = useStudio();
  const update = store.ui().update;
  const [fraction, setFraction] = useState<number | null>(null);
  if (!update) return null;
  const install = async () => {
    setFraction(0);
    try {
      await update.install((f) => setFraction(f));
    } catch (err) {
      setFraction(null);
      const reason = err instanceof Error ? err.message : String(err);
      store.toast(`The new version did not install: ${reason}`, 'bad', 8000);
    }
  };
  if (fraction !== null) {
    const percent = Math.round(Math.min(1, Math.max(0, fraction)) * 100);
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
