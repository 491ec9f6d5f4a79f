import { useEffect, useRef } from 'preact/hooks';
import { WelcomeScreen } from '../pages/welcome';
import { ShowsPage } from '../pages/shows_page';
import { HelpPage } from '../pages/help';
import { Button } from '../controls/button';
import { EmptyState } from '../controls/empty_state';
import { CardOffer } from './card_offer';
import { BusyBar } from './busy_bar';
import { DropOverlay } from './drop_overlay';
import { FatalScreen } from './fatal';
import { Rail } from './rail';
import { Toasts } from './toasts';
import { StudioContext, useStoreChanges, useStudio, type Studio } from './context';
import { startDuties } from './duties';
import { dialogFor, pageFor } from './registry';
import { LINKS, openLink } from './links';

function MainArea() {
  const { store } = useStudio();
  const ui = store.ui();
  const doc = store.getState();
  const editing = ui.view === 'editor' && doc.shows.some((s) => s.id === ui.showId);
  if (editing) {
    const Editor = pageFor('editor');
    return Editor ? <Editor /> : <Unfinished />;
  }
  if (ui.view === 'home' || ui.view === 'editor') return doc.shows.length === 0 ? <WelcomeScreen /> : <ShowsPage />;
  if (ui.view === 'help') return <HelpPage />;
  const Page = pageFor(ui.view);
  return Page ? <Page /> : <Unfinished />;
}

/** Stands in for a page that this build does not carry; never a dead end. */
function Unfinished() {
  const { store } = useStudio();
  return (
    <main class="page">
      <EmptyState icon="layers" title="This page is not ready yet" text="It comes with a later version of Studio.">
        <Button kind="primary" icon="back" onClick={() => store.setUi({ view: 'home', modal: null })}>Back to My shows</Button>
      </EmptyState>
    </main>
  );
}

export const UNKNOWN_DIALOG_MESSAGE = 'That window is not part of this version of Studio yet.';

/** Whether the open dialog is one this build can draw; only such a dialog makes the page behind it inert. */
function drawableDialog(modal: { type: string } | null): boolean {
  return !!modal && dialogFor(modal.type) !== undefined;
}

function OpenDialog() {
  const { store } = useStudio();
  const modal = store.ui().modal;
  const missing = !!modal && !drawableDialog(modal);
  useEffect(() => {
    // A dialog that draws nothing would leave an inert page behind it: refuse it and say so.
    if (!missing) return;
    store.setUi({ modal: null });
    store.toast(UNKNOWN_DIALOG_MESSAGE, 'bad');
  }, [missing, modal]);
  if (!modal) return null;
  const Dialog = dialogFor(modal.type);
  if (!Dialog) return null;
  // Keyed by the record, so each newly opened dialog starts afresh.
  return <Dialog key={dialogKey(modal)} modal={modal} close={() => store.setUi({ modal: null })} />;
}

const keys = new WeakMap<object, number>();
let nextKey = 1;
function dialogKey(modal: object): number {
  let k = keys.get(modal);
  if (k === undefined) keys.set(modal, (k = nextKey++));
  return k;
}

/** The root: the fatal screen, or the rail, the view, and everything that floats over it. */
export function App({ studio }: { studio: Studio }) {
  const { store, bridge } = studio;
  useStoreChanges(store);
  // The background duties run from the first drawing until the root is taken down.
  useEffect(() => (store.loadError() === null ? startDuties(studio) : undefined), []);
  const page = `${store.ui().view}:${store.getState().shows.length === 0}`;
  const mainArea = useRef<HTMLDivElement>(null);
  const shownPage = useRef('');
  useEffect(() => {
    // Another page starts at its top, not where the last one was scrolled to.
    if (shownPage.current !== page && mainArea.current) mainArea.current.scrollTop = 0;
    shownPage.current = page;
  });
  const error = store.loadError();
  if (error !== null) {
    return (
      <StudioContext.Provider value={studio}>
        <FatalScreen message={error} openMail={() => void openLink(bridge, store, LINKS.mail)} />
      </StudioContext.Provider>
    );
  }
  const ui = store.ui();
  const doc = store.getState();
  const openShow = doc.shows.find((s) => s.id === ui.showId);
  const bare = (ui.view === 'editor' && !!openShow) || (ui.view === 'home' && doc.shows.length === 0);
  const intoShow = ui.view === 'editor' && !!openShow;
  return (
    <StudioContext.Provider value={studio}>
      <div class={bare ? 'window bare' : 'window railed'} inert={drawableDialog(ui.modal) ? true : undefined}>
        {bare ? null : <Rail />}
        <div class="main-area" ref={mainArea}>
          <MainArea />
        </div>
      </div>
      <OpenDialog />
      <DropOverlay intoShow={intoShow} />
      <CardOffer />
      <BusyBar />
      <Toasts />
    </StudioContext.Provider>
  );
}
