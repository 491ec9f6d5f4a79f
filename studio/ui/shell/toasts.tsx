import { Icon } from '../controls/icon';
import { useStudio } from './context';

/** The notices near the bottom of the window, announced politely to screen readers. */
export function Toasts() {
  const { store } = useStudio();
  const ui = store.ui();
  return (
    <div class={ui.view === 'editor' ? 'toasts in-editor' : 'toasts'} role="status" aria-live="polite">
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
