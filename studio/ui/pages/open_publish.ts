import type { Store } from '../../model/store';
import type { Show } from '../../model/types';

/** Opens the publish dialog the way the show went out last time; nothing for a show without slides. */
export function openPublish(store: Store, show: Show): void {
  if (show.slides.length === 0) return;
  const last = show.published;
  if (last && last.via === 'cloud' && last.screens && last.screens.length > 0) {
    store.setUi({ modal: { type: 'publish', showId: show.id, via: 'cloud', screenIds: [...last.screens], auto: true } });
  } else if (last) {
    store.setUi({ modal: { type: 'publish', showId: show.id, via: last.via === 'cloud' ? 'cloud' : 'card' } });
  } else {
    store.setUi({ modal: { type: 'publish', showId: show.id } });
  }
}
