import type { ProjectDocument, Show, ViewState } from '../../model/types';
import { Button } from '../controls/button';
import { Icon } from '../controls/icon';
import { useStudio } from './context';

const quoted = (name: string) => `\u201C${name}\u201D`;

/** The show the offer proposes: the open one when it has slides, else the most recently changed show with slides. */
export function offeredShow(doc: ProjectDocument, ui: ViewState): Show | null {
  if (ui.view === 'editor') {
    const open = doc.shows.find((s) => s.id === ui.showId);
    if (open && open.slides.length > 0) return open;
  }
  let best: Show | null = null;
  for (const s of doc.shows) if (s.slides.length > 0 && (!best || s.updated > best.updated)) best = s;
  return best;
}

/** Offers a show for a card that was just plugged in. */
export function CardOffer() {
  const { store } = useStudio();
  const ui = store.ui();
  const doc = store.getState();
  const card = ui.cardIn;
  if (!card || ui.modal) return null;
  const show = offeredShow(doc, ui);
  if (!show) return null;
  const withSlides = doc.shows.filter((s) => s.slides.length > 0).length;
  const who = card.label ? quoted(card.label) : 'a card or stick';
  return (
    <aside class="card-offer" aria-label="A card was plugged in">
      <div class="card-offer-icon"><Icon name="card" size={26} /></div>
      <div class="card-offer-main">
        <div class="card-offer-title">You plugged in {who} ({card.letter})</div>
        <div class="card-offer-text">Copy a show onto it for your screen?</div>
        <div class="card-offer-buttons">
          <Button kind="primary" icon="card" onClick={() => store.setUi({ cardIn: null, modal: { type: 'publish', showId: show.id, via: 'card', drive: card.letter } })}>
            Copy {quoted(show.name || 'My show')} onto it
          </Button>
          {withSlides > 1 ? (
            <Button onClick={() => store.setUi({ cardIn: null, modal: { type: 'chooseShow', drive: card.letter } })}>Another show</Button>
          ) : null}
          <Button kind="quiet" onClick={() => store.setUi({ cardIn: null })}>Not now</Button>
        </div>
      </div>
    </aside>
  );
}
