// The whole studio with a plain stand-in for the editor page around the inspector, so the
// inspector can be driven in a browser on its own: the stand-in draws the selected slide small.
import '../../../ui/shell/early_state';
import '@fontsource-variable/bricolage-grotesque/wght.css';
import '@fontsource-variable/hanken-grotesk/wght.css';
import '@fontsource/jetbrains-mono/400.css';
import '@fontsource/jetbrains-mono/600.css';
import '../../../ui/theme.css';
import '../../../ui/controls/controls.css';
import '../../../ui/shell/shell.css';
import '../../../ui/pages/pages.css';
import { boot } from '../../../ui/shell/boot';
import { useStudio } from '../../../ui/shell/context';
import { registerPage } from '../../../ui/shell/registry';
import { Inspector } from '../../../ui/inspector/inspector';
import { Thumbnail } from '../../../ui/controls/thumbnail';

function StandIn() {
  const { store } = useStudio();
  const ui = store.ui();
  const doc = store.getState();
  const show = doc.shows.find((s) => s.id === ui.showId);
  const slide = show?.slides.find((s) => s.id === ui.slideId);
  return (
    <div style={{ display: 'grid', gridTemplateColumns: '1fr 356px', height: '100%' }}>
      <main style={{ padding: 24, color: '#a6a9af', minWidth: 0 }} data-stand-in>
        <p>Stand-in for the editor · element {ui.elId ?? 'none'} · words box {ui.hotEl ?? 'none'}</p>
        {show && slide ? (
          <div style={{ width: 520, height: 520, display: 'grid', placeItems: 'center' }}>
            <Thumbnail show={show} slide={slide} library={doc.library} size={520} alt="The selected slide" />
          </div>
        ) : null}
      </main>
      <Inspector />
    </div>
  );
}

void boot(document.getElementById('app')!).then(() => registerPage('editor', StandIn));
