import type { Modal } from '../../model/types';
import { count } from '../../model/wording';
import { DialogFrame } from '../controls/dialog_frame';
import { Icon } from '../controls/icon';
import { Thumbnail } from '../controls/thumbnail';
import { useStudio } from '../shell/context';
import type { DialogProps } from '../shell/registry';

export interface ChooseShowModal extends Modal {
  type: 'chooseShow';
  drive?: string;
  screenId?: string;
  screenName?: string;
}

/** Which show goes onto a card, or to one screen. */
export function ChooseShowDialog({ modal, close }: DialogProps<ChooseShowModal>) {
  const { store } = useStudio();
  const doc = store.getState();
  const shows = doc.shows.filter((s) => s.slides.length > 0);
  const title = modal.drive ? `Which show goes onto ${modal.drive}?` : `Which show goes to \u201C${modal.screenName ?? ''}\u201D?`;
  const choose = (showId: string) =>
    store.setUi({
      modal: modal.drive
        ? { type: 'publish', showId, via: 'card', drive: modal.drive }
        : { type: 'publish', showId, via: 'cloud', screenIds: [modal.screenId] },
    });
  return (
    <DialogFrame title={title} onClose={close}>
      {shows.length === 0 ? (
        <p class="lead">You have no show with slides yet. Make one under {'\u201C'}My shows{'\u201D'} first.</p>
      ) : (
        <ul class="choose-list">
          {shows.map((s) => (
            <li key={s.id}>
              <button type="button" class="choose-row" onClick={() => choose(s.id)}>
                <span class="choose-thumb"><Thumbnail show={s} slide={s.slides[0]} library={doc.library} size={160} /></span>
                <span class="choose-text">
                  <strong>{s.name || 'My show'}</strong>
                  <span>{count(s.slides.length, 'slide')}</span>
                </span>
                <Icon name="next" size={20} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </DialogFrame>
  );
}
