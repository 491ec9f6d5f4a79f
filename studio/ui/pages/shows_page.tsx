import { useEffect, useState } from 'preact/hooks';
import type { Show } from '../../model/types';
import { Button } from '../controls/button';
import { afterPaint } from '../controls/frames';
import { Icon } from '../controls/icon';
import { PopupMenu } from '../controls/menu';
import { Thumbnail } from '../controls/thumbnail';
import { useStudio } from '../shell/context';
import { openPublish } from './open_publish';
import { publishLabel, showCount, showStatus } from './show_status';

/** The longer side, in pixels, of the picture on each show's card. */
export const SHOW_PICTURE_SIZE = 420;

function ShowCard({ show }: { show: Show }) {
  const { store, ops } = useStudio();
  const doc = store.getState();
  const name = show.name || 'My show';
  const status = showStatus(show, store.now());
  const tall = show.h >= show.w;
  const askDelete = () =>
    store.setUi({
      modal: {
        type: 'confirm',
        title: `Delete \u201C${name}\u201D?`,
        text: 'The show is removed from this computer. A screen that already plays it keeps playing it until you send it something else.',
        yes: 'Delete',
        no: 'Cancel',
        onYes: () => {
          store.setUi({ modal: null });
          ops.deleteShow(show.id);
        },
      },
    });
  return (
    <li class="show-card">
      <button type="button" class="show-picture" aria-label={`Open ${name}`} onClick={() => ops.openShow(show.id)}>
        <span class={tall ? 'screen-frame tall' : 'screen-frame wide'} style={{ aspectRatio: `${show.w} / ${show.h}` }}>
          {show.slides.length ? (
            <Thumbnail show={show} slide={show.slides[0]} library={doc.library} size={SHOW_PICTURE_SIZE} keep />
          ) : (
            <span class="screen-empty" aria-hidden="true" />
          )}
        </span>
      </button>
      <div class="show-info">
        <div class="show-name-row">
          <h2 class="show-name" title={name}>{name}</h2>
          <PopupMenu
            label="More"
            tip="Change the name, make a copy, delete"
            items={[
              { icon: 'pencil', label: 'Change the name', run: () => store.setUi({ modal: { type: 'renameShow', showId: show.id } }) },
              { icon: 'copy', label: 'Make a copy', run: () => ops.copyShow(show.id) },
              'separator',
              { icon: 'trash', label: 'Delete this show', danger: true, run: askDelete },
            ]}
          />
        </div>
        <div class="show-count">{showCount(show, doc.library)}</div>
        <div class={`show-status tone-${status.tone}`}>
          <span class="dot" aria-hidden="true" />
          <span>{status.text}</span>
        </div>
        <div class="show-buttons">
          <Button icon="pencil" onClick={() => ops.openShow(show.id)}>Change it</Button>
          <Button kind={status.tone === 'ok' ? 'plain' : 'primary'} icon="send" disabled={show.slides.length === 0} onClick={() => openPublish(store, show)}>
            {publishLabel(show)}
          </Button>
        </div>
      </div>
    </li>
  );
}

/**
 * How many cards the page draws in its first frame: at least as many as can be in view, as cards
 * stand at most three to a row, are over 400 pixels high and start below a heading over 150 pixels
 * high. The rest follow once that frame is on screen, so a long list does not hold up the first
 * sight of the page.
 */
export function firstCards(viewHeight: number): number {
  return 3 * Math.max(1, Math.ceil((viewHeight - 150) / 400));
}

/** Every show as a card, and a tile that makes a new one. */
export function ShowsPage() {
  const { store } = useStudio();
  const all = store.getState().shows;
  const [first] = useState(() => firstCards(typeof innerHeight === 'number' ? innerHeight : 1080));
  const [everyCard, setEveryCard] = useState(all.length <= first);
  useEffect(() => {
    if (everyCard) return;
    let live = true;
    void afterPaint()
      .then(afterPaint)
      .then(() => live && setEveryCard(true));
    return () => {
      live = false;
    };
  }, []);
  const shows = everyCard ? all : all.slice(0, first);
  return (
    <main class="page shows-page">
      <header class="page-head">
        <div>
          <h1>My shows</h1>
          <p class="page-lead">A show is the set of pictures and videos your screen plays, over and over. Click a show to change it.</p>
        </div>
      </header>
      <ul class="show-grid">
        {shows.map((s) => (
          <ShowCard key={s.id} show={s} />
        ))}
        <li class="show-new">
          <button type="button" onClick={() => store.setUi({ modal: { type: 'newShow' } })}>
            <span class="show-new-plus"><Icon name="plus" size={40} strokeWidth={1.8} /></span>
            <span>Make a new show</span>
          </button>
        </li>
      </ul>
      <p class="tip">
        <Icon name="hand" size={18} />
        <span>Tip: you can also drag pictures or videos onto this window. That starts a new show with them.</span>
      </p>
    </main>
  );
}
