// The editor's left column: add pictures or videos, add a ready-made slide, and the colour row.
import { showTheme } from '../../model/document';
import type { Show } from '../../model/types';
import { Icon } from '../controls/icon';
import { useStudio } from '../shell/context';
import { chooseFiles } from './actions';
import { ThemeSwatches } from '../controls/theme_swatches';

/** Whether the show has a designed slide the colour themes can change. */
export function offersThemes(show: Show): boolean {
  return show.slides.some((s) => s.type === 'design' && (!!s.doc.template || s.doc.bg?.type !== 'image'));
}

export function AddPanel({ show }: { show: Show }) {
  const { store, ops } = useStudio();
  return (
    <aside class="add-panel" aria-labelledby="add-panel-title">
      <h2 id="add-panel-title" class="add-title">Add to your show</h2>
      <button type="button" class="add-big" onClick={() => void chooseFiles(store)}>
        <Icon name="image" size={24} />
        <span class="add-big-title">Pictures or videos</span>
        <span class="add-big-sub">Your own, from this computer</span>
      </button>
      <button type="button" class="add-big" onClick={() => store.setUi({ modal: { type: 'addSlide' } })}>
        <Icon name="layers" size={24} />
        <span class="add-big-title">A ready-made slide</span>
        <span class="add-big-sub">A menu, an offer, opening hours, a welcome and more</span>
      </button>
      {offersThemes(show) ? (
        <div class="add-themes">
          <div class="add-themes-title" id="add-themes-title">Colors of your ready-made slides</div>
          <ThemeSwatches class="editor-swatches" labelId="add-themes-title" value={showTheme(show)} onChange={(id) => ops.changeShowTheme(id)} />
        </div>
      ) : null}
    </aside>
  );
}
