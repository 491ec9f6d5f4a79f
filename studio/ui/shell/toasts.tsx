import { Icon } from '../controls/icon';
import { useStudio } from './context';

/** The notices near the bottom of the window, announced politely to screen readers. */
export function Toasts() {
  const { store } = useStudio();
  const ui = store.ui();
  // Over the editor the notices stand above the slide strip; over a dialog they go back to the
  // window's foot, where they cannot cover the dialog's own choices.
  const lifted = ui.view === 'editor' && !ui.modal;
  return (
    <div class={lifted ? 'toasts in-editor' : 'toasts'} role="status" aria-live="polite">
      {ui.toasts.map((t) => (
        <div key={t.id} class={`toast toast-${t.kind}`}>
          {t.kind === 'bad' ? <Icon name="warn" size={18} class="toast-icon" /> : t.kind === 'ok' ? <Icon name="check" size={18} class="toast-icon" /> : null}
          <span class="toast-text">{t.text}</span>
          {t.action ? (
            <button type="button" class="toast-action" onClick={() => store.runToastAction(t.id)}>
              {t.action.label}
            </button>
          ) : null}
        </div>
      ))}
    </div>
  );
}
