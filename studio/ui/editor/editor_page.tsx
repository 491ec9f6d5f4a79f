// The show editor: top bar and coach line, the add panel, the canvas, the inspector and the strip.
import { useEffect } from 'preact/hooks';
import type { Show } from '../../model/types';
import { Inspector } from '../inspector/inspector';
import { useStudio } from '../shell/context';
import { AddPanel } from './add_panel';
import { CanvasArea } from './canvas';
import { editorKeyHandler } from './keys';
import { SlideStrip } from './slide_strip';
import { CoachLine, TopBar } from './top_bar';

export function EditorPage() {
  const { store, ops } = useStudio();
  const ui = store.ui();
  const doc = store.getState();
  const show = doc.shows.find((s) => s.id === ui.showId) as Show;

  useEffect(() => {
    const onKey = editorKeyHandler(store, ops);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      store.setDragging(false);
    };
  }, [store, ops]);

  // A selection that points nowhere (a slide removed elsewhere) falls back to the first slide.
  useEffect(() => {
    if (!show) return;
    if (ui.slideId !== null && !show.slides.some((s) => s.id === ui.slideId)) {
      store.setUi({ slideId: show.slides[0]?.id ?? null, elId: null });
    }
  });

  if (!show) return null;
  const slide = show.slides.find((s) => s.id === ui.slideId) ?? null;
  return (
    <div class="editor">
      <TopBar show={show} library={doc.library} />
      <CoachLine show={show} library={doc.library} />
      <div class="editor-cols">
        <AddPanel show={show} />
        <CanvasArea show={show} slide={slide} library={doc.library} />
        <aside class="editor-side" aria-label="Settings of the slide and the show">
          <Inspector />
        </aside>
      </div>
      <SlideStrip show={show} library={doc.library} />
    </div>
  );
}
