// My screens: every screen connected over the internet, looked at again every 15 seconds.
import { refreshScreens, SCREENS_PAGE_POLL_MS, useScreenList } from '../../publish/cloud/screen_list';
import { Button } from '../controls/button';
import { EmptyState } from '../controls/empty_state';
import { useStudio } from '../shell/context';
import { ScreenCard } from './screen_card';

export function ScreensPage() {
  const { store } = useStudio();
  const loaded = useScreenList(SCREENS_PAGE_POLL_MS);
  const screens = loaded.list ?? [];
  const connect = () => store.setUi({ modal: { type: 'addScreen' } });
  const any = screens.length > 0;
  return (
    <main class="page screens-page">
      <header class="page-head">
        <div>
          <h1>My screens</h1>
          <p class="page-lead">
            {any ? 'Screens you have connected over the internet. From here you send them a new show without walking over.' : 'Screens you connect over the internet show up here.'}
          </p>
        </div>
        {any ? (
          <div class="page-head-actions">
            <Button
              kind="quiet"
              icon="refresh"
              busy={loaded.loading}
              title="Studio looks at your screens by itself. Press this to look again right away."
              onClick={() => void refreshScreens(false)}
            >
              Look again now
            </Button>
            <Button kind="primary" icon="plus" onClick={connect}>Connect another screen</Button>
          </div>
        ) : null}
      </header>
      {loaded.error ? <p class="pub-note pub-note-bad screens-error" role="alert">{loaded.error}</p> : null}
      {!any && !loaded.error ? (
        loaded.list === null ? (
          <EmptyState icon="screen" title="Looking for your screens..." text="" />
        ) : (
          <EmptyState
            icon="screen"
            title="No screen is connected yet"
            text="You connect a screen once, with the short code it shows. After that you can change what it shows from this computer. A screen that gets its show from a memory card or USB stick needs nothing here."
          >
            <Button kind="primary" size="big" icon="plus" onClick={connect}>Connect a screen</Button>
          </EmptyState>
        )
      ) : null}
      {any ? (
        <ul class="screen-cards">
          {screens.map((s) => (
            <li key={s.id}><ScreenCard screen={s} unheard={loaded.error !== null} /></li>
          ))}
        </ul>
      ) : null}
    </main>
  );
}
