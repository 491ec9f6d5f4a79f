// The editor's top bar (back, name, count, help, undo, redo, watch, publish) and its coach line.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { SHOW_NAME_MAX, showDuration } from '../../model/document';
import type { LibraryEntry, Show } from '../../model/types';
import { count, longDuration } from '../../model/wording';
import { Button } from '../controls/button';
import { Icon } from '../controls/icon';
import { openPublish } from '../pages/open_publish';
import { publishLabel } from '../pages/show_status';
import { useStudio } from '../shell/context';
import { openPreview, selectSlide } from './actions';
import { coachLine } from './coach';
import { useUnplayed } from './unplayed';

export function slideCountLine(show: Show, library: Record<string, LibraryEntry>): string {
  if (show.slides.length === 0) return 'No slides yet';
  return `${count(show.slides.length, 'slide')} \u00B7 plays for ${longDuration(showDuration(show, library))}, then starts again`;
}

function ShowName({ show }: { show: Show }) {
  const { ops } = useStudio();
  const [editing, setEditing] = useState(false);
  const box = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    if (editing && box.current) {
      box.current.focus();
      box.current.select();
    }
  }, [editing]);
  if (editing) {
    return (
      <input
        ref={box}
        class="text-input name-box"
        type="text"
        aria-label="Name of this show"
        maxLength={SHOW_NAME_MAX}
        value={show.name}
        onInput={(e) => {
          const name = (e.currentTarget as HTMLInputElement).value;
          ops.changeShow((s) => {
            s.name = name;
          }, 'showname');
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            setEditing(false);
          }
        }}
        onBlur={() => setEditing(false)}
      />
    );
  }
  return (
    <button type="button" class="name-button" title="Click to change the name" onClick={() => setEditing(true)}>
      <span class="name-text">{show.name || 'My show'}</span>
      <Icon name="pencil" size={16} />
      <span class="name-rename">Rename</span>
    </button>
  );
}

export function TopBar({ show, library }: { show: Show; library: Record<string, LibraryEntry> }) {
  const { store } = useStudio();
  const empty = show.slides.length === 0;
  return (
    <header class="editor-top">
      <Button kind="quiet" icon="back" onClick={() => store.setUi({ view: 'home', modal: null })}>
        My shows
      </Button>
      <div class="editor-title">
        <ShowName show={show} />
        <div class="editor-count">{slideCountLine(show, library)}</div>
      </div>
      <div class="editor-actions">
        <Button kind="quiet" icon="help" title="Short answers. Your show stays as it is." onClick={() => store.setUi({ view: 'help', modal: null })}>
          Help
        </Button>
        <Button kind="quiet" icon="undo" title="Take back the last change (Ctrl+Z)" disabled={!store.canUndo()} onClick={() => store.undo()}>
          Undo
        </Button>
        <Button kind="quiet" icon="redo" title="Put the change back (Ctrl+Y)" disabled={!store.canRedo()} onClick={() => store.redo()}>
          Redo
        </Button>
        <Button icon="play" title="Play the show here, the way the screen will" disabled={empty} onClick={() => openPreview(store, null)}>
          Watch it
        </Button>
        <Button kind="primary" size="big" icon="send" disabled={empty} onClick={() => openPublish(store, show)}>
          {publishLabel(show)}
        </Button>
      </div>
    </header>
  );
}

export function CoachLine({ show, library }: { show: Show; library: Record<string, LibraryEntry> }) {
  const { store } = useStudio();
  const unplayed = useUnplayed(store, show, library);
  const coach = coachLine(show, library, store.ui().slideId, unplayed);
  const b = coach.button;
  return (
    <div class={`coach coach-${coach.tone}`} role="status">
      <Icon name={coach.icon} size={18} />
      <span class="coach-text">{coach.text}</span>
      {b ? (
        <Button
          kind={b.kind === 'publish' ? 'primary' : 'soft'}
          size="small"
          onClick={() => (b.kind === 'publish' ? openPublish(store, show) : selectSlide(store, b.slideId))}
        >
          {b.label}
        </Button>
      ) : null}
    </div>
  );
}
